# sets -- what the server does with the sets jv_attributes2set makes:
# the handles it hands out and hands out again after ns_set free, and the
# sets it frees at the end of a request (over one keep-alive connection
# and over a new one), of a scheduled procedure's run, of a thread's
# script and of the startup library.

# Sends requests one after another over one connection that stays open
# between them (HTTP/1.1 keep-alive) and returns their bodies; requests is
# a list of a method, a path and a body for each. Fails when an answer is
# not 200, or the server closes the connection or takes more than timeout
# seconds over an answer.
proc keepAlive {port requests {timeout 60}} {
    set channel [socket 127.0.0.1 $port]
    fconfigure $channel -translation binary -blocking 0
    set bodies {}
    try {
        foreach {method path body} $requests {
            puts -nonewline $channel "$method $path HTTP/1.1\r\nHost: 127.0.0.1:$port\r\nConnection: keep-alive\r\nContent-Type: text/plain\r\nContent-Length: [string length $body]\r\n\r\n$body"
            flush $channel
            set deadline [expr {[clock milliseconds] + $timeout * 1000}]
            set data {}
            while 1 {
                append data [read $channel]
                set end [string first \r\n\r\n $data]
                if {$end >= 0} {
                    set head [string range $data 0 [expr {$end - 1}]]
                    if {![regexp -nocase -line {^content-length:\s*(\d+)\r?$} $head -> length]} {
                        error "$method $path: an answer without a length:\n$head"
                    }
                    if {[string length $data] >= $end + 4 + $length} {
                        break
                    }
                }
                if {[eof $channel]} {
                    error "$method $path: the server closed the connection after [llength $bodies] answers"
                }
                if {[clock milliseconds] > $deadline} {
                    error "$method $path: no whole answer within $timeout s"
                }
                after 10
            }
            if {![regexp {^HTTP/1\.[01] 200 } $head]} {
                error "$method $path answered: [lindex [split $head \n] 0]"
            }
            lappend bodies [string range $data $end+4 [expr {$end + 3 + $length}]]
        }
    } finally {
        close $channel
    }
    return $bodies
}

# The handles that sets made by the steps of jvtest_sets_steps get, as a
# dict of names and handles: a new set takes the letter d and the number of
# sets the interpreter holds, or, when a set already has that number, the
# next number up that none has.
proc expectedHandles {steps} {
    set live {}
    set handles {}
    foreach {step name} $steps {
        if {$step eq "free"} {
            dict unset live $name
            continue
        }
        set number [dict size $live]
        while {"d$number" in [dict values $live]} {
            incr number
        }
        dict set live $name d$number
        dict set handles $name d$number
    }
    return $handles
}

# Memory is not measured in a server with the sanitizers' runtime, which
# keeps freed memory back to find its later use.
set sanitized [expr {[info exists env(JVHTML_SERVER_PRELOAD)] && $env(JVHTML_SERVER_PRELOAD) ne ""}]

# Fails when the resident memory in KiB, before and after sets of bytes
# bytes in all were made and left to the server, grew by a quarter of that
# or more: then the server kept them.
proc expectFreed {what before after bytes} {
    if {$after - $before > $bytes / 1024 / 4} {
        error "$what: the server's resident memory grew from $before KiB to $after KiB, with [expr {$bytes / 1024}] KiB in sets left to it"
    }
}

# What jvtest_read_set reads through a handle that names no set, in
# the server's words.
if {[harness::kind $prefix] eq "aolserver"} {
    set noSuchSet {no such set: %s}
} else {
    set noSuchSet {no such set: '%s'}
}
proc gone {handle} {
    list 1 [format $::noSuchSet $handle]
}
# One connection thread, so that every request runs in the same
# interpreter; and a big set for the startup library to leave.
set startupBytes [expr {48 * 1024 * 1024}]
set setup [harness::configure $prefix [harness::workFolder $work] \
               -servers [list s1 $module] -library $library -threads 1 \
               -append [configLines [list ns/server/s1/jvtest startupset $startupBytes]]]
