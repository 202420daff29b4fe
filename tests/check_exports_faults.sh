#!/bin/sh
# check_exports_faults.sh CXX TCL_LIBRARY TCL_VERSION WORK -- check_exports.sh
# refuses, each with its own line, a module file that breaks one of its
# rules, and passes the same small file without the fault: a server
# operation that must be weak referred to strongly, one outside the view, a
# C++ runtime function, a function of another library, a third export. CXX
# compiles for the module's processor (NM and READELF read its files), and
# TCL_LIBRARY is the Tcl it links with, by its name in its folder, as the
# module does (a Tcl built here has no SONAME: its path would be
# recorded). WORK is a folder for the files.
set -eu
cxx=$1 tcl_library=$2 tcl_version=$3 work=$4
here=$(dirname "$0")
mkdir -p "$work"
cat >"$work/module.cpp" <<'SOURCE'
#include <cstdio>
extern "C" {
void Ns_Log(int severity, const char *format, ...)
#ifndef STRONG_LOG
    __attribute__((weak))
#endif
    ;
void *Ns_SetCreate(const char *name);
void Tcl_DStringInit(void *ds);
int Ns_ConnReturnNotice(void *conn, int status, const char *title, const char *notice);
int zlib_inflate_all(const char *text);
__attribute__((visibility("default"))) extern const int Ns_ModuleVersion;
const int Ns_ModuleVersion = 1;
__attribute__((visibility("default"))) int Ns_ModuleInit(const char *server, const char *module) {
    char ds[256];
    Tcl_DStringInit(ds);
    if (Ns_Log != nullptr)
        Ns_Log(2, "%s", module);
    /* A call the compiler cannot work out, so that the file needs the C library. */
    int status = Ns_SetCreate(nullptr) == nullptr ? -1 : std::snprintf(ds, sizeof ds, "%s", server);
#ifdef UNVIEWED_OPERATION
    status += Ns_ConnReturnNotice(nullptr, 200, server, module);
#endif
#ifdef CXX_RUNTIME
    if (status < 0)
        throw status;
#endif
#ifdef OTHER_LIBRARY
    status += zlib_inflate_all(module);
#endif
    return status;
}
#ifdef THIRD_EXPORT
__attribute__((visibility("default"))) int Ns_ModuleUnload() { return 0; }
#endif
}
SOURCE
failures=0
# case FLAG EXPECTED: the file built with FLAG, and the first line expected
# of the check, a pattern as in the shell's case (none: it passes).
case_() {
  flag=$1 expected=$2
  file=$work/module${flag:+-$flag}.so
  # Without exceptions and type information, as the module is built: with
  # them, ARM's EABI has every function refer to libgcc's unwinder.
  options="-fno-exceptions -fno-rtti"
  [ "$flag" != CXX_RUNTIME ] || options=
  "$cxx" -shared -fPIC -O1 -fvisibility=hidden $options ${flag:+-D$flag} -o "$file" \
    "$work/module.cpp" -Wl,--as-needed -L"$(dirname "$tcl_library")" -l:"$(basename "$tcl_library")"
  if output=$("$here/check_exports.sh" "$file" "$tcl_version" 2>&1); then
    result=passed
  else
    result=refused
  fi
  first=$(printf '%s\n' "$output" | head -n 1)
  if [ -z "$expected" ]; then
    if [ $result != passed ]; then
      echo "${flag:-the file without a fault}: refused: $output"
      failures=$((failures + 1))
    fi
  elif [ $result != refused ] || ! case $first in $expected) true ;; *) false ;; esac then
    echo "$flag: $result, saying: $output"
    echo "$flag: expected a refusal saying: $expected"
    failures=$((failures + 1))
  fi
}
view=$here/../module/ns.h
case_ "" ""
case_ STRONG_LOG "server operation Ns_Log is referred to strongly; $view declares it weak, so that a server without it still loads the module"
case_ UNVIEWED_OPERATION "server operation Ns_ConnReturnNotice is not in the module's view of the server ($view)"
case_ CXX_RUNTIME "_ZTIi comes from a C++ runtime, which the module must not need"
case_ OTHER_LIBRARY "zlib_inflate_all is neither a server operation, nor Tcl's, nor the C library's"
case_ THIRD_EXPORT "defined dynamic symbols: 'Ns_ModuleInit Ns_ModuleUnload Ns_ModuleVersion ', expected: 'Ns_ModuleInit Ns_ModuleVersion '"
[ $failures -eq 0 ] || exit 1
echo "check_exports.sh refuses each of the five faults and passes the file without them"
