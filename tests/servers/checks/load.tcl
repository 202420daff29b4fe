# load SECONDS -- 64 connections of wrk for SECONDS on a page calling the
# three commands, every answer compared with the one expected; prints
# requests/s and latency.

source [file join $here load.tcl]

set seconds [lindex $args 0]
withServer $prefix $work [list s1 $module] {
    set port [dict get $setup ports s1]
    set cases [file join $work cases]
    load::writeCases $cases $loadCases
    # The comparison itself: against answers each one byte off,
    # every answer has to count as wrong.
    load::writeCases $cases.mangled $loadCases 1
    set control [load::run $port $cases.mangled 1]
    if {[dict get $control wrong] == 0 || [dict get $control matched] != 0} {
        error "with every expected answer changed, wrk counted [dict get $control wrong] wrong and [dict get $control matched] right"
    }
    set figures [load::run $port $cases $seconds]
    load::check $figures
    expect "a request after the load" [harness::get $port /jvtest/probe] $probe
    checkInterpreters $port
    writeSummary $work "[harness::get $port /jvtest/version]: [load::summary $figures]"
} -threads $loadThreads
