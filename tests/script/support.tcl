# Shared by the script tests, which run in jvhost with the module loaded.

package require tcltest 2.5
namespace import -force ::tcltest::*

# Ends a test file: prints the totals and fails the run when a test failed.
proc finish {} {
    set failed $::tcltest::numTests(Failed)
    ::tcltest::cleanupTests
    if {$failed} {
        return -code error "$failed test(s) failed"
    }
}
