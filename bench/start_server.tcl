# start_server.tcl -- starts a real server for a benchmark in it, one
# virtual server with the module loaded and this folder's server/ as its
# Tcl library (the benchmark's pages), runs a script against it and stops
# it. Sourced by bench/servers.tcl and bench/pages.tcl; defines
# procedures only.

source [file join [file dirname [file dirname [file normalize [info script]]]] harness harness.tcl]

namespace eval benchServer {
    variable here [file dirname [file normalize [info script]]]
}

# A module built for one Tcl must never be loaded into a server on the
# other: Tcl 8.6 and Tcl 9 differ in their objects' layout and their
# functions. The module names the Tcl library it was linked with
# (libtclX.Y.so); tools/tcl-config reads the server's from its build
# settings.
proc benchServer::moduleTcl {module} {
    set found [regexp -all -inline {\(NEEDED\)[^\n]*\[libtcl([0-9]+\.[0-9]+)\.so\]} \
                   [exec readelf -d $module]]
    if {[llength $found] != 2} {
        error "$module names no one Tcl library it was linked with"
    }
    return [lindex $found 1]
}
proc benchServer::serverTcl {prefix} {
    variable here
    set tools [file join $here .. tools]
    set config [exec [file join $tools tcl-config] server $prefix]
    if {$config eq ""} {
        error "$prefix: no server whose Tcl can be found"
    }
    return [exec [file join $tools tcl-config] version $config]
}

# Starts the server installed in prefix with the module file module and the
# given connection threads, its files in the scratch folder work; returns
# harness::start's handle, whose virtual server is s1. A module built for
# another Tcl than the server's ends the script with one line saying so,
# naming the script.
proc benchServer::start {script prefix module work threads} {
    variable here
    set built [moduleTcl $module]
    set runs [serverTcl $prefix]
    if {$built ne $runs} {
        puts stderr "$script: $module is built for Tcl $built, the server in $prefix runs Tcl $runs"
        exit 1
    }
    set setup [harness::configure [file normalize $prefix] \
                   [harness::workFolder [file normalize $work]] \
                   -servers [list s1 [file normalize $module]] \
                   -library [file join $here server] -threads $threads]
    return [harness::start [file normalize $prefix] $setup]
}

# The port of the handle's virtual server.
proc benchServer::port {handle} {
    return [dict get $handle setup ports s1]
}

# What the server says of itself: its name, its version, the Tcl it runs
# and its own commands for the module's work (ns_*quotehtml).
proc benchServer::describe {handle} {
    return [harness::get [port $handle] /jvbench/commands]
}

# Starts the server as start does, runs body in the caller with the
# variable handle set to the server's handle, and stops the server. A body
# that fails, or a server whose log holds an error, ends the script with
# one line saying so, naming the script; a crash after the server logged
# that it was exiting is only noted, on standard error.
proc benchServer::run {script prefix module work threads body} {
    upvar 1 handle handle
    set handle [start $script $prefix $module $work $threads]
    set failed [catch {uplevel 1 $body} message]
    set stopped [harness::stop $handle]
    if {$failed} {
        puts stderr "$script: $message"
        exit 1
    }
    # AOLserver's own crash at shutdown is noted on standard error, out of
    # the figures on standard output.
    if {[dict get $stopped crashedAfterExit]} {
        puts stderr "$script: note: the server ended with [dict get $stopped status] after it\
                     logged that it was exiting (its own shutdown race)"
        dict set stopped crashedAfterExit 0
    }
    if {[catch {harness::checkStopped $stopped} message]} {
        puts stderr "$script: $message"
        exit 1
    }
}
