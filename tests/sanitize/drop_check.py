#!/usr/bin/env python3
"""drop_check.py JVHOST MODULE WORK [SOUPS] [SEED] -- what jvhtml::sanitize
drops, against what the browser reads as dropped content.

Random soups of the content the sanitizer drops with its element (script
with its escapes, style, raw text, template, object, svg and math with
their CDATA, integration points and breakout tags, noscript), nested and
misnested, with allowed tags between, and a text marker of its own at
each place (M0, M1, ...). Headless Chromium (Debian's chromium, or
CHROMIUM=path) parses each soup as the page would (innerHTML of a div)
and names the markers it finds inside content that the sanitizer drops:
an element of another namespace, a template's content, or the text of
script, style and the other raw-text elements. Any of those in the
sanitizer's output is a fault. Before that, the check must find such a
marker in each of a few soups written back raw: a check that cannot fail
proves nothing. Exits 0 when there is no fault.
"""

import base64
import json
import os
import random
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import browser_check  # noqa: E402
LIBRARY = os.path.join(os.path.dirname(os.path.dirname(HERE)), "tcl", "sanitize.tcl")
ALLOWLIST = ("a {href title} b {} i {} p {} div {} span {} li {} ul {} dl {} dd {} dt {} "
             "h1 {} h2 {} img {src alt} br {} blockquote {} pre {}")

# The pieces of a soup: the openers and closers of dropped content, the
# tokens that change how it is read, and allowed tags.
PIECES = [
    "<script>", "</script>", "<!--", "-->", "<script >", "</script >", "<SCRIPT>",
    "<style>", "</style>", "<title>", "</title>", "<textarea>", "</textarea>",
    "<xmp>", "</xmp>", "<noscript>", "</noscript>", "<iframe>", "</iframe>",
    "<noembed>", "</noembed>", "<noframes>", "</noframes>",
    "<template>", "</template>", "<object>", "</object>", "<applet>", "</applet>",
    "<svg>", "</svg>", "<svg/>", "<math>", "</math>", "<math/>",
    "<foreignObject>", "</foreignObject>", "<desc>", "</desc>", "<mi>", "</mi>",
    "<mtext>", "</mtext>", "<annotation-xml encoding=text/html>", "</annotation-xml>",
    "<annotation-xml>", "<mglyph>", "<g>", "</g>", "<![CDATA[", "]]>",
    "<font color=red>", "<font>", "</p>", "</br>", "<table>", "<td>", "<select>",
    "<p>", "<b>", "</b>", "<div>", "</div>", "<li>", "<i>", "<img src=/x>", "<br>",
    "<a href=/x>", "</a>", "<span>", "</span>", "<dd>", "<h1>", "</h1>",
    "<title a=\"</svg>\">", "<b title='</template>'>", "<!-- </script> -->", "<!-->",
    "<?x </svg> ?>", "<!x </template>>", "</x>", "<", ">", "\"", "'", " ", "/",
    "<option>", "</select>", "<tr>", "</table>", "<caption>", "<frameset>", "<plaintext>",
    "<SVG>", "</SVG>", "<MATH>", "<foreignobject>", "<ms>", "<mn>", "</mo>", "<mo>",
    "<clipPath>", "</clippath>", "<a title=\"<svg>\">", "<b title='</style>'>",
    "<p title=\"--><script>\">", "<!--<script>", "</script", "</style", "<style/>",
    "<template/>", "<svg/ >", "<svg />", "<math a=b/>", "<textarea/>", "</textarea/>",
    "<listing>", "<button>", "<form>", "</form>", "<nobr>", "<marquee>", "</marquee>",
    "<li><svg>", "<dd><math>", "</h1>", "<h2>", "<input>", "<script><!--", "--!>", "<!---->",
    "<![CDATA[]]>", "]]", "<keygen>", "<image>",
]


def soups(seed, count):
    """count soups from seed, each with its markers."""
    rng = random.Random(seed)
    made = []
    for _ in range(count):
        parts = []
        marker = 0
        for _ in range(rng.randrange(2, 45)):
            parts.append(rng.choice(PIECES))
            if rng.random() < 0.5:
                parts.append("M%d " % marker)
                marker += 1
        made.append("".join(parts))
    return made


