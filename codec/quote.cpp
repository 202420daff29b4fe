/*
 * quote.cpp --
 *
 *	Escaping of the characters that have a meaning in HTML markup.
 */

#include <cstdint>
#include <cstring>

#include "codec/codec.h"
#include "codec/entities.h"

namespace jvhtml {
namespace {

/* What the escaper writes for one byte, under one choice of the two flags. */
struct Escape {
    std::uint8_t length; /* 0: the byte is written as itself */
    char text[kLongestEntity];
};

using EscapeTable = std::array<Escape, 256>;

constexpr EscapeTable MakeEscapeTable(bool keepDouble, bool keepSingle) {
    EscapeTable table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        const std::string_view sequence =
            EscapeSequence(static_cast<unsigned char>(byte), keepDouble, keepSingle);
        table[byte].length = static_cast<std::uint8_t>(sequence.size());
        for (std::size_t i = 0; i < sequence.size(); ++i) {
            table[byte].text[i] = sequence[i];
        }
    }
    return table;
}

/* Indexed by keepDouble * 2 + keepSingle. */
constexpr std::array<EscapeTable, 4> kEscapeTables{
    MakeEscapeTable(false, false),
    MakeEscapeTable(false, true),
    MakeEscapeTable(true, false),
    MakeEscapeTable(true, true),
};

} // namespace

/*
 * Measures the result first, so that the destination grows exactly once
 * and the limit is checked before anything is written; then copies the
 * runs between special bytes whole.
 */
bool QuoteHtml(Tcl_DString *ds, std::string_view text, bool keepDouble,
               bool keepSingle) {
    const EscapeTable &table = kEscapeTables[(keepDouble ? 2 : 0) + (keepSingle ? 1 : 0)];

    std::size_t resultLength = text.size();
    for (const char c : text) {
        const std::uint8_t length = table[static_cast<unsigned char>(c)].length;
        if (length != 0) {
            resultLength += length - 1;
        }
    }
    const std::size_t oldLength = static_cast<std::size_t>(Tcl_DStringLength(ds));
    if (resultLength > kMaxStringLength - oldLength) {
        return false;
    }
    Tcl_DStringSetLength(ds, static_cast<int>(oldLength + resultLength));
    char *out = Tcl_DStringValue(ds) + oldLength;

    const char *p = text.data();
    const char *const end = p + text.size();
    while (p < end) {
        const char *run = p;
        while (p < end && table[static_cast<unsigned char>(*p)].length == 0) {
            ++p;
        }
        std::memcpy(out, run, static_cast<std::size_t>(p - run));
        out += p - run;
        if (p == end) {
            break;
        }
        const Escape &escape = table[static_cast<unsigned char>(*p++)];
        std::memcpy(out, escape.text, escape.length);
        out += escape.length;
    }
    return true;
}

} // namespace jvhtml
