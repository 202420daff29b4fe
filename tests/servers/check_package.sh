#!/bin/sh
# check_package.sh DEB PREFIXES -- unpacks the Debian package into a
# scratch root and has each real server named in PREFIXES (the "KIND
# PREFIX" lines that tools/servers writes) load the packaged module by its
# full path: on Tcl 8.6 it works, and a server on another Tcl refuses it
# with the module's line. A server built for another processor
# (tools/build-server naviserver-ARCH) runs with a sysroot as its root: the
# package for that processor is unpacked there, and the server loads the
# module by its path in the package. Servers of another processor than the
# package's are passed over, with a line saying so.
set -eu
deb=$(realpath "$1") prefixes=$2
here=$(cd "$(dirname "$0")" && pwd)
tools=$here/../../tools
work=$(mktemp -d)
unpacked=""
trap 'for file in $unpacked; do rm -f "$file"; done; rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
chmod -R a+rX "$work"
module=$(find "$work/root/usr/lib" -name jvhtml.so)
[ -f "$module" ] || { echo "the package holds no jvhtml.so under /usr/lib"; exit 1; }
arch=$(dpkg-deb -f "$deb" Architecture)
ran=0
while read -r kind prefix; do
  server_arch=$(dpkg --print-architecture) sysroot=""
  if [ -d "$prefix/sysroot/${kind#*-}" ]; then
    server_arch=${kind#*-} sysroot=$prefix/sysroot/${kind#*-}
  fi
  if [ "$server_arch" != "$arch" ]; then
    echo "package in $kind: skipped, the package is for $arch, the server for $server_arch"
    continue
  fi
  path=$module
  if [ -n "$sysroot" ]; then
    files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed "s|^\./|$sysroot/|")
    unpacked="$unpacked $files"
    dpkg-deb -x "$deb" "$sysroot"
    path=/${module#"$work/root/"}
  fi
  version=$("$tools/tcl-config" version "$("$tools/tcl-config" server "$prefix")")
  if [ "$version" = 8.6 ]; then
    tclsh8.6 "$here/run.tcl" "$prefix" "$path" "$work/run" installed < /dev/null
  else
    tclsh8.6 "$here/run.tcl" "$prefix" "$path" "$work/run" refused 8.6 < /dev/null
  fi
  ran=$((ran + 1))
done < "$prefixes"
[ "$ran" -gt 0 ] || echo "package in the real servers: skipped, no server"
