# jvhtml::sanitize -- a visitor's HTML comment written back as HTML that is
# safe to put into a page: only the tags and attributes of an allowlist,
# links that stay on the site, every element closed, all else escaped text.
#
# Part of the jvhtml module's Tcl library: installed where the server
# sources the library of a module loaded as jvhtml, or sourced by hand.
# It needs the module's commands jv_quotehtml and jv_attributes2set, and
# ns_set; sourcing it defines procedures in ::jvhtml and does nothing else.
#
# The comment is read as a browser's tokenizer reads HTML: a tag ends at
# the first '>' outside a quoted attribute value, '<' that starts no tag is
# text, and a tag that never ends is no tag. What comes out is written by
# this file alone: text through jv_quotehtml, and tags of allowed names,
# each attribute value decoded once and escaped again, so that the value a
# browser reads is the one judged here.

namespace eval ::jvhtml {
    namespace export sanitize

    # The tags a comment keeps by default, each with the attributes it may
    # keep.
    variable defaultTags {
        a    {href title}
        img  {src alt title width height}
        b {} i {} u {} s {} em {} strong {} small {} sub {} sup {} code {} q {}
        p {} br {} hr {} pre {} blockquote {}
        ul {} ol {} li {} dl {} dt {} dd {}
        h1 {} h2 {} h3 {} h4 {} h5 {} h6 {}
    }

