#!/bin/sh
# check_jvhost.sh JVHOST MODULE NOT_A_MODULE POINTER_SIZE BYTE_ORDER -- the
# shell's command line, exit statuses and messages, and that it runs on the
# processor it was built for: Tcl reports the compiler's pointer size (in
# bytes) and byte order (littleEndian or bigEndian). A host built for
# another processor runs through the program that JVHTML_EMULATOR names.
set -u
host=$1 module=$2 other=$3 pointer_size=$4 byte_order=$5
jvhost() { ${JVHTML_EMULATOR:+"$JVHTML_EMULATOR"} "$host" "$@"; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
expect() { # expect STATUS WHAT COMMAND...
  status=$1 what=$2
  shift 2
  "$@" > "$scratch/out" 2> "$scratch/err"
  actual=$?
  if [ "$actual" != "$status" ]; then
    echo "FAILED: $what: exit $actual, expected $status"; cat "$scratch/err"
    failures=$((failures + 1))
  fi
}
contains() { # contains FILE TEXT WHAT
  if ! grep -q -F -- "$2" "$scratch/$1"; then
    echo "FAILED: $3: $1 lacks '$2'"; cat "$scratch/$1"
    failures=$((failures + 1))
  fi
}

expect 2 "no module" jvhost
contains err "usage: jvhost ?-server NAME ...? MODULE ?SCRIPT ?ARG ...??" "usage"
for option in --help -h; do
  expect 0 "jvhost $option" jvhost "$option"
  contains out "usage: jvhost ?-server NAME ...? MODULE ?SCRIPT ?ARG ...??" "the usage of $option"
  contains out "SCRIPT, reads commands from standard input. Exit status: 0 on success," "what $option says"
  [ ! -s "$scratch/err" ] || { echo "FAILED: jvhost $option wrote to stderr"; cat "$scratch/err"; failures=$((failures + 1)); }
done
expect 2 "a missing module" jvhost "$scratch/none.so"
contains err "jvhost: cannot load $scratch/none.so: cannot open shared object file" "missing module"
[ "$(wc -l < "$scratch/err")" -eq 1 ] || { echo "FAILED: the message is not one line"; failures=$((failures + 1)); }
expect 2 "a library that is not a module" jvhost "$other"
contains err "jvhost: cannot load $other: not a server module: no Ns_ModuleVersion" "not a module"
expect 2 "a server named twice" jvhost -server a -server a "$module"
contains err "server a named twice" "server named twice"

printf 'puts "$argv0|$argc|$argv"\n' > "$scratch/args.tcl"
expect 0 "a script with arguments" jvhost "$module" "$scratch/args.tcl" one "two words"
contains out "$scratch/args.tcl|2|one {two words}" "argv"

printf 'proc f {} {error boom}\nf\n' > "$scratch/fails.tcl"
expect 1 "a failing script" jvhost "$module" "$scratch/fails.tcl"
contains err "boom" "the error"
contains err 'invoked from within' "the error's stack"

printf 'exit 7\n' > "$scratch/exit.tcl"
expect 7 "a script that exits" jvhost "$module" "$scratch/exit.tcl"

echo 'puts [jv_quotehtml <]' > "$scratch/stdin.tcl"
expect 0 "commands from standard input" jvhost "$module" < "$scratch/stdin.tcl"
contains out "&lt;" "standard input"
echo 'error bad' > "$scratch/stdin.tcl"
expect 1 "failing standard input" jvhost "$module" < "$scratch/stdin.tcl"

printf 'puts [lsort [info commands jv_*]]\n' > "$scratch/commands.tcl"
expect 0 "several servers" jvhost -server one -server two "$module" "$scratch/commands.tcl"
contains out "jv_attributes2set jv_quotehtml jv_unquotehtml" "commands in the first server"

printf 'puts "$tcl_platform(pointerSize) $tcl_platform(byteOrder)"\n' > "$scratch/processor.tcl"
expect 0 "the processor" jvhost "$module" "$scratch/processor.tcl"
contains out "$pointer_size $byte_order" "the processor built for"

[ "$failures" -eq 0 ] && echo "jvhost: all checks passed"
exit "$failures"
