#!/bin/sh
# check_make_install.sh SOURCE JVHOST BUILD -- make install into scratch
# directories given as PREFIX, AOLSERVER and NAVISERVER, building in BUILD:
# each puts the module into DIR/bin and its manual page into
# DIR/share/man/mann, and the installed module works; a server's name wins
# over PREFIX; both server names at once are refused before anything is
# built or installed. PREFIX always names a scratch directory, so that
# nothing lands in /usr/local when a name is not honoured.
set -u
source=$1 host=$2 build=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Nothing of the make that may have started the tests reaches this one.
unset MAKEFLAGS MFLAGS MAKELEVEL AOLSERVER NAVISERVER PREFIX
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
unused=$scratch/unused
make_install() {
  make -C "$source" install INSTALL_BUILD="$build" JOBS=4 PREFIX="$unused" "$@" > "$scratch/log" 2>&1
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
done

if make_install AOLSERVER="$scratch/both" NAVISERVER="$scratch/both"; then
  fail "make install with AOLSERVER and NAVISERVER succeeded"
fi
grep -q "give AOLSERVER or NAVISERVER, not both" "$scratch/log" ||
  { fail "no message for both server names"; cat "$scratch/log"; }
[ ! -e "$scratch/both" ] || fail "make install with both names installed something"
[ ! -e "$unused" ] || fail "PREFIX was used beside a server's name: $(cd "$unused" && find . -type f)"

[ "$failures" -eq 0 ] && echo "make install: PREFIX, AOLSERVER and NAVISERVER install into DIR/bin"
exit "$failures"
