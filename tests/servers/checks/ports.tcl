# ports -- a port of the configuration taken by another process before
# the server listens: the server starts again on fresh ports and serves
# there, the first run's log kept.

# As another process would, between configure's probe of s2's port
# and the server's bind. AOLserver stops at once; NaviServer runs
# on without listening there.
set setup [harness::configure $prefix [harness::workFolder $work] \
               -servers [list s1 {} s2 $module] -library $library]
set asked [dict get $setup ports]
set taken [dict get $asked s2]
set squatter [socket -server {} -myaddr 127.0.0.1 $taken]
try {
    withStarted $prefix $setup {
        set ports [dict get $setup ports]
        if {[dict get $ports s2] == $taken} {
            error "the server listens on $ports, after $asked was asked for and $taken taken"
        }
        expect "s2 on its new port" [harness::get [dict get $ports s2] /jvtest/probe] $probe
        expect "s1 on its new port" [harness::get [dict get $ports s1] /jvtest/probe] \
            $harness::probeWithout
    }
} finally {
    close $squatter
}
set first [readFile [dict get $setup log].taken-1]
if {![regexp "failed to listen on \\\[?127\\.0\\.0\\.1\\\]?:$taken: Address already in use" $first]} {
    error "the first run's log says nothing of port $taken:\n$first"
}
puts "127.0.0.1:$taken taken before the server listened: it serves on [dict get $ports s1] and [dict get $ports s2] instead"

# Without a way to write the configuration again, start fails and
# says why.
set setup [harness::configure $prefix [harness::workFolder $work] \
               -servers [list s1 {}] -library $library]
set port [dict get $setup ports s1]
set squatter [socket -server {} -myaddr 127.0.0.1 $port]
dict unset setup remake
try {
    if {![catch {harness::start $prefix $setup} message options]} {
        harness::stop $message
        error "the server started on port $port, which another process holds"
    }
} finally {
    close $squatter
}
expect "start's error code" [dict get $options -errorcode] [list HARNESS PORT_TAKEN $port]
puts "without a remake, start fails: $message"
