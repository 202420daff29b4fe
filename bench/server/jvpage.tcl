# The pages of the page benchmark (bench/pages.tcl), sourced at a real
# server's start from this Tcl library folder. Two pages, each written four
# ways that give the same bytes:
#
#   /jvpage/rows/VARIANT   a table of 200 rows, 600 short fields escaped
#   /jvpage/texts/VARIANT  10 long texts of about 8 KiB each, escaped
#
# VARIANT is jv (jv_quotehtml), ns (the server's own ns_quotehtml), map
# (string map) or none (the fields escaped once at the start, written as
# they are: the page without the cost of escaping). /jvpage/differs
# answers with the texts that ns_quotehtml writes otherwise than
# jv_quotehtml; the pages hold none of them, so that the four ways give
# one page.

namespace eval jvpage {
    variable map {& &amp; < &lt; > &gt; \" &quot; ' &#39;}

    # Short fields: a customer, an item and a note, made from these by the
    # row's number, some with &, <, > or ' and most without.
    variable customers [list "Tom's Diner" {Smith & Sons} {Ada Lovelace} {O'Brien & Co} \
                            "Caf\u00e9 M\u00fcller" Jones {Bell <bell@example.org>} {Li Wei} \
                            Mary-Jane {R&D Team} {Northwind Traders} {K. Nakamura}]
    variable items {{Fish & chips} {Crates < 3 kg} {Widget, large} {Green tea} {Bolts > 10 mm}
                    {Paper, A4} {Pens & pencils} Chair {Lamp (brass)} {Desk <oak>} Stapler}
    variable notes {paid {due on the 31st} {see <note>} "ask for Tom's OK" {5% off & free delivery}
                    - {call first} {leave at the door} {2 > 1} {back order}}
    variable fields {}
    for {set row 0} {$row < 200} {incr row} {
        lappend fields \
            "[lindex $customers [expr {$row % [llength $customers]}]] #[expr {1000 + $row}]" \
            "[lindex $items [expr {(7 * $row) % [llength $items]}]] x[expr {1 + $row % 9}]" \
            [lindex $notes [expr {(3 * $row) % [llength $notes]}]]
    }

    # Long texts: sentences of prose, one special character in some 50
    # bytes, each text a different turn of them.
    variable sentences {
        {The committee met on Tuesday & agreed that the budget for 2027 stays as it is.}
        {Members asked whether the figure of < 5% growth was right; it was.}
        {Tom's report, which ran to 40 pages, said the hall needs a new roof.}
        {A vote of 12 > 7 carried the motion & the meeting moved on.}
        {Nobody could say where the <old> minutes had gone, so they were read from memory.}
        {The treasurer's note on costs & savings follows below, in full.}
        {Tea was served at four, and the chair thanked everyone who came.}
    }
    variable texts {}
    for {set text 0} {$text < 10} {incr text} {
        set body ""
        for {set at $text} {[string length $body] < 8192} {incr at} {
            append body [lindex $sentences [expr {$at % [llength $sentences]}]] " "
        }
        lappend texts [string trimright $body]
    }

    variable escapedFields [lmap field $fields {string map $map $field}]
    variable escapedTexts [lmap text $texts {string map $map $text}]

    # Each page: the list its loop takes, and its procedure, with @LIST@
    # for that list and @NAME@ for the escaped value of the variable NAME.
    variable pages {
        rows fields {
            set html "<!DOCTYPE html>\n<html><head><title>Orders</title></head><body>\n<table>\n"
            append html "<tr><th>Customer</th><th>Item</th><th>Note</th></tr>\n"
            foreach {customer item note} $@LIST@ {
                append html "<tr><td>@customer@</td><td>@item@</td><td>@note@</td></tr>\n"
            }
            append html "</table>\n</body></html>\n"
            ns_return 200 "text/html; charset=utf-8" $html
        }
        texts texts {
            set html "<!DOCTYPE html>\n<html><head><title>Minutes</title></head><body>\n"
            foreach text $@LIST@ {
                append html "<p>@text@</p>\n"
            }
            append html "</body></html>\n"
            ns_return 200 "text/html; charset=utf-8" $html
        }
    }
    # How each variant writes the escaped value of $NAME (%s), and the
    # list it takes: the page's own, or the one escaped at the start.
    variable variants {
        jv   {[jv_quotehtml $%s]} own
        ns   {[ns_quotehtml $%s]} own
        map  {[string map {& &amp; < &lt; > &gt; \" &quot; ' &#39;} $%s]} own
        none {$%s} escaped
    }
}

# The texts that ns_quotehtml and jv_quotehtml escape otherwise, each
# followed by both escapes: of each special character and the empty text
# (which AOLserver's ns_quotehtml answers with a NUL byte; the pages have
# no empty field).
proc jvpage::differs {args} {
    set differs {}
    foreach special [list & < > \" ' ""] {
        set theirs [ns_quotehtml $special]
        set ours [jv_quotehtml $special]
        if {$theirs ne $ours} {
            lappend differs $special $theirs $ours
        }
    }
    ns_return 200 text/plain $differs
}
ns_register_proc GET /jvpage/differs jvpage::differs

# Defines and registers each page's procedure for each variant.
proc jvpage::define {} {
    variable pages
    variable variants
    foreach {page list body} $pages {
        foreach {variant escape which} $variants {
            set taken [expr {$which eq "own" ? $list : "escaped[string totitle $list]"}]
            set substitutions [list @LIST@ $taken]
            foreach name {customer item note text} {
                lappend substitutions @$name@ [format $escape $name]
            }
            proc ${page}_$variant {args} "variable $taken\n[string map $substitutions $body]"
            ns_register_proc GET /jvpage/$page/$variant jvpage::${page}_$variant
        }
    }
}
jvpage::define
