# oversized -- a result too long for Tcl: the command's error and its
# code, and the server still serving.

withServer $prefix $work [list s1 $module] {
    set port [dict get $setup ports s1]
    set answer [harness::get $port /jvtest/oversized -timeout 300]
    if {[lindex $answer 4] < 9} {
        expect "the oversized call" $answer [list 1 {jv_quotehtml: result would be longer than the longest string Tcl can hold (2147483646 bytes)} {JVHTML LIMIT} {&lt;ok&gt;} 8.6]
        set outcome "fails with the module's error"
    } else {
        # Past Tcl 8.6's longest string, well within Tcl 9's.
        expect "the oversized call" $answer [list 0 2147483652 {} {&lt;ok&gt;} 9.0]
        set outcome "gives its result of 2147483652 bytes"
    }
    expect "a request after it" [harness::get $port /jvtest/probe] $probe
    puts "the call whose result is one entity past Tcl 8.6's longest string $outcome; the server goes on serving"
}
