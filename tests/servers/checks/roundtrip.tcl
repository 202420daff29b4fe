# roundtrip -- a 64 MiB request body through both codec commands.

# Every byte value but NUL, in UTF-8, mostly plain text with the
# special bytes spread through it: 64 MiB in all.
set piece "Fish & 'Chips' <b class=\"x\">caf\u00e9 \u20ac [encoding convertfrom utf-8 "\xF0\x9F\x98\x80"]</b>\t&amp;\n"
set text [string repeat $piece [expr {64 * 1024 * 1024 / [string length [encoding convertto utf-8 $piece]]}]]
set bytes [encoding convertto utf-8 $text]
withServer $prefix $work [list s1 $module] {
    set answer [harness::request [dict get $setup ports s1] /jvtest/roundtrip \
                    -method POST -body $bytes -type "text/plain; charset=utf-8"]
    expect "status" [dict get $answer code] 200
    if {[dict get $answer body] ne $bytes} {
        error "the [string length $bytes] bytes came back as [string length [dict get $answer body]] other bytes"
    }
    expect "length of the escaped form in bytes" [dict get $answer headers x-quoted-length] \
        [string length [encoding convertto utf-8 \
                            [string map {& &amp; < &lt; > &gt; \" &quot; ' &#39;} $text]]]
    puts "[string length $bytes] bytes round-trip through jv_quotehtml and jv_unquotehtml"
}
