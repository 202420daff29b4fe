# The module's commands beside what a page author writes without them, on
# the same strings in the same interpreter, taking turns; and the module's
# commands alone on inputs up to 64 MiB. Runs in any interpreter that has
# the commands and ns_set, so that the same script measures them inside a
# real server too:
#
#   jvhost jvhtml.so bench/commands.tcl ?-option value ...?
#
# Options (defaults in brackets):
#   -runs N         timed runs of each side of a case [7; 5 on texts
#                   longer than 1 MiB]
#   -minCalls N     calls in every timed run, at least [5]
#   -minMs MS       milliseconds of every timed run, at least [20]
#   -maxSpread F    a median whose spread (middle half of the runs, over
#                   the median) is wider than this makes its ratio
#                   meaningless: the case is run again [0.25]
#   -retries N      times a case is run again before its ratio is refused [3]
#   -idioms LIST    what the commands are compared with, as quadruples of
#                   command, label, a script on $arg, and "=" when the
#                   script's result must be the module's or "-" when it
#                   differs on purpose (a server's own command); the
#                   default is the Tcl idioms below
#   -moreIdioms LIST  more of them, compared after those of -idioms [none]
#   -host NAME      the interpreter, named in every row with the Tcl it
#                   runs, e.g. "jvhost on Tcl 8.6.13" [jvhost]
#   -maxBytes N     the largest input of the module's commands [64 MiB]
#   -idiomBytes N   the largest input of the idioms [1 MiB]
#   -only PATTERN   only the cases whose command and input match [*]
#   -sizes LIST     the sizes of the texts of each kind, in bytes [32 B to
#                   64 MiB]
#
# Prints one tab-separated row per measurement, for bench/report.tcl,
# which merges the rows of several runs and interpreters:
#
#   row command input bytes against moduleUs moduleSpread otherUs otherSpread status host faults
#
# against is the idiom's label, or "-" when the command ran alone; status
# is "ok", "alone", or "refused" when the spread stayed too wide; faults
# is the module's command's minor page faults per call (Linux; else "-").

