#!/usr/bin/env python3
"""browser_check.py JVHOST MODULE WORK -- jvhtml::sanitize's outputs read
by a browser and by Python's html.parser.

jvhost runs outputs.tcl, which sanitizes the comments of the shared table
(cases.tcl), random comments and random tag soup. All outputs go into one page, each in a
container of its own followed by an end marker, and headless Chromium
(Debian's chromium, or CHROMIUM=path) loads it from a file with
--dump-dom. A script of this test, and nothing of the outputs, checks the
page once it has loaded and writes its findings into the page:

- every container and its end marker are children of the page's list, in
  order: an element left open would hold the next marker;
- every element is an HTML element of the call's allowlist, with only its
  attributes, none of them an event handler;
- every link (href, src and the other URL attributes) resolves, against
  the page's https://mysite.example/ base, to that site, a host of the
  call's -hosts, or mailto: when the call allows it;
- no script ran: the page's Content-Security-Policy allows only this
  test's own script, and any other script, an event handler among them,
  is reported to it as a violation; alert and the like set a flag;
- the tree the page holds in each container is the nesting the output
  writes (shape.py): every output must be well-formed, and the browser
  must build from it the elements, attributes and text it writes, each
  where it writes them.

Before that the same checks run on a page of raw hostile comments, and
must find each one's fault: a check that cannot fail proves nothing.

html.parser then reads each output: only allowed tags and attributes,
every end tag closing the element opened last, no void element closed,
nothing left open, no comment or declaration, and every link, decoded as
a browser decodes it, on the site.
"""

import base64
import html
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import shape  # noqa: E402

SITE = "mysite.example"
BASE = "https://%s/comments/" % SITE
VOID = {"area", "base", "basefont", "bgsound", "br", "col", "embed", "hr", "img", "input",
        "keygen", "link", "meta", "param", "source", "track", "wbr"}
URL_ATTRIBUTES = ["href", "src", "action", "formaction", "cite", "poster",
                  "background", "longdesc", "data", "codebase", "usemap",
                  "xlink:href", "manifest", "icon", "lowsrc", "dynsrc",
                  "profile", "classid", "srcset", "imagesrcset", "ping",
                  "attributionsrc", "itemid", "itemtype"]
# Attributes holding several URLs: image candidates, or a list separated
# by white space.
SRCSET_ATTRIBUTES = ["srcset", "imagesrcset"]
URL_LIST_ATTRIBUTES = ["ping", "attributionsrc", "itemtype"]
NONCE = "jvhtml-sanitize-check"

