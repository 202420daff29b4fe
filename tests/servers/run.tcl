# run.tcl PREFIX MODULE WORK CHECK ?ARG ...? -- one check of the module
# inside the real server installed in PREFIX (AOLserver or NaviServer),
# loading the module file MODULE (a path, or a bare name found in the
# server's bin folder); WORK is a scratch folder for the server's
# configuration and log. Exits 0 when the check passes and the server's log
# holds no error, bug or fatal line; a crash after the server has logged that
# it is exiting is the server's own and only reported.
#
# Each check is a file of checks/, CHECK.tcl, whose first lines say what it
# checks and which ARGs it takes. It runs at the global level with prefix,
# module, work, check and args (the ARGs) set, here (this folder) and
# library (the servers' test library), and the procedures of common.tcl; it
# fails by raising an error. Adding a check means adding its file (and, for
# one run with arguments, its test in CMakeLists.txt).

set here [file dirname [file normalize [info script]]]
source [file join $here .. .. harness harness.tcl]
source [file join $here common.tcl]

lassign $argv prefix module work check
set prefix [file normalize $prefix]
set work [file normalize $work]
set args [lrange $argv 4 end]
set library [file join $here library]

set checkFile [file join $here checks $check.tcl]
if {![regexp {^\w+$} $check] || ![file isfile $checkFile]} {
    puts stderr "run.tcl: unknown check '$check'"
    exit 2
}
if {[catch {source $checkFile} message]} {
    puts stderr "FAILED: $message"
    exit 1
}
