/*
 * The fast routines against the byte-at-a-time reference: every escaper
 * path this processor can run, and the decoder, on tables of edge bytes,
 * every length up to 300, runs that end at vector boundaries, and random
 * text.
 */

#include <algorithm>
#include <random>

#include "codec/codec.h"
#include "codec/quote_paths.h"
#include "reference/reference.h"
#include "support.h"

namespace {

const char *Name(jvhtml::QuotePath path) {
    switch (path) {
    case jvhtml::QuotePath::kScalar: return "scalar";
    case jvhtml::QuotePath::kSse2: return "sse2";
    case jvhtml::QuotePath::kAvx2: return "avx2";
    }
    return "?";
}

std::string ReferenceQuote(const std::string &text, bool keepDouble, bool keepSingle) {
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    reference::QuoteHtml(&ds, text.c_str(), keepDouble, keepSingle);
    return jvtest::TakeText(&ds);
}

std::string ReferenceUnquote(const std::string &text) {
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    reference::UnquoteHtml(&ds, text.c_str());
    return jvtest::TakeText(&ds);
}

/* Checks every path and every flag choice, and the decoder, on one text. */
void ExpectSameAsReference(const std::string &text) {
    for (const jvhtml::QuotePath path : jvhtml::AvailableQuotePaths()) {
        for (const bool keepDouble : {false, true}) {
            for (const bool keepSingle : {false, true}) {
                Tcl_DString ds;
                Tcl_DStringInit(&ds);
                ASSERT_TRUE(jvhtml::QuoteHtmlOn(path, &ds, text, keepDouble, keepSingle));
                ASSERT_EQ(jvtest::TakeText(&ds), ReferenceQuote(text, keepDouble, keepSingle))
                    << Name(path) << " keepDouble " << keepDouble << " keepSingle "
                    << keepSingle << " text: " << text;
            }
        }
    }
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    ASSERT_TRUE(jvhtml::UnquoteHtml(&ds, text));
    ASSERT_EQ(jvtest::TakeText(&ds), ReferenceUnquote(text)) << "text: " << text;
}

TEST(Paths, ScalarAlwaysAndSse2OnX86) {
    const std::vector<jvhtml::QuotePath> paths = jvhtml::AvailableQuotePaths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), jvhtml::QuotePath::kScalar);
#if JVHTML_HAVE_X86_PATHS
    EXPECT_NE(std::find(paths.begin(), paths.end(), jvhtml::QuotePath::kSse2), paths.end());
#endif
}

TEST(Paths, EveryByteAtEveryPositionOfTwoVectors) {
    for (int byte = 1; byte < 256; ++byte) {
        for (std::size_t at = 0; at < 70; ++at) {
            std::string text(70, 'x');
            text[at] = static_cast<char>(byte);
            ExpectSameAsReference(text);
        }
    }
}

TEST(Paths, EveryLengthUpTo300) {
    std::mt19937 random(300);
    for (std::size_t length = 0; length <= 300; ++length) {
        for (const std::string_view alphabet :
             {"ab", "a&<>\"'", "&&&&", "&lt;&amp;\"'x", "&#39;&#34;&quot;&gt"}) {
            std::string text(length, ' ');
            for (char &c : text) {
                c = alphabet[random() % alphabet.size()];
            }
            ExpectSameAsReference(text);
        }
        ExpectSameAsReference(std::string(length, '"'));
    }
}

TEST(Paths, SpecialBytesAtVectorBoundaries) {
    for (const std::size_t width : {16u, 32u}) {
        for (const std::size_t blocks : {1u, 2u, 3u}) {
            const std::size_t size = width * blocks;
            for (const char special : {'&', '<', '>', '"', '\''}) {
                for (const std::size_t at : {std::size_t{0}, width - 1, width, size - 1}) {
                    if (at >= size) {
                        continue;
                    }
                    std::string text(size, 'q');
                    text[at] = special;
                    ExpectSameAsReference(text);
                    ExpectSameAsReference(text + "z");
                    ExpectSameAsReference(text.substr(1));
                }
                ExpectSameAsReference(std::string(size, special));
                ExpectSameAsReference(std::string(size - 1, 'q') + "&lt;");
            }
        }
    }
}

TEST(Paths, RandomText) {
    std::mt19937 random(4096);
    std::uniform_int_distribution<int> byte(1, 255);
    for (int i = 0; i < 3000; ++i) {
        std::string text(static_cast<std::size_t>(random() % 1500), ' ');
        const unsigned density = 1 + random() % 8;
        for (char &c : text) {
            c = random() % density == 0 ? "&<>\"';#alqg"[random() % 11]
                                        : static_cast<char>(byte(random));
        }
        ExpectSameAsReference(text);
    }
}

} // namespace
