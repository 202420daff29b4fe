/*
 * neon.cpp --
 *
 *	The escaper's and the decoder's loops on 16-byte NEON vectors, which
 *	every 64-bit Arm processor has: the vector operations they are written
 *	over, and their entry points, jvhtml::neon::kLoops.
 *	All its code is in jvhtml::neon (tests/check_isa_object.sh checks).
 *
 *	NEON has no instruction that gathers a bit from each byte, as SSE2's
 *	movemask does. The loops mostly need the mask of a whole 64-byte block,
 *	which BlockMask makes from its four vectors at once by pairwise adds of
 *	each byte's bit; a test for any marked byte narrows the vector to four
 *	bits a byte (SHRN) and tests that word.
 */

#include <arm_neon.h>

#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the vector loops store escapes as little-endian words: build big-endian Arm scalar"
#endif

#define JVHTML_ISA neon
#include "codec/decode_loops.h"
#include "codec/escape_loops.h"

namespace jvhtml::neon {
namespace {

/* Each byte's bit within its group of eight, for the masks. */
alignas(16) constexpr std::uint8_t kBitOfByte[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                     1, 2, 4, 8, 16, 32, 64, 128};

struct Neon {
    using Vec = uint8x16_t;
    static constexpr std::ptrdiff_t kWidth = 16;
    static constexpr bool kBmi1 = false;
    static Vec Load(const char *p) { return vld1q_u8(reinterpret_cast<const std::uint8_t *>(p)); }
    static void Store(char *p, Vec v) { vst1q_u8(reinterpret_cast<std::uint8_t *>(p), v); }
    static Vec Splat(char c) { return vdupq_n_u8(static_cast<std::uint8_t>(c)); }
    static Vec Eq(Vec a, Vec b) { return vceqq_u8(a, b); }
    static Vec Or(Vec a, Vec b) { return vorrq_u8(a, b); }
    static Vec And(Vec a, Vec b) { return vandq_u8(a, b); }
    static Vec Xor(Vec a, Vec b) { return veorq_u8(a, b); }
    static Vec Sub(Vec a, Vec b) { return vsubq_u8(a, b); }
    static Vec Add(Vec a, Vec b) { return vaddq_u8(a, b); }
    static Vec Zero() { return vdupq_n_u8(0); }
    /*
     * A block's four loads, then its four stores, which GCC pairs (LDP, STP):
     * written as vector_ops.h's loop, GCC 12 keeps it a loop for AArch64.
     */
    static void CopyBlock(char *to, const char *from) {
        const Vec a = Load(from), b = Load(from + 16), c = Load(from + 32), d = Load(from + 48);
        Store(to, a);
        Store(to + 16, b);
        Store(to + 32, c);
        Store(to + 48, d);
    }
    /* The byte of table that each byte of index, below 16, picks. */
    static Vec Shuffle(Vec table, Vec index) { return vqtbl1q_u8(table, index); }
    /* The sum of the 16 bytes fits the 16 bits of the add across the vector. */
    static std::uint64_t SumBytes(Vec v) { return vaddlvq_u8(v); }
    /* RBIT and CLZ, which count 64 for zero. */
    static std::ptrdiff_t TrailingZeros(std::uint64_t x) {
        return x != 0 ? __builtin_ctzll(x) : 64;
    }
    /*
     * Four bits of each marked byte, which is 0 or 0xFF, left in a 64-bit
     * word by a shift right and narrow of each 16-bit pair.
     */
    static bool Any(Vec marks) {
        const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(marks), 4);
        return vget_lane_u64(vreinterpret_u64_u8(nibbles), 0) != 0;
    }
    /*
     * Each marked byte's bit kept, then three rounds of pairwise adds:
     * byte k of the result is the sum of bytes 8k to 8k + 7, each a
     * different bit, so a group's byte of the mask.
     */
    static std::uint64_t BlockMask(const Vec *marks) {
        const Vec bits = vld1q_u8(kBitOfByte);
        const Vec first = vpaddq_u8(vandq_u8(marks[0], bits), vandq_u8(marks[1], bits));
        const Vec second = vpaddq_u8(vandq_u8(marks[2], bits), vandq_u8(marks[3], bits));
        const Vec quads = vpaddq_u8(first, second);
        return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(quads, quads)), 0);
    }
    /* One vector's mask, the same way: for the decoder's matches of each sequence. */
    static std::uint32_t Mask(Vec marks) {
        const Vec bits = vandq_u8(marks, vld1q_u8(kBitOfByte));
        Vec sums = vpaddq_u8(bits, bits);
        sums = vpaddq_u8(sums, sums);
        sums = vpaddq_u8(sums, sums);
        return vgetq_lane_u16(vreinterpretq_u16_u8(sums), 0);
    }
    /* Each half's kept bytes packed by a table lookup in it. */
    static char *StoreKept(char *out, Vec v, std::uint64_t keep) {
        const uint8x8_t halves[2] = {vget_low_u8(v), vget_high_u8(v)};
        for (int group = 0; group < 2; ++group) {
            const unsigned bits = (keep >> (8 * group)) & 0xFF;
            const uint8x8_t indices = vcreate_u8(kPackTable.indices[bits]);
            vst1_u8(reinterpret_cast<std::uint8_t *>(out), vtbl1_u8(halves[group], indices));
            out += kPackTable.count[bits];
        }
        return out;
    }
};

static_assert(VectorOps<Neon> && Shuffles<Neon> && PacksBytes<Neon> && CopiesBlocks<Neon> &&
              TestsAny<Neon> && MasksBlocks<Neon>);

} // namespace

const PathLoops kLoops = {CopyClean<Neon>,
                          EscapedLength<Neon>,
                          WriteEscapedWithin<Neon>,
                          EscapeFewBlocks<Neon>,
                          DecodeBlocks<Neon, DecodeBlockPacked<Neon>>,
                          DecodeBlocks<Neon, DecodeBlockPacked<Neon>>};

} // namespace jvhtml::neon
