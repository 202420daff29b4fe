/*
 * UnquoteHtml on a table of cases.
 */

#include "codec/codec.h"
#include "support.h"

namespace {

using jvtest::Unquote;

struct Case {
    std::string_view input;
    std::string_view expected;
};

TEST(UnquoteHtml, DecodesTheSixSequencesAndNothingElse) {
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a &lt;b&gt; &amp; c", "a <b> & c"},
        {"&quot;x&#34;", "\"x\""},
        {"&#39;", "'"},
        {"&amp;&#39;&quot;&#34;&lt;&gt;", "&'\"\"<>"},
        {"&amp;lt;", "&lt;"}, // one pass: the output is not read again
        {"&amp;amp;", "&amp;"},
        {"&&lt;", "&<"}, // a lone '&' before a sequence
        {"&lt", "&lt"},  // no semicolon at the end of the text
        {"&lt ;", "&lt ;"},
        {"&quot", "&quot"},
        {"&#3", "&#3"},
        {"&", "&"},
        {"&&&", "&&&"},
        {"&LT;&Amp;&QUOT;", "&LT;&Amp;&QUOT;"}, // case matters
        {"&#60;&#x3c;&#039;&apos;&nbsp;", "&#60;&#x3c;&#039;&apos;&nbsp;"},
        {"caf\xc3\xa9 &lt;\xff\x80&gt;", "caf\xc3\xa9 <\xff\x80>"},
        {"x&lt;", "x<"},
        {"&gt;x", ">x"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Unquote(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(UnquoteHtml, AppendsToWhatTheStringHolds) {
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    Tcl_DStringAppend(&ds, std::string(300, 'x').c_str(), 300);
    EXPECT_TRUE(jvhtml::UnquoteHtml(&ds, "&lt;y"));
    EXPECT_EQ(jvtest::Take(&ds), std::string(300, 'x') + "<y");
}

TEST(UnquoteHtml, ReadsOnlyTheGivenLength) {
    const char text[] = "&lt;&gt;";
    EXPECT_EQ(Unquote(std::string_view(text, 6)), "<&g");
}

} // namespace