# The test's own script: run at load (and after a moment, for the error
# events of images), it writes its findings as JSON into #jvresult.
CHECK_SCRIPT = r"""
window.jvViolations = [];
window.jvRan = false;
document.addEventListener('securitypolicyviolation', function (e) {
  window.jvViolations.push({directive: e.violatedDirective, sample: e.sample,
                            line: e.lineNumber});
});
window.alert = window.confirm = window.prompt = window.print = function () {
  window.jvRan = true;
};
var URL_ATTRIBUTES = %(urls)s;
var SRCSET_ATTRIBUTES = %(srcsets)s, URL_LIST_ATTRIBUTES = %(lists)s;
// The URLs of an attribute's value: a srcset's candidates (a URL ends at
// white space; trailing commas end it too), or a list's words.
function urlsOf(key, value) {
  if (URL_LIST_ATTRIBUTES.indexOf(key) >= 0) return value.split(/[\t\n\f\r ]+/).filter(Boolean);
  if (SRCSET_ATTRIBUTES.indexOf(key) < 0) return [value];
  var urls = [], at = 0;
  while (true) {
    while (at < value.length && /[\t\n\f\r ,]/.test(value[at])) at++;
    if (at >= value.length) return urls;
    var start = at;
    while (at < value.length && !/[\t\n\f\r ]/.test(value[at])) at++;
    var url = value.slice(start, at);
    if (/,$/.test(url)) { urls.push(url.replace(/,+$/, '')); continue; }
    urls.push(url);
    var comma = value.indexOf(',', at);
    at = comma < 0 ? value.length : comma;
  }
}
function linkAllowed(value, hosts, mailto) {
  var url;
  try { url = new URL(value, document.baseURI); } catch (e) { return false; }
  if (url.protocol === 'mailto:') return mailto;
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return false;
  if (url.username || url.password) return false;
  return url.hostname === %(site)s || hosts.indexOf(url.hostname) >= 0;
}
function check() {
  var list = document.getElementById('jvcases');
  var problems = [];
  var shapes = [];
  var cases = list ? list.querySelectorAll('div.jvcase') : [];
  var count = 0;
  for (var i = 0; i < cases.length; i++) {
    var box = cases[i];
    var name = box.getAttribute('data-name');
    var allowlist = JSON.parse(box.getAttribute('data-tags'));
    var hosts = JSON.parse(box.getAttribute('data-hosts'));
    var mailto = box.getAttribute('data-mailto') === '1';
    count++;
    function fault(text) { problems.push(name + ': ' + text); }
    var written = box.getAttribute('data-shape');
    var tree = JSON.stringify(jvTree(box));
    if (written !== null && tree !== JSON.stringify(JSON.parse(written))) shapes.push([name, tree]);
    var marker = box.nextElementSibling;
    if (box.parentElement !== list) fault('its container is inside ' + box.parentElement.localName);
    if (!marker || marker.className !== 'jvend' || marker.getAttribute('data-name') !== name
        || marker.parentElement !== list)
      fault('an element stays open past the output');
    var all = box.querySelectorAll('*');
    for (var j = 0; j < all.length; j++) {
      var el = all[j];
      var tag = el.localName;
      if (el.namespaceURI !== 'http://www.w3.org/1999/xhtml') {
        fault('element ' + tag + ' in namespace ' + el.namespaceURI);
        continue;
      }
      if (!Object.prototype.hasOwnProperty.call(allowlist, tag)) {
        fault('element ' + tag);
        continue;
      }
      for (var k = 0; k < el.attributes.length; k++) {
        var attr = el.attributes[k];
        var key = attr.name.toLowerCase();
        if (key.indexOf('on') === 0) fault('event handler ' + key + ' on ' + tag);
        else if (allowlist[tag].indexOf(key) < 0) fault('attribute ' + key + ' on ' + tag);
        if (URL_ATTRIBUTES.indexOf(key) >= 0) {
          var urls = urlsOf(key, attr.value);
          for (var u = 0; u < urls.length; u++)
            if (!linkAllowed(urls[u], hosts, mailto)) fault(key + ' of ' + tag + ' leads to ' + urls[u]);
        }
      }
    }
  }
  if (window.jvRan) problems.push('a script ran');
  for (var v = 0; v < window.jvViolations.length; v++)
    problems.push('script blocked by the policy: ' + JSON.stringify(window.jvViolations[v]));
  var out = document.createElement('pre');
  out.id = 'jvresult';
  out.textContent = JSON.stringify({cases: count, problems: problems, shapes: shapes});
  document.documentElement.appendChild(out);
}
window.addEventListener('load', function () { setTimeout(check, 500); });
"""


def fail(message):
    print("browser check: " + message)
    sys.exit(1)


def page(records):
    """The page of records (name, hosts, mailto, allowlist, html)."""
    script = shape.TREE_SCRIPT + CHECK_SCRIPT % {"urls": json.dumps(URL_ATTRIBUTES),
                                                 "site": json.dumps(SITE),
                                                 "srcsets": json.dumps(SRCSET_ATTRIBUTES),
                                                 "lists": json.dumps(URL_LIST_ATTRIBUTES)}
    parts = ['<!DOCTYPE html><html><head><meta charset="utf-8">',
             '<base href="%s">' % BASE,
             '<meta http-equiv="Content-Security-Policy" content="script-src \'nonce-%s\'; '
             'object-src \'none\'; frame-src \'none\'">' % NONCE,
             '<script nonce="%s">%s</script>' % (NONCE, script),
             '</head><body><div id="jvcases">']
    for name, hosts, mailto, allowlist, text in records:
        try:
            written = ' data-shape="%s"' % html.escape(json.dumps(shape.written_tree(text)))
        except shape.Malformed:
            written = ""
        parts.append('<div class="jvcase" data-name="%s" data-tags="%s" data-hosts="%s" '
                     'data-mailto="%d"%s>' % (html.escape(name), html.escape(json.dumps(allowlist)),
                                              html.escape(json.dumps(hosts)), mailto, written))
        parts.append(text)
        parts.append('</div><span class="jvend" data-name="%s"></span>\n' % html.escape(name))
    parts.append('</div></body></html>\n')
    return "".join(parts)