    # Tags no allowlist may name, and why: they run script or style the
    # page, load other documents, change the page's own links and headers,
    # switch the browser into another parser, hold text the browser does
    # not read as markup, or nest by rules of their own, so that what is
    # written here is not what the browser reads.
    variable refusedTags {
        script   {it runs script}
        style    {it styles the whole page}
        iframe   {it loads another document}
        frame    {it loads another document}
        frameset {it loads other documents}
        object   {it loads and runs other content}
        embed    {it loads and runs other content}
        applet   {it loads and runs other content}
        portal   {it loads another document}
        base     {it changes where every link of the page leads}
        meta     {it changes the page's headers}
        link     {it loads style sheets and other resources}
        html     {it belongs to the page: its attributes go onto the page's own element}
        head     {it belongs to the page: its attributes go onto the page's own element}
        body     {it belongs to the page: its attributes go onto the page's own element}
        svg      {its content is read by another parser, which runs script}
        math     {its content is read by another parser}
        template {its content is not part of the page}
        noscript {its content is read as text or as markup, depending on the browser}
        textarea {its content is not read as markup}
        title    {its content is not read as markup}
        xmp      {its content is not read as markup}
        plaintext {it takes the rest of the page as text}
        noembed  {its content is not read as markup}
        noframes {its content is not read as markup}
    }
    # Elements for which a browser's tree builder has rules of its own
    # (tables move text out of themselves, a select drops tags and outlives
    # the end tags around it, forms and buttons close and ignore each
    # other, ruby text closes its siblings): written back balanced, they
    # would still not nest as written, and could hold the rest of the page.
    foreach tag {
        table caption colgroup col tbody thead tfoot tr td th
        select option optgroup datalist form button input keygen image isindex
        nobr ruby rb rt rtc rp marquee
    } {
        dict set refusedTags $tag {the browser nests it by rules of its own, which could let it hold the rest of the page}
    }
    unset tag

    # Attributes no allowlist may name, and why; every on* attribute is
    # refused too (see CheckedTags).
    variable refusedAttributes {
        style       {it styles the element, which can cover the page and load URLs}
        srcset      {it holds a list of URLs, which is not judged here}
        imagesrcset {it holds a list of URLs, which is not judged here}
        ping        {it holds a list of URLs, which is not judged here}
        archive     {it holds a list of URLs, which is not judged here}
        srcdoc      {it holds a whole document}
        is          {it makes the element a script's custom element}
        xmlns       {it names another parser's namespace}
    }

    # Attributes whose value is a URL: kept only when the link stays on the
    # site (see SiteLink).
    variable urlAttributes {
        href src action formaction cite poster background longdesc data
        codebase usemap xlink:href manifest icon lowsrc dynsrc profile classid
    }

    # Elements whose content goes with them: what the browser reads as
    # script, style or plain text, and what another parser would read.
    variable droppedContent {
        script style textarea title xmp iframe noembed noframes noscript
        plaintext template svg math object applet
    }

    # Elements a browser never closes; their end tags are never written.
    variable voidElements {
        area base br col embed hr img input keygen link meta param source track wbr
    }

    # Start tags before which a browser closes an open p, so that they are
    # closed here first, each in its turn.
    variable closesParagraph {
        address article aside blockquote center details dialog dir div dl
        fieldset figcaption figure footer header hgroup main menu nav ol p
        section summary ul h1 h2 h3 h4 h5 h6 pre listing form hr table li dd dt
    }

    # Open elements past which a browser does not look for an li, dd or dt
    # to close when another starts.
    variable listBoundaries {
        address article aside blockquote center details dialog dir dl
        fieldset figcaption figure footer header hgroup main menu nav ol
        section summary ul h1 h2 h3 h4 h5 h6 pre listing form table td th
    }

    # Elements open inside each other at most this deep: deeper start tags
    # are dropped, well before a browser's own limit, past which it would
    # stop nesting them.
    variable maximumDepth 100
}

# jvhtml::sanitize html ?-tags dict? ?-hosts list? ?-mailto boolean?
#
# Returns html as safe HTML: text escaped with jv_quotehtml; start tags of
# the names in -tags (default: defaultTags) with only the attributes listed
# for them, the first of each name, values escaped; end tags only for
# elements open, every element still open closed at the end in order, void
# elements never closed; comments, declarations, processing instructions
# and every other tag dropped, with the content of script, style and the
# like. A URL attribute stays when its link stays on the site: relative,
# or http/https to a host of -hosts, or mailto: with -mailto true.
# Errors: wrong arguments and bad options as Tcl's own commands report
# them; an allowlist naming what cannot be made safe, with an errorCode
# JVHTML SANITIZE ... and a message that says why. No side effects.
proc ::jvhtml::sanitize {args} {
    set usage {wrong # args: should be "jvhtml::sanitize html ?-tags dict? ?-hosts list? ?-mailto boolean?"}
    if {[llength $args] % 2 == 0} {
        return -code error -errorcode {TCL WRONGARGS} $usage
    }
    variable defaultTags
    set tags $defaultTags
    set hosts {}
    set mailto 0
    foreach {option value} [lrange $args 1 end] {
        set option [tcl::prefix match -message option {-hosts -mailto -tags} $option]
        switch -- $option {
            -tags {
                set tags [CheckedTags $value]
            }
            -hosts {
                set hosts [CheckedHosts $value]
            }
            -mailto {
                if {![string is boolean -strict $value]} {
                    return -code error -errorcode [list TCL VALUE NUMBER] \
                        "expected boolean value but got \"$value\""
                }
                set mailto [expr {!!$value}]
            }
        }
    }
    return [Rewrite [lindex $args 0] $tags $hosts $mailto]
}

# Returns the allowlist tags, a dict of tag names and their attributes,
# with every name in lower case, or fails naming the first entry that no
# allowlist may hold and why (errorCode JVHTML SANITIZE TAG name, or
# JVHTML SANITIZE ATTRIBUTE tag attribute), or that is no name.
proc ::jvhtml::CheckedTags {tags} {
    variable refusedTags
    variable refusedAttributes
    if {[catch {dict size $tags}]} {
        return -code error -errorcode {JVHTML SANITIZE TAGS} \
            "bad -tags \"$tags\": must be a dict of tag names, each with a list of attributes"
    }
    set checked {}
    dict for {tag attributes} $tags {
        if {![regexp {^[A-Za-z][A-Za-z0-9]*$} $tag]} {
            return -code error -errorcode [list JVHTML SANITIZE TAG $tag] \
                "bad tag name \"$tag\": must be a letter followed by letters and digits"
        }
        set tag [string tolower $tag]
        if {[dict exists $refusedTags $tag]} {
            return -code error -errorcode [list JVHTML SANITIZE TAG $tag] \
                "tag \"$tag\" cannot be allowed: [dict get $refusedTags $tag]"
        }
        if {[catch {llength $attributes}]} {
            return -code error -errorcode [list JVHTML SANITIZE TAG $tag] \
                "bad attributes of tag \"$tag\": must be a list"
        }
        set names {}
        foreach attribute $attributes {
            if {![regexp {^[A-Za-z][A-Za-z0-9_.:-]*$} $attribute]} {
                return -code error -errorcode [list JVHTML SANITIZE ATTRIBUTE $tag $attribute] \
                    "bad attribute name \"$attribute\" of tag \"$tag\": must be a letter followed by letters, digits or _ . : -"
            }
            set attribute [string tolower $attribute]
            if {[string match on* $attribute]} {
                return -code error -errorcode [list JVHTML SANITIZE ATTRIBUTE $tag $attribute] \
                    "attribute \"$attribute\" of tag \"$tag\" cannot be allowed: it is an event handler, which runs script"
            }
            if {[dict exists $refusedAttributes $attribute]} {
                return -code error -errorcode [list JVHTML SANITIZE ATTRIBUTE $tag $attribute] \
                    "attribute \"$attribute\" of tag \"$tag\" cannot be allowed: [dict get $refusedAttributes $attribute]"
            }
            lappend names $attribute
        }
        dict lappend checked $tag {*}$names
    }
    return $checked
}

# Returns the host names of the list hosts in lower case, or fails naming
# the first that is no host name (errorCode JVHTML SANITIZE HOST host).
proc ::jvhtml::CheckedHosts {hosts} {
    if {[catch {llength $hosts}]} {
        return -code error -errorcode {JVHTML SANITIZE HOSTS} \
            "bad -hosts \"$hosts\": must be a list of host names"
    }
    set checked {}
    foreach host $hosts {
        if {![regexp {^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$} $host]} {
            return -code error -errorcode [list JVHTML SANITIZE HOST $host] \
                "bad host \"$host\": must be a host name such as www.example.com"
        }
        lappend checked [string tolower $host]
    }
    return $checked
}

# Returns 1 when url, the value of a URL attribute as the browser reads it,
# leads to this site or an allowed place, else 0: a relative link (one
# whose first segment holds no ':', which would make it a scheme), http or
# https with '//' and a host of hosts (any port, no user name), or, when
# mailto is true, a mailto: link. A browser drops white space and control
# characters from links and reads '\' as '/', so that " javascript:",
# "java<tab>script:", "/\host" and "/<tab>/host" lead elsewhere than they
# seem: any of those characters rejects the link, as does '//' at the start.
proc ::jvhtml::SiteLink {url hosts mailto} {
    if {[regexp {[\x00-\x20\x7f\\]} $url]} {
        return 0
    }
    if {[regexp {^[^:/?#]*(?:[/?#]|$)} $url] && ![string match //* $url]} {
        return 1
    }
    if {[regexp -nocase {^https?://([A-Za-z0-9.-]+)(?::[0-9]*)?([/?#]|$)} $url -> host]} {
        return [expr {[string tolower $host] in $hosts}]
    }
    return [expr {$mailto && [regexp -nocase {^mailto:} $url]}]
}

# Returns the index of the '>' that ends the tag whose name ends before
# index start of html, read as a browser reads attributes: a quote opens a
# value only after '=', and a '>' inside a quoted value belongs to it. -1
# when the text ends first: a browser then drops the tag.
proc ::jvhtml::TagEnd {html start} {
    set at $start
    while 1 {
        # Before a name: white space and '/' separate attributes.
        regexp -start $at -indices {\A[\t\n\f\r /]*} $html skipped
        set at [expr {[lindex $skipped 1] + 1}]
        set c [string index $html $at]
        if {$c eq ">"} {
            return $at
        }
        if {$c eq ""} {
            return -1
        }
        # The name: its first character may be anything, '=' or a quote
        # too; then the name runs to white space, '/', '>' or '='.
        regexp -start [expr {$at + 1}] -indices {\A[^\t\n\f\r />=]*[\t\n\f\r ]*} $html name
        set at [expr {[lindex $name 1] + 1}]
        if {[string index $html $at] ne "="} {
            continue
        }
        regexp -start [expr {$at + 1}] -indices {\A[\t\n\f\r ]*} $html skipped
        set at [expr {[lindex $skipped 1] + 1}]
        set quote [string index $html $at]
        if {$quote eq "\"" || $quote eq "'"} {
            set at [string first $quote $html [expr {$at + 1}]]
            if {$at < 0} {
                return -1
            }
            incr at
        } else {
            regexp -start $at -indices {\A[^\t\n\f\r >]*} $html value
            set at [expr {[lindex $value 1] + 1}]
        }
    }
}

# Returns the start tag of name, allowed with the attributes in the list
# allowed, for the attribute text attributeText: the attributes kept are
# the allowed ones, each the first of its name (as browsers keep the
# first), URL attributes only for links that stay on the site.
proc ::jvhtml::StartTag {name allowed attributeText hosts mailto} {
    variable urlAttributes
    set tag "<$name"
    if {$allowed eq {}} {
        return "$tag>"
    }
    set seen {}
    set set [jv_attributes2set -minimize -unquote $attributeText]
    foreach {key value} [ns_set array $set] {
        # '/' before a name separates it from what comes before, as in
        # <a/href=x>; browsers lower the case of ASCII letters only, and
        # a value-less attribute is under the empty key.
        set key [string trimleft $key /]
        if {![string is ascii $key]} {
            continue
        }
        set key [string tolower $key]
        if {[dict exists $seen $key]} {
            continue
        }
        dict set seen $key 1
        if {$key ni $allowed} {
            continue
        }
        if {$key in $urlAttributes && ![SiteLink $value $hosts $mailto]} {
            continue
        }
        append tag " $key=\"[jv_quotehtml $value]\""
    }
    ns_set free $set
    return "$tag>"
}

# Returns the end tags that close the open elements of the list open from
# its end down to and including the one at index, in that order.
proc ::jvhtml::EndTags {open index} {
    set tags ""
    for {set i [expr {[llength $open] - 1}]} {$i >= $index} {incr i -1} {
        append tags "</[lindex $open $i]>"
    }
    return $tags
}

# Returns the index in the list open of an element that a browser closes
# before it opens a start tag name, or -1 for none (called again after
# those are closed, for the next), so that the end tags
# are written and the elements nest as the browser will read them: a p
# before a block, an a before another a, an li before another li (a dd or
# dt before another of the two) within the same list, a heading just open
# before another heading.
proc ::jvhtml::ImpliedClose {open name} {
    variable closesParagraph
    variable listBoundaries
    if {$name eq "a"} {
        return [lsearch -exact $open a]
    }
    if {$name in {li dd dt}} {
        set kinds [expr {$name eq "li" ? {li} : {dd dt}}]
        for {set i [expr {[llength $open] - 1}]} {$i >= 0} {incr i -1} {
            set element [lindex $open $i]
            if {$element in $kinds} {
                return $i
            }
            if {$element in $listBoundaries} {
                break
            }
        }
    }
    if {$name in $closesParagraph} {
        set p [lsearch -exact $open p]
        if {$p >= 0} {
            return $p
        }
        if {[regexp {^h[1-6]$} $name] && [regexp {^h[1-6]$} [lindex $open end]]} {
            return [expr {[llength $open] - 1}]
        }
    }
    return -1
}

# Returns html rewritten through the allowlist tags with the link hosts
# and mailto (see sanitize).
proc ::jvhtml::Rewrite {html tags hosts mailto} {
    variable droppedContent
    variable voidElements
    variable maximumDepth
    set out ""
    set open {}
    set at 0
    while {[set lt [string first < $html $at]] >= 0} {
        append out [jv_quotehtml [string range $html $at [expr {$lt - 1}]]]
        set at [expr {$lt + 1}]
        # The '/' of an end tag is looked at apart: an optional group in
        # the name's pattern makes Tcl's matcher ten times slower on every
        # tag, which a comment of ordinary markup pays three times over
        # (bench/README.md, "jvhtml::sanitize").
        set endTag [expr {[string index $html $at] eq "/"}]
        if {[regexp -start [expr {$at + $endTag}] -indices {\A[A-Za-z][^\t\n\f\r />]*} $html nameAt]} {
            set name [string range $html {*}$nameAt]
            set end [TagEnd $html [expr {[lindex $nameAt 1] + 1}]]
            if {$end < 0} {
                set at [string length $html]
                break
            }
            set attributeText [string range $html [expr {[lindex $nameAt 1] + 1}] [expr {$end - 1}]]
            set at [expr {$end + 1}]
            if {![string is ascii $name]} {
                continue
            }
            set name [string tolower $name]
            if {$endTag} {
                # An end tag closes the element it names and every one
                # opened inside it; one for no open element is dropped.
                set index [lsearch -exact $open $name]
                if {$index >= 0 && [dict exists $tags $name]} {
                    append out [EndTags $open $index]
                    set open [lrange $open 0 [expr {$index - 1}]]
                }
                continue
            }
            if {$name in $droppedContent} {
                # Up to the end tag of the same name, which a browser
                # reads like any end tag, or the end of the text.
                if {$name eq "plaintext"
                        || ![regexp -nocase -start $at -indices "</${name}(?=\[\t\n\f\r />\])" $html endAt]} {
                    set at [string length $html]
                    break
                }
                set end [TagEnd $html [expr {[lindex $endAt 1] + 1}]]
                if {$end < 0} {
                    set at [string length $html]
                    break
                }
                set at [expr {$end + 1}]
                continue
            }
            if {![dict exists $tags $name]} {
                continue
            }
            set void [expr {$name in $voidElements}]
            while {[set index [ImpliedClose $open $name]] >= 0} {
                append out [EndTags $open $index]
                set open [lrange $open 0 [expr {$index - 1}]]
            }
            if {!$void && [llength $open] >= $maximumDepth} {
                continue
            }
            append out [StartTag $name [dict get $tags $name] $attributeText $hosts $mailto]
            if {!$void} {
                lappend open $name
            }
            continue
        }
        # A comment: <!-->, <!---> or up to --> or --!>, else to the end.
        if {[string range $html $at [expr {$at + 2}]] eq "!--"} {
            incr at 3
            if {[regexp -start $at -indices {\A-?>} $html ended]} {
                set at [expr {[lindex $ended 1] + 1}]
                continue
            }
            if {![regexp -start $at -indices -- {--!?>} $html ended]} {
                set at [string length $html]
                break
            }
            set at [expr {[lindex $ended 1] + 1}]
            continue
        }
        # <!...>, <?...> and </ before what is no name are bogus comments,
        # up to the next '>', else to the end; </> is nothing, and </ at
        # the end is text.
        set c [string index $html $at]
        if {$c in {! ? /} && !($c eq "/" && $at + 1 == [string length $html])} {
            set gt [string first > $html [expr {$at + 1}]]
            if {$gt < 0} {
                set at [string length $html]
                break
            }
            set at [expr {$gt + 1}]
            continue
        }
        append out "&lt;"
    }
    append out [jv_quotehtml [string range $html $at end]]
    return $out[EndTags $open 0]
}
