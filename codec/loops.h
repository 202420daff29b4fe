/*
 * loops.h --
 *
 *	The codec's words, and what the vector loops and the routines that
 *	call them agree on.
 *
 *	A path is one way of running the codec: the scalar one, which every
 *	machine has, or the vector loops of one instruction set (CodecPath,
 *	paths.h). The loops are written once, in escape_loops.h and
 *	decode_loops.h, over a handful of vector operations (vector_ops.h),
 *	and compiled once per instruction set; PathLoops names the entry
 *	points of one path's loops, which the routines in quote.cpp and
 *	unquote.cpp call. A block is 64 bytes of text, one bit of a 64-bit
 *	mask per byte; a window is up to kWindowBlocks blocks, over which a
 *	loop keeps one way of taking them. A short text is one too short for
 *	the block loops, escaped or decoded from a copy on the stack padded
 *	to whole blocks; the tail of a longer text is taken the same way. A
 *	table is only ever a lookup table built at compile time, such as the
 *	escape tables below.
 *
 *	Types, constants and declarations only, with no function the loops
 *	could compile for themselves: this header is compiled into code built
 *	for AVX2 and AVX-512, which must define no function under a name that
 *	code for any processor shares.
 */

#ifndef JVHTML_CODEC_LOOPS_H
#define JVHTML_CODEC_LOOPS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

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

/*
 * Which of the four escape tables (and of every table made from them)
 * serves a choice of the two flags: the one place that says so. The
 * routines work it out once per call and hand the index to the loops.
 */
constexpr std::size_t EscapeIndex(bool keepDouble, bool keepSingle) {
    return (keepDouble ? 2 : 0) + (keepSingle ? 1 : 0);
}

inline constexpr std::array<EscapeTable, 4> kEscapeTables{
    MakeEscapeTable(false, false),
    MakeEscapeTable(false, true),
    MakeEscapeTable(true, false),
    MakeEscapeTable(true, true),
};
static_assert(kEscapeTables[EscapeIndex(true, false)]['"'].length == 0 &&
              kEscapeTables[EscapeIndex(false, true)]['\''].length == 0);

/*
 * The vector paths store whole vectors and whole Escape texts, which may
 * run past the last byte of the result by up to this many bytes: the
 * destination must have that much room beyond it.
 */
inline constexpr std::size_t kEscapeSlack = sizeof Escape::text;

/* The size of a block, one bit of a 64-bit mask per byte. */
inline constexpr std::size_t kBlockBytes = 64;

/*
 * The number of blocks that size bytes fill, the last one maybe in part.
 * Always inlined, so that even an unoptimised build of the AVX2 and
 * AVX-512 loops emits no copy of it under a name the module shares.
 */
[[gnu::always_inline]] constexpr std::size_t BlocksFor(std::size_t size) {
    return size / kBlockBytes + (size % kBlockBytes != 0 ? 1 : 0);
}

/*
 * How many bytes each loop reads past the last block it takes. The escaper
 * looks at the next block. The decoder matches a sequence as the 8-byte
 * word at its '&', which may be a block's last byte, and where a sequence
 * reaches into the next block, copies a block's worth of text from the
 * sequence's end.
 */
inline constexpr std::size_t kEscapeReach = kBlockBytes;
inline constexpr std::size_t kWordBytes = 8;
static_assert(kLongestEntity <= kWordBytes);
inline constexpr std::size_t kDecodeReach = kBlockBytes + kWordBytes;

/*
 * The shortest text from which each loop takes a block: a block and what
 * the loop reads past it. A shorter text (or the tail of a longer one) is
 * copied to the stack, padded with zero bytes to whole blocks and that
 * reach.
 */
inline constexpr std::size_t kEscapeLeast = kBlockBytes + kEscapeReach;
inline constexpr std::size_t kDecodeLeast = kBlockBytes + kDecodeReach;

/*
 * The longest result of a block. The vector writer goes on with a block
 * only while kBlockRoom is left: that and the block it may store past it.
 * Given kWriteRoom beyond the whole result, it never stops short.
 */
