/*
 * QuoteHtml on a table of cases under every choice of the two flags, and
 * the round trip through UnquoteHtml on random text.
 */

#include <cstring>
#include <random>

#include "codec/codec.h"
#include "codec/entities.h"
#include "support.h"

namespace {

using jvtest::Quote;
using jvtest::Unquote;

// One input with the expected result for each choice of flags. Rows are filled by position, so the
// order of the fields matters: keepSingle comes before keepDouble, although Quote takes the
// double-quote flag first.
struct Case {
    std::string_view input;
    std::string_view plain; /* both quotes escaped */
    std::string_view keepSingle;
    std::string_view keepDouble;
    std::string_view keepBoth;
};

TEST(QuoteHtml, TableUnderEveryFlag) {
    const Case cases[] = {
        {"", "", "", "", ""},
        {"plain text", "plain text", "plain text", "plain text", "plain text"},
        {"&", "&amp;", "&amp;", "&amp;", "&amp;"},
        {"<", "&lt;", "&lt;", "&lt;", "&lt;"},
        {">", "&gt;", "&gt;", "&gt;", "&gt;"},
        {"\"", "&quot;", "&quot;", "\"", "\""},
        {"'", "&#39;", "'", "&#39;", "'"},
        {"<a href=\"x\">Fish & 'Chips'</a>",
         "&lt;a href=&quot;x&quot;&gt;Fish &amp; &#39;Chips&#39;&lt;/a&gt;",
         "&lt;a href=&quot;x&quot;&gt;Fish &amp; 'Chips'&lt;/a&gt;",
         "&lt;a href=\"x\"&gt;Fish &amp; &#39;Chips&#39;&lt;/a&gt;",
         "&lt;a href=\"x\"&gt;Fish &amp; 'Chips'&lt;/a&gt;"},
        {"&amp;", "&amp;amp;", "&amp;amp;", "&amp;amp;", "&amp;amp;"},
        {"&lt;&#39;", "&amp;lt;&amp;#39;", "&amp;lt;&amp;#39;", "&amp;lt;&amp;#39;",
         "&amp;lt;&amp;#39;"},
        {"\"\"''", "&quot;&quot;&#39;&#39;", "&quot;&quot;''", "\"\"&#39;&#39;", "\"\"''"},
        {"caf\xc3\xa9 \x80\xff<\xfe", "caf\xc3\xa9 \x80\xff&lt;\xfe",
         "caf\xc3\xa9 \x80\xff&lt;\xfe", "caf\xc3\xa9 \x80\xff&lt;\xfe",
         "caf\xc3\xa9 \x80\xff&lt;\xfe"},
        {"\x01\x1f\x7f=;#", "\x01\x1f\x7f=;#", "\x01\x1f\x7f=;#", "\x01\x1f\x7f=;#",
         "\x01\x1f\x7f=;#"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Quote(c.input, false, false), c.plain) << c.input;
        // The flags after the input are keepDouble, then keepSingle, so false, true leaves only
        // the single quote as it is: for two double and two single quotes the result is
        // &quot;&quot;''.
        EXPECT_EQ(Quote(c.input, false, true), c.keepSingle) << c.input;
        EXPECT_EQ(Quote(c.input, true, false), c.keepDouble) << c.input;
        EXPECT_EQ(Quote(c.input, true, true), c.keepBoth) << c.input;
    }
}

TEST(QuoteHtml, EveryByteOnItsOwn) {
    for (int byte = 1; byte < 256; ++byte) {
        const std::string text(1, static_cast<char>(byte));
        // A byte stands for itself unless the switch replaces it, so the five cases are the whole
        // set that may change. Bytes from 128 up must come through untouched.
        std::string expected = text;
        switch (byte) {
        case '&': expected = "&amp;"; break;
        case '<': expected = "&lt;"; break;
        case '>': expected = "&gt;"; break;
        case '"': expected = "&quot;"; break;
        case '\'': expected = "&#39;"; break;
        }
        EXPECT_EQ(Quote(text, false, false), expected) << "byte " << byte;
    }
}

TEST(QuoteHtml, AppendsToWhatTheStringHolds) {
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    // The prefix itself holds special bytes: if escaping went over what the string already has, it
    // would come back as &lt;kept&gt;.
    Tcl_DStringAppend(&ds, "<kept>", 6);
    // Each '<' becomes four bytes, so the result is 6 + 1000 bytes. That outgrows the static space
    // of a Tcl_DString, and the prefix must survive the move to the heap.
    EXPECT_TRUE(jvhtml::QuoteHtml(&ds, std::string(250, '<'), false, false));
    std::string expected = "<kept>";
    for (int i = 0; i < 250; ++i) {
        expected += "&lt;";
    }
    EXPECT_EQ(jvtest::Take(&ds), expected);
}

/* No '<' or '>', and every '&' starts one of the module's sequences. */
void ExpectSafeMarkup(const std::string &html) {
    EXPECT_EQ(html.find_first_of("<>"), std::string::npos) << html;
    // The search goes on one byte after each '&', so in &amp;lt; only the first byte is checked
    // and the bare lt; counts as text.
    for (std::size_t at = html.find('&'); at != std::string::npos; at = html.find('&', at + 1)) {
        bool known = false;
        for (const std::string_view sequence : {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"}) {
            // compare cuts the range at the end of html, so a sequence broken off there, such as
            // &am, is unequal rather than read past the end.
            known |= html.compare(at, sequence.size(), sequence) == 0;
        }
        EXPECT_TRUE(known) << "bare & at " << at << " in " << html;
    }
}

// Bytes from 1 to 255 in any order, so the text need not be valid UTF-8. Length 0 can occur, and
// the generator is passed by reference so that each call goes on from the last.
std::string RandomBytes(std::mt19937 &random) {
    std::uniform_int_distribution<int> length(0, 64);
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<int> special(0, 3);
    std::string text(static_cast<std::size_t>(length(random)), ' ');
    for (char &c : text) {
        // Special bytes often enough that sequences collide and nest.
        c = special(random) == 0 ? "&<>\"';#aq"[byte(random) % 9] : static_cast<char>(byte(random));
    }
    return text;
}

std::string RandomUtf8(std::mt19937 &random) {
    std::uniform_int_distribution<int> length(0, 32);
    std::uniform_int_distribution<std::uint32_t> codePoint(1, 0x10FFFF);
    std::string text;
    for (int n = length(random); n > 0; --n) {
        // About one character in eight is drawn from the five special ones, as a code point picked
        // evenly from the whole range would hardly ever be one.
        std::uint32_t c = codePoint(random) % 8 == 0 ? "&<>\"'"[codePoint(random) % 5]
                                                     : codePoint(random);
        // Surrogates have no UTF-8 form, so they become one more '&'.
        if (c >= 0xD800 && c <= 0xDFFF) {
            c = '&';
        }
        // The size of the code point picks one to four bytes: 0xE9 gives C3 A9, and 0x1F600 gives
        // F0 9F 98 80.
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

TEST(QuoteHtml, DecodingTheResultGivesTheTextBack) {
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(20261222);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = i % 2 ? RandomBytes(random) : RandomUtf8(random);
        for (const bool keepDouble : {false, true}) {
            for (const bool keepSingle : {false, true}) {
                const std::string html = Quote(text, keepDouble, keepSingle);
                // This holds with quotes kept too, because '&' is escaped under every flag: the
                // text &quot; becomes &amp;quot; and decodes once, back to &quot; and not to a
                // quote.
                ASSERT_EQ(Unquote(html), text) << "html: " << html;
                ExpectSafeMarkup(html);
                // ExpectSafeMarkup does not look at quotes, since whether one may remain depends
                // on the flags.
                if (!keepDouble) {
                    EXPECT_EQ(html.find('"'), std::string::npos) << html;
                }
                if (!keepSingle) {
                    EXPECT_EQ(html.find('\''), std::string::npos) << html;
                }
            }
        }
    }
}

} // namespace
