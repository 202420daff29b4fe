#!/bin/sh
# check_make_install.sh SOURCE JVHOST BUILD TCL_CONFIG -- make install, for
# the Tcl of TCL_CONFIG (JVHOST's), into scratch directories given as
# PREFIX, AOLSERVER and NAVISERVER, building in BUILD: each puts the module
# into DIR/bin and its manual page into DIR/share/man/mann, the installed
# module works, and make uninstall with the same words removes those files
# and no other. A server's name wins over PREFIX; both server names at
# once, and a TCL= that the named server does not run, are refused before
# anything is built or installed. PREFIX always names a scratch directory,
# so that nothing lands in /usr/local when a name is not honoured.
set -u
source=$1 host=$2 build=$3 tcl=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Nothing of the make that may have started the tests reaches this one.
unset MAKEFLAGS MFLAGS MAKELEVEL AOLSERVER NAVISERVER PREFIX TCL
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
unused=$scratch/unused
make_install() {
  make -C "$source" install INSTALL_BUILD="$build" JOBS=4 PREFIX="$unused" TCL="$tcl" "$@" \
       > "$scratch/log" 2>&1
}

for variable in PREFIX AOLSERVER NAVISERVER; do
  dir=$scratch/$variable
  if ! make_install "$variable=$dir"; then
    fail "make install $variable=$dir"; cat "$scratch/log"; continue
  fi
  files=$(cd "$dir" && find . -type f | sort | tr '\n' ' ')
  [ "$files" = "./bin/jvhtml.so ./share/man/mann/jvhtml.n " ] ||
    fail "make install $variable=DIR installed: $files"
  out=$(echo 'puts [jv_quotehtml <ok>]' | "$host" "$dir/bin/jvhtml.so")
  [ "$out" = "&lt;ok&gt;" ] || fail "the module installed with $variable printed: $out"
  # make uninstall with the same words removes exactly those files.
  echo other > "$dir/bin/other.so"
  if ! make -C "$source" uninstall INSTALL_BUILD="$build" JOBS=4 PREFIX="$unused" TCL="$tcl" \
         "$variable=$dir" > "$scratch/log" 2>&1; then
    fail "make uninstall $variable=$dir"; cat "$scratch/log"; continue
  fi
  files=$(cd "$dir" && find . -type f | sort | tr '\n' ' ')
  [ "$files" = "./bin/other.so " ] || fail "make uninstall $variable=DIR left: $files"
done

if make_install AOLSERVER="$scratch/both" NAVISERVER="$scratch/both"; then
  fail "make install with AOLSERVER and NAVISERVER succeeded"
fi
grep -q "give AOLSERVER or NAVISERVER, not both" "$scratch/log" ||
  { fail "no message for both server names"; cat "$scratch/log"; }
[ ! -e "$scratch/both" ] || fail "make install with both names installed something"
[ ! -e "$unused" ] || fail "PREFIX was used beside a server's name: $(cd "$unused" && find . -type f)"

# A server built on another Tcl than TCL names: its build settings link a
# Tcl 9, which make install would build for; TCL= forcing Tcl 8.6 instead
# is refused before anything is built or installed.
server=$scratch/tcl9-server
mkdir -p "$server/include" "$scratch/tcl9/lib"
echo "TCL_VERSION='9.0'" > "$scratch/tcl9/lib/tclConfig.sh"
echo "NSLIBS += -L$scratch/tcl9/lib -ltcl9.0 -lz" > "$server/include/Makefile.global"
if make_install NAVISERVER="$server" TCL=/usr; then
  fail "make install of a Tcl 8.6 module into a server on Tcl 9 succeeded"
fi
grep -q -x "make install: the server in $server runs Tcl 9.0, TCL=/usr is Tcl 8.6; leave TCL out to build for the server's" "$scratch/log" ||
  { fail "no one-line message for a Tcl that the server does not run"; cat "$scratch/log"; }
[ ! -e "$server/bin" ] || fail "make install with a mismatched Tcl installed something"

[ "$failures" -eq 0 ] && echo "make install: PREFIX, AOLSERVER and NAVISERVER install into DIR/bin"
exit "$failures"
