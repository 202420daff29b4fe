# refused VERSION -- the module built for Tcl VERSION, another line than the
# server's: the module logs one line naming both versions and what to do,
# and the server reports the failed load and stops, without a crash.

# The module of a build for another Tcl line than the server's,
# whose version is the argument.
set built [lindex $args 0]
withServer $prefix $work [list s1 {}] {
    set version [harness::get [dict get $setup ports s1] /jvtest/version]
}
if {![regexp {on Tcl (\S+)$} $version -> running]} {
    error "no Tcl version in \"$version\""
}
set variable [expr {[harness::kind $prefix] eq "aolserver" ? "AOLSERVER" : "NAVISERVER"}]
set setup [harness::configure $prefix [harness::workFolder $work] \
               -servers [list s1 $module] -library $library]
set status [expectRefused $prefix $setup $module \
                "jvhtml: built for Tcl $built, this server runs Tcl $running: build it for this server with make install $variable=DIR" \
                "with a module built for Tcl $built"]
puts "$version, with the module built for Tcl $built: the server logs \"[join [moduleLines $setup] \n]\" and its failed load, and stops with status $status"
