#!/bin/sh
# check_package.sh DEB PREFIXES -- unpacks the Debian package into a
# scratch root and has each real server named in PREFIXES (the "KIND
# PREFIX" lines that tools/servers writes) load the packaged module by its
# full path: on Tcl 8.6 it works, and a server on another Tcl refuses it
# with the module's line.
set -eu
deb=$(realpath "$1") prefixes=$2
here=$(cd "$(dirname "$0")" && pwd)
tools=$here/../../tools
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
chmod -R a+rX "$work"
module=$(find "$work/root/usr/lib" -name jvhtml.so)
[ -f "$module" ] || { echo "the package holds no jvhtml.so under /usr/lib"; exit 1; }
ran=0
while read -r kind prefix; do
  version=$("$tools/tcl-config" version "$("$tools/tcl-config" server "$prefix")")
  if [ "$version" = 8.6 ]; then
    tclsh8.6 "$here/run.tcl" "$prefix" "$module" "$work/run" installed < /dev/null
  else
    tclsh8.6 "$here/run.tcl" "$prefix" "$module" "$work/run" refused 8.6 < /dev/null
  fi
  ran=$((ran + 1))
done < "$prefixes"
[ "$ran" -gt 0 ] || echo "package in the real servers: skipped, no server"
