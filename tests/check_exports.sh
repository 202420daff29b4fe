#!/bin/sh
# The module file defines exactly its two entry names, and the only server
# operations it needs from the process that loads it are the six it calls.
set -eu
module=$1
defined=$(nm -D --defined-only "$module" | awk '{print $NF}' |
          grep -v -x -E '_init|_fini|_edata|_end|__bss_start' | sort | tr '\n' ' ')
expected="Ns_ModuleInit Ns_ModuleVersion "
if [ "$defined" != "$expected" ]; then
  echo "defined dynamic symbols: '$defined', expected: '$expected'"
  exit 1
fi
needed=$(nm -D --undefined-only "$module" | awk '{print $NF}' | grep -E '^(Ns_|ns_)' |
         sort | tr '\n' ' ')
expected="Ns_DStringExport Ns_SetCreate Ns_SetPut Ns_TclEnterSet Ns_TclInitInterps ns_free "
if [ "$needed" != "$expected" ]; then
  echo "server operations needed: '$needed', expected: '$expected'"
  exit 1
fi
if readelf -d "$module" | grep -q 'NEEDED.*jvhost'; then
  echo "the module links the stand-in host"
  exit 1
fi
echo "exports: $defined; needs: $needed"
