# script FILE -- one tcltest file, run in a connection interpreter.

set file [file normalize [lindex $args 0]]
withServer $prefix $work [list s1 $module] {
    set port [dict get $setup ports s1]
    set out [file join [file dirname [dict get $setup log]] tcltest.out]
    set query [::http::formatQuery file $file out $out]
    set body [harness::get $port /jvtest/script?$query]
    puts -nonewline $body
    if {![regexp {\njvtest: ok\n$} \n$body]} {
        error "[file tail $file] failed in [harness::get $port /jvtest/version]"
    }
    if {![regexp {Total\s+(\d+)\s+Passed\s+(\d+)\s+Skipped\s+(\d+)\s+Failed\s+0} $body -> total]
        || $total == 0} {
        error "no tcltest totals in the answer"
    }
    puts "[harness::get $port /jvtest/version]: $total tests of [file tail $file] passed"
}
