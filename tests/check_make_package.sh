#!/bin/sh
# check_make_package.sh SOURCE TCL_CONFIG BUILD -- make package TCL=, for
# the Tcl of TCL_CONFIG (this build's): a Tcl of Debian's packages gets the
# package for that Tcl, built in BUILD (jvhtml for Tcl 8.6, tcl9.0-jvhtml
# for Tcl 9.0, depending on that Tcl's library and no other), and make
# package without TCL= in the same folder the one for Tcl 8.6; any other Tcl
# is refused with one line before anything is built: one that is not
# Debian's, a folder that holds no Tcl, and TCL= with ARCH=; an ARCH that
# names no processor, too.
set -u
source=$1 tcl=$2 build=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Nothing of the make that may have started the tests reaches this one.
unset MAKEFLAGS MFLAGS MAKELEVEL TCL ARCH PACKAGE_BUILD
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
version=$("$source/tools/tcl-config" version "$tcl") || exit 1

# make package WORDS fails with the line MESSAGE (make's own error line
# names the Makefile's line first) and builds nothing.
refused=$scratch/refused-build
refuse() {
  message=$1
  shift
  if make -C "$source" package PACKAGE_BUILD="$refused" JOBS=4 "$@" > "$scratch/log" 2>&1; then
    fail "make package $* succeeded"
  fi
  sed 's/^Makefile:[0-9]*: \*\*\* //' "$scratch/log" | grep -q -x -F "$message" ||
    { fail "make package $*: no line \"$message\""; cat "$scratch/log"; }
  [ ! -e "$refused" ] || { fail "make package $* built in $refused"; rm -rf "$refused"; }
}
mkdir "$scratch/no-tcl"
refuse "tcl-config: no tclConfig.sh in $scratch/no-tcl (give a Tcl's prefix or its tclConfig.sh).  Stop." \
  TCL="$scratch/no-tcl"
refuse "make package: TCL=$tcl and ARCH=arm64: the package for arm64 is built against arm64's Debian Tcl 8.6; leave TCL out" \
  TCL="$tcl" ARCH=arm64
refuse "ARCH=amd64 is no processor of the builds; give one of: arm64 armel armhf i386 mips64el ppc64el s390x.  Stop." \
  ARCH=amd64
# A copy of this Tcl's tclConfig.sh is a Tcl of no package (in a folder
# named as Debian's, whose tclConfig.sh only sources the real one).
copy=$scratch/tcl$version/tclConfig.sh
mkdir "$scratch/tcl$version"
cp "$tcl" "$copy"
refuse "make package: TCL=$copy is no Tcl of Debian's packages; give Debian's, e.g. TCL=/usr/lib/tcl$version (from tcl$version-dev)" \
  TCL="$copy"

# built WORDS PACKAGE VERSION -- make package WORDS, in BUILD, builds the
# package PACKAGE for Tcl VERSION, depending on that Tcl's library alone.
built() {
  words=$1 wanted=$2 wanted_version=$3
  rm -f "$build"/*.deb
  if ! make -C "$source" package $words PACKAGE_BUILD="$build" JOBS=4 > "$scratch/log" 2>&1; then
    fail "make package $words"
    cat "$scratch/log"
    return
  fi
  deb=$(ls "$build"/*.deb)
  package=$(dpkg-deb -f "$deb" Package) depends=$(dpkg-deb -f "$deb" Depends)
  [ "$package" = "$wanted" ] || fail "make package $words built $package, not $wanted"
  [ "$(echo "$depends" | grep -o 'libtcl[0-9.]*' | sort -u)" = "libtcl$wanted_version" ] ||
    fail "make package $words: Depends: $depends names not libtcl$wanted_version alone"
}
if dpkg -S "$(readlink -f "$tcl")" > /dev/null 2>&1; then
  case "$version" in
    8.6) package_for_tcl=jvhtml ;;
    *) package_for_tcl=tcl$version-jvhtml ;;
  esac
  # In one folder, one after the other, as a user may: neither build keeps
  # the other's Tcl (the folder is kept from run to run, so the second
  # run sees TCL= followed by the default).
  built "" jvhtml 8.6
  built "TCL=$tcl" "$package_for_tcl" "$version"
else
  # The Tcl of this build is not Debian's: it is refused as its copy is.
  refuse "make package: TCL=$tcl is no Tcl of Debian's packages; give Debian's, e.g. TCL=/usr/lib/tcl$version (from tcl$version-dev)" \
    TCL="$tcl"
fi
[ "$failures" -eq 0 ] || exit 1
echo "make package: builds for Debian's Tcl $version as asked, refuses the other Tcls in one line"
