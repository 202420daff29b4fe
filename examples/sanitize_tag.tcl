# A page script that takes tags from user-supplied HTML and writes back only
# the ones it trusts: an allowed tag name with the attributes that name may
# keep, every value escaped, so that no user text can close the attribute
# or the tag. Everything else comes back as "", never as a Tcl error.
#
# In a server page the tags would come from a form field; here they are a
# list, and the result is printed.
#
#   jvhost jvhtml.so examples/sanitize_tag.tcl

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

# Returns tag, the text between '<' and '>', written back as a start or end
# tag of an allowed name, with only the attributes that name may keep and,
# of those, only the ones in the list attributes; "" for any other name, a
# comment (!--), a declaration (!DOCTYPE, ?xml) or text that is no tag at
# all (" a", "3 ").
proc cleanTag {tag {attributes {href src title alt width height}}} {
    # The tags that may stay, each with the attributes it may keep. Not
    # here, and so dropped: what runs script or styles, loads a page or
    # changes the page's links (script, style, iframe, object, embed, svg,
    # math, base, meta, link, form, input, button), or swallows the rest of
    # the page (plaintext, textarea, title, xmp, noscript, template); and
    # every attribute that runs script (on*), styles (style) or fetches
    # something of its own (srcset, formaction, xlink:href, action, poster).
    set allowed {
        a    {href title}
        img  {src alt title width height}
        b {} i {} u {} s {} em {} strong {} small {} sub {} sup {} code {} q {}
        p {} br {} hr {} pre {} blockquote {}
        ul {} ol {} li {} dl {} dt {} dd {}
        h1 {} h2 {} h3 {} h4 {} h5 {} h6 {}
    }
    # A name is a letter, then letters or digits, ended by white space, '/'
    # or the end, as browsers read it: "a-b" or "a\x01" is not the tag a.
    if {[regexp {^/([A-Za-z][A-Za-z0-9]*)([\t\n\f\r /]|$)} $tag -> name]} {
        set name [string tolower $name]
        if {[dict exists $allowed $name]} {
            return "</$name>"
        }
        return ""
    }
    if {![regexp {^([A-Za-z][A-Za-z0-9]*)(?:[\t\n\f\r /](.*))?$} $tag -> name attributeText]
            || ![dict exists $allowed [string tolower $name]]} {
        return ""
    }
    set name [string tolower $name]
    set out "<$name"
    set seen [dict create]
    set set [jv_attributes2set -minimize -unquote $attributeText]
    foreach {key value} [ns_set array $set] {
        # Browsers read '/' before a name as a separator (<a/href=x> has an
        # href), ignore the case of names, and keep the first of two
        # attributes of one name, so a later href never stands in for a bad
        # first one. A value-less attribute is under the empty key.
        set key [string tolower [string trimleft $key /]]
        if {[dict exists $seen $key]} {
            continue
        }
        dict set seen $key 1
        if {$key ni [dict get $allowed $name] || $key ni $attributes} {
            continue
        }
        if {$key in {href src} && ![isSiteLink $value]} {
            continue
        }
        append out " $key=\"[jv_quotehtml $value]\""
    }
    ns_set free $set
    return "$out>"
}

set userTags {
    {a href="/shop?item=1&amp;colour=red" onclick="steal()" title='Fish &amp; "Chips"'}
    {img src=x.png alt="<script>alert(1)</script>" width=100 onerror=evil() nowrap}
    {A HREF=shop/item?id=2#top}
    {/a}
    {h1}
    {script src=/x.js}
    {/script}
    {iframe title=x}
    {base href=/evil/}
    {svg onload=alert(1)}
    {a href=javascript:alert(1) title="plain"}
    {a href=//evil.example/x title=protocol-relative}
    {a href=/\evil.example title=backslash}
    {a href=" JavaScript:alert(1)" title="space and capitals"}
    {a href=javascript:alert(1) href=/second}
    {img src="data:image/svg+xml,<svg onload=alert(1)>" srcset="evil.png 2x" style=x}
    {a title='unterminated href=/x}
    {!-- a comment --}
    {!DOCTYPE html}
    {}
    { a href=/x}
}

foreach tag $userTags {
    set clean [cleanTag $tag]
    puts "<$tag>"
    puts "  -> [expr {$clean eq "" ? "(dropped)" : $clean}]"
}
