/*
 * ParseAttributes: the table of attribute texts and the fields each gives,
 * in every mode; separators; and reads and writes confined to the text.
 */

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "attributes/attributes.h"
#include "host/sets.h"
#include "support.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// One bit for each combination of the two flags, so a table row can name several. kBoth is a bit
// of its own, not kMinimize | kUnquote: a row that holds whenever minimize is on needs kMinimize |
// kBoth.
enum Mode { kPlain = 1, kMinimize = 2, kUnquote = 4, kBoth = 8, kAll = 15 };

/*
 * Parses a copy of text that ends on the last byte of a readable page, the
 * terminating NUL included, so any read or write past it faults. Checks that
 * the text is byte for byte the same afterwards.
 */
Fields Parse(std::string_view text, bool minimize, bool unquote) {
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds the text plus its NUL up to whole pages. With 4096-byte pages, 4095 characters fit in
    // one page and 4096 need two; empty text still takes one.
    const std::size_t pages = (text.size() + 1 + page - 1) / page;
    // Maps one page more than the text needs, to serve as the guard behind it.
    char *base = static_cast<char *>(mmap(nullptr, (pages + 1) * page, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    EXPECT_NE(base, MAP_FAILED);
    EXPECT_EQ(mprotect(base + pages * page, page, PROT_NONE), 0);
    // Counts back from the guard page so that the NUL falls on the last accessible byte. A
    // three-character text starts four bytes before the guard.
    char *start = base + pages * page - (text.size() + 1);
    std::memcpy(start, text.data(), text.size());
    start[text.size()] = '\0';

    Ns_Set *set = Ns_SetCreate(nullptr);
    // The end pointer is the address of the NUL, so the terminator is outside the range to be
    // parsed.
    jvhtml::ParseAttributes(start, start + text.size(), set, minimize, unquote);
    // Compares one byte more than the text, so a change to the NUL is caught as well.
    EXPECT_EQ(std::string_view(start, text.size() + 1), std::string(text) + '\0')
        << "input changed: " << text;
    // The fields are copied into strings of their own, because the set and the mapping are both
    // released before the return.
    Fields fields(set->fields.begin(), set->fields.end());
    delete set;
    munmap(base, (pages + 1) * page);
    return fields;
}

// The expected fields are compared as a whole vector, so their order, repeats and empty names all
// matter. The modes member is a mask of Mode bits under which the row holds.
struct Case {
    std::string_view text;
    int modes;
    Fields fields;
};

// Rows with the same text and different masks show what a flag changes. A value loses a matching
// pair at its ends, and '=' counts as such a pair: "a==b=" gives b, while "a==b" keeps "=b" and
// the lone '=' of "a==" stays. Unquoting touches values and not names: "&lt;=&lt;" keeps its name
// and gives the value "<".
const Case kCases[] = {
    {"", kAll, {}},
    {" \t\n\v\f\r ", kAll, {}},
    {"href=\"a.html\" target=_top nowrap",
     kPlain | kUnquote,
     {{"href", "a.html"}, {"target", "_top"}, {"nowrap", "nowrap"}}},
    {"href=\"a.html\" target=_top nowrap",
     kMinimize | kBoth,
     {{"href", "a.html"}, {"target", "_top"}, {"", "nowrap"}}},
    {"a = b", kAll, {{"a", "b"}}},
    {"a= \"b c\"", kAll, {{"a", "b c"}}},
    {"a='b\"c'", kAll, {{"a", "b\"c"}}},
    {"a=\"\"", kAll, {{"a", ""}}},
    {"a=", kAll, {{"a", ""}}},
    {"a=   ", kAll, {{"a", ""}}},
    {"\"foo\"=bar", kAll, {{"\"foo\"", "bar"}}},
    {"\"foo\"", kPlain | kUnquote, {{"\"foo\"", "\"foo\""}}},
    {"\"foo\"", kMinimize | kBoth, {{"", "\"foo\""}}},
    {"=b", kAll, {{"", "b"}}},
    {"=", kAll, {{"", ""}}},
    {"a==b=", kAll, {{"a", "b"}}},
    {"a==b", kAll, {{"a", "=b"}}},
    {"a==", kAll, {{"a", "="}}},
    {"a===", kAll, {{"a", ""}}},
    {"a=b=c", kAll, {{"a", "b=c"}}},
    {"a=b\"c", kAll, {{"a", "b\"c"}}},
    {"a=\"b\"c=d", kAll, {{"a", "b"}, {"c", "d"}}},
    {"a=\"b\" \"c\"", kPlain | kUnquote, {{"a", "b"}, {"\"c\"", "\"c\""}}},
    {"a='it''s'", kPlain | kUnquote, {{"a", "it"}, {"'s'", "'s'"}}},
    {"a=\"b'", kAll, {{"a", "\"b'"}}},
    {"a=\"", kAll, {{"a", "\""}}},
    {"a='", kAll, {{"a", "'"}}},
    {"\"abc", kPlain | kUnquote, {{"\"abc", "\"abc"}}},
    {"\"abc", kMinimize | kBoth, {{"", "\"abc"}}},
    {"\"a b\"=c", kAll, {{"\"a b\"", "c"}}},
    {"a\"b=c", kAll, {{"a\"b", "c"}}},
    {"\"a\"b", kPlain, {{"\"a\"", "\"a\""}, {"b", "b"}}},
    {"a=1 a=2", kAll, {{"a", "1"}, {"a", "2"}}},
    {"a b a", kPlain, {{"a", "a"}, {"b", "b"}, {"a", "a"}}},
    {"a b a", kMinimize, {{"", "a"}, {"", "b"}, {"", "a"}}},
    {"a b=", kMinimize, {{"", "a"}, {"b", ""}}},
    {"a=&amp;lt; b=\"&quot;x&#34;\"", kUnquote | kBoth, {{"a", "&lt;"}, {"b", "\"x\""}}},
    {"a=&amp;lt; b=\"&quot;x&#34;\"",
     kPlain | kMinimize,
     {{"a", "&amp;lt;"}, {"b", "&quot;x&#34;"}}},
    {"&lt;=&lt;", kUnquote | kBoth, {{"&lt;", "<"}}},
    {"&lt;=&lt;", kPlain | kMinimize, {{"&lt;", "&lt;"}}},
    {"&lt;", kUnquote, {{"&lt;", "<"}}},
    {"&lt;", kBoth, {{"", "<"}}},
    {"&lt;", kPlain, {{"&lt;", "&lt;"}}},
    {"a=\"&quot;\"", kUnquote, {{"a", "\""}}},
    {"a=&quot;b&quot;", kUnquote, {{"a", "\"b\""}}}, // decoded after stripping, never stripped
    {"x=y", kAll, {{"x", "y"}}},
    {"\xff=\x80\xa0 \xc3\xa9t\xc3\xa9",
     kPlain,
     {{"\xff", "\x80\xa0"}, {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}}},
    // The literals are split only to end the hex escapes: one case, as written.
    // clang-format off
    {"a\xa0" "b \x85 c\x1c" "d", kPlain,
     {{"a\xa0" "b", "a\xa0" "b"}, {"\x85", "\x85"}, {"c\x1c" "d", "c\x1c" "d"}}},
    // clang-format on
};

TEST(ParseAttributes, TableInEveryMode) {
    for (const Case &c : kCases) {
        // Ties each Mode bit to the pair of flags it stands for; a mode added to the enum needs a
        // tuple here or its rows are never run.
        for (const auto &[mode, minimize, unquote] :
             {std::tuple{kPlain, false, false}, std::tuple{kMinimize, true, false},
              std::tuple{kUnquote, false, true}, std::tuple{kBoth, true, true}}) {
            // A text may have no row for some mode, as "a b a" has none with unquoting, and that
            // combination is then simply not checked.
            if (c.modes & mode) {
                EXPECT_EQ(Parse(c.text, minimize, unquote), c.fields)
                    << "text: " << c.text << " minimize " << minimize << " unquote " << unquote;
            }
        }
    }
}

TEST(ParseAttributes, EveryWhitespaceByteSeparatesAndSurroundsEquals) {
    for (const char ws : {' ', '\t', '\n', '\v', '\f', '\r'}) {
        const std::string w(1, ws);
        // With a space the text is " a = b  c d= 'e f' ": whitespace at both ends, on both sides
        // of an equals sign, doubled between attributes, and inside quotes. Only the quoted one
        // survives, in the value of d.
        const std::string text = w + "a" + w + "=" + w + "b" + w + w + "c" + w + "d=" + w + "'e" +
                                 w + "f'" + w;
        EXPECT_EQ(Parse(text, false, false), (Fields{{"a", "b"}, {"c", "c"}, {"d", "e" + w + "f"}}))
            << "byte " << static_cast<int>(ws);
    }
}

TEST(ParseAttributes, NoOtherByteIsWhitespace) {
    // Starts at 1 because strchr also matches the terminator when asked for byte 0.
    for (int byte = 1; byte < 256; ++byte) {
        // Leaves out the six whitespace bytes, and the equals sign and two quotes, which have a
        // meaning of their own to the parser.
        if (std::strchr(" \t\n\v\f\r=\"'", byte) != nullptr) {
            continue;
        }
        // The byte sits inside both the name and the value. If it separated, "a?b=c?d" would break
        // into more than one field.
        const std::string text = std::string("a") + static_cast<char>(byte) + "b=c" +
                                 static_cast<char>(byte) + "d";
        // The equals sign is at index 3, so the name is the first three bytes and the value runs
        // from index 4 to the end.
        EXPECT_EQ(Parse(text, false, false), (Fields{{text.substr(0, 3), text.substr(4)}}))
            << "byte " << byte;
    }
}

// Relies on the guard page in Parse: looking one byte beyond the NUL for a closing quote or more
// of a value would fault.
TEST(ParseAttributes, TokensThatTouchTheLastByte) {
    // Each of these ends the text inside a token, a quote or a value. One a line:
    // clang-format off
    const Case cases[] = {
        {"a", kPlain, {{"a", "a"}}},
        {"a=b", kPlain, {{"a", "b"}}},
        {"a=\"b\"", kPlain, {{"a", "b"}}},
        {"a=\"b", kPlain, {{"a", "\"b"}}},
        {"'", kPlain, {{"'", "'"}}},
        {"a='", kPlain, {{"a", "'"}}},
        {"a ", kPlain, {{"a", "a"}}},
    };
    // clang-format on
    for (const Case &c : cases) {
        // The modes member is not consulted here. None of these texts holds an '&', so the same
        // fields are expected with unquoting on or off.
        for (const bool unquote : {false, true}) {
            EXPECT_EQ(Parse(c.text, false, unquote), c.fields) << c.text;
        }
    }
}

} // namespace
