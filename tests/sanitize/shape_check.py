#!/usr/bin/env python3
"""shape_check.py -- random tag soup through jvhtml::sanitize, each output's
tree as the browser builds it against the nesting the output writes.

    shape_check.py --jvhost JVHOST --module JVHTML_SO [--library FILE]
                   [--soups N] [--seed S] [--jobs J] [--work DIR] [--show N]
                   [--breaks FILE]

The library (default: tcl/sanitize.tcl of this tree) runs in jvhost, J
processes at once. The allowlists: the widest the library accepts (every
element name a browser knows, offered alone as -tags {NAME {}}, kept when
not refused, each with the common attributes it does not refuse), the
default, a few that hold the elements with rules of their own (address,
dialog, div, search, bgsound, basefont, dd, dt), each as far as the library
accepts it, and small random ones drawn from the widest. Soups are made
here from the seed, the same on every run: start and end tags of the
allowlist's elements and of others, attributes with and without values and
quotes, text, '<', '&', character references, comments, script, style,
template, svg and math, misnested.

Headless Chromium (Debian's chromium, or CHROMIUM=path) parses every
output in a div of one page (innerHTML), thousands per call of the
DevTools protocol; any output whose tree differs from what it writes, or
that is not well-formed, is a difference, printed with its input, output
and both trees. First, the outputs of the library's known faults in
shape_faults.txt must each be found: a check that finds nothing there
proves nothing. Exits 0 when there is no difference.

With --breaks FILE (shape_breaks.txt), the same soups run once for each
deliberate break of the model the file names, and each must make
differences.
"""

import argparse
import base64
import collections
import json
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools"))
import devtools  # noqa: E402
import shape  # noqa: E402

# Every element of the HTML standard's index, and the obsolete ones a
# browser's parser still knows.
ELEMENTS = """
a abbr address area article aside audio b base bdi bdo blockquote body br button canvas
caption cite code col colgroup data datalist dd del details dfn dialog div dl dt em embed
fieldset figcaption figure footer form h1 h2 h3 h4 h5 h6 head header hgroup hr html i iframe
img input ins kbd label legend li link main map mark math menu meta meter nav noscript object
ol optgroup option output p param picture pre progress q rp rt ruby s samp script search
section select slot small source span strong style sub summary sup svg table tbody td
template textarea tfoot th thead time title tr track u ul var video wbr
acronym applet basefont bgsound big blink center dir font frame frameset image isindex
keygen listing marquee menuitem multicol nextid nobr noembed noframes plaintext rb rtc
spacer strike tt xmp
""".split()

ATTRIBUTES = """
href src alt title width height class id name lang dir cite datetime open start reversed
type value span colspan rowspan align border hidden tabindex accesskey translate draggable
spellcheck contenteditable role aria-label data-note style onclick srcset ping
attributionsrc target rel download hreflang referrerpolicy loading decoding usemap ismap
poster controls autoplay loop muted preload kind label srclang default for form action
formaction method background longdesc codebase data itemprop itemscope itemtype slot face
size color summary abbr scope headers valign nowrap compact clear
""".split()

# Names a soup uses beside its allowlist's: what the library drops with
# its content, what it refuses, what no allowlist holds.
OTHER_ELEMENTS = """
script style template svg math textarea title xmp noscript iframe object noembed noframes
table tr td select option form button input div span p li dd dt address dialog search
bgsound basefont center font nobr ruby rt a b i h1 ul ol dl pre listing foo x-y image
""".split()

# The library's default allowlist, as its manual gives it: the soups of
# calls without -tags are made of these, and the fixed allowlists add to
# them.
DEFAULT_TAGS = dict([("a", ["href", "title"]), ("img", ["src", "alt", "title", "width", "height"])]
                    + [(name, []) for name in """b i u s em strong small sub sup code q p br hr
                       pre blockquote ul ol li dl dt dd h1 h2 h3 h4 h5 h6""".split()])

# Allowlists with the elements whose rules are easy to get wrong, added to
# the default: each is used as far as the library accepts its elements.
FIXED_ALLOWLISTS = [
    ("address-div", "address div"),
    ("dialog-div", "dialog div"),
    ("div-span", "div span"),
    ("search", "search div"),
    ("bgsound", "bgsound basefont div h1 h2"),
    ("lists", "div section article aside nav details summary menu dir center"),
]

WORDS = ["x", "SPOOF", "hello world", " ", "\n", "  ", "fish & chips", "a<b", "<", "< b",
         "&", "&amp;", "&lt;", "&gt;", "&#60;", "&#x3c;", "&#0;", "&notit;", "&copy", "&copy;",
         "&amp", "\u00e9t\u00e9", ">", "\"q\"", "'", "=", "\r\n", "\t", "1 < 2 > 0",
         "\0", "a\rb", "\x0c", "\ufffd", "\u2028", "&#13;", "&#x80;", "&NotANamedOne;"]
