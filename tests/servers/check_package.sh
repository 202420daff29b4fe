#!/bin/sh
# check_package.sh DEB CMAKE_ARGS_FILE -- unpacks the Debian package into a
# scratch root and has each real server named in CMAKE_ARGS_FILE (the
# -DJVHTML_AOLSERVER=... and -DJVHTML_NAVISERVER=... arguments written by
# tools/servers) load the packaged module by its full path.
set -eu
deb=$(realpath "$1") args=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
chmod -R a+rX "$work"
module=$(find "$work/root/usr/lib" -name jvhtml.so)
[ -f "$module" ] || { echo "the package holds no jvhtml.so under /usr/lib"; exit 1; }
ran=0
for arg in $(cat "$args"); do
  prefix=${arg#*=}
  [ -n "$prefix" ] || continue
  tclsh8.6 "$here/run.tcl" "$prefix" "$module" "$work/run" installed
  ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || echo "package in the real servers: skipped, no server"
