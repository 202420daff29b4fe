#!/bin/sh
# The module file defines exactly its two entry names; the only server
# operations it needs from the process that loads it are the ones it calls,
# with the two registration operations referred to weakly, so that the file
# loads into a server that lacks one of them; and it links no host library.
set -eu
module=$1
symbols() { nm -D "$@" "$module" | awk '{print $(NF-1), $NF}'; }
defined=$(nm -D --defined-only "$module" | awk '{print $NF}' |
          grep -v -x -E '_init|_fini|_edata|_end|__bss_start' | sort | tr '\n' ' ')
expected="Ns_ModuleInit Ns_ModuleVersion "
if [ "$defined" != "$expected" ]; then
  echo "defined dynamic symbols: '$defined', expected: '$expected'"
  exit 1
fi
needed=$(symbols --undefined-only | grep -E ' (Ns_|ns_)' | sort -k2 | tr '\n' ' ')
expected="U Ns_DStringExport U Ns_SetCreate U Ns_SetPut U Ns_TclEnterSet w Ns_TclInitInterps w Ns_TclRegisterTrace U ns_free "
if [ "$needed" != "$expected" ]; then
  echo "server operations needed: '$needed'"
  echo "                expected: '$expected'"
  exit 1
fi
if readelf -d "$module" | grep -q 'NEEDED.*jvhost'; then
  echo "the module links the stand-in host"
  exit 1
fi
echo "exports: $defined; needs: $needed"
