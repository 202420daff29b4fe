#!/bin/sh
# check_exports.sh MODULE TCL_VERSION ?SANITIZERS? -- the module file defines exactly
# its two entry names, and everything it takes from the process that loads
# it is of three kinds: a server operation that module/ns.h declares (the
# module's view of the server, which a test compares with each server's
# headers), referred to weakly wherever that view says so, so that the file
# loads into a server that lacks one; a function of Tcl's public API; or a
# function of the C library, with the few weak names the compiler's own
# start files refer to. Nothing comes from a C++ runtime, which makes a C
# server less stable, and the only libraries it needs are those of the Tcl
# it was built for (TCL_VERSION, such as 8.6 or 9.0) and the C library. A
# build with SANITIZERS (as given to -fsanitize) may need their runtimes
# too, and there the sanitizers' own C library functions stand in for
# libc's, under unversioned names. NM and READELF name the binutils that
# read the module's processor's files (by default the machine's own); VIEW
# names the server view (by default module/ns.h beside this folder).
set -eu
nm=${NM:-nm} readelf=${READELF:-readelf}
view=${VIEW:-$(dirname "$0")/../module/ns.h}
module=$1 tcl_version=$2 sanitizers=${3:-}
tcl_library=libtcl$tcl_version.so
tcl_pattern=$(printf '%s' "$tcl_library" | sed 's/\./\\./g')
status=0
defined=$("$nm" -D --defined-only "$module" | awk '{print $NF}' |
          grep -v -x -E '_init|_fini|_edata|_end|__bss_start' | sort | tr '\n' ' ')
expected="Ns_ModuleInit Ns_ModuleVersion "
if [ "$defined" != "$expected" ]; then
  echo "defined dynamic symbols: '$defined', expected: '$expected'"
  status=1
fi
# The view's operations, one "NAME weak" or "NAME strong" a line: each
# declaration of a function, from its first line to its semicolon, weak
# where it says JVHTML_NS_WEAK (or the attribute itself).
operations=$(awk '
  /^(typedef|#|\/\*| \*|}|namespace|extern|inline)/ || !NF { next }
  { text = text " " $0 }
  /;/ {
    if (match(text, /(Ns|ns)_[A-Za-z0-9_]+\(/)) {
      name = substr(text, RSTART, RLENGTH - 1)
      print name, (text ~ /JVHTML_NS_WEAK|__attribute__\(\([^)]*weak/ ? "weak" : "strong")
    }
    text = ""
  }' "$view")
if [ -z "$operations" ]; then
  echo "$view declares no server operation"
  exit 1
fi
# Each import as "KIND NAME" (U, w or v), versions stripped but kept apart.
"$nm" -D --undefined-only "$module" | awk '{print $(NF-1), $NF}' |
  while read -r kind symbol; do
    name=${symbol%%@*}
    case $symbol in *@*) version=${symbol#*@} ;; *) version= ;; esac
    weak=no
    case $kind in w | v) weak=yes ;; esac
    declared=$(printf '%s\n' "$operations" | awk -v n="$name" '$1 == n {print $2}')
    if [ -n "$declared" ]; then
      if [ "$declared" = weak ] && [ $weak = no ]; then
        echo "server operation $name is referred to strongly; $view declares it weak, so that a server without it still loads the module"
        exit 1
      fi
      continue
    fi
    case $name in
      _Z* | __cxa_* | __gxx_* | _Unwind_* | __dynamic_cast | __gcc_personality_v0)
        # Only the C library's own __cxa_ functions, versioned as its own.
        case $version in GLIBC_*) continue ;; esac
        echo "$name comes from a C++ runtime, which the module must not need"
        exit 1 ;;
      Ns_* | ns_* | Nsd_* | NS_*)
        echo "server operation $name is not in the module's view of the server ($view)"
        exit 1 ;;
      Tcl_[A-Z]*)
        [ -z "$version" ] && continue ;;
      _ITM_deregisterTMCloneTable | _ITM_registerTMCloneTable | __gmon_start__)
        [ $weak = yes ] && [ -z "$version" ] && continue ;;
    esac
    case $version in GLIBC_[0-9]*) continue ;; esac
    if [ -n "$sanitizers" ] && [ -z "$version" ]; then
      case $name in
        __asan_* | __ubsan_* | __tsan_* | __lsan_* | __sanitizer_*) continue ;;
        [a-z]*) continue ;;
      esac
    fi
    echo "$symbol is neither a server operation, nor Tcl's, nor the C library's"
    exit 1
  done || status=1
libraries=$("$readelf" -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | sort | tr '\n' ' ')
if [ -z "$sanitizers" ]; then
  expected=$(printf '%s\n' libc.so.6 "$tcl_library" | sort | tr '\n' ' ')
  if [ "$libraries" != "$expected" ]; then
    echo "libraries needed: '$libraries', expected: '$expected'"
    status=1
  fi
else
  allowed="libc\\.so\\.6|$tcl_pattern"
  case ",$sanitizers," in *,address,*) allowed="$allowed|libasan\.so\.[0-9]+" ;; esac
  case ",$sanitizers," in *,undefined,*) allowed="$allowed|libubsan\.so\.[0-9]+" ;; esac
  case ",$sanitizers," in *,thread,*) allowed="$allowed|libtsan\.so\.[0-9]+" ;; esac
  others=$(printf '%s\n' $libraries | grep -v -x -E "$allowed" || true)
  if [ -n "$others" ] || ! printf '%s\n' $libraries | grep -q -x "$tcl_pattern"; then
    echo "libraries needed with $sanitizers: '$libraries', allowed: $allowed"
    status=1
  fi
fi
[ $status -eq 0 ] || exit 1
needed=$("$nm" -D --undefined-only "$module" | awk '$NF ~ /^(Ns|ns)_/ {print $(NF-1), $NF}' |
         sort -k2 | tr '\n' ' ')
echo "exports: $defined; server operations: $needed; libraries: $libraries"
