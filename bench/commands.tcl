# The module's commands beside what a page author writes without them, on
# the same strings in the same interpreter: time per call (median of
# several runs) and the ratio. Run in jvhost:
#
#   jvhost jvhtml.so bench/commands.tcl ?-runs N? ?-data FILE?
#
# Prints one line per case, "command<TAB>input<TAB>bytes<TAB>module us<TAB>tcl us",
# and writes the same cases in MB/s of input, for the plot, to FILE.

array set options {-runs 7 -data {}}
array set options $argv

# --- Inputs: the same bytes on every run --------------------------------

set seed 12345
proc random {n} {
    global seed
    set seed [expr {($seed * 1103515245 + 12345) % 2147483648}]
    return [expr {($seed >> 8) % $n}]
}

# Words and punctuation; with page set, about one byte in twenty is special.
proc pageText {size page} {
    set words {the quick brown fox jumps over lazy dog price 12.50 per item (net) -}
    set specials {& < > \" '}
    set pieces {}
    set length 0
    while {$length < $size} {
        set piece [lindex $words [random [llength $words]]]
        if {$page && [random 4] == 0} {
            append piece [lindex $specials [random 5]]
        }
        lappend pieces $piece
        incr length [expr {[string length $piece] + 1}]
    }
    return [string range [join $pieces " "] 0 [expr {$size - 1}]]
}

# --- What page authors write instead -------------------------------------

proc tclQuote {html} {
    string map {& &amp; < &lt; > &gt; \" &quot; ' &#39;} $html
}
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

# What is timed: each script as a page would write it, on the variable arg.
array set script {
    moduleQuote      {jv_quotehtml $arg}
    tclQuote         {string map {& &amp; < &lt; > &gt; \" &quot; ' &#39;} $arg}
    moduleUnquote    {jv_unquotehtml $arg}
    tclUnquote       {string map {&amp; & &#39; ' &quot; \" &#34; \" &lt; < &gt; >} $arg}
    moduleAttributes {jv_attributes2set -unquote $arg}
    tclAttributes    {tclAttributeSet $arg}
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

# The number of runs of script, on arg, that takes about 20 ms.
proc callsPerRun {script arg} {
    set iterations 1
    while {[lindex [time $script $iterations] 0] * $iterations < 20000 && $iterations < 1000000} {
        set iterations [expr {$iterations * 4}]
        ns_set cleanup
    }
    ns_set cleanup
    return $iterations
}

proc median {values} {
    set values [lsort -real $values]
    return [lindex $values [expr {[llength $values] / 2}]]
}

# Microseconds per call of each of two scripts on arg: the medians of runs
# that take turns, so that both see the machine in the same state. The sets
# the attribute parsers make are freed between runs, outside the timing, so
# that both sides are timed making a set and nothing else.
proc perCall {first second arg} {
    global options
    set firstCalls [callsPerRun $first $arg]
    set secondCalls [callsPerRun $second $arg]
    set firstTimes {}
    set secondTimes {}
    for {set run 0} {$run < $options(-runs)} {incr run} {
        lappend firstTimes [lindex [time $first $firstCalls] 0]
        ns_set cleanup
        lappend secondTimes [lindex [time $second $secondCalls] 0]
        ns_set cleanup
    }
    return [list [median $firstTimes] [median $secondTimes]]
}

set dataLines {}

# Times module and tcl on the same argument after checking that they give
# the same result.
proc compare {name input arg module tcl} {
    global dataLines script
    set mine [eval $script($module)]
    set theirs [eval $script($tcl)]
    if {[string match jv_attributes2set $name]} {
        set mine [ns_set array $mine]
        set theirs [ns_set array $theirs]
        ns_set cleanup
    }
    if {$mine ne $theirs} {
        error "$name on $input: the module and the Tcl version differ"
    }
    set bytes [string length $arg]
    lassign [perCall $script($module) $script($tcl) $arg] moduleUs tclUs
    puts [join [list $name $input $bytes $moduleUs $tclUs] \t]
    lappend dataLines [list $name $input $bytes [expr {$bytes / $moduleUs}] [expr {$bytes / $tclUs}]]
}

foreach size {32 256 4096 65536 1048576} {
    foreach {kind page} {clean 0 page 1} {
        set text [pageText $size $page]
        compare jv_quotehtml "$kind text" $text moduleQuote tclQuote
        set html [string range [tclQuote [pageText $size $page]] 0 [expr {$size - 1}]]
        compare jv_unquotehtml "$kind text" $html moduleUnquote tclUnquote
    }
}
foreach count {1 3 5 10} {
    compare jv_attributes2set "tag of $count" [tag $count] moduleAttributes tclAttributes
}
set long [string repeat "[tag 10] " 100]
compare jv_attributes2set "long tag" $long moduleAttributes tclAttributes

if {$options(-data) ne ""} {
    set out [open $options(-data) w]
    foreach line $dataLines {
        puts $out [join $line \t]
    }
    close $out
}
