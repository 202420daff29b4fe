# shape_driver.tcl LIBRARY accepted ELEMENTS ATTRIBUTES ?CHANGE?
# shape_driver.tcl LIBRARY sanitize IN OUT ?CHANGE?
#
# Run in jvhost for the shape test (shape_check.py), with LIBRARY the
# sanitizer's Tcl file to test, so that any copy of it can be judged;
# CHANGE, Tcl run in ::jvhtml once it is sourced, breaks its model on
# purpose.
#
# accepted: offers each name of the file ELEMENTS (one a line) alone to
# jvhtml::sanitize as -tags {NAME {}}, then each name of the file
# ATTRIBUTES with it as -tags {NAME {ATTRIBUTE}}, and prints a line for
# each element the library does not refuse: its name, then the attributes
# it does not refuse on it.
#
# sanitize: IN holds a line per call, the call's options (a Tcl list) and
# the comment, each in base64 of UTF-8, separated by a tab; OUT gets a line
# per call, the output in base64 of UTF-8, or "!" and the error's message
# in base64 when the call fails.

lassign $argv library mode first second change
source $library
namespace eval ::jvhtml $change

proc decoded {text} {
    return [encoding convertfrom utf-8 [binary decode base64 $text]]
}
proc encoded {text} {
    return [binary encode base64 [encoding convertto utf-8 $text]]
}
proc lines {path} {
    set channel [open $path]
    set text [read $channel]
    close $channel
    return [split [string trimright $text \n] \n]
}

switch -- $mode {
    accepted {
        set attributes [lines $second]
        foreach element [lines $first] {
            if {[catch {jvhtml::sanitize "" -tags [list $element {}]}]} {
                continue
            }
            set kept {}
            foreach attribute $attributes {
                if {![catch {jvhtml::sanitize "" -tags [list $element [list $attribute]]}]} {
                    lappend kept $attribute
                }
            }
            puts [join [list $element {*}$kept] " "]
        }
    }
    sanitize {
        set out [open $second w]
        foreach line [lines $first] {
            lassign [split $line \t] options comment
            if {[catch {jvhtml::sanitize [decoded $comment] {*}[decoded $options]} output]} {
                puts $out "![encoded $output]"
            } else {
                puts $out [encoded $output]
            }
        }
        close $out
    }
    default {
        puts stderr "usage: shape_driver.tcl LIBRARY accepted ELEMENTS ATTRIBUTES | sanitize IN OUT"
        exit 1
    }
}
