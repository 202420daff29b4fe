# pages.tcl PREFIX MODULE WORK ?-option value ...? -- what a site feels:
# whole pages served by the real server installed in PREFIX, with the
# module file MODULE loaded, under wrk on 127.0.0.1. Each page
# (bench/server/jvpage.tcl: a table of 200 rows escaping 600 short fields,
# and 10 long texts of about 8 KiB) is written four ways that give the
# same bytes: with jv_quotehtml, with the server's ns_quotehtml, with
# string map, and with no escaping at all (the fields escaped once at the
# start). The four take turns: each round runs every one of them once,
# each round starting one further along, so that the machine's changes
# of mood fall on all alike. WORK is a scratch folder.
#
# Before the first round and after the last, every variant's page is
# fetched and must be byte for byte the page without escaping; a run of
# wrk that saw a socket error or an answer other than 200 fails the
# benchmark.
#
# Options (defaults in brackets):
#   -rounds N       rounds, each variant once in each [7]
#   -seconds S      seconds of each run of wrk, whole [1]
#   -threads N      the server's connection threads [2]
#   -connections N  wrk's connections, kept alive [4]
#   -clients N      wrk's threads [2]
#   -pages LIST     the pages [rows texts]
#
# Prints a line "# ..." for each text that ns_quotehtml escapes otherwise
# than jv_quotehtml (the pages hold none of them), then one
# tab-separated row per page and variant:
#
#   host page variant bytes rps rpsLow rpsHigh spread ratio ratioLow ratioHigh
#
# rps is the median of the rounds' requests per second, rpsLow and rpsHigh
# its quartiles and spread their width over it (bench/stats.tcl); ratio is
# the median of the rounds' ratios of the variant's requests per second to
# those of the same page without escaping in the same round, with its
# quartiles. The rounds' figures go to standard error.

set here [file dirname [file normalize [info script]]]
source [file join $here start_server.tcl]
source [file join $here stats.tcl]

lassign $argv prefix module work
array set options {-rounds 7 -seconds 1 -threads 2 -connections 4 -clients 2 -pages {rows texts}}
array set options [lrange $argv 3 end]
set variants {jv ns map none}
set names {jv jv_quotehtml ns ns_quotehtml map {string map} none {no escaping}}

# The page of each variant, which must be that without escaping.
proc checkPages {port page} {
    global variants
    set pages {}
    foreach variant $variants {
        set result [harness::request $port /jvpage/$page/$variant -timeout 30]
        if {[dict get $result code] != 200} {
            error "/jvpage/$page/$variant answered [dict get $result code]: [dict get $result body]"
        }
        dict set pages $variant [dict get $result body]
    }
    set expected [dict get $pages none]
    foreach variant $variants {
        set body [dict get $pages $variant]
        if {$body ne $expected} {
            for {set at 0} {[string index $body $at] eq [string index $expected $at]} {incr at} {}
            error "the $page page with $variant differs from the page without escaping at byte\
                   $at: \"[string range $body $at [expr {$at + 40}]]\" where it has\
                   \"[string range $expected $at [expr {$at + 40}]]\""
        }
    }
    return [string length $expected]
}

# A text as Markdown code, its control characters as \xNN.
proc shown {text} {
    if {$text eq ""} {
        return "the empty text"
    }
    set shown ""
    foreach char [split $text ""] {
        append shown [expr {[scan $char %c] < 32 ? [format {\x%02x} [scan $char %c]] : $char}]
    }
    return "`$shown`"
}

# One run of wrk on a page; returns its requests per second.
proc runWrk {port path} {
    global options
    set url http://127.0.0.1:$port$path
    set output [exec wrk -t $options(-clients) -c $options(-connections) \
                    -d $options(-seconds)s --timeout 10s $url 2>@1]
    if {![regexp -line {^Requests/sec:\s+([0-9.]+)} $output -> rps]} {
        error "wrk on $url printed no requests per second:\n$output"
    }
    # wrk prints these lines only when it counted any.
    if {[regexp -line {^\s*(Non-2xx or 3xx responses|Socket errors):.*$} $output line]} {
        error "wrk on $url: [string trim $line]"
    }
    return $rps
}

benchServer::run pages.tcl $prefix $module $work $options(-threads) {
    set port [benchServer::port $handle]
    lassign [benchServer::describe $handle] name patchlevel tcl own
    set host "$name $patchlevel on Tcl $tcl"
    foreach {text theirs ours} [harness::get $port /jvpage/differs] {
        puts "# $host: ns_quotehtml writes [shown $text] as [shown $theirs],\
              jv_quotehtml as [shown $ours]"
    }
    foreach page $options(-pages) {
        set bytes [checkPages $port $page]
        # A first run of each, not counted: the connection threads'
        # interpreters compile the pages.
        foreach variant $variants {
            runWrk $port /jvpage/$page/$variant
        }
        array unset rps
        for {set round 0} {$round < $options(-rounds)} {incr round} {
            set shift [expr {$round % [llength $variants]}]
            foreach variant [concat [lrange $variants $shift end] [lrange $variants 0 $shift-1]] {
                lappend rps($variant) [runWrk $port /jvpage/$page/$variant]
            }
        }
        checkPages $port $page
        foreach variant $variants {
            puts stderr "$host, $page, $variant: $rps($variant)"
            lassign [quartiles $rps($variant)] low high
            set ratios [lmap mine $rps($variant) base $rps(none) {expr {$mine / $base}}]
            lassign [quartiles $ratios] ratioLow ratioHigh
            puts [join [list $host $page [dict get $names $variant] $bytes \
                            [format %.0f [median $rps($variant)]] [format %.0f $low] \
                            [format %.0f $high] [format %.3f [spread $rps($variant)]] \
                            [format %.3f [median $ratios]] [format %.3f $ratioLow] \
                            [format %.3f $ratioHigh]] \t]
            flush stdout
        }
    }
}