array set options {
    -runs 7 -minCalls 5 -minMs 20 -maxSpread 0.25 -retries 3 -host jvhost
    -maxBytes 67108864 -idiomBytes 1048576 -only *
    -sizes {32 256 4096 65536 1048576 4194304 16777216 67108864} -moreIdioms {}
}
set options(-idioms) {
    jv_quotehtml {string map} {string map {& &amp; < &lt; > &gt; \" &quot; ' &#39;} $arg} =
    jv_unquotehtml {string map} {string map {&amp; & &#39; ' &quot; \" &#34; \" &lt; < &gt; >} $arg} =
    jv_attributes2set {regexp parser} {tclAttributeSet $arg} =
}
array set options $argv
lappend options(-idioms) {*}$options(-moreIdioms)

# What is timed on the module's side, on the variable arg.
array set moduleScript {
    jv_quotehtml      {jv_quotehtml $arg}
    jv_unquotehtml    {jv_unquotehtml $arg}
    jv_attributes2set {jv_attributes2set -unquote $arg}
}

# --- Inputs: the same bytes on every run ---------------------------------

set seed 12345
proc random {n} {
    global seed
    set seed [expr {($seed * 1103515245 + 12345) % 2147483648}]
    return [expr {($seed >> 8) % $n}]
}

# Words and punctuation; with page set, a special byte follows about one
# word in four.
proc pageText {size page} {
    set words {the quick brown fox jumps over lazy dog price 12.50 per item (net) -}
    set specials {& < > \" '}
    set pieces {}
    set length 0
    while {$length <= $size} {
        set piece [lindex $words [random [llength $words]]]
        if {$page && [random 4] == 0} {
            append piece [lindex $specials [random 5]]
        }
        lappend pieces $piece
        incr length [expr {[string length $piece] + 1}]
    }
    return [string range [join $pieces " "] 0 [expr {$size - 1}]]
}

# Clean text with a special byte at each position with probability
# 1/per, drawn by the gaps between them (geometric), not byte by byte.
proc randomText {size per} {
    set clean [pageText 65536 0]
    set specials {& < > \" '}
    set pieces {}
    set length 0
    set scale [expr {log(1.0 - 1.0 / $per)}]
    while {$length < $size} {
        set gap [expr {min(int(log(([random 1000000] + 1) / 1000001.0) / $scale), 4095)}]
        set from [random [expr {65536 - 4096}]]
        lappend pieces [string range $clean $from [expr {$from + $gap - 1}]] \
            [lindex $specials [random 5]]
        incr length [expr {$gap + 1}]
    }
    return [string range [join $pieces ""] 0 [expr {$size - 1}]]
}

# Cyrillic, Greek and CJK words (2- and 3-byte characters) with a special
# byte after about one word in four; cut to size bytes.
proc utf8Text {size} {
    set words [list \u043f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440 \
                   \u65e5\u672c\u8a9e \u4e2d\u6587 \u03b1\u03b2\u03b3 12,50]
    set specials {& < > \" '}
    set pieces {}
    set length 0
    while {$length < $size} {
        set piece [lindex $words [random [llength $words]]]
        if {[random 4] == 0} {
            append piece [lindex $specials [random 5]]
        }
        lappend pieces $piece
        incr length [expr {[utf8Bytes $piece] + 1}]
    }
    return [cutBytes [join $pieces " "] $size]
}

# Tags, quoted attributes and entities: about one special byte in three.
proc markupText {size} {
    set pieces {{<a href="x">} </a> <b> </b> &amp; 's {<i class='q'>} </i> ok \" a&b}
    set text {}
    set length 0
    while {$length < $size} {
        set piece [lindex $pieces [random [llength $pieces]]]
        append text $piece
        incr length [string length $piece]
    }
    return [string range $text 0 [expr {$size - 1}]]
}

# Escaped text in which one '&' in ten begins something other than the six
# sequences: an unknown entity, a sequence without ';', a lone '&'.
proc escapedText {size} {
    set sequences {&amp; &lt; &gt; &quot; &#39; &#34;}
    set others {&nbsp; &lt &#60; {& } &AMP;}
    set clean [pageText 65536 0]
    set text {}
    set length 0
    while {$length < $size} {
        set from [random 60000]
        set piece [string range $clean $from [expr {$from + [random 40]}]]
        if {[random 10] == 0} {
            append piece [lindex $others [random 5]]
        } else {
            append piece [lindex $sequences [random 6]]
        }
        append text $piece
        incr length [string length $piece]
    }
    return [string range $text 0 [expr {$size - 1}]]
}

# The first characters of text that make at most size bytes of UTF-8. The
# cut moves back to the start of a character it would split, before the
# bytes are decoded: Tcl 9 refuses a partial sequence, and Tcl 8.6 takes
# its bytes for other characters (the first two bytes of a 3-byte one
# become a stray U+00E6 of two bytes, which still fits).
proc cutBytes {text size} {
    set bytes [encoding convertto utf-8 $text]
    if {[string length $bytes] <= $size} {
        return $text
    }
    set end $size
    while {$end > 0 && ([scan [string index $bytes $end] %c] & 0xC0) == 0x80} {
        incr end -1
    }
    return [encoding convertfrom utf-8 [string range $bytes 0 [expr {$end - 1}]]]
}

proc utf8Bytes {text} {
    return [string length [encoding convertto utf-8 $text]]
}

# Text of one kind, of 1 MiB at most; longer texts repeat it.
proc baseText {kind size} {
    switch -- $kind {
        clean { return [pageText $size 0] }
        page { return [pageText $size 1] }
        {random 1%} { return [randomText $size 100] }
        {random 5%} { return [randomText $size 20] }
        {random 20%} { return [randomText $size 5] }
        UTF-8 { return [utf8Text $size] }
        markup { return [markupText $size] }
        escaped { return [escapedText $size] }
        default {
            # "only X": nothing but the byte X
            return [string repeat [string index $kind end] $size]
        }
    }
}

# Text of size bytes of a kind, for the escaper; the decoder gets a text
# of the same kind escaped and cut to the size (escaped text is already
# escaped). Each kind is made once for each command, 1 MiB of it: shorter
# texts are its start, longer ones repeat it.
proc inputText {command kind size} {
    global baseTexts
    set key [list $command $kind]
    if {![info exists baseTexts($key)]} {
        set text [baseText $kind [expr {1 << 20}]]
        if {$command eq "jv_unquotehtml" && $kind ne "escaped"} {
            set text [cutBytes [jv_quotehtml $text] [expr {1 << 20}]]
        }
        set baseTexts($key) $text
    }
    set unit $baseTexts($key)
    if {$size <= (1 << 20)} {
        return [cutBytes $unit $size]
    }
    return [string repeat $unit [expr {$size >> 20}]]
}

# --- What page authors write instead -------------------------------------

proc tclUnquote {html} {
    string map {&amp; & &#39; ' &quot; \" &#34; \" &lt; < &gt; >} $html
}

# An attribute parser with regexp: name, then an optional value in double
# quotes, single quotes or bare; a value-less attribute takes its name.
proc tclAttributeSet {text} {
    set set [ns_set create]
    foreach {- name dq sq bare} [regexp -all -inline \
            {([^\s=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=]*)))?} $text] {
        if {$dq ne ""} {
            set value $dq
        } elseif {$sq ne ""} {
            set value $sq
        } elseif {$bare ne ""} {
            set value $bare
        } else {
            set value $name
        }
        ns_set put $set $name [tclUnquote $value]
    }
    return $set
}

# Typical start tags of 1 to 10 attributes, and one long tag.
proc tag {count} {
    set all {
        {href="/shop/item.html?id=42&amp;ref=home"} {class="nav item"} {id=main}
        {title='Fish &amp; Chips'} {target=_blank} {nowrap} {data-price="12.50"}
        {style="color: red"} {alt="&quot;best&quot; deal"} {width=100}
    }
    return [join [lrange $all 0 [expr {$count - 1}]] " "]
}

# --- Timing -----------------------------------------------------------

source [file join [file dirname [file normalize [info script]]] stats.tcl]

# Frees the sets the attribute parsers made, outside the timing, so that
# both sides are timed making a set and nothing else.
proc cleanup {command} {
    if {$command eq "jv_attributes2set"} {
        ns_set cleanup
    }
}

# The calls per timed run of script on arg: after one call that compiles
# the script and touches its memory, the median of three probes of the
# floor of calls, scaled to the floor of time. A probe that a stall made
# slow cannot shrink the runs below the floors.
proc callsPerRun {command script arg} {
    global options
    time $script 1
    cleanup $command
    set probes {}
    for {set i 0} {$i < 3} {incr i} {
        lappend probes [lindex [time $script $options(-minCalls)] 0]
        cleanup $command
    }
    set perCall [expr {max([median $probes], 0.001)}]
    set calls [expr {int(ceil($options(-minMs) * 1000.0 / $perCall))}]
    return [expr {max($options(-minCalls), min($calls, 10000000))}]
}

# One timed run: microseconds per call, and the minor page faults of its
# calls (empty where they cannot be read). A run shorter than the floor of
# time (the probe was slow) is thrown away, and run again with more calls.
proc timedRun {command script arg callsName} {
    global options
    upvar 1 $callsName calls
    while 1 {
        set before [minorFaults]
        set start [clock microseconds]
        set perCall [lindex [time $script $calls] 0]
        set elapsed [expr {[clock microseconds] - $start}]
        set after [minorFaults]
        cleanup $command
        if {$elapsed >= $options(-minMs) * 1000} {
            return [list $perCall [expr {$before eq "" ? "" : $after - $before}]]
        }
        set calls [expr {int(ceil($calls * 1.5 * $options(-minMs) * 1000.0 / max($elapsed, 1)))}]
    }
}

# The process's minor page faults so far (Linux), or an empty string.
proc minorFaults {} {
    if {[catch {
        set in [open /proc/self/stat]
        set stat [read $in]
        close $in
    }]} {
        return {}
    }
    # The fields after the command name in parentheses; minflt is the 10th.
    return [lindex [string range $stat [expr {[string last ")" $stat] + 2}] end] 7]
}

# Medians and spreads of microseconds per call of each script on arg,
# the scripts taking turns run by run, so that all see the machine in the
# same state. Returns median spread median spread ... and last the first
# script's minor page faults per call ("-" where they cannot be read).
proc measure {command scripts arg} {
    global options
    set runs [expr {[string length $arg] > (1 << 20) ? 5 : $options(-runs)}]
    foreach script $scripts {
        set calls($script) [callsPerRun $command $script $arg]
        set times($script) {}
    }
    set faults 0
    set faultCalls 0
    for {set run 0} {$run < $runs} {incr run} {
        foreach script $scripts {
            lassign [timedRun $command $script $arg calls($script)] perCall runFaults
            lappend times($script) $perCall
            if {$script eq [lindex $scripts 0] && $runFaults ne ""} {
                incr faults $runFaults
                incr faultCalls $calls($script)
            }
        }
    }
    set result {}
    foreach script $scripts {
        lappend result [median $times($script)] [spread $times($script)]
    }
    lappend result [expr {$faultCalls ? double($faults) / $faultCalls : "-"}]
    return $result
}

# The same server or host runs on Tcl 8.6 and on Tcl 9, whose strings and
# string map differ: every row says which Tcl measured it.
proc row {command input bytes against moduleUs moduleSpread otherUs otherSpread status faults} {
    global options
    set host "$options(-host) on Tcl [info patchlevel]"
    puts [join [list row $command $input $bytes $against $moduleUs $moduleSpread \
                    $otherUs $otherSpread $status $host $faults] \t]
    flush stdout
}

proc wanted {command input} {
    global options
    return [string match $options(-only) "$command $input"]
}

# Fails unless the module's command and an idiom give the same result on
# arg (for sets, the same fields in the same order).
proc checkSame {command input label idiom arg} {
    global moduleScript
    set mine [eval $moduleScript($command)]
    set theirs [eval $idiom]
    if {$command eq "jv_attributes2set"} {
        set mine [ns_set array $mine]
        set theirs [ns_set array $theirs]
        ns_set cleanup
    }
    if {$mine ne $theirs} {
        error "$command on $input: the module and $label differ"
    }
}

# measure, run again while a median's spread is too wide, up to the
# retries. Returns what measure returns, then "ok", or "refused" where the
# spread stayed too wide.
proc measureSteadily {command scripts arg input} {
    global options
    for {set try 0} {$try <= $options(-retries)} {incr try} {
        set measured [measure $command $scripts $arg]
        set spreads [lmap {median spread} [lrange $measured 0 end-1] {set spread}]
        if {[tcl::mathfunc::max 0 {*}$spreads] <= $options(-maxSpread)} {
            return [linsert $measured end ok]
        }
        puts stderr [format "%s on %s, %d B: spread %s, run again" $command $input \
                         [utf8Bytes $arg] [join [lmap spread $spreads {
                             format %.0f%% [expr {100 * $spread}]}] " / "]]
    }
    return [linsert $measured end refused]
}

# Times the module's command beside each idiom for it, after checking
# that both give the same result where they must; a case whose spread
# stays too wide after the retries is reported as refused, without a ratio.
proc compare {command input arg} {
    global options moduleScript
    set bytes [utf8Bytes $arg]
    foreach {idiomCommand label idiom check} $options(-idioms) {
        if {$idiomCommand ne $command} {
            continue
        }
        if {$check eq "="} {
            checkSame $command $input $label $idiom $arg
        }
        lassign [measureSteadily $command [list $moduleScript($command) $idiom] $arg $input] \
            moduleUs moduleSpread otherUs otherSpread faults status
        row $command $input $bytes $label $moduleUs $moduleSpread $otherUs $otherSpread $status \
            $faults
    }
}

# Times the module's command alone, on inputs too long for the idioms.
proc alone {command input arg} {
    global moduleScript
    lassign [measureSteadily $command [list $moduleScript($command)] $arg $input] \
        moduleUs moduleSpread faults
    row $command $input [utf8Bytes $arg] - $moduleUs $moduleSpread - - alone $faults
}

# --- The cases ------------------------------------------------------------

set kinds {clean page {random 1%} {random 5%} {random 20%} UTF-8 markup escaped {only "}}
foreach command {jv_quotehtml jv_unquotehtml} {
    foreach kind $kinds {
        foreach size $options(-sizes) {
            if {$size > $options(-maxBytes) || ![wanted $command $kind]} {
                break
            }
            set arg [inputText $command $kind $size]
            if {$size <= $options(-idiomBytes)} {
                compare $command $kind $arg
            } else {
                alone $command $kind $arg
            }
            unset arg
        }
    }
    unset -nocomplain baseTexts
    foreach byte {& < > '} {
        if {[wanted $command "only $byte"]} {
            compare $command "only $byte" [inputText $command "only $byte" 1048576]
        }
    }
}
foreach {input arg} [list "tag of 1" [tag 1] "tag of 3" [tag 3] "tag of 5" [tag 5] \
                         "tag of 10" [tag 10] "long tag" [string repeat "[tag 10] " 100]] {
    if {[wanted jv_attributes2set $input]} {
        compare jv_attributes2set $input $arg
    }
}