def chromium_findings(browser, work, name, document):
    """Loads document in headless Chromium; returns its findings."""
    path = os.path.join(work, name + ".html")
    with open(path, "w", encoding="utf-8") as out:
        out.write(document)
    profile = tempfile.mkdtemp(prefix="profile-", dir=work)
    command = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update",
               "--disable-sync", "--user-data-dir=" + profile,
               # No name resolves: images fail at once and fire their error
               # events, and nothing leaves the machine.
               "--host-resolver-rules=MAP * ~NOTFOUND",
               "--virtual-time-budget=10000", "--dump-dom", "file://" + path]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    try:
        done = subprocess.run(command, capture_output=True, timeout=180)
    except subprocess.TimeoutExpired:
        fail("%s: Chromium did not finish the page in 180 s" % name)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    dom = done.stdout.decode("utf-8", "replace")
    found = re.search(r'<pre id="jvresult">(.*?)</pre>', dom, re.S)
    if not found:
        fail("%s: Chromium gave no findings (status %d): %s"
             % (name, done.returncode, done.stderr.decode("utf-8", "replace")[-2000:]))
    return json.loads(html.unescape(found.group(1)))


def urls_of(key, value):
    """The URLs of an attribute's value, read as urlsOf in the page does."""
    if key in URL_LIST_ATTRIBUTES:
        return value.split()
    if key not in SRCSET_ATTRIBUTES:
        return [value]
    urls, at = [], 0
    while True:
        while at < len(value) and value[at] in "\t\n\f\r ,":
            at += 1
        if at >= len(value):
            return urls
        start = at
        while at < len(value) and value[at] not in "\t\n\f\r ":
            at += 1
        url = value[start:at]
        if url.endswith(","):
            urls.append(url.rstrip(","))
            continue
        urls.append(url)
        comma = value.find(",", at)
        at = len(value) if comma < 0 else comma


def link_allowed(value, hosts, mailto):
    """A link as a browser reads it, judged by Python's URL parser."""
    if re.search(r"[\x00-\x20\x7f\\]", value):
        return False
    url = urllib.parse.urlsplit(urllib.parse.urljoin(BASE, value))
    if url.scheme == "mailto":
        return mailto
    if url.scheme not in ("http", "https") or url.username or url.password:
        return False
    return url.hostname == SITE or url.hostname in hosts


class Reader(html.parser.HTMLParser):
    """Collects what is wrong with one output."""

    def __init__(self, allowlist, hosts, mailto):
        super().__init__(convert_charrefs=True)
        self.allowlist, self.hosts, self.mailto = allowlist, hosts, mailto
        self.open, self.problems = [], []

    def handle_starttag(self, tag, attrs):
        if tag not in self.allowlist:
            self.problems.append("tag " + tag)
            return
        seen = set()
        for key, value in attrs:
            if key in seen or key not in self.allowlist[tag] or key.startswith("on"):
                self.problems.append("attribute %s of %s" % (key, tag))
            seen.add(key)
            if key in URL_ATTRIBUTES:
                for url in urls_of(key, value or ""):
                    if not link_allowed(url, self.hosts, self.mailto):
                        self.problems.append("%s of %s leads to %r" % (key, tag, url))
        if tag not in VOID:
            self.open.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.problems.append("self-closing tag " + tag)

    def handle_endtag(self, tag):
        if tag in VOID:
            self.problems.append("end tag of void " + tag)
        elif not self.open or self.open[-1] != tag:
            self.problems.append("</%s> while %s is open" % (tag, self.open[-1:] or "nothing"))
        else:
            self.open.pop()

    def handle_data(self, data):
        pass

    def handle_comment(self, data):
        self.problems.append("comment " + data)

    def handle_decl(self, decl):
        self.problems.append("declaration " + decl)

    def handle_pi(self, data):
        self.problems.append("processing instruction " + data)

    def unknown_decl(self, data):
        self.problems.append("declaration " + data)


def shape_findings(records, found):
    """What differs between the nesting each output writes and the tree
    the page holds (found's shapes), or why it is not well-formed."""
    trees = dict(found.get("shapes", []))
    problems = []
    for name, hosts, mailto, allowlist, text in records:
        try:
            shape.written_tree(text)
        except shape.Malformed as fault:
            problems.append("%s: not well-formed (%s): %r" % (name, fault, text))
            continue
        if name in trees:
            problems.append("%s: its tree in the page differs from what it writes: %r\n    %s"
                            % (name, text, shape.difference(text, json.loads(trees[name]))))
    return problems


def parser_findings(records):
    problems = []
    for name, hosts, mailto, allowlist, text in records:
        reader = Reader(allowlist, hosts, mailto)
        reader.feed(text)
        reader.close()
        if reader.open:
            reader.problems.append("left open: " + " ".join(reader.open))
        problems += ["%s: %s" % (name, p) for p in reader.problems]
    return problems