inline constexpr std::size_t kLongestBlock = kBlockBytes * kLongestEntity;
inline constexpr std::size_t kBlockRoom = kLongestBlock + kBlockBytes;
inline constexpr std::size_t kWriteRoom = kLongestEntity * 2 * kBlockBytes + kEscapeSlack;
static_assert(kWriteRoom >= kBlockRoom);

/*
 * The most blocks a short text to escape fills (one shorter than
 * kEscapeLeast, or the tail of a longer one), and the room its escaping
 * needs: the longest result of those blocks and the block stored past it.
 */
inline constexpr std::size_t kEscapeShortBlocks = BlocksFor(kEscapeLeast);
inline constexpr std::size_t kEscapeShortRoom = kEscapeShortBlocks * kLongestBlock + kBlockBytes;

/*
 * Copies a short text to padded, then zero bytes up to whole blocks and
 * reach bytes after them (what the loop that takes the blocks reads past
 * them), and returns how many blocks the text fills. Both codecs write a
 * zero byte as itself and no sequence holds one, so the result of the
 * padded blocks is the text's followed by the padding in them. Defined in
 * paths.cpp, not inline, so that the AVX2 loops call the one copy built
 * for every processor.
 */
std::size_t PadToBlocks(char *padded, const char *text, std::size_t size, std::size_t reach);

/*
 * The entry points of one vector path's loops, which the routines in
 * quote.cpp and unquote.cpp call: every slot is what that path runs. flags
 * is EscapeIndex of the two flags.
 */
struct PathLoops {
    /*
     * Copies the clean start of text to out, which has room for size
     * bytes and kEscapeSlack more, and returns how much it copied: all of
     * a text without special bytes, else at most up to the first.
     */
    std::size_t (*copyClean)(char *out, const char *text, std::size_t size, std::size_t flags);
    /*
     * The length of text once escaped, which must fit a size_t:
     * MeasureEscaped (paths.h) hands a longer text over in pieces.
     */
    std::size_t (*escapedLength)(const char *text, std::size_t size, std::size_t flags);
    /*
     * Escapes text to *out for as long as what it may store stays below
     * limit, advancing *out; returns how much of the text it used, all of
     * it when limit leaves kWriteRoom beyond the result. What lies between
     * the result and limit is undefined.
     */
    std::size_t (*writeEscapedWithin)(char **out, const char *limit, const char *text,
                                      std::size_t size, std::size_t flags);
    /*
     * Escapes a short text, padded to whole blocks, as many as blocks says
     * and at most kEscapeShortBlocks, to out, which has kEscapeShortRoom
     * bytes of room; the kEscapeReach bytes after the blocks are read, and
     * up to a block is stored past the result. Returns the end of the
     * result.
     */
    char *(*escapeShort)(char *out, const char *text, std::size_t blocks, std::size_t flags);
    /*
     * Decodes whole blocks of text into *out, which has room for size
     * bytes, advancing *out; returns how much of the text it used, leaving
     * less than kDecodeLeast bytes (and less than three blocks) to the
     * scalar loop.
     */
    std::size_t (*decodeBlocks)(char **out, const char *text, std::size_t size);
    /* The same for a short text, padded to whole blocks and kDecodeReach. */
    std::size_t (*decodeShort)(char **out, const char *text, std::size_t size);
};

/* Each instruction set's loops in a namespace of its own, as they are built. */
namespace sse2 {
extern const PathLoops kLoops;
}
namespace avx2 {
extern const PathLoops kLoops;
/*
 * The AVX2 path's short-text loops, which the AVX-512 path runs too (see
 * avx512.cpp): named here so that its kLoops can hold them as constants.
 */
char *EscapeShort(char *out, const char *text, std::size_t blocks, std::size_t flags);
std::size_t DecodeShort(char **out, const char *text, std::size_t size);
} // namespace avx2
namespace avx512 {
extern const PathLoops kLoops;
}
namespace neon {
extern const PathLoops kLoops;
}
/*
 * The AVX-512 loops on 256-bit vectors, which the module does not build:
 * avx512.cpp built with JVHTML_AVX512_BITS 256 for the tests and
 * benchmarks, to compare both widths. Declared here so that its kLoops is
 * defined for them to link to.
 */
namespace avx512_256 {
extern const PathLoops kLoops;
}

} // namespace jvhtml

#endif /* JVHTML_CODEC_LOOPS_H */
