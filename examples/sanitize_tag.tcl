# A page script that takes start tags from user-supplied HTML, keeps only
# the attributes it trusts, and writes each tag back with every value
# escaped, so that no user text can close the attribute or the tag.
#
# In a server page the tags would come from a form field; here they are a
# list, and the result is printed.

set allowed {href title alt width height}
set userTags {
    {a href="/shop?item=1&amp;colour=red" onclick="steal()" title='Fish &amp; "Chips"'}
    {img src=x.png alt="<script>alert(1)</script>" width=100 onerror=evil() nowrap}
    {a href=javascript:alert(1) title="plain"}
    {a title='unterminated href=/x}
    {a href=shop/item?id=2#top title=relative}
    {a href=//evil.example/x title=protocol-relative}
    {a href=/\evil.example title=backslash}
    {a href=\\evil.example title=backslashes}
    {a href=" JavaScript:alert(1)" title="space and capitals"}
    {a href=http://evil.example/ title=scheme}
}
lappend userTags "a href=\"/\t/evil.example\" title=tab"

# A link stays on this site when it is a path: one '/' at the start and no
# second one after it, or a relative path whose first segment has no ':'
# (which would make it a scheme such as javascript:). Browsers read '\' as
# '/' and drop white space and control bytes from links, so "/\x", " //x"
# and "/<tab>/x" would lead elsewhere: any of those bytes rejects the link.
proc isSiteLink {url} {
    if {[regexp {[\x00-\x20\x7f\\]} $url] || [string match //* $url]} {
        return 0
    }
    return [regexp {^[^:/?#]*([/?#]|$)} $url]
}

# Returns the tag written back with its allowed attributes only.
proc cleanTag {tag allowed} {
    regexp {^(\w+)\s*(.*)$} $tag -> name attributeText
    set set [jv_attributes2set -unquote $attributeText]
    set out "<[jv_quotehtml $name]"
    foreach {key value} [ns_set array $set] {
        set key [string tolower $key]
        if {$key ni $allowed} {
            continue
        }
        if {$key eq "href" && ![isSiteLink $value]} {
            continue
        }
        append out " $key=\"[jv_quotehtml $value]\""
    }
    ns_set free $set
    return "$out>"
}

foreach tag $userTags {
    puts "<$tag>"
    puts "  -> [cleanTag $tag $allowed]"
}
