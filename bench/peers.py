#!/usr/bin/env python3
"""peers.py JVHOST MODULE COMMENTS DOMPURIFY ?RUNS? -- jvhtml::sanitize
beside its peers on the same comments with the same allowlist: DOMPurify
in headless Chromium and bleach in this Python. Prints one row per
sanitizer and comment:

    sanitizer version size bytes ms spread ratio

then "PEER skipped: why" for a peer it cannot run. COMMENTS is a folder of
the comments bench/sanitize.tcl wrote, named SIZE.html; DOMPURIFY the
folder npm installed dompurify into (its node_modules/dompurify). ms is
the median of RUNS runs (default 15), each the mean of as many calls as
take 20 ms, as bench/sanitize.tcl times them, every sanitizer's run in
turn; spread the middle half of the runs over the median; ratio the
median over jvhtml::sanitize's (run in jvhost, bench/sanitize.tcl
-turns).

The allowlist is jvhtml's default: a with href and title, img with src,
alt, title, width and height, and b i u s em strong small sub sup code q
p br hr pre blockquote ul ol li dl dt dd h1-h6 without attributes; links
only relative (no -hosts, no -mailto; bleach keeps absolute http and
https links too, of which the comments have none); other tags dropped
with their content kept as text, comments dropped.
"""

import contextlib
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tools"))

TAGS = ["a", "img", "b", "i", "u", "s", "em", "strong", "small", "sub", "sup", "code", "q", "p",
        "br", "hr", "pre", "blockquote", "ul", "ol", "li", "dl", "dt", "dd",
        "h1", "h2", "h3", "h4", "h5", "h6"]
ATTRIBUTES = {"a": ["href", "title"], "img": ["src", "alt", "title", "width", "height"]}