VALUES = ["x", "/ok.png", "/shop?a=1&amp;b=2", "https://mysite.example/p", "javascript:alert(1)",
          "//evil.example/", "a > b", "\"", "'", "&quot;", "", " spaced ", "1", "ltr",
          "https://evil.example/track", "mailto:a@b.example", "&#106;avascript:x", "</b>"]
RAW = ["<script>alert(1)</script>", "<script><!--<script></script>LEAK</script>",
       "<style>b{color:red}</style>", "<template><b>t</b></template>",
       "<template><template></template>LEAK</template>", "<svg><title>x</title></svg>",
       "<svg><title a=\"</svg>\">LEAK</title></svg>", "<svg><![CDATA[</svg>]]>LEAK</svg>",
       "<math><mi>x</mi></math>", "<textarea><b></textarea>", "<title></title>",
       "<noscript><b>n</b></noscript>", "<xmp><i></xmp>", "<object><object></object>LEAK</object>",
       "<iframe src=x></iframe>", "<!-- c -->", "<!-->", "<!--->", "<!-- <b> -->", "<!-- --!>",
       "<!x>", "<?php x ?>", "</ x>", "<![CDATA[ x ]]>", "</>", "<!DOCTYPE html>"]


def decoded(text):
    return base64.b64decode(text).decode("utf-8")


def encoded(text):
    return base64.b64encode(text.encode("utf-8")).decode("ascii")


def tcl_tags(allowlist):
    """allowlist, a dict of element names and attribute lists, as a Tcl dict."""
    return " ".join("%s {%s}" % (tag, " ".join(attributes))
                    for tag, attributes in allowlist.items())


def accepted(jvhost, module, library, work, change=""):
    """The widest allowlist the library accepts: element -> attributes."""
    elements = os.path.join(work, "elements.txt")
    attributes = os.path.join(work, "attributes.txt")
    with open(elements, "w") as out:
        out.write("\n".join(ELEMENTS) + "\n")
    with open(attributes, "w") as out:
        out.write("\n".join(ATTRIBUTES) + "\n")
    done = subprocess.run([jvhost, module, os.path.join(HERE, "shape_driver.tcl"), library,
                           "accepted", elements, attributes, change], capture_output=True,
                          check=True, text=True)
    widest = {}
    for line in done.stdout.split("\n"):
        if line:
            name, *kept = line.split()
            widest[name] = kept
    return widest


def random_attribute(rng, names):
    name = rng.choice(names)
    form = rng.randrange(6)
    value = rng.choice(VALUES)
    if form == 0:
        return " " + name
    if form == 1:
        return " %s=%s" % (name, value.replace(" ", "").replace(">", "") or "v")
    if form == 2:
        return ' %s="%s"' % (name, value.replace('"', "&quot;"))
    if form == 3:
        return " %s='%s'" % (name, value.replace("'", "&#39;"))
    if form == 4:
        return " %s = \"%s\"" % (name.upper(), value.replace('"', ""))
    return "/%s=%s" % (name, rng.choice(["x", "'a b'", "\"q\""]))


def soup(rng, allowlist):
    """A random tag soup for allowlist: mostly its own elements."""
    own = list(allowlist) or ["b"]
    pieces = []
    open_names = []
    for _ in range(rng.randrange(1, 70)):
        kind = rng.random()
        if kind < 0.34:
            name = rng.choice(own) if rng.random() < 0.75 else rng.choice(OTHER_ELEMENTS)
            attributes = "".join(random_attribute(rng, (allowlist.get(name) or []) + ATTRIBUTES)
                                 for _ in range(rng.choice([0, 0, 0, 1, 1, 2, 3])))
            if rng.random() < 0.05:
                name = name.upper()
            close = "/" if rng.random() < 0.04 else ""
            pieces.append("<%s%s%s>" % (name, attributes, close))
            open_names.append(name)
        elif kind < 0.56:
            # End tags: mostly of what is open, in any order (misnesting).
            if open_names and rng.random() < 0.7:
                name = open_names.pop(rng.randrange(len(open_names)) if rng.random() < 0.4 else -1)
            else:
                name = rng.choice(own + OTHER_ELEMENTS)
            pieces.append("</%s%s>" % (name, rng.choice(["", "", "", "", "", "", " ", " x=y",
                                                         "/", " class='a>b'"])))
        elif kind < 0.86:
            pieces.append(rng.choice(WORDS))
        elif kind < 0.95:
            pieces.append(rng.choice(RAW))
        elif kind < 0.98:
            # Misnesting on purpose: two opened, closed in the wrong order.
            a, b = rng.choice(own), rng.choice(own)
            pieces.append("<%s><%s>%s</%s>%s</%s>" % (a, b, rng.choice(WORDS), a,
                                                      rng.choice(WORDS), b))
        elif kind < 0.985:
            # Deep nesting, past the library's depth limit at times.
            chain = [rng.choice(own) for _ in range(rng.randrange(20, 140))]
            pieces.append("".join("<%s>" % name for name in chain) + rng.choice(WORDS))
            open_names += chain
        else:
            # A chain of containers, then text, then one of them closed:
            # what closes what the browser decides.
            chain = [rng.choice(own) for _ in range(rng.randrange(2, 6))]
            pieces.append("".join("<%s>" % name for name in chain) + rng.choice(WORDS)
                          + "</%s>SPOOF" % rng.choice(chain))
    if rng.random() < 0.02:
        pieces.append(rng.choice(["<!-- unclosed", "<b title='unclosed", "<plaintext>x", "<"]))
    return "".join(pieces)


