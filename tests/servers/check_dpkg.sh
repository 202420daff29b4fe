#!/bin/sh
# check_dpkg.sh PREFIXES TCL JVHOST DEB... -- installs the Debian packages
# DEB with dpkg, all at once (the packages for Tcl 8.6 and Tcl 9.0 install
# side by side: no file of one is the other's), has each real server of
# PREFIXES load each installed module by its installed path, as
# check_package.sh does (JVHOST, built for TCL, checks the library of the
# package for TCL), then removes them with dpkg -r: every file and folder
# the packages brought is gone. It installs into the system: run it only in
# a root made for the tests (tools/debian13-root).
set -eu
prefixes=$1 tcl=$2 host=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
names=""
for deb; do names="$names $(dpkg-deb -f "$deb" Package)"; done
trap 'dpkg -r $names > /dev/null 2>&1 || true; rm -rf "$work"' EXIT
fail() { echo "dpkg test: $*"; exit 1; }

# What a run that was killed left installed goes first.
dpkg -r $names > /dev/null 2>&1 || true

# The paths the packages bring that are not there yet.
for deb; do dpkg-deb -c "$deb" | awk '{print $6}' | sed -e 's|^\.||' -e 's|/$||'; done |
  sort -u | while IFS= read -r path; do
    [ -z "$path" ] || [ -e "$path" ] || echo "$path"
  done > "$work/new"
[ -s "$work/new" ] || fail "the packages bring no file that is not already there"

dpkg -i "$@" > "$work/log" 2>&1 || { cat "$work/log"; fail "dpkg -i$names failed"; }
for name in $names; do
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$name")" = installed ] || fail "$name is not installed"
done
while IFS= read -r path; do
  [ -e "$path" ] || fail "$path is not there after dpkg -i"
done < "$work/new"

for deb; do
  deb_tcl=$(dpkg-deb -f "$deb" Depends | grep -o 'libtcl[0-9.]*' | sed 's/^libtcl//')
  deb_host=""
  [ "$deb_tcl" != "$tcl" ] || deb_host=$host
  JVHTML_PACKAGE_ROOT=/ "$here/check_package.sh" "$deb" "$prefixes" $deb_host
done

dpkg -r $names > "$work/log" 2>&1 || { cat "$work/log"; fail "dpkg -r$names failed"; }
left=$(while IFS= read -r path; do [ ! -e "$path" ] || echo "$path"; done < "$work/new")
[ -z "$left" ] || fail "dpkg -r$names left:" $left
echo "dpkg test passed:$names installed side by side, loaded where installed, removed, $(wc -l < "$work/new") paths gone"
