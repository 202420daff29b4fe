# jvhtml::sanitize -- a visitor's HTML comment written back as HTML that is
# safe to put into a page: only the tags and attributes of an allowlist,
# links that stay on the site, every element closed, all else escaped text.
#
# Part of the jvhtml module's Tcl library: installed where the server
# sources the library of a module loaded as jvhtml, or sourced by hand.
# It needs the module's commands jv_quotehtml and jv_attributes2set, and
# ns_set; sourcing it defines procedures and data in ::jvhtml and does
# nothing else.
#
# The comment is read as a browser's tokenizer reads HTML: a tag ends at
# the first '>' outside a quoted attribute value, '<' that starts no tag is
# text, a tag that never ends is no tag, and the content of script, style,
# template, svg and the like ends where the browser ends it. The elements
# kept are nested by the browser's own tree-building rules, taken from the
# categories below, and every element that the browser would close before
# a start tag, or at an end tag, is closed here by its own end tag first:
# the output spells out the tree a browser builds from it. What comes out
# is written by this file alone: text through jv_quotehtml, and tags of
# allowed names, each attribute value decoded once and escaped again, so
# that the value a browser reads is the one judged here.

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

    # The browser's model of a page, as data: the categories of HTML's
    # tree construction, as Debian's Chromium applies them (each checked
    # there by the fragments that tell one category from another). The
    # rules that use them are in Rewrite and SkipMarkup.

    # "Special" elements (the stack of open elements): an li, dd or dt
    # start tag looks for an open one to close no further down than the
    # first of these (but address, div and p, listItemPassing); an end tag
    # of an ordinary element is ignored when one of these is open above it.
    variable specialElements {
        address applet area article aside base basefont bgsound blockquote
        body br button caption center col colgroup dd details dir div dl dt
        embed fieldset figcaption figure footer form frame frameset
        h1 h2 h3 h4 h5 h6 head header hgroup hr html iframe img input keygen
        li link listing main marquee menu meta nav noembed noframes noscript
        object ol p param plaintext pre script section select source style
        summary table tbody td template textarea tfoot th thead title tr
        track ul wbr xmp
    }
    variable listItemPassing {address div p}
    # The special elements of SVG and MathML, which are also the points
    # where their content is read as HTML again.
    variable foreignSpecial {
        svg:foreignobject svg:desc svg:title
        math:mi math:mo math:mn math:ms math:mtext math:annotation-xml
    }

    # Start tags that close an open p ("in body": the p in button scope),
    # and, for the non-void ones, whose end tag closes the element of the
    # same name wherever it is open in scope, and what is open inside it.
    variable closesParagraph {
        address article aside blockquote center details dialog dir div dl
        fieldset figcaption figure footer header hgroup main menu nav ol p
        search section summary ul h1 h2 h3 h4 h5 h6 pre listing li dd dt
        hr form table xmp plaintext
    }

    # The headings: one start tag closes a heading that is the current
    # element, and any heading's end tag closes the heading open.
    variable headings {h1 h2 h3 h4 h5 h6}

    # Elements the tree builder never keeps open ("in body" and "in head"
    # insert them and pop them at once; image is read as img): their end
    # tags are never written.
    variable voidElements {
        area base basefont bgsound br col embed frame hr image img input
        keygen link meta param source track wbr
    }

    # Formatting elements (the list of active formatting elements): their
    # end tags run the adoption agency, which closes them over what is
    # open inside them; an a start tag closes an open a first.
    variable formattingElements {a b big code em font i nobr s small strike strong tt u}

    # Elements the tree builder inserts as "any other start tag", whose
    # end tag closes them only with no special element open inside them.
    variable ordinaryElements {
        abbr acronym audio bdi bdo canvas cite data del dfn ins kbd label
        legend map mark meter output picture progress q samp span sub sup
        time var video
    }

    # Elements that bound the default scope ("has an element in scope"):
    # an end tag does not reach below them. select holds its content so
    # in Chromium too.
    variable scopeBoundaries {
        applet caption html table td th marquee object template select
        math:mi math:mo math:mn math:ms math:mtext math:annotation-xml
        svg:foreignobject svg:desc svg:title
    }

    # Start tags that "in body" ignores: no element is opened for them.
    variable ignoredInBody {
        body caption col colgroup frame frameset head html tbody td tfoot th thead tr
    }

    # SVG elements whose names the tree builder writes in mixed case
    # ("adjust SVG tag name"): Chromium compares an end tag's name, in
    # lower case, with theirs as written, so that no end tag closes them.
    variable svgMixedCase {
        altGlyph altGlyphDef altGlyphItem animateColor animateMotion
        animateTransform clipPath feBlend feColorMatrix feComponentTransfer
        feComposite feConvolveMatrix feDiffuseLighting feDisplacementMap
        feDistantLight feDropShadow feFlood feFuncA feFuncB feFuncG feFuncR
        feGaussianBlur feImage feMerge feMergeNode feMorphology feOffset
        fePointLight feSpecularLighting feSpotLight feTile feTurbulence
        foreignObject glyphRef linearGradient radialGradient textPath
    }

    # Start tags that end SVG and MathML content ("in foreign content"):
    # the foreign elements open are closed and the tag is read as HTML
    # (font only with a color, face or size attribute).
    variable foreignBreakout {
        b big blockquote body br center code dd div dl dt em embed
        h1 h2 h3 h4 h5 h6 head hr i img li listing menu meta nobr ol p pre
        ruby s small span strong strike sub sup table tt u ul var
    }

    # Elements whose content goes with them, by how the tokenizer reads
    # it: script data (with its escapes, '<!--' and '<script>'), raw text
    # and RCDATA up to their own end tag, plaintext to the end, and markup
    # that is parsed and nests (template content, another parser's
    # elements, an object's fallback) up to the end tag that closes the
    # element in the browser's tree.
    variable rawTextElements {style xmp iframe noembed noframes noscript title textarea}
    variable markupContentElements {template object applet svg math}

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
    # that are not modelled here (tables move text out of themselves, a
    # select drops tags and outlives the end tags around it, forms and
    # buttons close and ignore each other, ruby text closes its siblings,
    # nobr closes nobr, marquee bounds scopes, image is read as img):
    # written back balanced, they would still not nest as written, and
    # could hold the rest of the page.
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
        archive     {it holds a list of URLs, which is not judged here}
        srcdoc      {it holds a whole document}
        is          {it makes the element a script's custom element}
        xmlns       {it names another parser's namespace}
    }

    # Attributes whose value is a URL: kept only when the link stays on the
    # site (see SiteLink); those whose value is a list of URLs, separated
    # by white space, only when each does; srcset and imagesrcset, lists of
    # image candidates, only when each candidate's URL does.
    variable urlAttributes {
        href src action formaction cite poster background longdesc data
        codebase xlink:href manifest icon lowsrc dynsrc profile classid itemid
    }
    variable urlListAttributes {ping attributionsrc itemtype}
    variable srcsetAttributes {srcset imagesrcset}

    # Attributes that give the element a name in the page's document and
    # window (document.NAME, window.NAME, a form's fields), so that a
    # comment's element could stand in for one of the page's objects: kept
    # only under the caller's -idprefix. And attributes that point at an
    # element of the page by its id (a label's for, aria-labelledby, ...),
    # or a map by its name (usemap, '#' and the name): kept only with
    # -idprefix, which is put before each id they hold.
    variable nameAttributes {id name}
    variable idReferenceAttributes {
        for form list headers itemref popovertarget commandfor anchor
        interestfor aria-activedescendant aria-controls aria-describedby
        aria-details aria-errormessage aria-flowto aria-labelledby aria-owns
        usemap
    }

    # Attributes as sites write them (names of letters, digits and
    # - _ : ., values quoted or not), up to the tag's '>': matched in one
    # step, that '>' is the one TagEnd's loop finds, as a quote there can
    # only open a value and a '>' outside quotes ends the tag.
    variable plainAttributes {\A(?:[\t\n\f\r /]+[A-Za-z][-A-Za-z0-9_:.]*(?:[\t\n\f\r ]*=[\t\n\f\r ]*(?:"[^"]*"|'[^']*'|[^\t\n\f\r >"'][^\t\n\f\r >]*))?)*[\t\n\f\r ]*>}

    # Elements open inside each other at most this deep: deeper start tags
    # are dropped, well before a browser's own limit, past which it would
    # stop nesting them.
    variable maximumDepth 100

    # Whether a character outside the Basic Multilingual Plane is two
    # characters of a surrogate pair in this Tcl (8.6), rather than one
    # (9.0), where any surrogate is invalid.
    variable surrogatePairs [expr {[string length [encoding convertfrom utf-8 "\xf0\x9f\x98\x80"]] == 2}]
    # Whether this Tcl writes a surrogate pair in UTF-8 as the four bytes of
    # its character (8.6.10 and later), not as six bytes of two surrogates;
    # asked only where there are pairs, as Tcl 9 refuses to convert a
    # surrogate.
    variable pairsInUtf8 [expr {$surrogatePairs
                                && [string length [encoding convertto utf-8 \uD83D\uDE00]] == 4}]
}

# jvhtml::sanitize html ?-tags dict? ?-hosts list? ?-mailto boolean?
#     ?-rel words? ?-idprefix prefix?
#
# Returns html as safe HTML: text escaped with jv_quotehtml; start tags of
# the names in -tags (default: defaultTags) with only the attributes listed
# for them, the first of each name, values escaped; end tags only for
# elements open, every element that a browser would close implicitly
# closed by its end tag first, every element still open closed at the end
# in order, void elements never closed; comments, declarations,
# processing instructions and every other tag dropped, with the content of
# script, style and the like. A URL attribute stays when its link stays on
# the site: relative, or http/https to a host of -hosts, or mailto: with
# -mailto true. -rel gives the rel of every a and area kept with an href;
# -idprefix the prefix of every id and name kept, and of the ids that
# attributes refer to. Invalid UTF-8 (a surrogate on its own) becomes
# U+FFFD, as a browser would read its bytes.
# Errors: wrong arguments and bad options as Tcl's own commands report
# them; an allowlist naming what cannot be made safe, with an errorCode
# JVHTML SANITIZE ... and a message that says why. No side effects.
proc ::jvhtml::sanitize {args} {
    set usage {wrong # args: should be "jvhtml::sanitize html ?-tags dict? ?-hosts list? ?-mailto boolean? ?-rel words? ?-idprefix prefix?"}
    if {[llength $args] % 2 == 0} {
        return -code error -errorcode {TCL WRONGARGS} $usage
    }
    variable defaultTags
    set tags ""
    set hosts {}
    set mailto 0
    set rel ""
    set idprefix ""
    foreach {option value} [lrange $args 1 end] {
        set option [tcl::prefix match -message option {-hosts -idprefix -mailto -rel -tags} $option]
        switch -- $option {
            -tags {
                set tags [list $value]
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
            -rel {
                set rel [CheckedRel $value]
            }
            -idprefix {
                if {![regexp {^[A-Za-z][A-Za-z0-9_]*-[A-Za-z0-9_-]*$} $value]} {
                    return -code error -errorcode [list JVHTML SANITIZE IDPREFIX $value] \
                        "bad -idprefix \"$value\": must be a letter, then letters, digits, _ or -, with a - among them, such as user-"
                }
                set idprefix $value
            }
        }
    }
    # The allowlist is checked once every option is read: -idprefix
    # decides whether it may hold id and name.
    set tags [expr {$tags eq "" ? $defaultTags : [CheckedTags [lindex $tags 0] $idprefix]}]
    return [Rewrite [ValidText [lindex $args 0]] $tags $hosts $mailto $rel $idprefix]
}

# Returns 1 when name is an element whose nesting the categories above
# describe, else 0.
proc ::jvhtml::Modelled {name} {
    variable specialElements
    variable closesParagraph
    variable voidElements
    variable formattingElements
    variable ordinaryElements
    expr {$name in $ordinaryElements || $name in $formattingElements
          || $name in $specialElements || $name in $closesParagraph
          || $name in $voidElements}
}

# Returns the allowlist tags, a dict of tag names and their attributes,
# with every name in lower case, or fails naming the first entry that no
# allowlist may hold and why (errorCode JVHTML SANITIZE TAG name, or
# JVHTML SANITIZE ATTRIBUTE tag attribute), or that is no name. id, name
# and attributes that refer to ids are allowed only with an idprefix.
proc ::jvhtml::CheckedTags {tags idprefix} {
    variable refusedTags
    variable refusedAttributes
    variable nameAttributes
    variable idReferenceAttributes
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
        if {![Modelled $tag]} {
            return -code error -errorcode [list JVHTML SANITIZE TAG $tag] \
                "tag \"$tag\" cannot be allowed: how a browser nests it is not modelled here"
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
            set refused ""
            if {[string match on* $attribute]} {
                set refused "it is an event handler, which runs script"
            } elseif {[dict exists $refusedAttributes $attribute]} {
                set refused [dict get $refusedAttributes $attribute]
            } elseif {$idprefix eq "" && $attribute in $nameAttributes} {
                set refused "it names the element in the page's document and window, where it can stand in for the page's own objects (give -idprefix to keep it under a prefix)"
            } elseif {$idprefix eq "" && $attribute in $idReferenceAttributes} {
                set refused "it points at an element of the page by its id (give -idprefix to keep it under a prefix)"
            }
            if {$refused ne ""} {
                return -code error -errorcode [list JVHTML SANITIZE ATTRIBUTE $tag $attribute] \
                    "attribute \"$attribute\" of tag \"$tag\" cannot be allowed: $refused"
            }
            lappend names $attribute
        }
        dict lappend checked $tag {*}$names
    }
    return $checked
}

# Returns the words of the list rel, in lower case, joined by spaces, or
# fails naming the first that is no link type (errorCode JVHTML SANITIZE
# REL word).
proc ::jvhtml::CheckedRel {rel} {
    if {[catch {llength $rel}]} {
        return -code error -errorcode {JVHTML SANITIZE RELS} \
            "bad -rel \"$rel\": must be a list of link types such as nofollow ugc"
    }
    set words {}
    foreach word $rel {
        if {![regexp {^[A-Za-z][A-Za-z0-9_-]*$} $word]} {
            return -code error -errorcode [list JVHTML SANITIZE REL $word] \
                "bad link type \"$word\" in -rel: must be a letter followed by letters, digits, _ or -, such as nofollow"
        }
        lappend words [string tolower $word]
    }
    return [join $words " "]
}


# Returns text with every surrogate that encodes no character (in Tcl 8.6,
# one not in a pair; in Tcl 9, every one) replaced by three U+FFFD: its
# bytes in UTF-8 are three that a browser's decoder reads as three
# invalid sequences.
proc ::jvhtml::ValidText {text} {
    if {![regexp {[\uD800-\uDFFF]} $text]} {
        return $text
    }
    variable surrogatePairs
    if {!$surrogatePairs} {
        regsub -all {[\uD800-\uDFFF]} $text \uFFFD\uFFFD\uFFFD text
        return $text
    }
    # Surrogates of one kind are each alone: a pass of a plain class
    # replaces them, at half the cost of one that looks around each.
    if {![regexp {[\uDC00-\uDFFF]} $text]} {
        regsub -all {[\uD800-\uDBFF]} $text \uFFFD\uFFFD\uFFFD text
        return $text
    }
    if {![regexp {[\uD800-\uDBFF]} $text]} {
        regsub -all {[\uDC00-\uDFFF]} $text \uFFFD\uFFFD\uFFFD text
        return $text
    }
    # A high surrogate not before a low one; then the low ones not after
    # a high one, which are all of them when no high one is left.
    regsub -all {[\uD800-\uDBFF](?![\uDC00-\uDFFF])} $text \uFFFD\uFFFD\uFFFD text
    if {![regexp {[\uD800-\uDBFF]} $text]} {
        regsub -all {[\uDC00-\uDFFF]} $text \uFFFD\uFFFD\uFFFD text
        return $text
    }
    if {![regexp {(?:^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]} $text]} {
        return $text
    }
    variable pairsInUtf8
    if {$pairsInUtf8} {
        # In UTF-8 this Tcl writes a pair as the four bytes of its
        # character, a low surrogate alone as its own three (ED B0-BF,
        # then one of 80-BF), which a pass replaces without looking
        # before them.
        regsub -all {\xed[\xb0-\xbf].} [encoding convertto utf-8 $text] \
            \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd bytes
        return [encoding convertfrom utf-8 $bytes]
    }
    # The character before each low one is matched too, so that of a run
    # of them every other one is replaced in a pass, the rest in the next.
    while {[regsub -all {(^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]} $text "\\1\uFFFD\uFFFD\uFFFD" text]} {}
    return $text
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


# Returns 1 when each URL of value, a list separated by white space, leads
# to this site or an allowed place (see SiteLink), else 0.
proc ::jvhtml::SiteLinks {value hosts mailto} {
    foreach url [regexp -all -inline {[^\t\n\f\r ]+} $value] {
        if {![SiteLink $url $hosts $mailto]} {
            return 0
        }
    }
    return 1
}

# Returns 1 when every image candidate of value, a srcset as a browser
# reads it (a URL, then descriptors such as 2x or 300w up to a comma), has
# a URL that leads to this site or an allowed place and only plain
# descriptors, else 0.
proc ::jvhtml::SiteSrcset {value hosts mailto} {
    set at 0
    set length [string length $value]
    while 1 {
        regexp -start $at -indices {\A[\t\n\f\r ,]*} $value skipped
        set at [expr {[lindex $skipped 1] + 1}]
        if {$at >= $length} {
            return 1
        }
        regexp -start $at -indices {\A[^\t\n\f\r ]*} $value found
        set url [string range $value {*}$found]
        set at [expr {[lindex $found 1] + 1}]
        if {[string index $url end] eq ","} {
            set url [string trimright $url ,]
            set descriptors ""
        } else {
            set comma [string first , $value $at]
            set stop [expr {$comma < 0 ? $length : $comma}]
            set descriptors [string range $value $at [expr {$stop - 1}]]
            set at $stop
        }
        if {![SiteLink $url $hosts $mailto]
                || ![regexp {^[\t\n\f\r ]*(?:[0-9.]+[wxh][\t\n\f\r ]*)*$} $descriptors]} {
            return 0
        }
    }
}

# Returns the index of the '>' that ends the tag whose name ends before
# index start of html, read as a browser reads attributes: a quote opens a
# value only after '=', and a '>' inside a quoted value belongs to it. -1
# when the text ends first: a browser then drops the tag. With
# selfClosingVar, sets that variable of the caller to 1 when the tag ends
# in '/>' as the tokenizer reads it (not a '/' of an unquoted value), else
# 0.
proc ::jvhtml::TagEnd {html start {selfClosingVar ""}} {
    # Attributes as sites write them are matched in one step; a '/'
    # before the '>' is left to the loop below, which tells a
    # self-closing tag from an unquoted value.
    variable plainAttributes
    if {[regexp -start $start -indices $plainAttributes $html found]} {
        set at [lindex $found 1]
        if {$selfClosingVar eq ""} {
            return $at
        }
        if {[string index $html [expr {$at - 1}]] ne "/"} {
            upvar 1 $selfClosingVar selfClosing
            set selfClosing 0
            return $at
        }
    }
    set at $start
    while 1 {
        # Before a name: white space and '/' separate attributes.
        regexp -start $at -indices {\A[\t\n\f\r /]*} $html skipped
        set at [expr {[lindex $skipped 1] + 1}]
        set c [string index $html $at]
        if {$c eq ">"} {
            if {$selfClosingVar ne ""} {
                upvar 1 $selfClosingVar selfClosing
                set selfClosing [expr {[lindex $skipped 1] >= [lindex $skipped 0]
                                       && [string index $html [expr {$at - 1}]] eq "/"}]
            }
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

# Returns the index just after what a '<' at index at - 1 of html starts
# when it starts no tag: a comment (<!-->, <!---> or up to --> or --!>), a
# bogus comment (<!...>, <?...> and </ before what is no name, up to the
# next '>'; </> is nothing), or the length of html when it runs to the
# end; -1 when the '<' is text.
proc ::jvhtml::MarkupEnd {html at} {
    set length [string length $html]
    if {[string range $html $at [expr {$at + 2}]] eq "!--"} {
        incr at 3
        if {[regexp -start $at -indices {\A-?>} $html ended]
                || [regexp -start $at -indices -- {--!?>} $html ended]} {
            return [expr {[lindex $ended 1] + 1}]
        }
        return $length
    }
    set c [string index $html $at]
    if {$c in {! ? /} && !($c eq "/" && $at + 1 == $length)} {
        set gt [string first > $html [expr {$at + 1}]]
        return [expr {$gt < 0 ? $length : $gt + 1}]
    }
    return -1
}

# Returns name, a tag name, with its ASCII letters in lower case, as the
# tokenizer lowers them, and no other character changed.
proc ::jvhtml::AsciiLower {name} {
    if {[string is ascii $name]} {
        return [string tolower $name]
    }
    return [string map {
        A a B b C c D d E e F f G g H h I i J j K k L l M m
        N n O o P p Q q R r S s T t U u V v W w X x Y y Z z
    } $name]
}

# Returns a regular expression that matches the end tag "</name" of the
# ASCII name, in any case of its letters, and the white space, '/' or
# '>' after it, which the tokenizer needs to read it as the end tag.
proc ::jvhtml::EndTagPattern {name} {
    set pattern </
    foreach c [split $name ""] {
        append pattern \[[string toupper $c][string tolower $c]\]
    }
    return "$pattern\[\\t\\n\\f\\r />\]"
}

# Returns the index after the end tag that ends the raw text or RCDATA of
# the element name begun before index at of html (style, title, ...), or
# the length of html when none does.
proc ::jvhtml::SkipRawText {html at name} {
    if {![regexp -start $at -indices [EndTagPattern $name] $html found]} {
        return [string length $html]
    }
    set end [TagEnd $html [lindex $found 1]]
    return [expr {$end < 0 ? [string length $html] : $end + 1}]
}

# Returns the index after the end tag that ends the script begun before
# index at of html, read as the tokenizer reads script data: after '<!--'
# (the escaped state) a '<script' begins a part (double escaped) in which
# '</script' does not end the script but only that part; '-->' goes back
# to plain script data from either. The length of html when none does.
proc ::jvhtml::SkipScript {html at} {
    set state data
    set endTag {</[Ss][Cc][Rr][Ii][Pp][Tt][\t\n\f\r />]}
    set startTag {<[Ss][Cc][Rr][Ii][Pp][Tt][\t\n\f\r />]}
    while 1 {
        switch -- $state {
            data {
                set pattern "<!--|$endTag"
            }
            escaped {
                set pattern "-->|$endTag|$startTag"
            }
            doubleEscaped {
                set pattern "-->|$endTag"
            }
        }
        if {![regexp -start $at -indices -- $pattern $html found]} {
            return [string length $html]
        }
        lassign $found first last
        switch -- [string range $html $first [expr {$first + 1}]] {
            <! {
                # The dashes of '<!--' count towards the '-->' that ends
                # the escape, as in '<!-->'.
                set at [expr {$first + 2}]
                set state escaped
            }
            -- {
                set at [expr {$last + 1}]
                set state data
            }
            </ {
                if {$state eq "doubleEscaped"} {
                    set at [expr {$last + 1}]
                    set state escaped
                    continue
                }
                set end [TagEnd $html $last]
                return [expr {$end < 0 ? [string length $html] : $end + 1}]
            }
            default {
                set at [expr {$last + 1}]
                set state doubleEscaped
            }
        }
    }
}

# Returns the index after the content of the element root (template,
# object, applet, svg or math) begun before index at of html, and its end
# tag: where the browser's tree builder closes root, the content read as
# markup. Its elements nest as in the browser: templates and objects in
# each other, SVG and MathML elements by name, HTML again inside their
# integration points (foreignObject, mtext, ...); raw text and script data
# as the tokenizer reads them, CDATA sections in SVG and MathML; a tag of
# HTML ends SVG and MathML content (foreignBreakout) and is read again
# from the index of its '<', which is returned. The open elements are
# those the browser has open, or more: a model that keeps an element open
# longer only drops more. The length of html when the text ends first.
proc ::jvhtml::SkipMarkup {html at root staleVar} {
    variable svgMixedCase
    variable formattingElements
    # Whether the browser's active formatting elements may hold one that
    # is no longer open (closed by another's end tag), which text or a tag
    # in an integration point would open again: the caller's, set here
    # too when that happens, or when a formatting element is opened in
    # SVG or MathML content, which keeps no boundary of them.
    upvar 1 $staleVar stale
    set foreignRoot [expr {$root in {svg math}}]
    set length [string length $html]
    # The open elements, from 0 up to depth - 1, in lists that grow as
    # needed (see Rewrite): element i of ns, nm and ip is the namespace,
    # name and integration point of each; top(namespace:name) is the index
    # of the last one open of that name, element i of prev the one before
    # it; element i of special, scope, htmlAt and htmlOrPoint the index of
    # the last special element, scope boundary, HTML element, and HTML
    # element or integration point at or below i (top() is -1 once none is
    # open). kind(namespace:name) is what RegionKind says of an element,
    # tag(tag name as written) whether it is an end tag, then what
    # RegionTag says of it, svgName(name in lower case) the name of an
    # SVG element as the tree builder writes it.
    set depth 0
    set capacity 64
    foreach list {ns nm ip prev special scope htmlAt htmlOrPoint foreignAt} {
        set $list [lrepeat $capacity -1]
    }
    set tagNs [expr {$root in {svg math} ? $root : "html"}]
    set name $root
    set point ""
    set next $at
    while 1 {
        # Open the element of the tag read (name in tagNs, point).
        if {$name ne ""} {
            set key $tagNs:$name
            if {![info exists kind($key)]} {
                set kind($key) [RegionKind $tagNs $name]
                if {![info exists top($key)]} {
                    set top($key) -1
                }
            }
            lassign $kind($key) isSpecial isScope
            if {$depth == $capacity} {
                foreach list {ns nm ip prev special scope htmlAt htmlOrPoint foreignAt} {
                    lappend $list {*}[lrepeat $capacity -1]
                }
                incr capacity $capacity
            }
            lset ns $depth $tagNs
            lset nm $depth $name
            lset ip $depth $point
            lset prev $depth $top($key)
            set top($key) $depth
            if {$depth == 0} {
                lset special 0 [expr {$isSpecial ? 0 : -1}]
                lset scope 0 [expr {$isScope ? 0 : -1}]
                lset htmlAt 0 [expr {$tagNs eq "html" ? 0 : -1}]
                lset htmlOrPoint 0 [expr {$tagNs eq "html" || $point ne "" ? 0 : -1}]
                lset foreignAt 0 [expr {$tagNs eq "html" ? -1 : 0}]
            } else {
                set below [expr {$depth - 1}]
                lset special $depth [expr {$isSpecial ? $depth : [lindex $special $below]}]
                lset scope $depth [expr {$isScope ? $depth : [lindex $scope $below]}]
                if {$tagNs eq "html"} {
                    lset htmlAt $depth $depth
                    lset htmlOrPoint $depth $depth
                    lset foreignAt $depth [lindex $foreignAt $below]
                } else {
                    lset htmlAt $depth [lindex $htmlAt $below]
                    lset htmlOrPoint $depth [expr {$point ne "" ? $depth : [lindex $htmlOrPoint $below]}]
                    lset foreignAt $depth $depth
                }
            }
            incr depth
        }
        set at $next
        set name ""
        # The next tag (see Rewrite).
        if {[string index $html $at] eq "<"} {
            set lt $at
        } elseif {[set lt [string first < $html $at]] < 0} {
            return $length
        }
        set t [expr {$depth - 1}]
        set currentNs [lindex $ns $t]
        set foreign [expr {$currentNs ne "html"}]
        if {$stale && $lt > $at && [lindex $ip $t] ne ""} {
            # Text in an integration point, read as HTML, would open
            # again a formatting element closed before it, which would
            # change how the tags after are read. Dropped with the rest.
            return $length
        }
        set at [expr {$lt + 1}]
        # A tag met before, of a name without attributes, is known at once
        # (see Rewrite).
        set head [string range $html $at [expr {$at + 15}]]
        set gt [string first > $head]
        if {$gt > 0 && [info exists tag([set written [string range $head 0 [expr {$gt - 1}]]])]} {
            lassign $tag($written) endTag tagName breakout action endRule
            set end [expr {$at + $gt}]
            set nameEnd $end
            set selfClosing 0
        } else {
            set c [string index $head 0]
            set endTag [expr {$c eq "/"}]
            if {$c in {! ?} || ![regexp -start [expr {$at + $endTag}] -indices {\A[A-Za-z][^\t\n\f\r />]*} $html nameAt]} {
                if {$foreign && [string range $html $at [expr {$at + 7}]] eq {![CDATA[}} {
                    set close [string first {]]>} $html [expr {$at + 8}]]
                    if {$close < 0} {
                        return $length
                    }
                    set next [expr {$close + 3}]
                } else {
                    set next [MarkupEnd $html $at]
                    if {$next < 0} {
                        set next $at
                    }
                }
                continue
            }
            set nameEnd [expr {[lindex $nameAt 1] + 1}]
            set written [string range $html $at [expr {$nameEnd - 1}]]
            if {![info exists tag($written)]} {
                set tag($written) [list $endTag {*}[RegionTag [string range $written $endTag end]]]
            }
            lassign $tag($written) endTag tagName breakout action endRule
            if {[string index $html $nameEnd] eq ">"} {
                set end $nameEnd
                set selfClosing 0
            } else {
                set end [TagEnd $html $nameEnd selfClosing]
                if {$end < 0} {
                    return $length
                }
            }
        }
        set next [expr {$end + 1}]
        if {$endTag} {
            set index -1
            if {$foreign && ($tagName eq "br" || $tagName eq "p")} {
                # Read as HTML, once the foreign elements are closed.
                set depth [expr {[lindex $htmlOrPoint $t] + 1}]
                for {set i $t} {$i >= $depth} {incr i -1} {
                    set top([lindex $ns $i]:[lindex $nm $i]) [lindex $prev $i]
                }
                if {$depth == 0} {
                    return $lt
                }
                set t [expr {$depth - 1}]
                set foreign 0
            } elseif {$foreign} {
                # The foreign element of that name open last, above any
                # HTML element; else the HTML rules below.
                foreach key [list svg:$tagName math:$tagName] {
                    if {[info exists top($key)] && $top($key) > $index} {
                        set index $top($key)
                    }
                }
                if {$index <= [lindex $htmlAt $t]} {
                    if {[lindex $htmlAt $t] < 0 && [lindex $special $t] < 0} {
                        # The browser looks for the element among those
                        # open around the svg or math, which may hold one
                        # of that name (one the comment opened and this
                        # library dropped): it may close the svg or math
                        # here, and read on as HTML, or not. Either way
                        # the rest is dropped.
                        return $length
                    }
                    set index -1
                    set foreign 0
                }
            }
            set found -1
            if {!$foreign && $tagName in {h1 h2 h3 h4 h5 h6}} {
                # Any heading's end tag closes the heading open in the
                # browser; here only one of its name does (see below).
                foreach heading {h1 h2 h3 h4 h5 h6} {
                    if {[info exists top(html:$heading)] && $top(html:$heading) > $found} {
                        set found $top(html:$heading)
                    }
                }
            }
            if {!$foreign && [info exists top(html:$tagName)]} {
                set found $top(html:$tagName)
                switch -- $endRule {
                    template {
                        set index $found
                    }
                    form {
                        # Not modelled: it stays open, which drops more.
                    }
                    scope {
                        set boundary [lindex $scope $t]
                        foreach extra [expr {$tagName eq "li" ? {ul ol} : $tagName eq "p" ? {button} : {}}] {
                            if {[info exists top(html:$extra)] && $top(html:$extra) > $boundary} {
                                set boundary $top(html:$extra)
                            }
                        }
                        if {$found >= $boundary} {
                            set index $found
                        }
                    }
                    formatting {
                        if {[lindex $special $t] < $found} {
                            set index $found
                        }
                    }
                    default {
                        if {[lindex $special $t] <= $found} {
                            set index $found
                        }
                    }
                }
            }
            if {$index < 0 && $found >= 0 && [lindex $foreignAt $t] > $found} {
                # An end tag of an HTML element open below SVG or MathML
                # elements, which the rules here keep open, where the
                # browser's (tables, forms, headings) may close them all:
                # how it reads on is not known. The rest is dropped.
                return $length
            }
            if {$index >= 0} {
                while {$depth > $index} {
                    incr depth -1
                    set popped [lindex $nm $depth]
                    set top([lindex $ns $depth]:$popped) [lindex $prev $depth]
                    if {$depth > $index && [lindex $ns $depth] eq "html"
                            && $popped in $formattingElements} {
                        # Closed by another's end tag, it stays among the
                        # browser's active formatting elements.
                        set stale 1
                    }
                }
                if {$depth == 0} {
                    return $next
                }
            }
            continue
        }
        set point ""
        if {$foreign
                && [set currentPoint [lindex $ip $t]] ne "html"
                && !($currentPoint eq "text" && $tagName ne "mglyph" && $tagName ne "malignmark")
                && !($currentNs eq "math" && $tagName eq "svg" && [lindex $nm $t] eq "annotation-xml")} {
            if {!$breakout
                    && !($tagName eq "font" && [regexp -nocase {(?:^|[\t\n\f\r /])(?:color|face|size)(?:[\t\n\f\r /=]|$)} [string range $html $nameEnd [expr {$end - 1}]]])} {
                # A foreign element, in the namespace of the one open.
                if {!$selfClosing} {
                    set tagNs $currentNs
                    set name $tagName
                    if {$tagNs eq "svg"} {
                        if {![info exists svgName($name)]} {
                            set mixed [lsearch -exact -nocase $svgMixedCase $name]
                            if {$mixed < 0} {
                                set svgName($name) $name
                            } else {
                                set svgName($name) [lindex $svgMixedCase $mixed]
                            }
                        }
                        set name $svgName($name)
                        if {$tagName in {foreignobject desc title}} {
                            set point html
                        }
                    } elseif {$tagNs eq "math" && $name in {mi mo mn ms mtext}} {
                        set point text
                    } elseif {$tagNs eq "math" && $name eq "annotation-xml"
                              && [regexp -nocase {(?:^|[\t\n\f\r /])encoding[\t\n\f\r ]*=[\t\n\f\r ]*["']?(?:text/html|application/xhtml\+xml)(?:["'\t\n\f\r />]|$)} [string range $html $nameEnd [expr {$end - 1}]]]} {
                        set point html
                    }
                }
                continue
            }
            # HTML: the foreign elements open are closed, and the tag is
            # read again.
            set depth [expr {[lindex $htmlOrPoint $t] + 1}]
            for {set i $t} {$i >= $depth} {incr i -1} {
                set top([lindex $ns $i]:[lindex $nm $i]) [lindex $prev $i]
            }
            if {$depth == 0} {
                return $lt
            }
            set next $lt
            continue
        }
        # A start tag read as HTML (which at an integration point may
        # open formatting elements again, as text does).
        if {$stale && $foreign} {
            return $length
        }
        switch -- $action {
            script {
                set next [SkipScript $html $next]
            }
            raw {
                set next [SkipRawText $html $next $tagName]
            }
            plaintext {
                return $length
            }
            foreign {
                if {!$selfClosing} {
                    set tagNs $tagName
                    set name $tagName
                }
            }
            open {
                set tagNs html
                set name $tagName
                if {$foreignRoot && $endRule eq "formatting"} {
                    set stale 1
                }
            }
        }
    }
}

# Returns what SkipMarkup does with a tag of the name written, as a list:
# the name with its ASCII letters in lower case; whether it ends SVG and
# MathML content; what its start tag does read as HTML: script, raw (raw
# text or RCDATA), plaintext, foreign (svg, math), none (a void element,
# or one ignored), or open; and which rule its end tag follows read as
# HTML: template, form, scope (it closes the element in scope), formatting
# (the adoption agency) or other (any other end tag).
proc ::jvhtml::RegionTag {written} {
    variable foreignBreakout
    variable voidElements
    variable ignoredInBody
    variable rawTextElements
    variable closesParagraph
    variable formattingElements
    set name [AsciiLower $written]
    if {$name eq "script"} {
        set action script
    } elseif {$name in $rawTextElements} {
        set action raw
    } elseif {$name eq "plaintext"} {
        set action plaintext
    } elseif {$name in {svg math}} {
        set action foreign
    } elseif {$name in $voidElements || $name in $ignoredInBody} {
        set action none
    } else {
        set action open
    }
    if {$name in {template form}} {
        set endRule $name
    } elseif {$name in $closesParagraph || $name in {applet marquee object}} {
        set endRule scope
    } elseif {$name in $formattingElements} {
        set endRule formatting
    } else {
        set endRule other
    }
    return [list $name [expr {$name in $foreignBreakout}] $action $endRule]
}

# Returns whether the element name of the namespace ns (html, svg or
# math) is special and whether it bounds the default scope, as a list of
# two booleans.
proc ::jvhtml::RegionKind {ns name} {
    variable specialElements
    variable foreignSpecial
    variable scopeBoundaries
    if {$ns eq "html"} {
        return [list [expr {$name in $specialElements}] [expr {$name in $scopeBoundaries}]]
    }
    set name [string tolower $name]
    return [list [expr {"$ns:$name" in $foreignSpecial}] [expr {"$ns:$name" in $scopeBoundaries}]]
}

# Returns the start tag of name, allowed with the attributes of the dict
# allowed, each with its kind (see AttributeKind), for the attribute text
# attributeText: the attributes kept are
# the allowed ones, each the first of its name (as browsers keep the
# first), URL attributes only for links that stay on the site, names and
# ids under idprefix; one written without a value stays so; an a or area
# with an href gets the rel rel when it is not empty.
proc ::jvhtml::StartTag {name allowed attributeText hosts mailto rel idprefix} {
    set tag "<$name"
    set seen {}
    set link 0
    set set [jv_attributes2set -minimize -unquote $attributeText]
    set attributes {}
    foreach {key value} [ns_set array $set] {
        # '/' separates attributes, as in <a/href=x> or <a title/href=x>;
        # attributes without a value are under the empty key.
        if {$key eq ""} {
            foreach bare [split $value /] {
                if {$bare ne ""} {
                    lappend attributes $bare {} 0
                }
            }
            continue
        }
        set names [split $key /]
        foreach bare [lrange $names 0 end-1] {
            if {$bare ne ""} {
                lappend attributes $bare {} 0
            }
        }
        lappend attributes [lindex $names end] $value 1
    }
    ns_set free $set
    foreach {key value valued} $attributes {
        # Browsers lower the case of ASCII letters only.
        if {![string is ascii $key]} {
            continue
        }
        set key [string tolower $key]
        if {[dict exists $seen $key]} {
            continue
        }
        dict set seen $key 1
        if {![dict exists $allowed $key]} {
            continue
        }
        switch -- [dict get $allowed $key] {
            url {
                if {!$valued || ![SiteLink $value $hosts $mailto]} {
                    continue
                }
                if {$key eq "href"} {
                    set link 1
                }
            }
            urls {
                if {$valued && ![SiteLinks $value $hosts $mailto]} {
                    continue
                }
            }
            srcset {
                if {!$valued || ![SiteSrcset $value $hosts $mailto]} {
                    continue
                }
            }
            name {
                if {$value eq ""} {
                    continue
                }
                set value $idprefix$value
            }
            usemap {
                if {![string match #?* $value]} {
                    continue
                }
                set value #$idprefix[string range $value 1 end]
            }
            idref {
                set ids [regexp -all -inline {[^\t\n\f\r ]+} $value]
                if {$ids eq ""} {
                    continue
                }
                set value $idprefix[join $ids " $idprefix"]
            }
            rel {
                if {$rel ne "" && $name in {a area}} {
                    continue
                }
            }
        }
        if {$valued} {
            # A NUL in a value is read as U+FFFD; written so, every
            # browser reads the same.
            append tag " $key=\"[jv_quotehtml [string map {\x00 \uFFFD} $value]]\""
        } else {
            append tag " $key"
        }
    }
    if {$link && $rel ne "" && $name in {a area}} {
        append tag " rel=\"$rel\""
    }
    return "$tag>"
}

# Returns what the tree builder does with the element name, as a list:
# the name in lower case ("" when it is not ASCII, which no element is);
# booleans special, a boundary of the search for an li, dd or dt to
# close, closes an open p (and its end tag closes it in scope), void,
# formatting, heading; how its content is read when it is dropped with it
# (script, raw for raw text or RCDATA, plaintext, markup, or ""); when
# tags allows it, a dict of the attributes it may keep with the kind of
# each (see AttributeKind), else "-"; whether its start tag may close
# elements open (a, li, dd, dt, a heading or one that closes a p); and
# whether it is a, and whether it is li, dd or dt.
proc ::jvhtml::Kind {name tags} {
    variable specialElements
    variable listItemPassing
    variable closesParagraph
    variable voidElements
    variable formattingElements
    variable headings
    variable rawTextElements
    variable markupContentElements
    if {![string is ascii $name]} {
        return {{} 0 0 0 0 0 0 {} - 0 0 0}
    }
    set name [string tolower $name]
    set special [expr {$name in $specialElements}]
    set content ""
    if {$name eq "script"} {
        set content script
    } elseif {$name in $rawTextElements} {
        set content raw
    } elseif {$name eq "plaintext"} {
        set content plaintext
    } elseif {$name in $markupContentElements} {
        set content markup
    }
    set attributes -
    if {[dict exists $tags $name]} {
        set attributes {}
        foreach attribute [dict get $tags $name] {
            dict set attributes $attribute [AttributeKind $attribute]
        }
    }
    set closesP [expr {$name in $closesParagraph}]
    set heading [expr {$name in $headings}]
    return [list $name $special [expr {$special && $name ni $listItemPassing}] \
                $closesP [expr {$name in $voidElements}] \
                [expr {$name in $formattingElements}] $heading $content $attributes \
                [expr {$closesP || $heading || $name in {a li dd dt}}] \
                [expr {$name eq "a"}] [expr {$name in {li dd dt}}]]
}

# Returns how StartTag judges the attribute name: url, urls (a list of
# them), srcset, name (an id or name), idref, usemap, rel, or plain.
proc ::jvhtml::AttributeKind {name} {
    variable urlAttributes
    variable urlListAttributes
    variable srcsetAttributes
    variable nameAttributes
    variable idReferenceAttributes
    if {$name in $urlAttributes} {
        return url
    } elseif {$name in $urlListAttributes} {
        return urls
    } elseif {$name in $srcsetAttributes} {
        return srcset
    } elseif {$name in $nameAttributes} {
        return name
    } elseif {$name eq "usemap"} {
        return usemap
    } elseif {$name in $idReferenceAttributes} {
        return idref
    } elseif {$name eq "rel"} {
        return rel
    }
    return plain
}

# Returns html rewritten through the allowlist tags with the link hosts
# and mailto, rel and idprefix (see sanitize).
proc ::jvhtml::Rewrite {html tags hosts mailto rel idprefix} {
    variable maximumDepth
    variable headings
    variable plainAttributes
    variable formattingElements
    set out ""
    set length [string length $html]
    # The elements open, from 0 up to depth - 1, in lists of fixed length
    # (a list is many times faster than an array indexed by numbers):
    # element i of open is the name of each, top(name) the index of the
    # last one open of a name (-1 for none, set once for each name met,
    # as setting it costs less than unsetting it), element i of prev the
    # one of its name before it; element i + 1 of special and of stop the
    # index of the last special element, and of the last one that bounds
    # the search for an li, dd or dt, at or below i (-1 for none: element
    # 0). kind(tag name as written) is whether it is an end tag, then what
    # Kind says of its name.
    set depth 0
    foreach list {open prev special stop} {
        set $list [lrepeat [expr {$maximumDepth + 2}] -1]
    }
    foreach name [list a p ul ol {*}$headings] {
        set top($name) -1
    }
    # Whether a formatting element of the comment may be among the
    # browser's active ones but no longer open (see SkipMarkup).
    set stale 0
    set at 0
    set head ""
    set headAt 0
    while 1 {
        # The next '<': most often the next character, in dense markup,
        # or one among the few characters read with the tag before (head,
        # from index headAt), which cost less to look at than to search
        # for (string first from an index is no bytecode in Tcl 8.6, but
        # a command).
        if {[string index $html $at] eq "<"} {
            set lt $at
        } elseif {[set lt [expr {$headAt + [string first < $head]}]] > $at} {
            append out [jv_quotehtml [string range $html $at [expr {$lt - 1}]]]
        } elseif {[set lt [string first < $html $at]] < 0} {
            break
        } else {
            append out [jv_quotehtml [string range $html $at [expr {$lt - 1}]]]
        }
        set at [expr {$lt + 1}]
        # A tag met before, of a name without attributes, is known at once
        # from the few characters up to its '>'.
        set head [string range $html $at [expr {$at + 15}]]
        set headAt $at
        set gt [string first > $head]
        if {$gt > 0 && [info exists kind([set written [string range $head 0 [expr {$gt - 1}]]])]} {
            lassign $kind($written) endTag name isSpecial isStop closesP isVoid isFormatting isHeading content attributes implies isA isItem
            set nameEnd [expr {$at + $gt}]
            set end $nameEnd
            set selfClosing 0
        } else {
            set c [string index $head 0]
            if {![string is alpha -strict $c] && $c ni {/ ! ?}} {
                # A '<' that starts nothing is text, up to the next that may.
                if {![regexp -start $at -indices {<[A-Za-z/!?]} $html found]} {
                    set at $lt
                    break
                }
                append out [jv_quotehtml [string range $html $lt [expr {[lindex $found 0] - 1}]]]
                set lt [lindex $found 0]
                set at [expr {$lt + 1}]
                set c [string index $html $at]
            }
            # The '/' of an end tag is looked at apart: an optional group
            # in the name's pattern makes Tcl's matcher ten times slower on
            # every tag, which a comment of ordinary markup pays three times
            # over (bench/README.md, "jvhtml::sanitize").
            set endTag [expr {$c eq "/"}]
            if {$c in {! ?} || ![regexp -start [expr {$at + $endTag}] -indices {\A[A-Za-z][^\t\n\f\r />]*} $html nameAt]} {
                if {$c ne "!" && [string index $html [expr {$at + 1}]] eq ">"} {
                    # </> and <?>: nothing.
                    incr at 2
                    continue
                }
                set next [MarkupEnd $html $at]
                if {$next < 0} {
                    append out "&lt;"
                } else {
                    set at $next
                }
                continue
            }
            set nameEnd [expr {[lindex $nameAt 1] + 1}]
            set written [string range $html $at [expr {$nameEnd - 1}]]
            if {![info exists kind($written)]} {
                set kind($written) [list $endTag {*}[Kind [string range $written $endTag end] $tags]]
                set name [lindex $kind($written) 1]
                if {![info exists top($name)]} {
                    set top($name) -1
                }
            }
            lassign $kind($written) endTag name isSpecial isStop closesP isVoid isFormatting isHeading content attributes implies isA isItem
            # Most tags have no attributes, or plain ones (see TagEnd).
            if {[string index $html $nameEnd] eq ">"} {
                set end $nameEnd
                set selfClosing 0
            } elseif {$content eq "" && [regexp -start $nameEnd -indices $plainAttributes $html found]} {
                set end [lindex $found 1]
            } elseif {$content eq "markup"} {
                set end [TagEnd $html $nameEnd selfClosing]
            } else {
                set end [TagEnd $html $nameEnd]
                set selfClosing 0
            }
            if {$end < 0} {
                set at $length
                break
            }
        }
        set at [expr {$end + 1}]
        set index -1
        if {$endTag} {
            # An end tag closes the element it names and every one opened
            # inside it, as the browser would: any heading closes the
            # heading open; an li not past a list opened inside it; an
            # ordinary element not past a special one. One for no open
            # element is dropped.
            if {$isHeading} {
                foreach heading $headings {
                    if {$top($heading) > $index} {
                        set index $top($heading)
                    }
                }
            } elseif {$top($name) >= 0} {
                set index $top($name)
                if {$name eq "li"} {
                    foreach list {ul ol} {
                        if {$top($list) > $index} {
                            set index -1
                        }
                    }
                } elseif {!$closesP && !$isFormatting && [lindex $special $depth] > $index} {
                    set index -1
                }
            }
        } elseif {$content ne ""} {
            set at [SkipContent $html $at $name $content $selfClosing stale]
            continue
        } elseif {$attributes eq "-"} {
            # A formatting element dropped here is open in the browser,
            # which may close it with another's end tag (see SkipMarkup).
            if {$isFormatting} {
                set stale 1
            }
            continue
        } elseif {$implies} {
            # What the browser closes before it opens the element: an open
            # a before an a; the li (dd or dt) that the last special
            # element open is, before an li (dd or dt); an open p before a
            # block; then a heading that is the current element before a
            # heading.
            if {$isA && $top(a) >= 0} {
                set index $top(a)
            }
            if {$isItem} {
                set s [lindex $stop $depth]
                if {$s >= 0 && ([lindex $open $s] eq $name || ($name ne "li" && [lindex $open $s] in {dd dt}))
                        && ($index < 0 || $s < $index)} {
                    set index $s
                }
            }
            if {$closesP && $top(p) >= 0 && ($index < 0 || $top(p) < $index)} {
                set index $top(p)
            }
            if {$isHeading} {
                set current [expr {$index < 0 ? $depth - 1 : $index - 1}]
                if {$current >= 0 && [lindex $open $current] in $headings} {
                    set index $current
                }
            }
        }
        # The current element closed for another of its name (a p for a
        # p, an li for an li): the elements open stay as they are.
        set same 0
        if {$index < 0} {
        } elseif {!$endTag && $index == $depth - 1 && [lindex $open $index] eq $name} {
            if {$end == $nameEnd} {
                append out </$name><$name>
                continue
            }
            set same 1
            append out </$name>
        } elseif {$index == $depth - 1} {
            set element [lindex $open $index]
            set top($element) [lindex $prev $index]
            if {!$endTag && !$isVoid && $end == $nameEnd} {
                # The current element closed for another, which takes
                # its place (a heading for a heading).
                append out </$element><$name>
                lset open $index $name
                lset prev $index $top($name)
                set top($name) $index
                lset special $depth [expr {$isSpecial ? $index : [lindex $special $index]}]
                lset stop $depth [expr {$isStop ? $index : [lindex $stop $index]}]
                continue
            }
            set depth $index
            append out </$element>
        } else {
            # Closed by another's end tag, a formatting element stays
            # among the browser's active ones.
            while {$depth > $index} {
                incr depth -1
                set element [lindex $open $depth]
                append out </$element>
                if {$element in $formattingElements} {
                    set stale 1
                }
                set top($element) [lindex $prev $depth]
            }
        }
        if {$endTag} {
            continue
        }
        if {!$isVoid && !$same && $depth >= $maximumDepth} {
            if {$isFormatting} {
                set stale 1
            }
            continue
        }
        if {$end == $nameEnd || $attributes eq ""} {
            append out <$name>
        } else {
            # The same tag gives the same start tag: started(tag as
            # written) holds it.
            set written [string range $html $lt $end]
            if {![info exists started($written)]} {
                set started($written) [StartTag $name $attributes [string range $html $nameEnd [expr {$end - 1}]] \
                                           $hosts $mailto $rel $idprefix]
            }
            append out $started($written)
        }
        if {!$isVoid && !$same} {
            lset open $depth $name
            lset prev $depth $top($name)
            set top($name) $depth
            set above [expr {$depth + 1}]
            lset special $above [expr {$isSpecial ? $depth : [lindex $special $depth]}]
            lset stop $above [expr {$isStop ? $depth : [lindex $stop $depth]}]
            set depth $above
        }
    }
    append out [jv_quotehtml [string range $html $at end]]
    while {$depth > 0} {
        incr depth -1
        append out "</[lindex $open $depth]>"
    }
    return $out
}

# Returns the index after the content of the dropped element name begun
# before index at of html, read as content is (see Kind), and its end
# tag; selfClosing tells a tag that ends in '/>', after which an svg or
# math holds nothing; staleVar names the caller's variable that says
# whether a formatting element may have been closed by another's end tag
# (see SkipMarkup).
proc ::jvhtml::SkipContent {html at name content selfClosing staleVar} {
    switch -- $content {
        script {
            return [SkipScript $html $at]
        }
        raw {
            return [SkipRawText $html $at $name]
        }
        plaintext {
            return [string length $html]
        }
    }
    if {$selfClosing && $name in {svg math}} {
        return $at
    }
    upvar 1 $staleVar stale
    return [SkipMarkup $html $at $name stale]
}
