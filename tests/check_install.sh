#!/bin/sh
# check_install.sh BUILD JVHOST -- installs the build into a scratch prefix:
# the module into bin, its manual page and its Tcl library, nothing of the
# host unless asked for; the installed module and library load and work.
# Programs built for another processor run through JVHTML_EMULATOR.
set -eu
build=$1 host=$2
run() { ${JVHTML_EMULATOR:+"$JVHTML_EMULATOR"} "$@"; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
files=$(cd "$prefix" && find . -type f | sort | tr '\n' ' ')
if [ "$files" != "./bin/jvhtml.so ./share/jvhtml/tcl/sanitize.tcl ./share/man/mann/jvhtml.n " ]; then
  echo "installed: $files"
  exit 1
fi
out=$(echo 'puts [jv_unquotehtml {&lt;ok&gt;}]' | run "$host" "$prefix/bin/jvhtml.so")
[ "$out" = "<ok>" ] || { echo "the installed module printed: $out"; exit 1; }
out=$(echo "source $prefix/share/jvhtml/tcl/sanitize.tcl; puts [jvhtml::sanitize {<b>x<script>}]" |
      run "$host" "$prefix/bin/jvhtml.so")
[ "$out" = "<b>x</b>" ] || { echo "the installed Tcl library printed: $out"; exit 1; }
cmake --install "$build" --prefix "$prefix" --component host > /dev/null
[ -x "$prefix/bin/jvhost" ] || { echo "the host component installs no jvhost"; exit 1; }
out=$(echo 'puts [jv_quotehtml <ok>]' | run "$prefix/bin/jvhost" "$prefix/bin/jvhtml.so")
[ "$out" = "&lt;ok&gt;" ] || { echo "the installed host printed: $out"; exit 1; }
echo "install: $files; the host on request"
