#!/bin/sh
# check_avx2_object.sh OBJECTS -- the object built for AVX2 defines code
# only inside its own namespace, jvhtml::avx2, and its table of entry
# points there: any function under a name that code for every processor
# also has (an inline function of a shared header, emitted where the
# compiler does not inline it, as an unoptimised build does) could be
# chosen by the linker for the whole module and run on a processor
# without AVX2. OBJECTS is a list of object files, separated by blanks or
# semicolons.
set -eu
object=$(printf '%s\n' "$@" | tr ';' '\n' | grep 'avx2\.cpp\.o$' || true)
if [ -z "$object" ] || [ ! -f "$object" ]; then
  echo "no AVX2 object among: $*"
  exit 1
fi
symbols=$(nm -C --defined-only --extern-only "$object")
code=$(printf '%s\n' "$symbols" | awk '$2 ~ /^[TWi]$/ {$1 = $2 = ""; sub(/^ +/, ""); print}')
others=$(printf '%s\n' "$code" | grep -v -e '^$' -e '^jvhtml::avx2::' || true)
if [ -n "$others" ]; then
  echo "$object defines code outside jvhtml::avx2:"
  echo "$others"
  exit 1
fi
if ! printf '%s\n' "$symbols" | grep -q -E '^[0-9a-f]+ [RD] jvhtml::avx2::kKernels$'; then
  echo "$object does not define the table jvhtml::avx2::kKernels:"
  echo "$symbols"
  exit 1
fi
echo "$object defines no code outside jvhtml::avx2, and its table jvhtml::avx2::kKernels"
