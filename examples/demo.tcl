# The module's three commands at work on a piece of user-supplied HTML:
# read a tag's attributes, decode their values, and write text and tags
# back with everything escaped.
#
#   jvhost jvhtml.so examples/demo.tcl

set page {<a href="/search?q=fish&amp;chips&amp;page=2" title='Tom&#39;s "best" shop' target=_blank nowrap>Fish & Chips <cheap!></a>}

puts "Input page:\n  $page\n"

# The attribute text of the start tag: everything between "<a " and ">".
regexp {^<a\s+([^>]*)>} $page -> attributeText

puts "jv_attributes2set {$attributeText}"
set set [jv_attributes2set $attributeText]
for {set i 0} {$i < [ns_set size $set]} {incr i} {
    puts [format "  %-8s = %s" [ns_set key $set $i] [ns_set value $set $i]]
}
ns_set free $set

puts "\njv_attributes2set -unquote -minimize (values decoded, bare names under {}):"
set set [jv_attributes2set -unquote -minimize $attributeText]
foreach {key value} [ns_set array $set] {
    puts [format "  %-8s = %s" "{$key}" $value]
}

puts "\njv_unquotehtml on the title as written:"
puts "  [jv_unquotehtml {Tom&#39;s &quot;best&quot; shop}]"

puts "\njv_quotehtml on the link text, and on a value kept in single quotes:"
set text {Fish & Chips <cheap!>}
puts "  $text  ->  [jv_quotehtml $text]"
puts "  [ns_set get $set title]  ->  [jv_quotehtml [ns_set get $set title] double]"

# Write the tag back, keeping only the attributes we allow, every value
# escaped so that no user text can end the attribute or the tag.
set allowed {href title}
set out "<a"
foreach {key value} [ns_set array $set] {
    if {$key in $allowed} {
        append out " $key=\"[jv_quotehtml $value]\""
    }
}
append out ">[jv_quotehtml $text]</a>"
ns_set free $set

puts "\nThe tag written back with href and title only:\n  $out"

set roundTrip [expr {[jv_unquotehtml [jv_quotehtml $page]] eq $page ? "yes" : "no"}]
puts "\nDecoding the escaped page gives the page back: $roundTrip"
