#!/bin/sh
# check_make_install.sh SOURCE JVHOST BUILD TCL_CONFIG -- make install, for
# the Tcl of TCL_CONFIG (JVHOST's), into a scratch PREFIX and into scratch
# homes of AOLserver and NaviServer, building in BUILD: each puts the
# module into DIR/bin, its manual page into DIR/share/man/mann and its Tcl
# library where the server sources it, and prints the man command that
# shows the page; the installed module and library work,
# and make uninstall with the same words removes those files and no other.
# A server's name wins over PREFIX. Refused with one line before anything
# is built or created: both server names at once, a TCL= that the named
# server does not run, and a server's name for a folder that holds no such
# server (none, an empty one, the other server's home, an empty name as
# from an unset shell variable), and an empty PREFIX. make uninstall then
# removes the folders make install made, once they are empty, leaving the
# folder as it was, where doc/install.md's ln -s line links a library
# folder in; with DESTDIR both work below it. The manual page names every
# server of doc/platforms.md. PREFIX always names a scratch directory, so that nothing
# lands in /usr/local when a name is not honoured.
set -u
source=$1 host=$2 build=$3 tcl=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Nothing of the make that may have started the tests reaches this one.
unset MAKEFLAGS MFLAGS MAKELEVEL AOLSERVER NAVISERVER PREFIX TCL MANPATH
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
unused=$scratch/unused
make_install() {
  make -C "$source" install INSTALL_BUILD="$build" JOBS=4 PREFIX="$unused" TCL="$tcl" "$@" \
       > "$scratch/log" 2>&1
}
# The files below the folder $1, one a line, sorted; with tree, its folders,
# links and files.
files() { (cd "$1" 2> /dev/null && find . -type f | sort); }
tree() { (cd "$1" 2> /dev/null && find . | sort); }

# Homes as far as make install looks into them: a server's nsd and
# headers, its nsd alone, its headers alone (NaviServer's with
# nsversion.h, AOLserver's without); the first two with the folder of the
# server's own Tcl library, which the module's library goes into.
home() {
  dir=$scratch/$1
  shift
  for file; do
    mkdir -p "$dir/$(dirname "$file")"
    echo "/* $file */" > "$dir/$file"
  done
  [ ! -f "$dir/bin/nsd" ] || chmod +x "$dir/bin/nsd"
}
home aolserver bin/nsd include/ns.h include/Makefile.global modules/tcl/init.tcl
home naviserver bin/nsd tcl/init.tcl
home aolserver-headers include/ns.h
home naviserver-headers include/ns.h include/nsversion.h include/Makefile.global
mkdir "$scratch/empty"
# A prefix as /usr/local comes: empty folders of its own, which stay.
mkdir -p "$scratch/usrlocal/bin" "$scratch/usrlocal/share/man"

# make TARGET WORDS fails with the line MESSAGE, building nothing (not
# even its build folder) and installing nothing.
# The variables of environment are set in make's environment.
refused=$scratch/refused-build environment=
refuse() {
  target=$1 words=$2 message=$3
  if env $environment make -C "$source" "$target" INSTALL_BUILD="$refused" JOBS=4 PREFIX="$unused" TCL="$tcl" \
       "$words" > "$scratch/log" 2>&1; then
    fail "make $target $words succeeded"
  fi
  grep -q -x -F "$message" "$scratch/log" ||
    { fail "make $target $words: no line \"$message\""; cat "$scratch/log"; }
  [ ! -e "$refused" ] || { fail "make $target $words built in $refused"; rm -rf "$refused"; }
}
nosuch=$scratch/nosuch empty=$scratch/empty
refuse install NAVISERVER="$nosuch" \
  "make install: NAVISERVER=$nosuch is no folder; give the folder NaviServer is installed in (it holds bin/nsd)"
refuse install AOLSERVER="$nosuch" \
  "make install: AOLSERVER=$nosuch is no folder; give the folder AOLserver is installed in (it holds bin/nsd)"
refuse uninstall NAVISERVER="$nosuch" \
  "make uninstall: NAVISERVER=$nosuch is no folder; give the folder NaviServer is installed in (it holds bin/nsd)"
refuse install NAVISERVER="$empty" \
  "make install: NAVISERVER=$empty holds no NaviServer (no bin/nsd, no include/ns.h); give the folder it is installed in, or PREFIX=$empty for a folder of your own"
refuse uninstall AOLSERVER="$empty" \
  "make uninstall: AOLSERVER=$empty holds no AOLserver (no bin/nsd, no include/ns.h); give the folder it is installed in, or PREFIX=$empty for a folder of your own"
