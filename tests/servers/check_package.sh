#!/bin/sh
# check_package.sh DEB PREFIXES ?JVHOST? -- unpacks the Debian package into a
# scratch root and has each real server named in PREFIXES (the "KIND
# PREFIX" lines that tools/servers writes) load the packaged module by its
# full path: on the package's Tcl it works, and a server on another Tcl
# refuses it with the module's line. A server built for another processor
# (tools/build-server naviserver-ARCH) runs with a sysroot as its root: the
# package for that processor is unpacked there, and the server loads the
# module by its path in the package. Servers of another processor than the
# package's are passed over, with a line saying so.
# On the package's Tcl and this processor, in a home of that server where the
# package's Tcl library folder is linked in as doc/install.md says
# (HOME/modules/tcl/jvhtml for AOLserver, HOME/tcl/jvhtml for NaviServer),
# jvhtml::sanitize is in a page and answers as JVHOST with the packaged
# module and library, byte for byte.
# The package's Tcl is the one whose library it depends on (libtcl8.6 or
# libtcl9.0); a server on that Tcl takes it. With JVHTML_PACKAGE_ROOT=/ the
# package is the one dpkg installed: the servers load its files where they
# are.
set -eu
deb=$(realpath "$1") prefixes=$2 host=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
tools=$here/../../tools
work=$(mktemp -d)
unpacked=""
trap 'for file in $unpacked; do rm -f "$file"; done; rm -rf "$work"' EXIT
root=${JVHTML_PACKAGE_ROOT:-}
if [ -z "$root" ]; then
  root=$work/root
  dpkg-deb -x "$deb" "$root"
  chmod -R a+rX "$work"
fi
chmod a+rX "$work"
root=${root%/}
module=$root$(dpkg-deb -c "$deb" | awk '{print $6}' | sed -n 's|^\.\(/usr/lib/.*/jvhtml\.so\)$|\1|p')
[ -f "$module" ] || { echo "the package holds no jvhtml.so under /usr/lib"; exit 1; }
library=$(dirname "$root$(dpkg-deb -c "$deb" | awk '{print $6}' | sed -n 's|^\.\(/.*/sanitize\.tcl\)$|\1|p')")
package_tcl=$(dpkg-deb -f "$deb" Depends | grep -o 'libtcl[0-9.]*' | sed 's/^libtcl//')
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
    path=${module#"$root"}
  fi
  version=$("$tools/tcl-config" version "$("$tools/tcl-config" server "$prefix")")
  if [ "$version" = "$package_tcl" ]; then
    tclsh8.6 "$here/run.tcl" "$prefix" "$path" "$work/run" installed < /dev/null
    if [ -z "$sysroot" ] && [ -n "$host" ]; then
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
    tclsh8.6 "$here/run.tcl" "$prefix" "$path" "$work/run" refused "$package_tcl" < /dev/null
  fi
  ran=$((ran + 1))
done < "$prefixes"
[ "$ran" -gt 0 ] || echo "package in the real servers: skipped, no server"
