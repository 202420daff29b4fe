#!/bin/sh
# check_build_server.sh SOURCE -- tools/build-server, as a site runs it,
# refuses with one line and before it creates anything: missing words, an
# unknown server, a number of jobs that is none (as an argument and in
# BUILD_JOBS), and a tarball that does not match its SHA-256 sum.
set -u
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unset BUILD_JOBS
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
# A folder of sources whose NaviServer tarball is not the one its sum names.
sources=$scratch/sources
mkdir "$sources"
echo "not a tarball" > "$sources/naviserver-5.1.0.tar.gz"
echo "0000000000000000000000000000000000000000000000000000000000000000  naviserver-5.1.0.tar.gz" \
  > "$sources/SHA256SUMS"
out=$scratch/out
# refuse STATUS MESSAGE [VARIABLE=VALUE ...] -- ARGUMENT ...
refuse() {
  status=$1 message=$2
  shift 2
  environment=""
  while [ "$1" != -- ]; do environment="$environment $1"; shift; done
  shift
  env $environment "$source/tools/build-server" "$@" > "$scratch/stdout" 2> "$scratch/stderr"
  got=$?
  [ "$got" -eq "$status" ] || fail "build-server $*: status $got, not $status"
  [ "$(cat "$scratch/stderr")" = "$message" ] ||
    fail "build-server $*: said \"$(cat "$scratch/stderr")\", not \"$message\""
  [ ! -s "$scratch/stdout" ] || fail "build-server $*: printed $(cat "$scratch/stdout")"
  [ ! -e "$out/naviserver" ] || { fail "build-server $*: made $out/naviserver"; rm -rf "$out/naviserver"; }
}
usage="usage: build-server aolserver|naviserver|tcl9|tcl9-i386|naviserver-tcl9|naviserver-main|naviserver-main-debian|naviserver-arm64|naviserver-s390x SOURCES OUT ?JOBS?"
refuse 2 "$usage" -- naviserver "$sources"
refuse 2 "$usage" -- naviserver "$sources" "$out" 4 extra
refuse 2 "build-server: unknown server 'lighttpd'" -- lighttpd "$sources" "$out"
for jobs in 0 -1 four 2x; do
  refuse 2 "build-server: JOBS is a number of jobs, not '$jobs'" -- naviserver "$sources" "$out" "$jobs"
  refuse 2 "build-server: JOBS is a number of jobs, not '$jobs'" BUILD_JOBS="$jobs" -- \
    naviserver "$sources" "$out"
done
refuse 1 "build-server: $sources/naviserver-5.1.0.tar.gz does not match its SHA-256 sum" -- \
  naviserver "$sources" "$out" 2
[ "$failures" -eq 0 ] && echo "build-server: every mistake refused with one line, before building"
exit "$failures"