# An empty name, as from an unset shell variable, names no folder.
for variable in NAVISERVER AOLSERVER; do
  case $variable in NAVISERVER) name=NaviServer ;; *) name=AOLserver ;; esac
  for target in install uninstall; do
    refuse $target $variable= \
      "make $target: $variable= names no folder; give the folder $name is installed in (it holds bin/nsd)"
  done
done
refuse install PREFIX= \
  "make install: PREFIX= names no folder; give the folder to install into (by default /usr/local)"
environment=NAVISERVER=
refuse install JOBS=4 \
  "make install: NAVISERVER= names no folder; give the folder NaviServer is installed in (it holds bin/nsd)"
environment=
refuse install AOLSERVER="$scratch/naviserver-headers" \
  "make install: AOLSERVER=$scratch/naviserver-headers holds a NaviServer; give NAVISERVER=$scratch/naviserver-headers"
refuse install NAVISERVER="$scratch/aolserver" \
  "make install: NAVISERVER=$scratch/aolserver holds an AOLserver; give AOLSERVER=$scratch/aolserver"
[ ! -e "$nosuch" ] || fail "a refused make install created the folder it names"
[ -z "$(ls -A "$empty")" ] || fail "a refused make install wrote into an empty folder"
[ ! -e "$scratch/naviserver-headers/bin" ] || fail "make install into the other server's home installed"

# man's path lacks these folders: make install names the page with -M.
for words in PREFIX="$scratch/prefix" PREFIX="$scratch/usrlocal" AOLSERVER="$scratch/aolserver" \
             NAVISERVER="$scratch/naviserver" AOLSERVER="$scratch/aolserver-headers" \
             NAVISERVER="$scratch/naviserver-headers"; do
  variable=${words%%=*} dir=${words#*=}
  files "$dir" > "$scratch/before"
  tree "$dir" > "$scratch/tree-before"
  if ! make_install "$words"; then
    fail "make install $words"; cat "$scratch/log"; continue
  fi
  # The Tcl library where that server sources the library of a module
  # loaded as jvhtml.
  case $variable in
    AOLSERVER) library=modules/tcl/jvhtml ;;
    NAVISERVER) library=tcl/jvhtml ;;
    *) library=share/jvhtml/tcl ;;
  esac
  added=$(files "$dir" | comm -13 "$scratch/before" - | tr '\n' ' ')
  expected=$(printf '%s\n' ./bin/jvhtml.so ./share/man/mann/jvhtml.n "./$library/sanitize.tcl" |
             sort | tr '\n' ' ')
  [ "$added" = "$expected" ] || fail "make install $words installed: $added"
  out=$(echo 'puts [jv_quotehtml <ok>]' | "$host" "$dir/bin/jvhtml.so")
  [ "$out" = "&lt;ok&gt;" ] || fail "the module installed with $variable printed: $out"
  out=$(echo "source $dir/$library/sanitize.tcl; puts [jvhtml::sanitize {<b>x<script>}]" |
        "$host" "$dir/bin/jvhtml.so")
  [ "$out" = "<b>x</b>" ] || fail "the Tcl library installed with $variable printed: $out"
  command=$(sed -n 's/^The manual page: //p' "$scratch/log")
  [ "$command" = "man -M $dir/share/man jvhtml" ] ||
    { fail "make install $words named the manual page as: $command"; cat "$scratch/log"; }
  $command -P cat 2> "$scratch/man.log" | grep -q -F 'jv_quotehtml html ?single? ?double?' ||
    { fail "\"$command\" does not show the manual page"; cat "$scratch/man.log"; }
  # make uninstall with the same words removes exactly those files.
  echo other > "$dir/bin/other.so"
  if ! make -C "$source" uninstall INSTALL_BUILD="$build" JOBS=4 PREFIX="$unused" TCL="$tcl" \
         "$words" > "$scratch/log" 2>&1; then
    fail "make uninstall $words"; cat "$scratch/log"; continue
  fi
  left=$(files "$dir" | comm -13 "$scratch/before" - | tr '\n' ' ')
  [ "$left" = "./bin/other.so " ] || fail "make uninstall $words left: $left"
  # Once the other file is gone too, make uninstall removes the folders
  # make install made, and leaves the rest as it was.
  rm "$dir/bin/other.so"
  if ! make -C "$source" uninstall INSTALL_BUILD="$build" JOBS=4 PREFIX="$unused" TCL="$tcl" \
         "$words" > "$scratch/log" 2>&1; then
    fail "make uninstall $words, again"; cat "$scratch/log"; continue
  fi
  tree "$dir" | diff "$scratch/tree-before" - > "$scratch/tree-diff" ||
    { fail "make install then make uninstall $words changed the folder:"; cat "$scratch/tree-diff"; }
  # There the README's line links a library folder in as the server's.
  if [ "$variable" != PREFIX ] && [ -d "$(dirname "$dir/$library")" ]; then
    ln -s "$source/tcl" "$dir/$library"
    [ -L "$dir/$library" ] && [ -f "$dir/$library/sanitize.tcl" ] ||
      fail "after make uninstall $words, ln -s LIBRARY $dir/$library made: $(ls -l "$dir/$library")"
    rm "$dir/$library"
  fi
