/*
 * sse2.cpp --
 *
 *	The escaper's and the decoder's loops on 16-byte SSE2 vectors, which
 *	every x86-64 processor has: the vector operations they are written
 *	over, and their entry points, jvhtml::sse2::kLoops.
 */

#include <emmintrin.h>

#define JVHTML_ISA sse2
#include "codec/decode_loops.h"
#include "codec/escape_loops.h"

namespace jvhtml::sse2 {
namespace {

struct Sse2 {
    using Vec = __m128i;
    static constexpr std::ptrdiff_t kWidth = 16;
    static constexpr bool kBmi1 = false;
    static Vec Load(const char *p) { return _mm_loadu_si128(reinterpret_cast<const Vec *>(p)); }
    static void Store(char *p, Vec v) { _mm_storeu_si128(reinterpret_cast<Vec *>(p), v); }
    static Vec Splat(char c) { return _mm_set1_epi8(c); }
    static Vec Eq(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
    static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
    static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
    static std::uint32_t Mask(Vec v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
    static Vec Zero() { return _mm_setzero_si128(); }
    static std::ptrdiff_t TrailingZeros(std::uint64_t x) {
        return x != 0 ? __builtin_ctzll(x) : 64;
    }
    static Vec Sub(Vec a, Vec b) { return _mm_sub_epi8(a, b); }
    static std::uint64_t SumBytes(Vec v) {
        const Vec sums = _mm_sad_epu8(v, _mm_setzero_si128());
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
};

/* Without a byte shuffle, the escaper's special bytes are found by comparisons. */
static_assert(VectorOps<Sse2> && CountsMarks<Sse2> && !Shuffles<Sse2>);

} // namespace

const PathLoops kLoops = {CopyClean<Sse2>,
                          EscapedLength<Sse2>,
                          WriteEscapedWithin<Sse2>,
                          EscapeFewBlocks<Sse2>,
                          DecodeBlocks<Sse2, DecodeBlockByAmp<Sse2>>,
                          DecodeBlocks<Sse2, DecodeBlockByAmp<Sse2>>};

} // namespace jvhtml::sse2
