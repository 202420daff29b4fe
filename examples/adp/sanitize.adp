<%
# An ADP page that shows a visitor's comment as the HTML they wrote, with
# only what is safe kept: jvhtml::sanitize, from the module's Tcl library
# (installed with the module, so in every page of a server that loads it),
# keeps the tags of its allowlist with their allowed attributes, links that
# stay on this site (relative, or absolute to the hosts named here) and
# mailto: links, closes every element it opens, and escapes all the rest.
#
#   /sanitize.adp?comment=<b>Fish</b>+%26+<a+href%3D/menu>chips</a>
set comment [ns_queryget comment]
# This site's own host names, for links written as absolute URLs.
set hosts {www.example.com example.com}
%><!DOCTYPE html>
<html>
<head><meta charset="utf-8"><title>A comment</title></head>
<body>
<h1>A comment</h1>
<div class="comment"><%= [jvhtml::sanitize $comment -hosts $hosts -mailto yes] %></div>
</body>
</html>
