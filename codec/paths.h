/*
 * paths.h --
 *
 *	The codec's inner loops, one set per instruction set: the scalar one,
 *	which every machine has, and vector ones for x86-64. All paths give
 *	exactly the same bytes. QuoteHtml and UnquoteHtml pick the fastest path
 *	the processor supports; tests and benchmarks name a path to check or
 *	time each one.
 */

#ifndef JVHTML_CODEC_PATHS_H
#define JVHTML_CODEC_PATHS_H

#include <tcl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
        const std::string_view sequence = EscapeSequence(static_cast<unsigned char>(byte),
                                                         keepDouble, keepSingle);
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

/* The vector loops work through blocks (the decoder's chunks) of this size. */
inline constexpr std::size_t kBlockBytes = 64;

/*
 * The vector writer goes on with a block only while this much room is
 * left: the block's longest result and the block it may store past it.
 * Given kWriteRoom beyond the whole result, it never stops short.
 */
inline constexpr std::size_t kBlockRoom = kBlockBytes * kLongestEntity + kBlockBytes;
inline constexpr std::size_t kWriteRoom = kLongestEntity * 2 * kBlockBytes + kEscapeSlack;
static_assert(kWriteRoom >= kBlockRoom);

/*
 * The most blocks a short text fills (a text shorter than two blocks, or
 * the tail of a longer one), and the room its escaper needs from where it
 * writes: the longest result of its blocks and the block it may store past
 * it.
 */
inline constexpr std::size_t kShortBlocks = 2;
constexpr std::size_t kShortRoom(std::size_t size) {
    return (size + kBlockBytes - 1) / kBlockBytes * kBlockBytes * kLongestEntity + kBlockBytes;
}

/*
 * Copies a short text to padded with zero bytes up to whole blocks and
 * reach bytes after them, what the loop that takes the blocks reads past
 * them, and returns how many blocks the text fills. Both codecs write a
 * zero byte as itself and no sequence holds one, so the result of the
 * padded blocks is the text's followed by the padding in them.
 */
inline std::size_t PadToBlocks(char *padded, const char *text, std::size_t size,
                               std::size_t reach) {
    const std::size_t blocks = (size + kBlockBytes - 1) / kBlockBytes;
    std::memcpy(padded, text, size);
    std::memset(padded + size, 0, blocks * kBlockBytes + reach - size);
    return blocks;
}

/*
 * Sets the length of ds to length, which is at most kMaxStringLength,
 * making room for kResultMargin bytes more where the result is long
 * enough to be a block of the C library's allocator, and asking the
 * kernel for huge pages where it is long enough to be mapped anew (see
 * paths.cpp). The bytes beyond length are undefined.
 */
void GrowForResult(Tcl_DString *ds, std::size_t length);

enum class CodecPath { kScalar, kSse2, kAvx2 };

#if JVHTML_HAVE_X86_PATHS
/*
 * Whether this processor runs the AVX2 path, which also uses BMI1's count
 * of trailing zeros (every processor with AVX2 so far has it).
 */
inline bool RunsAvx2Path() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}
#endif

/*
 * The paths this build has and this processor can run, slowest first. For
 * the tests and fuzz targets: defined here so that only they compile it,
 * and the module brings no C++ library code for a vector into the server.
 */
inline std::vector<CodecPath> AvailablePaths() {
    std::vector<CodecPath> paths{CodecPath::kScalar};
#if JVHTML_HAVE_X86_PATHS
    paths.push_back(CodecPath::kSse2);
    if (RunsAvx2Path()) {
        paths.push_back(CodecPath::kAvx2);
    }
#endif
    return paths;
}

/* The fastest path this processor can run. */
CodecPath BestPath();

/* QuoteHtml and UnquoteHtml on a given path, which must be available. */
bool QuoteHtmlOn(CodecPath path, Tcl_DString *ds, std::string_view text, bool keepDouble,
                 bool keepSingle);
bool UnquoteHtmlOn(CodecPath path, Tcl_DString *ds, std::string_view text);

/*
 * Each path's loops: the length of text once escaped, and (the scalar
 * path) the escaped text written to out, which has room for it, returning
 * the end of what was written. The vector paths also copy the clean start
 * of a text whole, returning how much of it they copied, so that a text
 * without special bytes is read only once.
 */
std::size_t EscapedLengthScalar(const char *text, std::size_t size, bool keepDouble,
                                bool keepSingle);
char *WriteEscapedScalar(char *out, const char *text, std::size_t size, bool keepDouble,
                         bool keepSingle);
#if JVHTML_HAVE_X86_PATHS
/*
 * The vector paths' loop for a short text's blocks, a block at a time:
 * escapes blocks whole 64-byte blocks of text, at most kShortBlocks, to
 * out, which has kShortRoom(64 * blocks) bytes of room. The 64 bytes after
 * them are read, and up to 64 bytes are stored past the result. Returns
 * the end of the result.
 */
char *WriteEscapedBlocksSse2(char *out, const char *text, std::size_t blocks, bool keepDouble,
                             bool keepSingle);
char *WriteEscapedBlocksAvx2(char *out, const char *text, std::size_t blocks, bool keepDouble,
                             bool keepSingle);
std::size_t CopyCleanSse2(char *out, const char *text, std::size_t size, bool keepDouble,
                          bool keepSingle);
std::size_t EscapedLengthSse2(const char *text, std::size_t size, bool keepDouble, bool keepSingle);
std::size_t CopyCleanAvx2(char *out, const char *text, std::size_t size, bool keepDouble,
                          bool keepSingle);
std::size_t EscapedLengthAvx2(const char *text, std::size_t size, bool keepDouble, bool keepSingle);

/*
 * Escapes text to *out for as long as what it may store stays below limit,
 * advancing *out; returns how much of the text it used, all of it when
 * limit leaves kWriteRoom beyond the result. What lies between the result
 * and limit is undefined.
 */
std::size_t WriteEscapedWithinSse2(char **out, const char *limit, const char *text,
                                   std::size_t size, bool keepDouble, bool keepSingle);
std::size_t WriteEscapedWithinAvx2(char **out, const char *limit, const char *text,
                                   std::size_t size, bool keepDouble, bool keepSingle);

/*
 * The decoder's vector loop: decodes whole chunks of text into *out, which
 * has room for size bytes, and advances *out. Returns how much of the text
 * it used; the scalar loop decodes the rest, less than three chunks.
 */
std::size_t DecodeChunksSse2(char **out, const char *text, std::size_t size);
std::size_t DecodeChunksAvx2(char **out, const char *text, std::size_t size);
#endif

} // namespace jvhtml

#endif /* JVHTML_CODEC_PATHS_H */