def read_records(path):
    """Each line of outputs.tcl's file as (name, hosts, mailto, allowlist,
    comment, output)."""
    records = []
    with open(path, encoding="ascii") as lines:
        for line in lines:
            name, hosts, mailto, allowlist, comment, output = line.rstrip("\n").split("\t")
            tags = {}
            for entry in allowlist.split():
                tag, _, attributes = entry.partition("=")
                tags[tag] = [a for a in attributes.split(",") if a]
            decode = lambda text: base64.b64decode(text).decode("utf-8")
            records.append((name, hosts.split(), int(mailto), tags, decode(comment),
                            decode(output)))
    return records


# Raw comments the checks must each find a fault in, as a sanitizer that
# let them through would leave them: what the check then names.
CONTROLS = [
    ("<img src=x onerror=alert(1)>", "event handler onerror"),
    ("<svg><script>alert(1)</script></svg>", "element svg"),
    ("<b>never closed", "stays open"),
    ("<a href=javascript:alert(1)>x</a>", "leads to javascript:"),
    ("<a href=//evil.example/>x</a>", "leads to //evil.example/"),
    ("<a href=https://mysite.example@evil.example/>x</a>", "leads to https://mysite.example@"),
    ("<a href=\"java&#115;cript:alert(1)\">x</a>", "leads to java"),
    ("<img src=/x.png srcset=\"//evil.example/x 2x\">", "attribute srcset"),
    ("<img src=/x.png srcset=\"/x.png 1x, //evil.example/x 2x\">", "leads to //evil.example/x"),
    ("<p style=color:red>x</p>", "attribute style"),
    ("<a href=mailto:x@y>x</a>", "leads to mailto:"),
    ("<math><mi xlink:href=javascript:alert(1)>x</mi></math>", "namespace"),
    ("<i id=x>y</i>", "attribute id"),
    # The page's tree is not the one written: the second li closes the
    # first, which address does not bound; bgsound holds nothing.
    ("<li><address><li>x</li></address></li>", "its tree in the page differs"),
    ("<b><bgsound>x</bgsound></b>", "end tag of the void element bgsound"),
    # Last: it holds the rest of the page as its text.
    ("<textarea>", "stays open"),
]


def main():
    if len(sys.argv) != 4:
        fail("usage: browser_check.py JVHOST MODULE WORK")
    jvhost, module, work = sys.argv[1:]
    browser = os.environ.get("CHROMIUM") or shutil.which("chromium")
    if not browser:
        fail("no chromium on PATH: install Debian's chromium (make test does), or set CHROMIUM")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.chmod(work, 0o755)
    outputs = os.path.join(work, "outputs.tsv")
    subprocess.run([jvhost, module, os.path.join(HERE, "outputs.tcl"), outputs], check=True)
    records = read_records(outputs)
    defaults = records[0][3]

    controls = [("control.%d" % i, [], 0, defaults, text)
                for i, (text, _) in enumerate(CONTROLS, 1)]
    found = chromium_findings(browser, work, "controls", page(controls))
    found = found["problems"] + shape_findings(controls, found) + parser_findings(controls)
    missed = [text for i, (text, expected) in enumerate(CONTROLS, 1)
              if not any(p.startswith("control.%d:" % i) and expected in p for p in found)]
    if not any("script blocked by the policy" in p for p in found):
        missed.append("(no script reported by the page's policy)")
    if missed:
        fail("the checks found no fault in the raw comments: " + "; ".join(missed))

    cases = [(name, hosts, mailto, tags, output)
             for name, hosts, mailto, tags, _, output in records]
    found = chromium_findings(browser, work, "outputs", page(cases))
    problems = found["problems"] + shape_findings(cases, found)
    if found["cases"] != len(cases):
        problems.append("the page holds %d containers of %d" % (found["cases"], len(cases)))
    problems += ["html.parser: " + p for p in parser_findings(cases)]
    if problems:
        for problem in problems[:50]:
            print(problem)
        fail("%d problems in %d outputs" % (len(problems), len(cases)))
    table = sum(1 for record in records if not record[0].startswith(("random", "soup")))
    soup = sum(1 for record in records if record[0].startswith("soup"))
    print("browser check: %d outputs (%d of the table, %d random, %d of tag soup) checked in "
          "Chromium and html.parser, each container's tree the one its output writes; the "
          "checks found the fault of each of %d raw comments"
          % (len(cases), table, len(cases) - table - soup, soup, len(CONTROLS)))


if __name__ == "__main__":
    main()
