# jvhtml::sanitize on a comment of ordinary markup, 10 KiB and 100 KiB,
# beside the same comment through string map escaping alone (what a page
# does instead when it keeps no markup): medians of runs taking turns, in
# one interpreter. Prints one row per size:
#
#   size bytes sanitizeMs sanitizeSpread mapMs mapSpread ratio
#
# spread is the middle half of the runs over the median.
#
#   jvhost jvhtml.so bench/sanitize.tcl ?RUNS? ?FOLDER?
#   jvhost jvhtml.so bench/sanitize.tcl -turns
#
# With FOLDER, each comment is written there too, as SIZE.html in UTF-8,
# for the peers' benchmark (bench/peers.py), which runs this file with
# -turns to take turns with the peers: it prints Tcl's version, then reads
# the path of a comment a line from standard input and answers with the
# milliseconds of one run of jvhtml::sanitize on it.

source [file join [file dirname [file dirname [file normalize [info script]]]] tcl sanitize.tcl]
set runs [expr {$argc > 0 ? [lindex $argv 0] : 15}]
set folder [lindex $argv 1]

# A comment as visitors write them: paragraphs with emphasis, a link, a
# list, a quote, text with & and quotes, and a stray tag or two.
set piece {<p>I tried the <b>fish &amp; chips</b> at <a href="/shop?item=1&amp;colour=red" title="Tom's">Tom's place</a> and they were "great" & cheap.</p>
<ul><li>crisp <i>batter</i></li><li>peas <em>mushy</em></li></ul>
<blockquote>Best in town <span>since</span> 1990 <3</blockquote>
}

source [file join [file dirname [file normalize [info script]]] stats.tcl]

# Milliseconds of one call of script, over as many calls as take 20 ms.
proc timed {script} {
    set calls 1
    while 1 {
        set start [clock microseconds]
        for {set i 0} {$i < $calls} {incr i} {
            uplevel #0 $script
        }
        set us [expr {[clock microseconds] - $start}]
        if {$us >= 20000} {
            return [expr {$us / 1000.0 / $calls}]
        }
        set calls [expr {$calls * 2}]
    }
}

if {[lindex $argv 0] eq "-turns"} {
    puts "Tcl [info patchlevel]"
    flush stdout
    while {[gets stdin path] >= 0} {
        set channel [open $path]
        fconfigure $channel -encoding utf-8
        set ::comment [read $channel]
        close $channel
        puts [timed {jvhtml::sanitize $::comment}]
        flush stdout
    }
    exit 0
}

puts [join {size bytes sanitizeMs sanitizeSpread mapMs mapSpread ratio} \t]
foreach {label bytes} {10KiB 10240 100KiB 102400} {
    set comment [string range [string repeat $piece [expr {$bytes / [string length $piece] + 1}]] 0 [expr {$bytes - 1}]]
    set ::comment $comment
    if {$folder ne ""} {
        set channel [open [file join $folder $label.html] w]
        fconfigure $channel -encoding utf-8
        puts -nonewline $channel $comment
        close $channel
    }
    set sanitize {}
    set map {}
    for {set run 0} {$run < $runs} {incr run} {
        lappend sanitize [timed {jvhtml::sanitize $::comment}]
        lappend map [timed {string map {& &amp; < &lt; > &gt; \" &quot; ' &#39;} $::comment}]
    }
    puts [join [list $label [string length $comment] \
                    [format %.3f [median $sanitize]] [format %.2f [spread $sanitize]] \
                    [format %.4f [median $map]] [format %.2f [spread $map]] \
                    [format %.0f [expr {[median $sanitize] / [median $map]}]]] \t]
}