withStarted $prefix $setup {
    set port [dict get $setup ports s1]
    # The startup library's set, first: its handle was copied into
    # this interpreter with its variable but names no set here, and
    # the set no longer takes memory.
    lassign [harness::get $port /jvtest/sets/startup] handle during now copied read
    expect "the startup library's handle in a connection" [list $copied $read] \
        [list 1 [gone $handle]]
    if {$sanitized} {
        puts "the startup library's set: memory not measured with the sanitizers"
    } elseif {$during - $now < $startupBytes / 1024 / 2} {
        error "the startup library's set of $startupBytes bytes: the server's resident memory was $during KiB with it and is $now KiB now"
    } else {
        puts "the startup library's set of $startupBytes bytes: $during KiB of resident memory with it, $now KiB after startup; its handle $handle, copied into a connection, names no set there"
    }

    # Within one request.
    set cases {
        {the set made last, freed: the next set gets its handle}
        {make a make b free b make c}
        {handles {a d0 b d1 c d1} reads {b {0 {set c}}}}

        {a freed handle goes to a set made when that many sets are there}
        {make a make b make c free b make d free a free c make e make f}
        {handles {a d0 b d1 c d2 d d3 e d1 f d2} reads {b {0 {set e}} a {1 d0} c {0 {set f}}}}

        {numbers that sets have are passed over}
        {make a make b make c free a make d make e}
        {handles {a d0 b d1 c d2 d d3 e d4} reads {a {1 d0}}}

        {the server's own sets count too}
        {headers h form f make a make b free b make c free a make d}
        {handles {h t0 f t1 a d2 b d3 c d3 d d4} reads {b {0 {set c}} a {1 d2}}}

        {ns_set create's sets and jv_attributes2set's share the numbers}
        {make a create b free b make c free a create d}
        {handles {a d0 b d1 c d1 d d2} reads {b {0 {set c}} a {1 d0}}}
    }
    # And a long run of steps, each set freed at random.
    expr {srand(20240501)}
    set steps {}
    set live {}
    for {set i 0} {$i < 400} {incr i} {
        if {[llength $live] && rand() < 0.45} {
            set k [expr {int(rand() * [llength $live])}]
            lappend steps free [lindex $live $k]
            set live [lreplace $live $k $k]
        } else {
            lappend steps [expr {rand() < 0.2 ? "create" : "make"}] s$i
            lappend live s$i
        }
    }
    lappend cases {400 steps at random} $steps {}
    foreach {name steps expected} $cases {
        set answer [harness::request $port /jvtest/sets/steps -method POST -body $steps]
        set got [dict get $answer body]
        if {$expected eq ""} {
            expect "$name: the handles" [dict get $got handles] [expectedHandles $steps]
            continue
        }
        dict for {freed read} [dict get $expected reads] {
            if {[lindex $read 0]} {
                dict set expected reads $freed [gone [lindex $read 1]]
            }
        }
        expect $name $got $expected
    }
    puts "in one request: [expr {[llength $cases] / 3}] runs of ns_set free and new sets get the handles expected"

    # From one request to the next: three over one keep-alive
    # connection, then one over a new connection.
    lassign [keepAlive $port [list GET /jvtest/sets/keep?request=1 {} \
                                   GET /jvtest/sets/kept {} \
                                   GET /jvtest/sets/keep?request=2 {}]] first kept second
    set third [harness::get $port /jvtest/sets/keep?request=3]
    set thread [lindex $first 0]
    expect "a request's set" $first [list $thread d0 {request 1} {}]
    expect "the next request, making no set" $kept [list $thread d0 [gone d0]]
    expect "the request after, making a set" $second [list $thread d0 {request 2} d0 {0 {request 2}}]
    expect "a request over a new connection" $third [list $thread d0 {request 3} d0 {0 {request 3}}]
    puts "from request to request: a set left to the server is gone in the next request on the same thread, over one keep-alive connection and over a new one, and its handle names the next request's first set"

    # A scheduled procedure, one run to the next.
    lassign [harness::get $port /jvtest/sets/scheduled] run1 run2 run3
    set thread [lindex $run1 0]
    expect "the scheduled procedure's runs" [list $run1 $run2 $run3] \
        [list [list $thread d0 {}] [list $thread d0 d0 [gone d0] {0 {run 1}}] \
             [list $thread d0 d0 [gone d0] {0 {run 2}}]]
    puts "a scheduled procedure: the set of a run is gone in its next run on the same thread, and its handle names that run's set"

    # Requests and threads that leave big sets behind.
    if {$sanitized} {
        puts "sets left by requests and threads: memory not measured with the sanitizers"
    } else {
        set bytes [expr {1024 * 1024}]
        set count 64
        set before [harness::get $port /jvtest/rss]
        for {set i 0} {$i < $count} {incr i} {
            set after [harness::get $port /jvtest/sets/leave -method POST \
                           -body [list requests 1 $bytes]]
        }
        expectFreed "$count requests, each leaving a set of $bytes bytes" $before $after [expr {$count * $bytes}]
        puts "$count requests leave a set of $bytes bytes each: the server's memory goes from $before KiB to $after KiB"
        # A thread may keep memory of its own after it ends: under
        # qemu-aarch64 about 280 KiB each, whatever its sets. As many
        # threads leaving sets of one byte first show how much.
        set before $after
        set own [harness::get $port /jvtest/sets/leave -method POST -body [list threads $count 1]]
        set after [harness::get $port /jvtest/sets/leave -method POST -body [list threads $count $bytes]]
        expectFreed "$count threads, each leaving a set of $bytes bytes" \
            [expr {2 * $own - $before}] $after [expr {$count * $bytes}]
        puts "$count threads leave a set of $bytes bytes each: the server's memory goes from $own KiB to $after KiB, and from $before KiB to $own KiB with sets of one byte"
    }
}