# The median, quartiles and spread of bench/stats.tcl, which every other
# script of bench/ reports with: of n values sorted, counted from 0, the
# median is the value at n/2 for n odd, the mean of those at n/2 - 1 and
# n/2 for n even; the quartiles are the values at n/4 and n - 1 - n/4
# (rounded down); the spread their width over the median.
def median(values):
    ordered = sorted(values)
    n = len(ordered)
    if n % 2:
        return ordered[n // 2]
    return (ordered[n // 2 - 1] + ordered[n // 2]) / 2


def spread(values):
    ordered = sorted(values)
    n = len(ordered)
    return (ordered[n - 1 - n // 4] - ordered[n // 4]) / median(values)


def timed(call):
    """Milliseconds of one call, over as many calls as take 20 ms."""
    calls = 1
    while True:
        start = time.perf_counter()
        for _ in range(calls):
            call()
        seconds = time.perf_counter() - start
        if seconds >= 0.02:
            return seconds * 1000 / calls
        calls *= 2


# DOMPurify's configuration for the same allowlist: its attributes hold
# for every allowed tag; a URI is kept only when it names no scheme and
# is not protocol-relative.
DOMPURIFY_SCRIPT = r"""
var jvConfig = {ALLOWED_TAGS: %(tags)s, ALLOWED_ATTR: %(attributes)s,
                ALLOWED_URI_REGEXP: /^(?![a-z][a-z0-9+.\-]*:|[\/\\]{2})/i};
function jvTimed(text) {
  var calls = 1;
  for (;;) {
    var start = performance.now();
    for (var i = 0; i < calls; i++) DOMPurify.sanitize(text, jvConfig);
    var ms = performance.now() - start;
    if (ms >= 20) return ms / calls;
    calls *= 2;
  }
}
function jvRuns(text, runs) {
  var out = [];
  for (var r = 0; r < runs; r++) out.push(jvTimed(text));
  return out;
}
"""


class Jvhtml:
    """jvhtml::sanitize in jvhost, one run per call (bench/sanitize.tcl
    -turns)."""

    name = "jvhtml::sanitize"

    def __init__(self, jvhost, module):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sanitize.tcl")
        self.process = subprocess.Popen([jvhost, module, script, "-turns"], text=True,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.version = self.process.stdout.readline().strip()
        self.paths = {}

    def run(self, size, text, path):
        self.process.stdin.write(path + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        if not answer:
            sys.exit("peers.py: jvhost ended (status %s)" % self.process.poll())
        return float(answer)

    def close(self):
        self.process.stdin.close()
        self.process.wait()


class Dompurify:
    """DOMPurify in a page of headless Chromium."""

    name = "DOMPurify"

    def __init__(self, folder, browser):
        with open(os.path.join(folder, "node_modules", "dompurify", "package.json")) as meta:
            self.version = json.load(meta)["version"]
        with open(os.path.join(folder, "node_modules", "dompurify", "dist", "purify.min.js"),
                  encoding="utf-8") as source:
            library = source.read()
        attributes = sorted({a for names in ATTRIBUTES.values() for a in names})
        self.page = browser.page("data:text/html,<!DOCTYPE html><title>peers</title>")
        self.page.evaluate(library + "\n;0")
        self.page.evaluate(DOMPURIFY_SCRIPT % {"tags": json.dumps(TAGS),
                                               "attributes": json.dumps(attributes)} + ";0")
        self.loaded = set()

    def run(self, size, text, path):
        if size not in self.loaded:
            # The first calls compile the library's code for this text.
            self.page.evaluate("var jvText%s = %s; jvRuns(jvText%s, 3).length"
                               % (size, json.dumps(text), size))
            self.loaded.add(size)
        return self.page.evaluate("jvTimed(jvText%s)" % size)

    def close(self):
        pass


class Bleach:
    """bleach in this Python."""

    name = "bleach"

    def __init__(self, bleach):
        self.version = bleach.__version__
        # bleach keeps a relative link only when http or https is allowed,
        # and then absolute links of those to any host too: the comments'
        # links are all relative.
        self.cleaner = bleach.sanitizer.Cleaner(tags=set(TAGS), attributes=ATTRIBUTES,
                                                protocols={"http", "https"}, strip=True,
                                                strip_comments=True)

    def run(self, size, text, path):
        return timed(lambda: self.cleaner.clean(text))

    def close(self):
        pass


def peers(purify, browser):
    """The peers this machine can run, and a line for each it cannot."""
    import devtools
    found, skipped = [], []
    script = os.path.join(purify, "node_modules", "dompurify", "dist", "purify.min.js")
    if not os.path.isfile(script):
        skipped.append("DOMPurify skipped: no %s (npm install dompurify failed or was not run)"
                       % script)
    elif not devtools.find_chromium():
        skipped.append("DOMPurify skipped: no chromium on PATH (apt-get install chromium)")
    else:
        found.append(Dompurify(purify, browser()))
    try:
        import bleach
        found.append(Bleach(bleach))
    except ImportError:
        skipped.append("bleach skipped: this Python (%s) has no bleach "
                       "(apt-get install python3-bleach)" % sys.executable)
    return found, skipped


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit("usage: peers.py JVHOST MODULE COMMENTS DOMPURIFY ?RUNS?")
    jvhost, module, folder, purify = sys.argv[1:5]
    runs = int(sys.argv[5]) if len(sys.argv) == 6 else 15
    comments = []
    for name in sorted(os.listdir(folder), key=lambda n: (len(n), n)):
        if name.endswith(".html"):
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as text:
                comments.append((name[:-5], text.read(), path))
    if not comments:
        sys.exit("peers.py: no comments in %s (bench/sanitize.tcl -write writes them)" % folder)
    with contextlib.ExitStack() as stack:
        import devtools
        found, skipped = peers(purify, lambda: stack.enter_context(devtools.Chromium()))
        sanitizers = [Jvhtml(jvhost, module)] + found
        print("sanitizer\tversion\tsize\tbytes\tms\tspread\tratio")
        for size, text, path in comments:
            # Each run of each sanitizer in turn, so that the machine's
            # moods fall on all alike.
            times = {s.name: [] for s in sanitizers}
            for run in range(runs):
                for sanitizer in sanitizers:
                    times[sanitizer.name].append(sanitizer.run(size, text, path))
            base = median(times[sanitizers[0].name])
            for sanitizer in sanitizers:
                values = times[sanitizer.name]
                print("%s\t%s\t%s\t%d\t%.3f\t%.2f\t%.2f"
                      % (sanitizer.name, sanitizer.version, size, len(text.encode("utf-8")),
                         median(values), spread(values), median(values) / base))
                sys.stdout.flush()
        for sanitizer in sanitizers:
            sanitizer.close()
    for line in skipped:
        print(line)


if __name__ == "__main__":
    main()
