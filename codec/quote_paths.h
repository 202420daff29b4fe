/*
 * quote_paths.h --
 *
 *	The escaper's inner loops, one set per instruction set: the scalar
 *	one, which every machine has, and vector ones for x86-64. Each path
 *	measures the escaped text and writes it; all give exactly the same
 *	bytes. QuoteHtml picks the fastest path the processor supports; tests
 *	and benchmarks name a path to check or time each one.
 */

#ifndef JVHTML_CODEC_QUOTE_PATHS_H
#define JVHTML_CODEC_QUOTE_PATHS_H

#include <tcl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "codec/entities.h"

namespace jvhtml {

/*
 * What the escaper writes for one byte under one choice of the two flags.
 * The text is padded to a fixed width so that it can be stored whole.
 */
struct Escape {
    std::uint8_t length; /* 0: the byte is written as itself */
    char text[8];
};
static_assert(kLongestEntity <= sizeof Escape::text);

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
inline constexpr std::array<EscapeTable, 4> kEscapeTables{
    MakeEscapeTable(false, false),
    MakeEscapeTable(false, true),
    MakeEscapeTable(true, false),
    MakeEscapeTable(true, true),
};

constexpr const EscapeTable &EscapeTableFor(bool keepDouble, bool keepSingle) {
    return kEscapeTables[(keepDouble ? 2 : 0) + (keepSingle ? 1 : 0)];
}

/*
 * The vector paths store whole vectors and whole Escape texts, which may
 * run past the last byte of the result by up to this many bytes: the
 * destination must have that much room beyond it.
 */
inline constexpr std::size_t kEscapeSlack = sizeof Escape::text;

enum class QuotePath { kScalar, kSse2, kAvx2 };

/* The paths this build has and this processor can run, slowest first. */
std::vector<QuotePath> AvailableQuotePaths();

/* QuoteHtml on a given path, which must be available. */
bool QuoteHtmlOn(QuotePath path, Tcl_DString *ds, std::string_view text,
                 bool keepDouble, bool keepSingle);

/*
 * One path's two loops: the length of text once escaped, and the escaped
 * text written to out, which has room for it (plus kEscapeSlack on the
 * vector paths).
 */
std::size_t EscapedLengthScalar(const char *text, std::size_t size, bool keepDouble,
                                bool keepSingle);
void WriteEscapedScalar(char *out, const char *text, std::size_t size, bool keepDouble,
                        bool keepSingle);
#if JVHTML_HAVE_X86_PATHS
std::size_t EscapedLengthSse2(const char *text, std::size_t size, bool keepDouble,
                              bool keepSingle);
void WriteEscapedSse2(char *out, const char *text, std::size_t size, bool keepDouble,
                      bool keepSingle);
std::size_t EscapedLengthAvx2(const char *text, std::size_t size, bool keepDouble,
                              bool keepSingle);
void WriteEscapedAvx2(char *out, const char *text, std::size_t size, bool keepDouble,
                      bool keepSingle);
#endif

} // namespace jvhtml

#endif /* JVHTML_CODEC_QUOTE_PATHS_H */
