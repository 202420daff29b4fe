# library FILE -- jvhtml::sanitize, from the module's Tcl library installed
# under the server's home, in a page that sources none: its answers for
# tests/sanitize/answers.tcl are those in FILE (jvhost's), byte for byte.

set channel [open [lindex $args 0] rb]
set expected [read $channel]
close $channel
set answers [file join $here .. sanitize answers.tcl]
withServer $prefix $work [list s1 $module] {
    set port [dict get $setup ports s1]
    set got [harness::get $port /jvtest/sanitize?[::http::formatQuery file $answers]]
    if {$got ne $expected} {
        set lines [split $got \n]
        set wanted [split $expected \n]
        for {set i 0} {$i < [llength $wanted] && [lindex $lines $i] eq [lindex $wanted $i]} {incr i} {}
        error "jvhtml::sanitize in the page answers otherwise than jvhost, first at line [expr {$i + 1}]:\n  got      [lindex $lines $i]\n  expected [lindex $wanted $i]"
    }
    puts "[harness::get $port /jvtest/version]: jvhtml::sanitize is in the page, without a source, and gives jvhost's [llength [split [string trim $expected] \n]] answers byte for byte"
}
