# load.tcl -- the load test's requests and the answers expected for them,
# and runs of wrk against a server's /jvtest/load page. Sourced by the load
# and soak checks (checks/load.tcl, checks/soak.tcl).
#
# The expected answers are made here without the module: the escaped and
# decoded texts by string map, the attribute sets from pieces whose fields
# are written out below.

namespace eval load {
    # This folder, which holds wrk's script load.lua.
    variable folder [file dirname [file normalize [info script]]]

    # The separators of the page's fields (see jvtest_load).
    variable field \x1e
    variable subfield \x1f

    # What the texts are made of: every ASCII byte but NUL and the two
    # separators; the six sequences jv_unquotehtml decodes, ones it must
    # leave alone, and ones that decode into another; characters of two,
    # three and four bytes in UTF-8 (Tcl 8.6 reads a "\U" escape beyond
    # U+FFFF as U+FFFD, so the four-byte ones are decoded from their bytes).
    variable smile [encoding convertfrom utf-8 \xf0\x9f\x98\x80]
    variable fragments {}
    for {set byte 1} {$byte < 128} {incr byte} {
        if {$byte != 0x1e && $byte != 0x1f} {
            lappend fragments [format %c $byte]
        }
    }
    lappend fragments {&amp;} {&#39;} {&quot;} {&#34;} {&lt;} {&gt;} \
        {&apos;} {&#60;} {&LT;} {&lt} {&#x27;} {&amp;lt;} {&amp;amp;} {&&lt;;} \
        \u00e9 \u00df \u20ac \u4e2d \
        $smile [encoding convertfrom utf-8 \xf0\x90\x8d\x88] \
        "Fish & 'Chips' " {<b class="x">} "caf\u00e9 "

    # Attribute texts are these pieces joined by white space: each piece's
    # text, its fields read plainly, and its fields with -unquote -minimize.
    variable pieces {
        {href="/search?q=fish&amp;page=2"}
            {href /search?q=fish&amp;page=2} {href /search?q=fish&page=2}
        target=_blank {target _blank} {target _blank}
        nowrap {nowrap nowrap} {{} nowrap}
        {title='say "hi" &lt;now&gt;'}
            {title {say "hi" &lt;now&gt;}} {title {say "hi" <now>}}
        {alt="it's &#39;x&#39; &#34;y&quot;"}
            {alt {it's &#39;x&#39; &#34;y&quot;}} {alt {it's 'x' "y"}}
        {a = "b c"} {a {b c}} {a {b c}}
        {data-x=&quot;raw&quot;} {data-x &quot;raw&quot;} {data-x {"raw"}}
        {"qname"=v} {{"qname"} v} {{"qname"} v}
        {'sq'} {'sq' 'sq'} {{} 'sq'}
        a==b= {a b} {a b}
        a=b=c {a b=c} {a b=c}
        &lt;=&gt; {&lt; &gt;} {&lt; >}
        &lt; {&lt; &lt;} {{} <}
        a=1 {a 1} {a 1}
        a=2 {a 2} {a 2}
        {v="&amp;lt;"} {v &amp;lt;} {v &lt;}
    }
    lappend pieces "lang=\u00e9t\u00e9 \u20ac=\u4e2d" \
        [list lang \u00e9t\u00e9 \u20ac \u4e2d] [list lang \u00e9t\u00e9 \u20ac \u4e2d]
    lappend pieces "emoji='$smile&amp\;'" [list emoji "$smile&amp\;"] [list emoji $smile&]
    # A quote never closed runs to the end of the text; it ends some texts.
    variable unclosed [list {last="open &amp; end} \
        {last {"open &amp; end}} {last {"open & end}}]
    variable blanks [list " " \t \n \r\n " \f " \v "   "]

    # jv_quotehtml's option words, and what each leaves alone.
    variable options {{} single double {single double} singledouble {double single}}
}

# A text of at least the given number of bytes in UTF-8, drawn from the
# fragments.
proc load::text {bytes} {
    variable fragments
    set text ""
    set length 0
    while {$length < $bytes} {
        set fragment [lindex $fragments [expr {int(rand() * [llength $fragments])}]]
        append text $fragment
        incr length [string length [encoding convertto utf-8 $fragment]]
    }
    return $text
}

# The attribute text of count pieces (and, when withUnclosed is 1, the
# unclosed quote at its end) and the fields it gives in both modes.
proc load::attributes {count withUnclosed} {
    variable pieces
    variable blanks
    variable unclosed
    set text ""
    set plain {}
    set decoded {}
    set chosen {}
    for {set i 0} {$i < $count} {incr i} {
        set at [expr {3 * int(rand() * [llength $pieces] / 3)}]
        lappend chosen [lrange $pieces $at $at+2]
    }
    if {$withUnclosed} {
        lappend chosen $unclosed
    }
    foreach piece $chosen {
        lassign $piece words plainFields decodedFields
        append text [lindex $blanks [expr {int(rand() * [llength $blanks])}]] $words
        lappend plain {*}$plainFields
        lappend decoded {*}$decodedFields
    }
    return [list $text $plain $decoded]
}

# What jv_quotehtml returns for text with the given option words.
proc load::quoted {text option} {
    set map {& &amp; < &lt; > &gt;}
    if {![string match *double* $option]} {
        lappend map \" {&quot;}
    }
    if {![string match *single* $option]} {
        lappend map ' {&#39;}
    }
    return [string map $map $text]
}

proc load::unquoted {text} {
    return [string map {&amp; & &#39; ' &quot; \" &#34; \" &lt; < &gt; >} $text]
}

# Writes count cases into file: short and multi-kilobyte texts, attribute
# texts of up to some hundred pieces. The same cases every time. With
# mangle 1 the last byte of each expected answer is changed, for a run
# whose every answer must count as wrong.
proc load::writeCases {file count {mangle 0}} {
    variable field
    variable subfield
    variable options
    expr {srand(20261222)}
    set sizes {0 1 6 40 200 1000 4000 9000 16000}
    set counts {0 1 2 5 20 80 300}
    set channel [open $file wb]
    for {set id 0} {$id < $count} {incr id} {
        set option [lindex $options [expr {$id % [llength $options]}]]
        set quote [text [lindex $sizes [expr {$id % [llength $sizes]}]]]
        set unquote [text [lindex $sizes [expr {($id + 4) % [llength $sizes]}]]]
        lassign [attributes [lindex $counts [expr {$id % [llength $counts]}]] \
                     [expr {$id % 5 == 4}]] attributes plain decoded
        set request [encoding convertto utf-8 \
            [join [list $id $option $quote $unquote $attributes] $field]]
        set expected [encoding convertto utf-8 \
            [join [list $id [quoted $quote $option] [unquoted $unquote] \
                       [join $plain $subfield] [join $decoded $subfield]] $field]]
        if {$mangle} {
            set last [expr {[string index $expected end] eq "x" ? "y" : "x"}]
            set expected [string replace $expected end end $last]
        }
        puts -nonewline $channel "$id [string length $request] [string length $expected]\n"
        puts -nonewline $channel $request$expected
    }
    close $channel
}

# Runs wrk for the given seconds against the load page on port with the
# cases in file, 64 connections on two threads (two servers at once stay
# within four). Returns the figures of load.lua's line as a dict, with
# firstWrong, the start of the first wrong answer, when there was one.
proc load::run {port cases seconds} {
    variable folder
    set script [file join $folder load.lua]
    set output [exec wrk -t 2 -c 64 -d ${seconds}s --timeout 30s -s $script \
                    http://127.0.0.1:$port/jvtest/load -- $cases 2>@1]
    if {![regexp -line {^jvload (.*)$} $output -> figures]} {
        error "wrk printed no figures:\n$output"
    }
    set result [dict create {*}$figures firstWrong {}]
    regexp -line {^jvload-first-wrong (.*)$} $output -> first
    if {[info exists first]} {
        dict set result firstWrong $first
    }
    return $result
}

# The socket errors of a run: connections refused, failed reads and writes,
# timeouts.
proc load::socketErrors {figures} {
    return [expr {[dict get $figures connect] + [dict get $figures read]
                  + [dict get $figures write] + [dict get $figures timeout]}]
}

# Fails unless every answer of the run came back 200 and right.
proc load::check {figures} {
    set errors [socketErrors $figures]
    set answered [expr {[dict get $figures matched] + [dict get $figures wrong]
                        + [dict get $figures notok]}]
    if {$errors || [dict get $figures notok] || [dict get $figures wrong]
        || [dict get $figures requests] == 0 || $answered != [dict get $figures requests]} {
        error "under load: [dict get $figures requests] answers, $answered of them\
               checked, [dict get $figures wrong] wrong, [dict get $figures notok] not 200,\
               $errors socket errors; first wrong: [dict get $figures firstWrong]"
    }
}

# One line of a run's figures.
proc load::summary {figures} {
    set seconds [dict get $figures seconds]
    return [format "%d requests in %.1f s, %.0f requests/s, latency p50 %.2f ms, p99 %.2f ms, %d socket errors, %d not 200, %d wrong bodies" \
        [dict get $figures requests] $seconds [expr {[dict get $figures requests] / $seconds}] \
        [expr {[dict get $figures p50us] / 1000.0}] [expr {[dict get $figures p99us] / 1000.0}] \
        [socketErrors $figures] [dict get $figures notok] [dict get $figures wrong]]
}

# The connection interpreters that served load requests: number, count.
proc load::interpreters {port} {
    return [harness::get $port /jvtest/interpreters]
}

# The resident memory of process pid, in KiB.
proc load::rss {pid} {
    set channel [open /proc/$pid/status]
    set status [read $channel]
    close $channel
    if {![regexp -line {^VmRSS:\s+(\d+) kB} $status -> kib]} {
        error "no VmRSS for process $pid"
    }
    return $kib
}
