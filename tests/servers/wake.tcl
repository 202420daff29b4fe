# wake.tcl -- harness::request wakes a server that leaves a request
# unanswered: a stand-in server here answers a GET only after 4.5 s, and
# answers each HEAD at once. The GET's answer comes back, the HEAD
# requests come each second from wakeAfter on while it waits, none after,
# and the GET is sent once.
source [file join [file dirname [file normalize [info script]]] .. .. harness harness.tcl]

set heads 0
set gets 0
proc accept {channel address port} {
    fconfigure $channel -blocking 0 -translation binary
    fileevent $channel readable [list readRequest $channel]
}
proc readRequest {channel} {
    set data [read $channel]
    if {[string match "HEAD *" $data]} {
        incr ::heads
        puts -nonewline $channel "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"
        close $channel
    } elseif {[string match "GET *" $data]} {
        incr ::gets
        fileevent $channel readable {}
        after 4500 [list answer $channel]
    } elseif {[eof $channel]} {
        close $channel
    }
}
proc answer {channel} {
    puts -nonewline $channel "HTTP/1.0 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nanswer"
    close $channel
}
set server [socket -server accept -myaddr 127.0.0.1 0]
set port [lindex [fconfigure $server -sockname] 2]

set failures 0
proc check {what got expected} {
    if {$got ne $expected} {
        puts "FAILED: $what: got $got, expected $expected"
        incr ::failures
    }
}
set body [harness::get $port /slow]
set during $heads
after 2500 {set done 1}
vwait done
check "the answer" $body answer
check "the GET requests sent" $gets 1
# From 2 s on, one a second, while the answer takes 4.5 s: at 2, 3 and 4 s.
check "the HEAD requests while the answer was awaited" $during 3
check "the HEAD requests after the answer" $heads $during
# An answer within wakeAfter gets none.
set gets 0
set heads 0
proc readRequest {channel} {
    set data [read $channel]
    if {[string match "GET *" $data]} {
        incr ::gets
        puts -nonewline $channel "HTTP/1.0 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nfast"
        close $channel
    } elseif {[string match "HEAD *" $data]} {
        incr ::heads
        close $channel
    }
}
check "a fast answer" [harness::get $port /fast] fast
after 2500 {set done 1}
vwait done
check "the HEAD requests for a fast answer" $heads 0
close $server
if {$failures} {
    exit 1
}
puts "harness::request: a request unanswered for 4.5 s got 3 HEAD requests to wake its server, then its answer; a fast one none"
