# Shared by the script tests, which run in jvhost with the module loaded.

package require tcltest 2.5
namespace import -force ::tcltest::*

# A character of four bytes in UTF-8, U+1F600, made from its bytes: Tcl 8.6
# reads the escape \U0001F600 as U+FFFD, a character of three bytes.
set fourByteChar [encoding convertfrom utf-8 "\xF0\x9F\x98\x80"]

# Ends a test file: prints the totals and fails the run when a test failed.
proc finish {} {
    set failed $::tcltest::numTests(Failed)
    ::tcltest::cleanupTests
    if {$failed} {
        return -code error "$failed test(s) failed"
    }
}
