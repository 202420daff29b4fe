# The test pages of a real server's virtual server, sourced at its start
# from this Tcl library folder. The checks of the test driver (run.tcl)
# send requests to them on 127.0.0.1. Each page answers in plain text.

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
# result's length, not the result, or the error's message and code, and
# the server's Tcl version.
proc jvtest_oversized {args} {
    set text [string repeat \" [expr {2147483646 / 6 + 1}]]
    set code [catch {string length [jv_quotehtml $text]} outcome options]
    unset text
    set errorCode [expr {$code ? [dict get $options -errorcode] : ""}]
    ns_return 200 text/plain [list $code $outcome $errorCode [jv_quotehtml {<ok>}] [info tclversion]]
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

# The sets jv_attributes2set makes and what the server does with them: their
# handles within one request and from one request to the next, in a
# scheduled procedure, in threads of their own and from the startup
# library. The sets check (checks/sets.tcl) sends the requests, to a
# server with one connection thread, so that every request runs in the
# same interpreter.

# What a handle names now: 0 and the fields of its set, or 1 and the error.
proc jvtest_read_set {handle} {
    list [catch {ns_set array $handle} result] $result
}

# One request's sets. The body is a list of steps, each a word and a name:
# "make NAME" makes a set with jv_attributes2set, "create NAME" one with
# ns_set create, each with the one field set=NAME, "free NAME" frees the
# set NAME, and "headers NAME" and "form NAME" take the server's own sets
# of the request's headers and form. Answers with the handle of each set made, then what each
# freed set's handle reads once all the steps are done. The sets still
# there are left to the server.
proc jvtest_sets_steps {args} {
    set handles {}
    set freed {}
    foreach {step name} [ns_conn content] {
        switch -- $step {
            make {
                dict set handles $name [jv_attributes2set set=$name]
            }
            create {
                set set [ns_set create]
                ns_set put $set set $name
                dict set handles $name $set
            }
            free {
                ns_set free [dict get $handles $name]
                lappend freed $name
            }
            headers - form {
                dict set handles $name [ns_conn $step]
            }
        }
    }
    set reads {}
    foreach name $freed {
        dict set reads $name [jvtest_read_set [dict get $handles $name]]
    }
    ns_return 200 text/plain [list handles $handles reads $reads]
}

# Makes a set of the attribute text in the query, taken as it stands, and
# keeps its handle in a namespace variable, which outlives the request,
# never freeing it. (A GET, as AOLserver keeps a connection open only after
# a request without a body; and ns_queryget would make a set of its own
# first.) Answers
# with the connection thread, the new handle and its fields, then the
# handle an earlier request kept and what it reads now, after the new set
# was made.
proc jvtest_sets_keep {args} {
    set earlier [expr {[info exists ::jvtest::keptSet] ? $::jvtest::keptSet : ""}]
    set ::jvtest::keptSet [jv_attributes2set [ns_conn query]]
    set answer [list [ns_thread id] $::jvtest::keptSet [ns_set array $::jvtest::keptSet] $earlier]
    if {$earlier ne ""} {
        lappend answer [jvtest_read_set $earlier]
    }
    ns_return 200 text/plain $answer
}

# What the handle kept by jvtest_sets_keep reads in a request that makes no
# set, with the connection thread.
proc jvtest_sets_kept {args} {
    ns_return 200 text/plain [list [ns_thread id] $::jvtest::keptSet \
                                  [jvtest_read_set $::jvtest::keptSet]]
}

# Runs jvtest_scheduled_set every second until it has run three times, and
# answers with what each run recorded.
proc jvtest_sets_scheduled {args} {
    nsv_set jvtest_scheduled runs {}
    set id [ns_schedule_proc 1 jvtest_scheduled_set]
    for {set i 0} {$i < 300 && [llength [nsv_get jvtest_scheduled runs]] < 3} {incr i} {
        after 50
    }
    ns_unschedule_proc $id
    ns_return 200 text/plain [lrange [nsv_get jvtest_scheduled runs] 0 2]
}

# One run of a scheduled procedure: makes a set and keeps its handle in a
# namespace variable, never freeing it. Records the thread, the new handle
# and the handle the run before kept, with what that reads before and after
# the new set is made.
proc jvtest_scheduled_set {} {
    set earlier [expr {[info exists ::jvtest::scheduledSet] ? $::jvtest::scheduledSet : ""}]
    set reads {}
    if {$earlier ne ""} {
        lappend reads [jvtest_read_set $earlier]
    }
    set ::jvtest::scheduledSet [jv_attributes2set run=[llength [nsv_get jvtest_scheduled runs]]]
    if {$earlier ne ""} {
        lappend reads [jvtest_read_set $earlier]
    }
    nsv_lappend jvtest_scheduled runs [list [ns_thread id] $::jvtest::scheduledSet $earlier {*}$reads]
}

# The server's resident memory in KiB.
proc jvtest_rss {} {
    set channel [open /proc/self/status]
    set status [read $channel]
    close $channel
    regexp -line {^VmRSS:\s+(\d+) kB} $status -> kib
    return $kib
}

# Sets that nobody frees, each with a value of bytes bytes: the body is
# the kind (requests or threads), a count and bytes. For requests, one
# such set in this request; for threads, count threads one after another,
# each making one. Answers with the resident memory afterwards.
proc jvtest_sets_leave {args} {
    lassign [ns_conn content] kind count bytes
    if {$kind eq "threads"} {
        for {set i 0} {$i < $count} {incr i} {
            ns_thread wait [ns_thread begin [list jv_attributes2set v=[string repeat x $bytes]]]
        }
    } else {
        jv_attributes2set v=[string repeat x $bytes]
    }
    ns_return 200 text/plain [jvtest_rss]
}

# The set the startup library made: its handle, the resident memory while
# it was there and now, and whether this interpreter has the namespace
# variable that keeps the handle, and what the handle reads here.
proc jvtest_sets_startup {args} {
    lassign [nsv_get jvtest startupSet] handle memory
    set answer [list $handle $memory [jvtest_rss] [info exists ::jvtest::startupSet]]
    if {[info exists ::jvtest::startupSet]} {
        lappend answer [jvtest_read_set $::jvtest::startupSet]
    }
    ns_return 200 text/plain $answer
}

proc jvtest_rss_page {args} {
    ns_return 200 text/plain [jvtest_rss]
}

proc jvtest_probe_page {args} {
    ns_return 200 text/plain [jvtest_probe]
}

# The server as it names itself.
proc jvtest_version {args} {
    ns_return 200 text/plain "[ns_info name] [ns_info patchlevel] on Tcl [info patchlevel]"
}

# The processor the server runs on, as its Tcl names it.
proc jvtest_platform {args} {
    ns_return 200 text/plain [list $::tcl_platform(machine) $::tcl_platform(byteOrder)]
}

# AOLserver limits request bodies to 10 MB unless told otherwise.
if {[ns_info name] eq "AOLserver"} {
    ns_limits set default -maxupload [expr {200 * 1024 * 1024}]
}

nsv_set jvtest startup [jvtest_probe]
# Where the module is loaded, a set made here and never freed, with a value
# of as many bytes as the parameter startupset of the section
# ns/server/NAME/jvtest asks for (none by default). Its handle is kept in a
# namespace variable, which the server copies into its other interpreters,
# and in an nsv with the resident memory while the set is there.
if {[info commands jv_attributes2set] ne ""} {
    set ::jvtest::startupSet [jv_attributes2set \
        startup=[string repeat x [ns_config ns/server/[ns_info server]/jvtest startupset 0]]]
    nsv_set jvtest startupSet [list $::jvtest::startupSet [jvtest_rss]]
}
ns_schedule_proc -once 0 {nsv_set jvtest scheduled [jvtest_probe]}

# What jvhtml::sanitize, as the server's interpreter has it without any
# source of the library, makes of the comments of tests/sanitize/answers.tcl
# (the file named by the query): its lines, or one line saying it is not
# there.
proc jvtest_sanitize {args} {
    if {[info commands ::jvhtml::sanitize] eq ""} {
        ns_return 200 text/plain "jvtest: no jvhtml::sanitize in the page\n"
        return
    }
    uplevel #0 [list source [ns_queryget file]]
    ns_return 200 text/plain [sanitizeAnswers]
}

ns_register_proc GET /jvtest/probe jvtest_probe_page
ns_register_proc GET /jvtest/script jvtest_script
ns_register_proc GET /jvtest/contexts jvtest_contexts
ns_register_proc POST /jvtest/roundtrip jvtest_roundtrip
ns_register_proc GET /jvtest/oversized jvtest_oversized
ns_register_proc GET /jvtest/version jvtest_version
ns_register_proc GET /jvtest/platform jvtest_platform
ns_register_proc POST /jvtest/load jvtest_load
ns_register_proc GET /jvtest/interpreters jvtest_interpreters
ns_register_proc POST /jvtest/sets/steps jvtest_sets_steps
ns_register_proc GET /jvtest/sets/keep jvtest_sets_keep
ns_register_proc GET /jvtest/sets/kept jvtest_sets_kept
ns_register_proc GET /jvtest/sets/scheduled jvtest_sets_scheduled
ns_register_proc POST /jvtest/sets/leave jvtest_sets_leave
ns_register_proc GET /jvtest/sets/startup jvtest_sets_startup
ns_register_proc GET /jvtest/rss jvtest_rss_page
ns_register_proc GET /jvtest/sanitize jvtest_sanitize

