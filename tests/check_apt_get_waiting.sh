#!/bin/sh
# check_apt_get_waiting.sh SOURCE -- tools/apt-get-waiting waits for
# another client's lock instead of failing: apt-get update's lists lock,
# dpkg's frontend lock and the downloaded archives' lock, each held by
# another process for a few seconds, and it gives up with one line when
# the lock stays held past APT_WAIT_SECONDS. apt-get runs on a private
# tree of apt's and dpkg's folders, with no sources, so that the machine's
# own locks are never touched and nothing is downloaded.
set -u
source=$1
tool=$source/tools/apt-get-waiting
scratch=$(mktemp -d)
holder=""
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null; rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

mkdir -p "$scratch/lists/partial" "$scratch/cache/archives/partial" "$scratch/dpkg" \
         "$scratch/empty"
: >"$scratch/dpkg/status"
cat >"$scratch/apt.conf" <<EOF
Dir::State::Lists "$scratch/lists";
Dir::State::status "$scratch/dpkg/status";
Dir::Cache "$scratch/cache";
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$scratch/empty";
Dir::Etc::Parts "$scratch/empty";
Dir::Etc::PreferencesParts "$scratch/empty";
EOF
export APT_CONFIG="$scratch/apt.conf"
unset APT_WAIT_SECONDS

# hold SECONDS FILE -- another process holds FILE's lock as apt takes it
# (fcntl's), for SECONDS or until it is killed.
hold() {
  : >"$2"
  rm -f "$scratch/held"
  python3 -c '
import fcntl, sys, time
lock = open(sys.argv[2], "r+")
fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
open(sys.argv[3], "w").write("held")
time.sleep(float(sys.argv[1]))
' "$1" "$2" "$scratch/held" &
  holder=$!
  while [ ! -s "$scratch/held" ]; do
    kill -0 "$holder" 2>/dev/null || { fail "the lock of $2 could not be held"; return 1; }
    sleep 0.1
  done
}
release() { kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; holder=""; }

# waits COMMAND LOCK -- apt-get COMMAND fails at once while another process
# holds LOCK, and apt-get-waiting COMMAND succeeds once it is let go, after
# saying what it waits for.
waits() {
  command=$1 lock=$2
  hold 60 "$lock" || return
  if apt-get "$command" -y -q >"$scratch/out" 2>&1; then
    fail "apt-get $command succeeded while $lock was held"
  fi
  "$tool" "$command" -y -q >"$scratch/out" 2>&1 &
  waiting=$!
  sleep 3
  kill -0 "$waiting" 2>/dev/null || fail "apt-get-waiting $command did not wait for $lock"
  release
  wait "$waiting" || fail "apt-get-waiting $command failed after $lock was let go: $(cat "$scratch/out")"
  # dpkg's frontend lock is waited for by apt itself, which says so.
  grep -q -e "waiting up to 600 s for it" -e "Waiting for cache lock" "$scratch/out" ||
    fail "apt-get-waiting $command did not say it waited for $lock: $(cat "$scratch/out")"
}
waits update "$scratch/lists/lock"
waits install "$scratch/dpkg/lock-frontend"
waits install "$scratch/cache/archives/lock"

# A lock held past the limit: the run fails with apt's status and says so.
hold 60 "$scratch/lists/lock" &&
{
  status=0
  APT_WAIT_SECONDS=2 "$tool" update -q >"$scratch/out" 2>&1 || status=$?
  [ "$status" -eq 100 ] || fail "a lock held past the limit: status $status, not 100"
  last=$(tail -n 1 "$scratch/out")
  [ "$last" = "apt-get-waiting: another apt client held a lock for 2 s; run this again when it has finished" ] ||
    fail "a lock held past the limit: '$last'"
  release
}

# Any other failure is apt-get's own, at once.
status=0
"$tool" no-such-command >"$scratch/out" 2>&1 || status=$?
[ "$status" -eq 100 ] && [ "$(cat "$scratch/out")" = "E: Invalid operation no-such-command" ] ||
  fail "an invalid operation: status $status, '$(cat "$scratch/out")'"

[ "$failures" -eq 0 ] || exit 1
echo "apt-get-waiting: waited for each lock and gave up past the limit"
