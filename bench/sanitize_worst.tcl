# jvhtml::sanitize on the worst inputs found for it, 1 MiB of UTF-8 each,
# comment of ordinary markup of the same size (bench/sanitize.tcl's),
# taking turns in one interpreter: each row's medians over RUNS turns, and
# the median of the turns' ratios. Prints one row per input:
#
#   input bytes ms ordinaryMs ratio
#
#   jvhost jvhtml.so bench/sanitize_worst.tcl ?RUNS?

source [file join [file dirname [file dirname [file normalize [info script]]]] tcl sanitize.tcl]
source [file join [file dirname [file normalize [info script]]] stats.tcl]
set runs [expr {$argc > 0 ? [lindex $argv 0] : 5}]
set size [expr {1 << 20}]

# The length of text in UTF-8, as a server receives it: a surrogate on its
# own is the three bytes it was read from (in Tcl 9 those of the tcl8
# profile), a pair the four of its character.
proc utf8Length {text} {
    if {[catch {encoding convertto -profile tcl8 utf-8 $text} bytes]} {
        set bytes [encoding convertto utf-8 $text]
    }
    return [string length $bytes]
}
# Returns piece repeated to size bytes of UTF-8: of ASCII, size characters.
proc filled {piece} {
    global size
    set characters [expr {$size * [string length $piece] / [utf8Length $piece]}]
    return [string range [string repeat $piece [expr {$characters / [string length $piece] + 1}]] 0 [expr {$characters - 1}]]
}
# Milliseconds of one call of jvhtml::sanitize on text with options.
proc timed {text options} {
    set start [clock microseconds]
    jvhtml::sanitize $text {*}$options
    return [expr {([clock microseconds] - $start) / 1000.0}]
}

set ordinary [filled {<p>I tried the <b>fish &amp; chips</b> at <a href="/shop?item=1&amp;colour=red" title="Tom's">Tom's place</a> and they were "great" & cheap.</p>
<ul><li>crisp <i>batter</i></li><li>peas <em>mushy</em></li></ul>
<blockquote>Best in town <span>since</span> 1990 <3</blockquote>
}]
set wide {a {href title} b {} i {} p {} li {} ul {} div {} span {} img {src alt title}}
# Each: its name, the input, the options of the call. The densest tags
# (one every 3 or 4 bytes, where ordinary markup has one every 20) and
# those that make the sanitizer look furthest: implied ends at the depth
# limit, deep lists, many attributes, unclosed and many comments, text of
# '<', deep and long dropped content, invalid UTF-8 (lone high surrogates,
# and lone low ones after a pair, which take the most work to tell).
set inputs [list \
    b100-li             "[string repeat <b> 100][filled <li>]" {} \
    ul-li               [filled <ul><li>] {} \
    div-li              [filled <div><li>] [list -tags $wide] \
    p                   [filled <p>] {} \
    p-text              [filled <p>x] {} \
    a                   [filled <a>] {} \
    a-href              [filled "<a href=/x>"] {} \
    h1-h2               [filled <h1><h2>] {} \
    b-end-b             [filled <b></b>] {} \
    end-b               [filled </b>] {} \
    b100-end-i          "[string repeat <b> 100][filled </i>]" {} \
    unknown             [filled <x>] {} \
    attributes          "<a [filled {title=x }]>" {} \
    attributes-img      "<img [filled {src=/x alt=y }]>" {} \
    comment-unclosed    "<!--[filled x]" {} \
    comments            [filled <!--x-->] {} \
    bogus               [filled </>] {} \
    lt                  [filled <] {} \
    svg-nested          [filled <svg>] {} \
    svg-end-tags        "<svg>[string repeat <g> 50000][filled </x>]" {} \
    template-nested     [filled <template>] {} \
    template-b          "<template>[filled <b>x</b>]" {} \
    script-escapes      "<script><!--[filled <script></script>]" {} \
    surrogates          [filled \uD800] {} \
    surrogates-low      "\uD83D\uDE00[filled \uDC00]" {} \
]

puts [join {input bytes ms ordinaryMs ratio} \t]
foreach {label input options} $inputs {
    set times {}
    set ordinaryTimes {}
    set ratios {}
    for {set run 0} {$run < $runs} {incr run} {
        set o [timed $ordinary {}]
        set t [timed $input $options]
        lappend times $t
        lappend ordinaryTimes $o
        lappend ratios [expr {$t / $o}]
    }
    puts [join [list $label [utf8Length $input] [format %.1f [median $times]] \
                    [format %.1f [median $ordinaryTimes]] [format %.2f [median $ratios]]] \t]
}
