#!/bin/sh
# check_exports.sh MODULE TCL_VERSION ?SANITIZERS? -- the module file defines exactly
# its two entry names; the only server operations it needs from the process
# that loads it are the ones it calls, with the two registration operations
# and the log referred to weakly, so that the file loads into a server that
# lacks one of them; and the only libraries it needs are those of the Tcl it was built
# for (TCL_VERSION, such as 8.6 or 9.0) and the C library: no host
# library, and no C++ runtime, which makes a C server less stable. A build
# with SANITIZERS (as given to -fsanitize) may need their runtimes too, and
# there the sanitizers' own C library functions may stand in for libc's.
# NM and READELF name the binutils that read the module's processor's files
# (by default the machine's own).
set -eu
nm=${NM:-nm} readelf=${READELF:-readelf}
module=$1 tcl_version=$2 sanitizers=${3:-}
tcl_library=libtcl$tcl_version.so
tcl_pattern=$(printf '%s' "$tcl_library" | sed 's/\./\\./g')
symbols() { "$nm" -D "$@" "$module" | awk '{print $(NF-1), $NF}'; }
defined=$("$nm" -D --defined-only "$module" | awk '{print $NF}' |
          grep -v -x -E '_init|_fini|_edata|_end|__bss_start' | sort | tr '\n' ' ')
expected="Ns_ModuleInit Ns_ModuleVersion "
if [ "$defined" != "$expected" ]; then
  echo "defined dynamic symbols: '$defined', expected: '$expected'"
  exit 1
fi
needed=$(symbols --undefined-only | grep -E ' (Ns_|ns_)' | sort -k2 | tr '\n' ' ')
expected="U Ns_DStringExport w Ns_Log U Ns_SetCreate U Ns_SetPut U Ns_TclEnterSet w Ns_TclInitInterps w Ns_TclRegisterTrace U ns_free "
if [ "$needed" != "$expected" ]; then
  echo "server operations needed: '$needed'"
  echo "                expected: '$expected'"
  exit 1
fi
libraries=$("$readelf" -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | sort | tr '\n' ' ')
if [ -z "$sanitizers" ]; then
  expected=$(printf '%s\n' libc.so.6 "$tcl_library" | sort | tr '\n' ' ')
  if [ "$libraries" != "$expected" ]; then
    echo "libraries needed: '$libraries', expected: '$expected'"
    exit 1
  fi
else
  allowed="libc\\.so\\.6|$tcl_pattern"
  case ",$sanitizers," in *,address,*) allowed="$allowed|libasan\.so\.[0-9]+" ;; esac
  case ",$sanitizers," in *,undefined,*) allowed="$allowed|libubsan\.so\.[0-9]+" ;; esac
  case ",$sanitizers," in *,thread,*) allowed="$allowed|libtsan\.so\.[0-9]+" ;; esac
  others=$(printf '%s\n' $libraries | grep -v -x -E "$allowed" || true)
  if [ -n "$others" ] || ! printf '%s\n' $libraries | grep -q -x "$tcl_pattern"; then
    echo "libraries needed with $sanitizers: '$libraries', allowed: $allowed"
    exit 1
  fi
fi
echo "exports: $defined; needs: $needed; libraries: $libraries"