JUDGE = r"""
window.alert = window.confirm = window.prompt = function () {};
var SOUPS = %s;
var RAW = {script: 1, style: 1, title: 1, textarea: 1, xmp: 1, iframe: 1, noembed: 1,
           noframes: 1, noscript: 1, plaintext: 1};
// The markers of text in dropped content, in document order.
function dropped(node, inside, found) {
  if (node.nodeType === 3) {
    if (inside) {
      var m = node.data.match(/M[0-9]+/g);
      if (m) for (var i = 0; i < m.length; i++) found.push(m[i]);
    }
    return;
  }
  if (node.nodeType === 1) {
    inside = inside || node.namespaceURI !== 'http://www.w3.org/1999/xhtml'
             || RAW[node.localName] === 1 || node.localName === 'object'
             || node.localName === 'applet' || node.localName === 'template';
    if (node.localName === 'template' && node.content) dropped(node.content, true, found);
  }
  for (var c = node.firstChild; c; c = c.nextSibling) dropped(c, inside, found);
}
var results = [];
for (var i = 0; i < SOUPS.length; i++) {
  var box = document.createElement('div');
  box.innerHTML = SOUPS[i];
  var found = [];
  dropped(box, false, found);
  results.push(found);
}
var out = document.createElement('pre');
out.id = 'jvresult';
out.textContent = JSON.stringify(results);
document.body.appendChild(out);
"""


def fail(message):
    print("drop check: " + message)
    sys.exit(1)


def browser_dropped(browser, work, texts):
    """For each of texts, the markers Chromium finds in dropped content."""
    script = JUDGE % json.dumps(texts).replace("<", "\\u003c")
    document = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><script>"
                + script + "</script></body></html>\n")
    return browser_check.chromium_findings(browser, work, "drops", document)


def sanitized(jvhost, module, work, texts):
    """jvhtml::sanitize's output for each of texts, with ALLOWLIST."""
    inputs = os.path.join(work, "soups.txt")
    outputs = os.path.join(work, "outputs.txt")
    with open(inputs, "w") as out:
        for text in texts:
            out.write(base64.b64encode(text.encode("utf-8")).decode("ascii") + "\n")
    script = os.path.join(work, "sanitize.tcl")
    with open(script, "w") as out:
        out.write("""source {%s}
lassign $argv inputs outputs
set in [open $inputs]
set out [open $outputs w]
while {[gets $in line] >= 0} {
    set text [encoding convertfrom utf-8 [binary decode base64 $line]]
    set result [jvhtml::sanitize $text -tags {%s}]
    puts $out [binary encode base64 [encoding convertto utf-8 $result]]
}
close $out
""" % (LIBRARY, ALLOWLIST))
    subprocess.run([jvhost, module, script, inputs, outputs], check=True)
    with open(outputs) as lines:
        return [base64.b64decode(line.strip()).decode("utf-8") for line in lines]


def faults(texts, outputs, markers):
    """The soups whose output shows a marker the browser drops."""
    found = []
    for text, output, dropped in zip(texts, outputs, markers):
        shown = set(re.findall(r"M[0-9]+", output))
        leaked = [m for m in dropped if m in shown]
        if leaked:
            found.append((text, output, leaked))
    return found


def main():
    if len(sys.argv) < 4:
        fail("usage: drop_check.py JVHOST MODULE WORK [SOUPS] [SEED]")
    jvhost, module, work = sys.argv[1:4]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 5000
    seed = int(sys.argv[5]) if len(sys.argv) > 5 else 20270104
    browser = os.environ.get("CHROMIUM") or shutil.which("chromium")
    if not browser:
        fail("no chromium on PATH: install Debian's chromium (make test does), or set CHROMIUM")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # The check must see the content a raw soup shows.
    controls = ["<svg><![CDATA[</svg>]]>M0 </svg>", "<template><template></template>M0 </template>",
                "<script><!--<script></script>M0 </script>", "<object><object></object>M0 </object>"]
    markers = browser_dropped(browser, work, controls)
    missed = [c for c, m in zip(controls, markers) if not faults([c], [c], [m])]
    if missed:
        fail("the check finds no dropped content shown in the raw soups: " + "; ".join(missed))
    texts = soups(seed, count)
    outputs = sanitized(jvhost, module, work, texts)
    found = []
    for start in range(0, count, 2500):
        batch = texts[start:start + 2500]
        found += faults(batch, outputs[start:start + 2500], browser_dropped(browser, work, batch))
    for text, output, leaked in found[:20]:
        print("dropped content shown: %s\n  input:  %r\n  output: %r" % (" ".join(leaked), text, output))
    if found:
        fail("%d of %d soups show dropped content" % (len(found), count))
    print("drop check: %d soups of dropped content, read by Chromium: none shows what the browser "
          "drops; the check found it shown in each of %d raw soups" % (count, len(controls)))


if __name__ == "__main__":
    main()
