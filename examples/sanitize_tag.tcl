# A visitor's comment written back through jvhtml::sanitize, the module's
# Tcl library: only allowed tags and attributes, links that stay on the
# site, every element closed, everything else escaped. In a server with
# the module installed the library is already there; elsewhere (here, in
# jvhost) it is sourced from the checkout.
#
#   jvhost jvhtml.so examples/sanitize_tag.tcl

if {[info commands ::jvhtml::sanitize] eq ""} {
    source [file join [file dirname [info script]] .. tcl sanitize.tcl]
}
set comment {<p>Fish & <b>chips <a href="/menu?fish=cod&amp;chips=2" onclick="steal()" title='a > b'>menu</a>
<img src=x onerror=alert(1)> <script>alert(1)</script><a href=javascript:alert(1)>x</a>
<a href=https://mysite.example/>home</a> <a href=mailto:tom@mysite.example>mail</a>}
puts [jvhtml::sanitize $comment]
puts [jvhtml::sanitize $comment -hosts mysite.example -mailto yes -tags {p {} b {} a {href}}]
