# adp -- the ADP examples examples/adp/comment.adp and sanitize.adp
# (with the library where the server sources it, in a home mirrored from
# the server's), served from the page root, answer as tests/examples/adp
# records, byte for byte.

# Each request: its page, its query, and the file that holds the
# answer. The first has markup and quotes in every field and a
# character outside ASCII, sent as UTF-8, that comes back as the
# same bytes; the second has no query, so that every field is
# empty; the third a comment with hostile and allowed markup.
set requests [list \
    comment.adp [::http::formatQuery name "Tom \"<b>\" O'Brien" \
         comment "Fish & Chips </blockquote><script>alert('x')</script> caf\u00e9" \
         tag {href="/shop?fish=1&amp;chips=2" title='Fish &amp; "Chips"' onclick=alert(1) nowrap}] \
        comment.out \
    comment.adp {} comment.empty.out \
    sanitize.adp [::http::formatQuery comment "<p>Fish & <b>chips</b> at <a href=https://www.example.com/menu title='a > b' onclick=alert(1)>the menu</a>, <a href=mailto:tom@example.com>mail</a> <a href=//evil.example/>x</a><script>alert(1)</script><img src=x onerror=alert(1)> caf\u00e9 <i>unclosed"] \
        sanitize.out]
# sanitize.adp calls jvhtml::sanitize, from the library that the
# server sources for a module loaded as jvhtml: here the
# checkout's, in the server's folder for it in a home mirrored
# from the server's (see mirror_home.sh).
set home $work-home
file delete -force $home
exec [file join $here mirror_home.sh] $prefix $home
set folder [expr {[harness::kind $prefix] eq "aolserver" ? "modules/tcl/jvhtml" : "tcl/jvhtml"}]
file mkdir [file join $home $folder]
file copy [file join $harness::source tcl sanitize.tcl] [file join $home $folder]
withServer $home $work [list s1 $module] {
    set port [dict get $setup ports s1]
    set pages [file join [file dirname [dict get $setup config]] pages-s1]
    file copy [file join $harness::source examples adp comment.adp] \
        [file join $harness::source examples adp sanitize.adp] $pages
    foreach {page query file} $requests {
        set answer [harness::request $port /$page?$query]
        expect "status of /$page?$query" [dict get $answer code] 200
        expect "type of /$page?$query" \
            [lindex [split [dict get $answer headers content-type] \;] 0] text/html
        set channel [open [file join $harness::source tests examples adp $file] rb]
        set expected [read $channel]
        close $channel
        if {[dict get $answer body] ne $expected} {
            error "/$page?$query answered:\n[dict get $answer body]\nnot the bytes of $file:\n$expected"
        }
        puts "/$page?$query: [string length $expected] bytes as in $file"
    }
} -adp /*.adp
