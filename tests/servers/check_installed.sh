#!/bin/sh
# check_installed.sh SOURCE PREFIX WORK -- installs the module with
# "make install" into a home of the server in PREFIX and has the server load
# it there by its bare name, jvhtml.so, from that home's bin folder.
#
# The home is the server's own prefix seen through symbolic links, with bin
# a folder of its own, so that the test writes nothing into an installed
# server.
set -eu
source=$1 prefix=$2 work=$3
rm -rf "$work"
home=$work/home
mkdir -p "$home/bin"
for entry in "$prefix"/*; do
  [ "$(basename "$entry")" = bin ] || ln -s "$entry" "$home/"
done
for entry in "$prefix"/bin/*; do
  ln -s "$entry" "$home/bin/"
done
make -s -C "$source" install PREFIX="$home" INSTALL_BUILD="$work/build" > "$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }
[ -f "$home/bin/jvhtml.so" ] && [ ! -L "$home/bin/jvhtml.so" ] ||
  { echo "make install put no jvhtml.so into $home/bin"; exit 1; }
chmod -R a+rX "$work"
exec tclsh8.6 "$source/tests/servers/run.tcl" "$home" jvhtml.so "$work/run" installed
