#!/bin/sh
# check_example.sh JVHOST MODULE SCRIPT EXPECTED -- runs an example page
# script in the stand-in host and compares what it prints with EXPECTED. A
# host built for another processor runs through JVHTML_EMULATOR.
set -eu
actual=$(${JVHTML_EMULATOR:+"$JVHTML_EMULATOR"} "$1" "$2" "$3")
if [ "$actual" != "$(cat "$4")" ]; then
  echo "$3 printed:"
  echo "$actual" | diff "$4" - || true
  exit 1
fi
echo "$3: output as expected"
