# outputs.tcl FILE ?RANDOM? -- run in jvhost: writes to FILE one line per
# comment of the shared table (cases.tcl), per random comment (RANDOM of
# them, default 2000, each with and without the options of the sites
# group) and per comment of random tag soup (as many, with the default
# allowlist and with div and span added): its name, the hosts and mailto of the call, its allowlist as
# tag=attribute,... words, then the comment and what jvhtml::sanitize made
# of it, each in base64 of UTF-8, all separated by tabs. The browser test
# (browser_check.py) loads these outputs.

set here [file dirname [file normalize [info script]]]
source [file join [file dirname [file dirname $here]] tcl sanitize.tcl]
source [file join $here cases.tcl]
lassign $argv file random
if {$random eq ""} {
    set random 2000
}

proc encoded {text} {
    return [binary encode base64 [encoding convertto utf-8 $text]]
}

# One line for the call of sanitize on comment with options.
proc record {channel name comment options} {
    array set option {-tags {} -hosts {} -mailto 0}
    set option(-tags) $::jvhtml::defaultTags
    array set option $options
    set allowlist {}
    dict for {tag attributes} $option(-tags) {
        lappend allowlist $tag=[join $attributes ,]
    }
    set mailto [expr {$option(-mailto) ? 1 : 0}]
    set output [jvhtml::sanitize $comment {*}$options]
    puts $channel [join [list $name $option(-hosts) $mailto $allowlist \
                             [encoded $comment] [encoded $output]] \t]
}

set channel [open $file w]
foreach {group options cases} $sanitizeCases {
    set n 0
    foreach {comment expected} $cases {
        record $channel $group.[incr n] $comment $options
    }
}
set n 0
foreach comment [sanitizeRandomComments 20270104 $random] {
    incr n
    record $channel random.$n $comment {}
    record $channel random-sites.$n $comment {-hosts {mysite.example www.mysite.example} -mailto yes}
}
# Tag soup, with the default allowlist and with one that adds div and span.
set wide [dict merge $::jvhtml::defaultTags {div {title} span {}}]
set n 0
foreach comment [sanitizeRandomTagSoup 20270106 $random] {
    incr n
    record $channel soup.$n $comment {}
    record $channel soup-wide.$n $comment [list -tags $wide]
}
close $channel