def allowlists(widest, rng, count):
    """count pairs (kind, options) of calls: the widest, the default, the
    fixed ones as accepted, and small random ones."""
    fixed = []
    for name, elements in FIXED_ALLOWLISTS:
        extra = {e: widest[e] for e in elements.split() if e in widest}
        if extra:
            tags = {e: a for e, a in DEFAULT_TAGS.items() if e in widest}
            tags.update(extra)
            fixed.append((name, tags))
    calls = []
    names = sorted(widest)
    for i in range(count):
        pick = i % 10
        if pick < 4:
            calls.append(("widest", dict(widest)))
        elif pick == 4:
            calls.append(("default", None))
        elif pick < 7 and fixed:
            calls.append(fixed[i % len(fixed)])
        else:
            chosen = rng.sample(names, min(len(names), rng.randrange(2, 10)))
            calls.append(("small", {e: rng.sample(widest[e], min(len(widest[e]), rng.randrange(3)))
                                    for e in chosen}))
    return calls


def sanitized(jvhost, module, library, work, calls, jobs, change=""):
    """The output of each call (options, comment), J jvhost processes at
    once; a call that fails is a fault."""
    chunks = [calls[i::jobs] for i in range(jobs)]
    running = []
    for n, chunk in enumerate(chunks):
        source = os.path.join(work, "in.%d" % n)
        target = os.path.join(work, "out.%d" % n)
        with open(source, "w") as out:
            for options, comment in chunk:
                out.write("%s\t%s\n" % (encoded(options), encoded(comment)))
        running.append((subprocess.Popen([jvhost, module, os.path.join(HERE, "shape_driver.tcl"),
                                          library, "sanitize", source, target, change]),
                        target))
    results = [None] * len(calls)
    for n, (process, target) in enumerate(running):
        if process.wait() != 0:
            sys.exit("shape check: jvhost failed on %s" % os.path.join(work, "in.%d" % n))
        with open(target) as lines:
            answers = lines.read().split("\n")[:-1]
        for k, answer in enumerate(answers):
            index = n + k * jobs
            if answer.startswith("!"):
                sys.exit("shape check: jvhtml::sanitize failed on %r with %s: %s"
                         % (calls[index][1], calls[index][0], decoded(answer[1:])))
            results[index] = decoded(answer)
    return results


def browser_trees(page, outputs, batch=4000):
    trees = []
    for start in range(0, len(outputs), batch):
        texts = page.evaluate("jvShapes(%s)" % json.dumps(outputs[start:start + batch]))
        trees += [json.loads(text) for text in texts]
    return trees


JUDGE_PAGE = ("data:text/html,<!DOCTYPE html><meta http-equiv=Content-Security-Policy "
              "content=\"default-src 'none'\"><title>shape</title><body>")


def read_faults(path):
    """The fixture: (allowlist, comment, output) of each known fault,
    three lines each (the Tcl dict added to the default allowlist, the
    comment, what the library made of it), separated by empty lines."""
    with open(path, encoding="utf-8") as text:
        blocks = [b for b in text.read().split("\n\n") if b.strip() and not b.startswith("#")]
    return [tuple(b.strip("\n").split("\n")) for b in blocks]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--jvhost", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--library", default=os.path.join(os.path.dirname(os.path.dirname(HERE)),
                                                          "tcl", "sanitize.tcl"))
    parser.add_argument("--soups", type=int, default=100000)
    parser.add_argument("--seed", type=int, default=20270104)
    parser.add_argument("--jobs", type=int, default=6,
                        help="jvhost processes at once, at most one a processor")
    parser.add_argument("--work", default=None)
    parser.add_argument("--show", type=int, default=20, help="differences printed in full")
    parser.add_argument("--breaks", default=None,
                        help="a file of deliberate breaks of the model, each of which must "
                             "make differences")
    args = parser.parse_args()
    if args.work:
        os.makedirs(args.work, exist_ok=True)
        check(args, args.work)
    else:
        with tempfile.TemporaryDirectory(prefix="jvhtml-shape-") as work:
            check(args, work)


