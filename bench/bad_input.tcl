# Hostile and degenerate input at growing sizes: each command once per
# case, with the time it took, so that growth can be read off as linear or
# not. Run in jvhost:
#
#   jvhost jvhtml.so bench/bad_input.tcl ?MAXMIB? ?FIRSTMIB?
#
# Sizes go from FIRSTMIB (default 16) to MAXMIB (default 256) by fours.
# Attribute texts that make one field per byte or two are kept to 16 MiB:
# the set's own fields then take gigabytes in the stand-in host.

set maxMiB [expr {$argc > 0 ? [lindex $argv 0] : 256}]
set firstMiB [expr {$argc > 1 ? [lindex $argv 1] : 16}]

proc allBytes {} {
    set text {}
    for {set c 1} {$c < 256} {incr c} {
        append text [format %c $c]
    }
    return $text
}

# name, the unit repeated to the size, the largest size for the tokenizer
set cases [list \
    {double quotes} \" 16 \
    {single quotes} ' 16 \
    {equals signs} = 256 \
    {ampersands} & 256 \
    {entities} {&amp;&lt;&quot;&#39;} 256 \
    {whitespace} " \t\n\v\f\r" 256 \
    {every byte value 1-255} [allBytes] 256 \
    {one unquoted value} x 256 \
    {never-closed quote} x 256 \
    {tiny attributes} {a } 16 \
]

proc ms {script} {
    set start [clock microseconds]
    uplevel 1 $script
    return [format %.1f [expr {([clock microseconds] - $start) / 1000.0}]]
}

puts [join {input MiB jv_quotehtml_ms jv_unquotehtml_ms jv_attributes2set_ms fields} \t]
foreach {name unit attributeMax} $cases {
    for {set mib $firstMiB} {$mib <= $maxMiB} {set mib [expr {$mib * 4}]} {
        set size [expr {int($mib * 1048576)}]
        set text [string range [string repeat $unit [expr {$size / [string length $unit] + 1}]] 0 $size-1]
        switch -- $name {
            {one unquoted value} { set text "a=[string range $text 2 end]" }
            {never-closed quote} { set text "a=\"[string range $text 3 end]" }
        }
        set quote [ms {set r [jv_quotehtml $text]}]
        unset r
        set unquote [ms {set r [jv_unquotehtml $text]}]
        unset r
        set attributes -
        set fields -
        if {$mib <= $attributeMax} {
            set attributes [ms {set s [jv_attributes2set -unquote $text]}]
            set fields [ns_set size $s]
            ns_set free $s
        }
        puts [join [list $name $mib $quote $unquote $attributes $fields] \t]
        unset text
    }
}

# Invalid UTF-8 handed in as a byte array: Tcl turns it into its string
# form before a command sees it, so each command gets valid text back.
set bytes [binary format H* [string repeat c0ff80fe26 1000000]]
set start [clock microseconds]
set quoted [jv_quotehtml $bytes]
set decoded [jv_unquotehtml $quoted]
set s [jv_attributes2set -unquote $bytes]
puts "byte array of 5 MB: [expr {([clock microseconds] - $start) / 1000}] ms, round trip\
      [expr {$decoded eq $bytes ? "equal" : "different"}], [ns_set size $s] field(s)"
