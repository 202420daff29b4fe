# soak MINUTES -- the same load for MINUTES, one wrk run a minute, with
# connection threads never recycled; samples the server's resident
# memory after each minute and prints its growth per million requests
# over the second half.

source [file join $here load.tcl]

set minutes [lindex $args 0]
if {![string is integer -strict $minutes] || $minutes < 2} {
    error "a soak needs 2 minutes at least, its first half warming the server up, not '$minutes'"
}
withServer $prefix $work [list s1 $module] {
    set port [dict get $setup ports s1]
    set pid [lindex [dict get $handle pid] 0]
    set version [harness::get $port /jvtest/version]
    load::writeCases [file join $work cases] $loadCases
    set samples [list [load::rss $pid]]
    set counts {}
    puts "$version: VmRSS [lindex $samples 0] KiB before the load"
    for {set minute 1} {$minute <= $minutes} {incr minute} {
        set figures [load::run $port [file join $work cases] 60]
        load::check $figures
        lappend samples [load::rss $pid]
        lappend counts [dict get $figures requests]
        set interpreters [checkInterpreters $port]
        if {$minute == 1} {
            set first [dict keys $interpreters]
        } elseif {[dict keys $interpreters] ne $first} {
            error "the connection interpreters were [join $first {, }] after the first minute and are [join [dict keys $interpreters] {, }] now: the threads were recycled"
        }
        puts "minute $minute: [load::summary $figures]; VmRSS [lindex $samples end] KiB; interpreters [join $first {, }]"
        flush stdout
    }
    set half [expr {$minutes / 2}]
    set requests [tcl::mathop::+ {*}[lrange $counts $half end]]
    set growth [expr {([lindex $samples end] - [lindex $samples $half])
                      / ($requests / 1e6)}]
    set line [format "%s: soak of %d minutes, %d requests, VmRSS %d KiB before the load, %d KiB after minute %d, %d KiB at the end: %.1f KiB per million requests over minutes %d to %d (%d requests)" \
        $version $minutes [tcl::mathop::+ {*}$counts] [lindex $samples 0] \
        [lindex $samples $half] $half [lindex $samples end] $growth \
        [expr {$half + 1}] $minutes $requests]
    writeSummary $work $line
} -threads $loadThreads -recycle 0
