#!/bin/sh
# check_debian13_root.sh SOURCE -- tools/debian13-root refuses with one line
# and before it creates anything: wrong words (status 2), a run in a root
# that was never made, and, for a user who is not root, everything
# (status 77, the status that tells a caller the tests are to be skipped).
# As root the last runs as nobody.
set -u
source=$1
tool=$source/tools/debian13-root
scratch=$(mktemp -d)
chmod 755 "$scratch"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
# refuse STATUS MESSAGE COMMAND... -- COMMAND fails with STATUS, printing
# MESSAGE alone on stderr and nothing on stdout, and leaves the scratch
# root's folder unmade.
refuse() {
  status=$1 message=$2
  shift 2
  "$@" > "$scratch/stdout" 2> "$scratch/stderr"
  got=$?
  [ "$got" -eq "$status" ] || fail "$*: status $got, not $status"
  [ "$(cat "$scratch/stderr")" = "$message" ] ||
    fail "$*: said \"$(cat "$scratch/stderr")\", not \"$message\""
  [ ! -s "$scratch/stdout" ] || fail "$*: printed $(cat "$scratch/stdout")"
  [ ! -e "$scratch/root" ] || { fail "$*: made $scratch/root"; rm -rf "$scratch/root"; }
}
usage="usage: debian13-root make ROOT | run ROOT SOURCE SERVERS COMMAND [ARG...]"
if [ "$(id -u)" -eq 0 ]; then
  refuse 2 "$usage" "$tool" make
  refuse 2 "$usage" "$tool" make "$scratch/root" extra
  refuse 2 "$usage" "$tool" run "$scratch/root" "$source"
  refuse 2 "$usage" "$tool" unmake "$scratch/root"
  refuse 1 "debian13-root: no root in $scratch/root; make it with: debian13-root make $scratch/root" \
    "$tool" run "$scratch/root" "$source" "" true
  as_user="setpriv --reuid nobody --regid nogroup --clear-groups"
else
  as_user=""
fi
# The script is read from a copy that the user may read.
cp "$tool" "$scratch/debian13-root"
chmod 755 "$scratch/debian13-root"
line="debian13-root: the Debian 13 root needs root (debootstrap, chroot and mount); run as root"
refuse 77 "$line" $as_user "$scratch/debian13-root" make "$scratch/root"
refuse 77 "$line" $as_user "$scratch/debian13-root" run "$scratch/root" "$source" "" true
[ "$failures" -eq 0 ] || exit 1
echo "debian13-root: refuses wrong words, an unmade root and a user who is not root, each in one line"