done

# The manual page names every server of the table in doc/platforms.md.
servers=$(sed -n 's/^| \(AOLserver [^ |]*\|NaviServer [^ |]*\) |.*/\1/p' "$source/doc/platforms.md" | sort -u)
[ "$(echo "$servers" | wc -l)" -ge 3 ] || fail "the table of servers in doc/platforms.md is not found: $servers"
page=$(tr '\n' ' ' < "$source/doc/jvhtml.n")
echo "$servers" | while IFS= read -r server; do
  case $page in *"$server "*) ;; *) echo "FAILED: the manual page does not name $server" ;; esac
done > "$scratch/servers"
[ ! -s "$scratch/servers" ] || { cat "$scratch/servers"; failures=$((failures + 1)); }

# Where man's path has the prefix's pages, plain man finds the page.
manpath=$scratch/manpath/share/man
if MANPATH=$manpath make_install PREFIX="$scratch/manpath"; then
  command=$(sed -n 's/^The manual page: //p' "$scratch/log")
  [ "$command" = "man jvhtml" ] || fail "with PREFIX on man's path, make install named: $command"
  MANPATH=$manpath man -P cat jvhtml 2> /dev/null | grep -q -F 'jv_unquotehtml string' ||
    fail "man jvhtml does not show the page with PREFIX on man's path"
else
  fail "make install PREFIX=DIR with DIR on man's path"; cat "$scratch/log"
fi

# With DESTDIR, as a packager gives it, every path is below it, and make
# uninstall with the same words takes away all that install made there.
dest=$scratch/destdir prefix=$scratch/destprefix
if make_install PREFIX="$prefix" DESTDIR="$dest"; then
  added=$(files "$dest$prefix" | tr '\n' ' ')
  [ "$added" = "./bin/jvhtml.so ./share/jvhtml/tcl/sanitize.tcl ./share/man/mann/jvhtml.n " ] ||
    fail "make install DESTDIR=DIR installed below DIR: $added"
  [ ! -e "$prefix" ] || fail "make install DESTDIR=DIR installed outside DIR"
  make -C "$source" uninstall INSTALL_BUILD="$build" JOBS=4 PREFIX="$prefix" DESTDIR="$dest" \
       TCL="$tcl" > "$scratch/log" 2>&1 || { fail "make uninstall DESTDIR=DIR"; cat "$scratch/log"; }
  [ ! -e "$dest$scratch" ] || fail "make uninstall DESTDIR=DIR left: $(tree "$dest")"
else
  fail "make install DESTDIR=DIR"; cat "$scratch/log"
fi

if make_install AOLSERVER="$scratch/both" NAVISERVER="$scratch/both"; then
  fail "make install with AOLSERVER and NAVISERVER succeeded"
fi
grep -q "give AOLSERVER or NAVISERVER, not both" "$scratch/log" ||
  { fail "no message for both server names"; cat "$scratch/log"; }
[ ! -e "$scratch/both" ] || fail "make install with both names installed something"
[ ! -e "$unused" ] || fail "PREFIX was used beside a server's name: $(cd "$unused" && find . -type f)"

# A server built on another Tcl than TCL names: its build settings link a
# Tcl 9, which make install would build for; TCL= forcing Tcl 8.6 instead
# is refused before anything is built or installed.
server=$scratch/tcl9-server
mkdir -p "$server/include" "$scratch/tcl9/lib"
echo "TCL_VERSION='9.0'" > "$scratch/tcl9/lib/tclConfig.sh"
echo "NSLIBS += -L$scratch/tcl9/lib -ltcl9.0 -lz" > "$server/include/Makefile.global"
if make_install NAVISERVER="$server" TCL=/usr; then
  fail "make install of a Tcl 8.6 module into a server on Tcl 9 succeeded"
fi
grep -q -x "make install: the server in $server runs Tcl 9.0, TCL=/usr is Tcl 8.6; leave TCL out to build for the server's" "$scratch/log" ||
  { fail "no one-line message for a Tcl that the server does not run"; cat "$scratch/log"; }
[ ! -e "$server/bin" ] || fail "make install with a mismatched Tcl installed something"

[ "$failures" -eq 0 ] &&
  echo "make install: PREFIX, AOLSERVER and NAVISERVER install into DIR/bin and the library's folder, name the manual page's man command, and refuse a folder without such a server"
exit "$failures"
