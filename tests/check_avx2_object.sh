#!/bin/sh
# check_avx2_object.sh OBJECTS -- the object built for AVX2 defines no code
# but its own entry points: any inline function it emitted could be chosen
# by the linker for the whole module and run on a processor without AVX2.
# OBJECTS is a list of object files, separated by blanks or semicolons.
set -eu
object=$(printf '%s\n' "$@" | tr ';' '\n' | grep 'avx2\.cpp\.o$' || true)
if [ -z "$object" ] || [ ! -f "$object" ]; then
  echo "no AVX2 object among: $*"
  exit 1
fi
symbols=$(nm -C --defined-only --extern-only "$object")
code=$(printf '%s\n' "$symbols" | awk '$2 ~ /^[TWi]$/ {$1 = $2 = ""; sub(/^ +/, ""); print}')
entries=$(printf '%s\n' "$code" | grep -c -E '^jvhtml::[A-Za-z]+Avx2\(' || true)
others=$(printf '%s\n' "$code" | grep -v -E '^jvhtml::[A-Za-z]+Avx2\(' || true)
if [ -n "$others" ]; then
  echo "$object defines code besides its AVX2 entry points:"
  echo "$others"
  exit 1
fi
if [ "$entries" -lt 4 ]; then
  echo "$object defines $entries AVX2 entry points, expected 4:"
  echo "$symbols"
  exit 1
fi
echo "$object defines only its $entries AVX2 entry points"
