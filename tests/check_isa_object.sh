#!/bin/sh
# check_isa_object.sh ISA OBJECTS -- the object built for an instruction
# set, codec/ISA.cpp, defines code only inside its own namespace,
# jvhtml::ISA, and its table of entry points there: any function under a
# name that code for every processor also has (an inline function of a
# shared header, emitted where the compiler does not inline it, as an
# unoptimised build does) could be chosen by the linker for the whole
# module and run on a processor without that instruction set. OBJECTS is
# a list of object files, separated by blanks or semicolons. NM names the
# nm of the objects' processor (default: nm).
set -eu
isa=$1
shift
object=$(printf '%s\n' "$@" | tr ';' '\n' | grep "/$isa\\.cpp\\.o\$" || true)
if [ -z "$object" ] || [ ! -f "$object" ]; then
  echo "no object of codec/$isa.cpp among: $*"
  exit 1
fi
symbols=$("${NM:-nm}" -C --defined-only --extern-only "$object")
code=$(printf '%s\n' "$symbols" | awk '$2 ~ /^[TWi]$/ {$1 = $2 = ""; sub(/^ +/, ""); print}')
others=$(printf '%s\n' "$code" | grep -v -e '^$' -e "^jvhtml::$isa::" || true)
if [ -n "$others" ]; then
  echo "$object defines code outside jvhtml::$isa:"
  echo "$others"
  exit 1
fi
if ! printf '%s\n' "$symbols" | grep -q -E "^[0-9a-f]+ [RD] jvhtml::$isa::kLoops\$"; then
  echo "$object does not define the table jvhtml::$isa::kLoops:"
  echo "$symbols"
  exit 1
fi
echo "$object defines no code outside jvhtml::$isa, and its table jvhtml::$isa::kLoops"
