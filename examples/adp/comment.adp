<%
# An ADP page that shows a visitor's comment, with the visitor's name and
# the link they gave, written as the attributes of a start tag
# (href="/shop?fish=1&amp;chips=2" title='Fish &amp; Chips'). Everything
# the visitor typed is escaped with jv_quotehtml before it is written, in
# text and in attribute values alike, so that none of it can open a tag or
# end the attribute it stands in. The link's attributes are read with
# jv_attributes2set and listed, not written back as a link: for a comment
# written back as HTML, see sanitize.adp beside this page.
#
#   /comment.adp?name=Tom&comment=Fish+%26+%22Chips%22&tag=title%3DFish
set name [ns_queryget name]
set comment [ns_queryget comment]
set tag [ns_queryget tag]
%><!DOCTYPE html>
<html>
<head><title>A comment from <%= [jv_quotehtml $name] %></title></head>
<body>
<h1>A comment from <%= [jv_quotehtml $name] %></h1>
<blockquote title="<%= [jv_quotehtml $name] %>"><%= [jv_quotehtml $comment] %></blockquote>
<%
# One item per attribute, in the order of the text; -unquote decodes the
# values once, so "&amp;" shows as "&", and jv_quotehtml escapes them again
# for the page.
set attributes [jv_attributes2set -unquote $tag]
if {[ns_set size $attributes] > 0} {
    ns_adp_puts "<p>The link's attributes:</p>\n<ul>"
    foreach {key value} [ns_set array $attributes] {
        ns_adp_puts "<li><code>[jv_quotehtml $key]</code> = [jv_quotehtml $value]</li>"
    }
    ns_adp_puts "</ul>"
}
ns_set free $attributes
%></body>
</html>
