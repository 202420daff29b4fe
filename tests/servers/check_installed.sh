#!/bin/sh
# check_installed.sh SOURCE PREFIX WORK JVHOST MODULE -- installs the module
# as a user of the server in PREFIX does, "make install AOLSERVER=HOME" or
# "make install NAVISERVER=HOME", into a home of that server, and has the
# server load it there by its bare name, jvhtml.so, from the home's bin
# folder; then jvhtml::sanitize from the Tcl library installed with it is
# in a page that sources nothing and answers as JVHOST with MODULE and the
# library of the checkout, byte for byte. make uninstall then leaves the
# home as it was, and doc/install.md's ln -s line for the package's library
# works there: MODULE, loaded by its full path, with the checkout's library
# linked in, answers the same.
#
# The home is the server's own prefix seen through symbolic links, with bin
# and the folders that make install puts the library into (modules/tcl for
# AOLserver, tcl for NaviServer) folders of its own, so that the test
# writes nothing into an installed server.
set -eu
source=$1 prefix=$2 work=$3 host=$4 module=$5
rm -rf "$work"
home=$work/home
"$(dirname "$0")/mirror_home.sh" "$prefix" "$home"
if [ -f "$prefix/include/nsversion.h" ]; then
  variable=NAVISERVER library=tcl/jvhtml
else
  variable=AOLSERVER library=modules/tcl/jvhtml
fi
(cd "$home" && find . | sort) > "$work/home-before"
# Nothing of the make that may have started the tests reaches this one.
unset MAKEFLAGS MFLAGS MAKELEVEL AOLSERVER NAVISERVER PREFIX TCL
make -s -C "$source" install "$variable=$home" PREFIX="$work/unused" INSTALL_BUILD="$work/build" \
     JOBS=4 > "$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }
[ -f "$home/bin/jvhtml.so" ] && [ ! -L "$home/bin/jvhtml.so" ] ||
  { echo "make install $variable=HOME put no jvhtml.so into HOME/bin"; exit 1; }
[ ! -e "$work/unused" ] || { echo "make install $variable=HOME used PREFIX"; exit 1; }
# Everything in it is readable, yet the folder itself is closed to others,
# as root's own home is, and what mktemp -d makes: run by root, the server
# (as nobody) reaches the home only through the harness's cover of the
# folder, which is so tested in any clone. Where this process can make no
# mount namespace (a container without CAP_SYS_ADMIN) there is no cover,
# and the folder stays open.
chmod -R a+rX "$work"
if [ "$(id -u)" -ne 0 ] || unshare --mount true 2> /dev/null; then
  chmod 0700 "$work"
else
  echo "note: no mount namespace can be made here; the server's home is left in a folder open to others"
fi
tclsh8.6 "$source/tests/servers/run.tcl" "$home" jvhtml.so "$work/run" installed
printf '%s\n' "source $source/tcl/sanitize.tcl" "source $source/tests/sanitize/answers.tcl" \
  'puts -nonewline [sanitizeAnswers]' | "$host" "$module" > "$work/answers"
tclsh8.6 "$source/tests/servers/run.tcl" "$home" jvhtml.so "$work/run-library" library \
  "$work/answers"

# make uninstall with the same words leaves the home as it was; there the
# line of doc/install.md for a module loaded by its full path links a library
# folder in (the clone's, as the package's would be), and the server's
# pages have jvhtml::sanitize from it.
make -s -C "$source" uninstall "$variable=$home" PREFIX="$work/unused" INSTALL_BUILD="$work/build" \
     JOBS=4 > "$work/uninstall.log" 2>&1 ||
  { cat "$work/uninstall.log"; exit 1; }
tree() { (cd "$home" && find . | sort); }
tree | diff "$work/home-before" - ||
  { echo "make install then make uninstall $variable=HOME changed the home"; exit 1; }
ln -s "$source/tcl" "$home/$library"
exec tclsh8.6 "$source/tests/servers/run.tcl" "$home" "$module" "$work/run-linked" library \
  "$work/answers"
