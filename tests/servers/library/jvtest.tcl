# The test pages of a real server's virtual server, sourced at its start
# from this Tcl library folder. The test driver (run.tcl) sends requests to
# them on 127.0.0.1. Each page answers in plain text.

# What an interpreter knows of the module: its command names and, where it
# has them, one call of each command.
proc jvtest_probe {} {
    set names [lsort [info commands jv_*]]
    if {[info commands jv_quotehtml] eq ""} {
        return [list $names]
    }
    set set [jv_attributes2set -minimize -unquote {a="&lt;1&gt;" b}]
    set fields [ns_set array $set]
    ns_set free $set
    return [list $names [jv_quotehtml {<&>"'}] [jv_unquotehtml {&lt;&#34;&#39;&amp;}] $fields]
}

# Runs one tcltest file at global level, as a page script, with tcltest
# writing into a file of the server's work folder; answers with that output
# and a last line "jvtest: ok" or "jvtest: failed: MESSAGE".
proc jvtest_script {args} {
    set file [ns_queryget file]
    set out [ns_queryget out]
    package require tcltest 2.5
    ::tcltest::configure -outfile $out -errfile $out -verbose {body error}
    set code [catch {uplevel #0 [list source $file]} message]
    ::tcltest::configure -outfile stdout -errfile stderr
    set channel [open $out]
    set output [read $channel]
    close $channel
    if {$code} {
        append output "jvtest: failed: $message\n"
    } else {
        append output "jvtest: ok\n"
    }
    ns_return 200 text/plain $output
}

# Where the module's commands are found, for each kind of interpreter the
# server makes for this virtual server: the startup library, a connection,
# a scheduled procedure, a thread of its own, a script run by ns_eval (which
# the server also hands to its other interpreters) and, where the server
# has them, a job queue's interpreter.
proc jvtest_contexts {args} {
    set result [list startup [nsv_get jvtest startup] connection [jvtest_probe]]
    for {set i 0} {$i < 100 && ![nsv_exists jvtest scheduled]} {incr i} {
        after 50
    }
    lappend result scheduled [expr {[nsv_exists jvtest scheduled] ? [nsv_get jvtest scheduled] : "never ran"}]
    set thread [ns_thread begin {jvtest_probe}]
    lappend result thread [ns_thread wait $thread]
    lappend result eval [ns_eval {jvtest_probe}]
    if {[info commands ns_job] ne ""} {
        set queue jvtest[ns_info server]
        if {$queue ni [ns_job queues]} {
            ns_job create $queue
        }
        set job [ns_job queue $queue {jvtest_probe}]
        lappend result job [ns_job wait $queue $job]
    }
    ns_return 200 text/plain $result
}

# The request body through both codec commands and back, to show that long
# values survive the server's own buffers: answers with the round trip and,
# in a header, the length of the escaped form.
proc jvtest_roundtrip {args} {
    set body [ns_conn content]
    set quoted [jv_quotehtml $body]
    # In bytes: Tcl 8.6 counts a character of four bytes in UTF-8 as two.
    ns_set put [ns_conn outputheaders] X-Quoted-Length \
        [string length [encoding convertto utf-8 $quoted]]
    ns_return 200 text/plain [jv_unquotehtml $quoted]
}

# A text whose escaped form would be longer than the longest Tcl 8.6
# string: in Tcl 8.6 the command's error, caught, in Tcl 9 a result of
# that length; then the interpreter still answering. The answer holds the
# result's length, not the result, and the server's Tcl version.
proc jvtest_oversized {args} {
    set text [string repeat \" [expr {2147483646 / 6 + 1}]]
    set code [catch {string length [jv_quotehtml $text]} outcome]
    unset text
    ns_return 200 text/plain [list $code $outcome [jv_quotehtml {<ok>}] [info tclversion]]
}

# One request of the load test. The body holds five fields split by the
# byte 0x1e: a case number, the option words of jv_quotehtml, a text to
# escape, one to decode and an attribute text. The answer has the case
# number and the results in fields split the same way, with the attribute
# text read plainly and with -unquote -minimize, each set's keys and values
# joined by 0x1f. Neither byte is special to the commands, and the load
# test's inputs never hold them.
proc jvtest_load {args} {
    lassign [split [ns_conn content] \x1e] id option quote unquote attributes
    set plain [jv_attributes2set $attributes]
    set decoded [jv_attributes2set -unquote -minimize $attributes]
    set answer [join [list $id [jv_quotehtml $quote {*}$option] [jv_unquotehtml $unquote] \
                          [join [ns_set array $plain] \x1f] [join [ns_set array $decoded] \x1f]] \x1e]
    ns_set free $plain
    ns_set free $decoded
    jvtest_count_interpreter
    ns_return 200 text/plain $answer
}

# Counts the requests each connection interpreter served, under a number
# the interpreter takes on its first request. A namespace variable outlives
# the requests but not the interpreter, so a recycled connection thread
# shows up as a new number.
namespace eval ::jvtest {}
proc jvtest_count_interpreter {} {
    if {![info exists ::jvtest::interpreter]} {
        set ::jvtest::interpreter [nsv_incr jvtest_interpreters next]
    }
    nsv_incr jvtest_requests $::jvtest::interpreter
}

# The interpreters that served load requests and how many each served.
proc jvtest_interpreters {args} {
    ns_return 200 text/plain [lsort -stride 2 -integer [nsv_array get jvtest_requests]]
}

proc jvtest_probe_page {args} {
    ns_return 200 text/plain [jvtest_probe]
}

# The server as it names itself.
proc jvtest_version {args} {
    ns_return 200 text/plain [list [ns_info name] [ns_info patchlevel]]
}

# AOLserver limits request bodies to 10 MB unless told otherwise.
if {[ns_info name] eq "AOLserver"} {
    ns_limits set default -maxupload [expr {200 * 1024 * 1024}]
}

nsv_set jvtest startup [jvtest_probe]
ns_schedule_proc -once 0 {nsv_set jvtest scheduled [jvtest_probe]}

ns_register_proc GET /jvtest/probe jvtest_probe_page
ns_register_proc GET /jvtest/script jvtest_script
ns_register_proc GET /jvtest/contexts jvtest_contexts
ns_register_proc POST /jvtest/roundtrip jvtest_roundtrip
ns_register_proc GET /jvtest/oversized jvtest_oversized
ns_register_proc GET /jvtest/version jvtest_version
ns_register_proc POST /jvtest/load jvtest_load
ns_register_proc GET /jvtest/interpreters jvtest_interpreters
