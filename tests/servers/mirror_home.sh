#!/bin/sh
# mirror_home.sh PREFIX HOME -- makes HOME a home of the server installed in
# PREFIX that a test may install into: the prefix seen through symbolic
# links, but for bin and the folders where each server sources a module's
# Tcl library (modules/tcl for AOLserver, tcl for NaviServer), which are
# folders of HOME's own whose entries link to the prefix's. Nothing is
# written into the prefix.
set -eu
prefix=$1 home=$2
own="bin modules modules/tcl tcl"
mkdir -p "$home"
for entry in "$prefix"/*; do
  case " $own " in *" $(basename "$entry") "*) continue ;; esac
  ln -s "$entry" "$home/"
done
# Each folder named in own (modules before modules/tcl): its entries, but
# for the subfolders that are named too.
for folder in $own; do
  mkdir -p "$home/$folder"
  for entry in "$prefix/$folder"/*; do
    [ -e "$entry" ] || continue
    case " $own " in *" $folder/$(basename "$entry") "*) continue ;; esac
    ln -s "$entry" "$home/$folder/"
  done
done