def judged(args, work, page, change=""):
    """The soups of args through the library, with change (Tcl run in
    ::jvhtml after it is sourced) made to it, judged in page: the widest
    allowlist and a list of (kind, options, comment, output, fault) for
    each call, fault None where there is no difference."""
    library = os.path.abspath(args.library)
    jobs = max(1, min(args.jobs, os.cpu_count() or 1))
    widest = accepted(args.jvhost, args.module, library, work, change)
    rng = random.Random(args.seed)
    calls = allowlists(widest, rng, args.soups)
    soups = [soup(rng, tags if tags is not None else DEFAULT_TAGS) for _, tags in calls]
    options = [("-tags {%s}" % tcl_tags(tags)) if tags is not None else "" for _, tags in calls]
    outputs = sanitized(args.jvhost, args.module, library, work, list(zip(options, soups)), jobs,
                        change)
    trees = browser_trees(page, outputs)
    return widest, [(kind, option, comment, output, shape.difference(output, tree))
                    for (kind, _), option, comment, output, tree
                    in zip(calls, options, soups, outputs, trees)]


def report(args, widest, results, faults):
    """Prints the differences of one run and its summary; returns how
    many there are."""
    counts = collections.Counter(kind for kind, *_ in results)
    found = collections.Counter()
    reasons = collections.Counter()
    shown = 0
    for kind, option, comment, output, fault in results:
        if fault is None:
            continue
        found[kind] += 1
        # What kind of fault: why the output is not well-formed, or else
        # that the trees differ.
        reasons[fault.split(";")[0] if fault.startswith("not well-formed") else
                "the browser's tree differs"] += 1
        if shown < args.show:
            shown += 1
            # The small allowlists are written out; the others are named.
            allowlist = option if kind == "small" else kind
            print("difference (allowlist %s)\n  input:   %r\n  output:  %r\n  %s\n"
                  % (allowlist, comment, output, fault))
    for reason, count in reasons.most_common():
        print("%6d %s" % (count, reason))
    summary = ", ".join("%s %d" % (kind, counts[kind]) for kind in sorted(counts))
    total = sum(found.values())
    print("shape check: %d soups (%s; widest allowlist: %d elements) through %s, parsed in "
          "Chromium: %d differences%s; the fixture's %d known faults each found"
          % (len(results), summary, len(widest), os.path.abspath(args.library), total,
             " (%s)" % ", ".join("%s %d" % kv for kv in sorted(found.items())) if total else "",
             len(faults)))
    return total


def read_breaks(path):
    """The deliberate breaks of the model: (name, Tcl) of each line."""
    with open(path, encoding="utf-8") as lines:
        return [tuple(line.rstrip("\n").split("\t", 1)) for line in lines
                if line.strip() and not line.startswith("#")]


def check(args, work):
    """The whole run, its files in the folder work: exits 0 when the
    library makes no difference (with --breaks, when each break does)."""
    faults = read_faults(os.path.join(HERE, "shape_faults.txt"))
    with devtools.Chromium() as browser:
        page = browser.page(JUDGE_PAGE)
        page.evaluate(shape.TREE_SCRIPT + "; 0")
        missed = [comment for _, comment, output in faults
                  if shape.difference(output, browser_trees(page, [output])[0]) is None]
        if missed:
            sys.exit("shape check: no difference found in the known faults of "
                     "shape_faults.txt: " + "; ".join(map(repr, missed)))
        if not args.breaks:
            widest, results = judged(args, work, page)
            sys.exit(1 if report(args, widest, results, faults) else 0)
        unseen = []
        for name, change in read_breaks(args.breaks):
            widest, results = judged(args, work, page, change)
            differences = [r for r in results if r[4] is not None]
            print("break %s: %d differences in %d soups%s" % (
                name, len(differences), len(results),
                "; the first:\n  input:   %r\n  output:  %r\n  %s" % differences[0][2:]
                if differences else ""))
            if not differences:
                unseen.append(name)
        if unseen:
            sys.exit("shape check: no difference from the break of " + ", ".join(unseen))


if __name__ == "__main__":
    main()
