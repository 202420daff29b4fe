#!/bin/sh
# check_package.sh DEB PREFIXES ?JVHOST? -- unpacks the Debian package into a
# scratch root and has each real server named in PREFIXES (the "KIND
# PREFIX" lines that tools/servers writes) load the packaged module by its
# full path: on Tcl 8.6 it works, and a server on another Tcl refuses it
# with the module's line. A server built for another processor
# (tools/build-server naviserver-ARCH) runs with a sysroot as its root: the
# package for that processor is unpacked there, and the server loads the
# module by its path in the package. Servers of another processor than the
# package's are passed over, with a line saying so.
# On Tcl 8.6 and this processor, in a home of that server where the
# package's Tcl library folder is linked in as the README says
# (HOME/modules/tcl/jvhtml for AOLserver, HOME/tcl/jvhtml for NaviServer),
# jvhtml::sanitize is in a page and answers as JVHOST with the packaged
# module and library, byte for byte.
set -eu
deb=$(realpath "$1") prefixes=$2 host=${3:-}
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
    if [ -z "$sysroot" ] && [ -n "$host" ]; then
      library=$work/root/usr/share/tcltk/jvhtml
      home=$work/home-$kind
      "$here/mirror_home.sh" "$prefix" "$home"
      if [ -f "$prefix/include/nsversion.h" ]; then link=$home/tcl/jvhtml; else link=$home/modules/tcl/jvhtml; fi
      ln -s "$library" "$link"
      printf '%s\n' "source $library/sanitize.tcl" "source $here/../sanitize/answers.tcl" \
        'puts -nonewline [sanitizeAnswers]' | "$host" "$module" > "$work/answers"
      tclsh8.6 "$here/run.tcl" "$home" "$module" "$work/run-library" library "$work/answers" \
        < /dev/null
    fi
  else
    tclsh8.6 "$here/run.tcl" "$prefix" "$path" "$work/run" refused 8.6 < /dev/null
  fi
  ran=$((ran + 1))
done < "$prefixes"
[ "$ran" -gt 0 ] || echo "package in the real servers: skipped, no server"
