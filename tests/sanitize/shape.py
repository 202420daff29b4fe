"""The nesting a sanitizer's output writes, and the tree a browser builds.

An output of jvhtml::sanitize is meant to be well-formed: every element it
opens it closes, innermost first, void elements have no end tag, and text
is escaped. written_tree() reads the tree it writes, or raises Malformed
saying where it is not well-formed; TREE_SCRIPT, run in a page, gives the
tree the browser builds from it in a div of the page (innerHTML, the
fragment parser with a div as its context) in the same form, so that the
two compare as values:

    tree     = [node, ...]
    node     = "text" | [name, [[attribute, value], ...], tree]

Names are the browser's local names, with "svg:" or "math:" before those
of another namespace; adjacent text is one string. Shared by the browser
test (browser_check.py) and the shape test (shape_check.py).
"""

import html
import json
import re

# Elements the browser's tree builder never keeps open in a page's body:
# written without an end tag, they hold nothing.
VOID = {"area", "base", "basefont", "bgsound", "br", "embed", "hr", "img", "input",
        "keygen", "link", "meta", "param", "source", "track", "wbr"}

TAG = re.compile(r"<(/?)([A-Za-z][A-Za-z0-9]*)((?:[\t\n\f\r ]+[^\t\n\f\r />=\"'<]+"
                 r"(?:=\"[^\"]*\"|='[^']*')?)*)[\t\n\f\r ]*(/?)>")
ATTRIBUTE = re.compile(r"[\t\n\f\r ]+([^\t\n\f\r />=\"'<]+)(?:=\"([^\"]*)\"|='([^']*)')?")


class Malformed(Exception):
    pass


def _text(tree, text):
    if not text:
        return
    if tree and isinstance(tree[-1], str):
        tree[-1] += text
    else:
        tree.append(text)


def written_tree(output):
    """The tree output writes, read as the browser reads its characters
    (CR LF and CR as LF; a NUL in text dropped, in a value U+FFFD; the
    first newline in a pre or listing dropped), or Malformed."""
    source = output.replace("\r\n", "\n").replace("\r", "\n")
    root = []
    stack = [("#root", root)]
    at = 0
    newline_dropped = False
    while True:
        lt = source.find("<", at)
        text = source[at:] if lt < 0 else source[at:lt]
        text = html.unescape(text.replace("\0", ""))
        if newline_dropped and text.startswith("\n"):
            text = text[1:]
        newline_dropped = False
        _text(stack[-1][1], text)
        if lt < 0:
            break
        tag = TAG.match(source, lt)
        if not tag:
            raise Malformed("'<' that starts no tag at offset %d: %r"
                            % (lt, source[lt:lt + 40]))
        end, name, attributes, slash = tag.groups()
        name = name.lower()
        at = tag.end()
        if end:
            if attributes or slash:
                raise Malformed("end tag </%s> with attributes or '/'" % name)
            if name in VOID:
                raise Malformed("end tag of the void element %s" % name)
            if stack[-1][0] != name:
                raise Malformed("</%s> while %s is open" % (name, stack[-1][0]
                                                          if len(stack) > 1 else "nothing"))
            stack.pop()
            continue
        if slash and name not in VOID:
            raise Malformed("<%s/>: the browser reads no '/' on an element that is not void" % name)
        pairs, seen = [], set()
        for match in ATTRIBUTE.finditer(attributes):
            key = match.group(1).lower()
            value = match.group(2) if match.group(2) is not None else (match.group(3) or "")
            if key in seen:
                raise Malformed("attribute %s written twice on %s" % (key, name))
            seen.add(key)
            pairs.append([key, html.unescape(value.replace("\0", "\ufffd"))])
        children = []
        stack[-1][1].append([name, pairs, children])
        if name not in VOID:
            stack.append((name, children))
            newline_dropped = name in ("pre", "listing")
    if len(stack) > 1:
        raise Malformed("left open: " + " ".join(name for name, _ in stack[1:]))
    return root


def shown(tree):
    """A tree as one line: name[attribute=value ...](children), text as
    a JSON string."""
    parts = []
    for node in tree:
        if isinstance(node, str):
            parts.append(json.dumps(node, ensure_ascii=False))
        else:
            name, attributes, children = node
            attributes = "".join(" %s=%s" % (k, json.dumps(v, ensure_ascii=False))
                                 for k, v in attributes)
            parts.append("%s%s(%s)" % (name, "[%s]" % attributes.strip() if attributes else "",
                                       shown(children)))
    return " ".join(parts)


# Defines jvTree(node), the tree of node's children in the form above
# (a template's children are its content's), and jvShapes(outputs), the
# trees of each output parsed in a div of the page, as JSON texts.
TREE_SCRIPT = r"""
var jvNamespaces = {'http://www.w3.org/1999/xhtml': '',
                    'http://www.w3.org/2000/svg': 'svg:',
                    'http://www.w3.org/1998/Math/MathML': 'math:'};
function jvTree(node) {
  var out = [];
  var kids = node.content && node.localName === 'template' ? node.content.childNodes
                                                             : node.childNodes;
  for (var i = 0; i < kids.length; i++) {
    var kid = kids[i];
    if (kid.nodeType === 3) {
      if (out.length && typeof out[out.length - 1] === 'string') out[out.length - 1] += kid.data;
      else if (kid.data !== '') out.push(kid.data);
    } else if (kid.nodeType === 1) {
      var prefix = jvNamespaces[kid.namespaceURI];
      if (prefix === undefined) prefix = kid.namespaceURI + ':';
      var attributes = [];
      for (var j = 0; j < kid.attributes.length; j++)
        attributes.push([kid.attributes[j].name, kid.attributes[j].value]);
      out.push([prefix + kid.localName, attributes, jvTree(kid)]);
    } else if (kid.nodeType === 8) {
      out.push(['#comment', [], [kid.data]]);
    } else {
      out.push(['#node' + kid.nodeType, [], []]);
    }
  }
  return out;
}
function jvShapes(outputs) {
  var box = document.createElement('div');
  document.body.appendChild(box);
  var trees = [];
  for (var i = 0; i < outputs.length; i++) {
    box.innerHTML = outputs[i];
    trees.push(JSON.stringify(jvTree(box)));
  }
  box.remove();
  return trees;
}
"""


def first_difference(written, browser, path=""):
    """Where the two trees first differ: the path of names down to the
    first node that is not the same in both, and the two nodes."""
    for index in range(max(len(written), len(browser))):
        ours = written[index] if index < len(written) else None
        theirs = browser[index] if index < len(browser) else None
        if ours == theirs:
            continue
        if (isinstance(ours, list) and isinstance(theirs, list) and ours[:2] == theirs[:2]):
            return first_difference(ours[2], theirs[2], "%s/%s[%d]" % (path, ours[0], index))
        show = lambda node: "nothing" if node is None else shown([node])
        return "at %s child %d: written %s, browser %s" % (path or "/", index, show(ours),
                                                            show(theirs))
    return "nowhere"


def difference(output, browser_tree):
    """None when browser_tree is the tree output writes, else what is
    wrong: the two trees as lines, or why the output is not well-formed."""
    try:
        written = written_tree(output)
    except Malformed as fault:
        return "not well-formed (%s); the browser's tree: %s" % (fault, shown(browser_tree))
    if written == browser_tree:
        return None
    return "written: %s\n    browser: %s\n    first: %s" % (
        shown(written), shown(browser_tree), first_difference(written, browser_tree))
