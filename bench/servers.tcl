# servers.tcl PREFIX MODULE WORK ?OPTION VALUE ...? -- runs the command
# benchmarks (bench/commands.tcl) in a connection interpreter of the real
# server installed in PREFIX, with the module file MODULE loaded: the
# module's commands beside the server's own (ns_quotehtml, ns_unquotehtml
# where it has it) and the Tcl idioms, on the same strings, taking turns.
# WORK is a scratch folder. The options are passed on to commands.tcl; by
# default the escaper and the decoder on texts of 32 B, 4 KiB and 1 MiB.
# Prints commands.tcl's rows.

set here [file dirname [file normalize [info script]]]
source [file join $here start_server.tcl]

lassign $argv prefix module work
set options [dict merge {-sizes {32 4096 1048576} -maxBytes 1048576 -only {jv_*quotehtml *}} \
                 [lrange $argv 3 end]]

benchServer::run servers.tcl $prefix $module $work 1 {
    set port [benchServer::port $handle]
    lassign [benchServer::describe $handle] name patchlevel tcl own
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
}
