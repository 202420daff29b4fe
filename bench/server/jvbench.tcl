# The benchmark page of a real server's virtual server, sourced at its
# start from this Tcl library folder: runs bench/commands.tcl in the
# connection interpreter with the arguments of the request and answers
# with the rows it prints.

proc jvbench_run {args} {
    set script [ns_queryget script]
    set ::argv [ns_queryget argv]
    set ::jvbench_rows {}
    # The rows go to the answer, not to the server's standard output.
    rename ::puts ::jvbench_puts
    proc ::puts {args} {
        if {[llength $args] == 1} {
            append ::jvbench_rows [lindex $args 0] \n
        } elseif {[lindex $args 0] eq "stderr"} {
            ::jvbench_puts {*}$args
        }
    }
    set code [catch {uplevel #0 [list source $script]} message]
    rename ::puts {}
    rename ::jvbench_puts ::puts
    if {$code} {
        ns_return 500 text/plain "$message\n$::errorInfo"
    } else {
        ns_return 200 text/plain $::jvbench_rows
    }
}

# The server's name, its version, its Tcl's, and the commands it has
# itself for the module's work.
proc jvbench_commands {args} {
    ns_return 200 text/plain [list [ns_info name] [ns_info patchlevel] [info patchlevel] \
                                  [lsort [info commands ns_*quotehtml]]]
}

ns_register_proc GET /jvbench/run jvbench_run
ns_register_proc GET /jvbench/commands jvbench_commands
