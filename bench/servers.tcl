# servers.tcl PREFIX MODULE WORK ?OPTION VALUE ...? -- runs the command
# benchmarks (bench/commands.tcl) in a connection interpreter of the real
# server installed in PREFIX, with the module file MODULE loaded: the
# module's commands beside the server's own (ns_quotehtml, ns_unquotehtml
# where it has it) and the Tcl idioms, on the same strings, taking turns.
# WORK is a scratch folder. The options are passed on to commands.tcl; by
# default the escaper and the decoder on texts of 32 B, 4 KiB and 1 MiB.
# Prints commands.tcl's rows.

set here [file dirname [file normalize [info script]]]
source [file join $here .. harness harness.tcl]

lassign $argv prefix module work

# A module built for one Tcl must never be loaded into a server on the
# other: Tcl 8.6 and Tcl 9 differ in their objects' layout and their
# functions. The module names the Tcl library it was linked with
# (libtclX.Y.so); tools/tcl-config reads the server's from its build
# settings.
proc moduleTcl {module} {
    set found [regexp -all -inline {\(NEEDED\)[^\n]*\[libtcl([0-9]+\.[0-9]+)\.so\]} \
                   [exec readelf -d $module]]
    if {[llength $found] != 2} {
        error "$module names no one Tcl library it was linked with"
    }
    return [lindex $found 1]
}
proc serverTcl {prefix} {
    set tools [file join $::here .. tools]
    set config [exec [file join $tools tcl-config] server $prefix]
    if {$config eq ""} {
        error "$prefix: no server whose Tcl can be found"
    }
    return [exec [file join $tools tcl-config] version $config]
}
set built [moduleTcl $module]
set runs [serverTcl $prefix]
if {$built ne $runs} {
    puts stderr "servers.tcl: $module is built for Tcl $built, the server in $prefix runs Tcl $runs"
    exit 1
}
set options [dict merge {-sizes {32 4096 1048576} -maxBytes 1048576 -only {jv_*quotehtml *}} \
                 [lrange $argv 3 end]]

set setup [harness::configure [file normalize $prefix] [harness::workFolder [file normalize $work]] \
               -servers [list s1 [file normalize $module]] -library [file join $here server] -threads 1]
set handle [harness::start [file normalize $prefix] $setup]
set failed [catch {
    set port [dict get $handle setup ports s1]
    lassign [harness::get $port /jvbench/commands] name patchlevel own
    # The server's own commands, compared after commands.tcl's Tcl idioms.
    set idioms {}
    foreach {command theirs} {jv_quotehtml ns_quotehtml jv_unquotehtml ns_unquotehtml} {
        if {$theirs in $own} {
            lappend idioms $command $theirs "$theirs \$arg" -
        }
    }
    dict set options -moreIdioms $idioms
    dict set options -host "$name $patchlevel"
    set query [::http::formatQuery script [file join $here commands.tcl] argv $options]
    puts -nonewline [harness::get $port /jvbench/run?$query -timeout 3600]
} message]
set stopped [harness::stop $handle]
if {$failed} {
    puts stderr "servers.tcl: $message"
    exit 1
}
harness::checkStopped $stopped
