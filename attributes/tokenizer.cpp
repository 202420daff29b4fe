/*
 * tokenizer.cpp --
 *
 *	The attribute tokenizer: one pass over the text, no copy of it.
 */

#include <array>
#include <cstdint>
#include <cstring>

#include "attributes/attributes.h"
#include "codec/codec.h"
#include "module/dstring.h"

namespace jvhtml {
namespace {

enum ByteClass : std::uint8_t {
    kWhitespace = 1, /* space, tab, line feed, vertical tab, form feed, CR */
    kQuote = 2,      /* opens a quoted name or value */
    kEnclosing = 4,  /* stripped from both ends of a value */
    kEquals = 8,
};

constexpr std::array<std::uint8_t, 256> MakeByteClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (const unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
        classes[c] |= kWhitespace;
    }
    classes['"'] |= kQuote | kEnclosing;
    classes['\''] |= kQuote | kEnclosing;
    classes['='] |= kEnclosing | kEquals;
    return classes;
}

constexpr std::array<std::uint8_t, 256> kByteClasses = MakeByteClasses();

bool Is(char c, ByteClass byteClass) {
    return (kByteClasses[static_cast<unsigned char>(c)] & byteClass) != 0;
}

char *SkipWhitespace(char *p, char *end) {
    while (p < end && Is(*p, kWhitespace)) {
        ++p;
    }
    return p;
}

/*
 * Returns the end of the token from p up to the first byte of one of the
 * classes in stop, or end.
 */
char *TokenEnd(char *p, char *end, unsigned stop) {
    while (p < end && (kByteClasses[static_cast<unsigned char>(*p)] & stop) == 0) {
        ++p;
    }
    return p;
}

/*
 * p is at a quote byte. Returns the position just after the next byte equal
 * to it, so that the closing quote belongs to the token; end when the quote
 * is never closed.
 */
char *QuotedTokenEnd(char *p, char *end) {
    void *closing = std::memchr(p + 1, *p, static_cast<std::size_t>(end - (p + 1)));
    return closing ? static_cast<char *>(closing) + 1 : end;
}

} // namespace

void ParseAttributes(char *text, char *end, Ns_Set *set, bool minimize, bool unquote) {
    ScopedDString unquotedValue;
    char *p = text;
    while (p < end) {
        p = SkipWhitespace(p, end);
        if (p == end) {
            break;
        }

        char *const keyStart = p;
        char *const keyEnd = Is(*p, kQuote) ? QuotedTokenEnd(p, end)
                                            : TokenEnd(p, end, kWhitespace | kEquals);
        p = SkipWhitespace(keyEnd, end);

        const bool hasNoValue = p == end || *p != '=';
        char *valueStart = keyStart;
        char *valueEnd = keyEnd;
        if (!hasNoValue) {
            valueStart = SkipWhitespace(p + 1, end);
            valueEnd = valueStart < end && Is(*valueStart, kQuote)
                           ? QuotedTokenEnd(valueStart, end)
                           : TokenEnd(valueStart, end, kWhitespace);
            p = valueEnd;
            if (valueEnd - valueStart >= 2 && Is(*valueStart, kEnclosing) &&
                valueEnd[-1] == *valueStart) {
                ++valueStart;
                --valueEnd;
            }
        }

        /*
         * Key and value are handed on as strings ended in place. A value
         * read after '=' always ends beyond the key's end, so the two NULs
         * never fall on the same byte.
         */
        const char savedValueByte = *valueEnd;
        const char savedKeyByte = *keyEnd;
        *valueEnd = '\0';
        *keyEnd = '\0';

        /*
         * Every sequence starts with '&': a value without one is its own
         * decoding and is handed on in place, not copied into the scratch
         * string first.
         */
        const std::size_t valueLength = static_cast<std::size_t>(valueEnd - valueStart);
        const bool decode = unquote && std::memchr(valueStart, '&', valueLength) != nullptr;
        const char *value = valueStart;
        /*
         * The scratch string is empty, so a value that Tcl holds is refused
         * only when it is one byte longer than a dynamic string can be and
         * holds no sequence: then it is its own decoding too.
         */
        if (decode && UnquoteHtml(unquotedValue.get(), std::string_view(valueStart, valueLength))) {
            value = Tcl_DStringValue(unquotedValue.get());
        }
        Ns_SetPut(set, minimize && hasNoValue ? "" : keyStart, value);
        if (decode) {
            Tcl_DStringSetLength(unquotedValue.get(), 0);
        }

        *keyEnd = savedKeyByte;
        *valueEnd = savedValueByte;
    }
}

} // namespace jvhtml
