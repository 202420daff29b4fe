/*
 * avx2.cpp --
 *
 *	The escaper's and the decoder's loops on 32-byte AVX2 vectors: the
 *	vector operations they are written over, and their entry points,
 *	jvhtml::avx2::kLoops, with the short-text loops that the AVX-512 path
 *	runs too. This file alone is built for AVX2, and all its code is in
 *	jvhtml::avx2 (tests/check_isa_object.sh checks); it runs only where
 *	the processor reports AVX2 and BMI1.
 */

#include <immintrin.h>

#define JVHTML_ISA avx2
#include "codec/decode_loops.h"
#include "codec/escape_loops.h"

namespace jvhtml::avx2 {
namespace {

struct Avx2 {
    using Vec = __m256i;
    static constexpr std::ptrdiff_t kWidth = 32;
    static constexpr bool kBmi1 = true;
    static Vec Load(const char *p) { return _mm256_loadu_si256(reinterpret_cast<const Vec *>(p)); }
    static void Store(char *p, Vec v) { _mm256_storeu_si256(reinterpret_cast<Vec *>(p), v); }
    static Vec Splat(char c) { return _mm256_set1_epi8(c); }
    static Vec Eq(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
    static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    static std::uint32_t Mask(Vec v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }
    static Vec Zero() { return _mm256_setzero_si256(); }
    /* BMI1's count, which is 64 for zero. */
    static std::ptrdiff_t TrailingZeros(std::uint64_t x) {
        return static_cast<std::ptrdiff_t>(_tzcnt_u64(x));
    }
    static Vec Xor(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
    static Vec Sub(Vec a, Vec b) { return _mm256_sub_epi8(a, b); }
    static Vec Add(Vec a, Vec b) { return _mm256_add_epi8(a, b); }
    /* The byte of table that the low four bits of each byte of index pick. */
    static Vec Shuffle(Vec table, Vec index) { return _mm256_shuffle_epi8(table, index); }
    static std::uint64_t SumBytes(Vec v) {
        const Vec sums = _mm256_sad_epu8(v, _mm256_setzero_si256());
        const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums),
                                           _mm256_extracti128_si256(sums, 1));
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
    }
    /* Each group of eight bytes packed by a shuffle of its 16-byte half. */
    static char *StoreKept(char *out, Vec v, std::uint64_t keep) {
        const __m128i halves[2] = {_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)};
        for (int group = 0; group < 4; ++group) {
            const unsigned bits = (keep >> (8 * group)) & 0xFF;
            /* The odd groups' bytes are at 8 to 15 of their half. */
            const std::uint64_t offset = (group & 1) ? 0x0808080808080808u : 0;
            const __m128i indices = _mm_cvtsi64_si128(
                static_cast<long long>(kPackTable.indices[bits] + offset));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out),
                             _mm_shuffle_epi8(halves[group / 2], indices));
            out += kPackTable.count[bits];
        }
        return out;
    }
};

static_assert(VectorOps<Avx2> && Shuffles<Avx2> && PacksBytes<Avx2>);

} // namespace

[[gnu::flatten]] char *EscapeShort(char *out, const char *text, std::size_t blocks,
                                   std::size_t flags) {
    return EscapeFewBlocks<Avx2>(out, text, blocks, flags);
}

std::size_t DecodeShort(char **out, const char *text, std::size_t size) {
    return DecodeBlocks<Avx2, DecodeBlockPacked<Avx2>>(out, text, size);
}

/* The path's own short texts take the block decoder itself, not a jump to it. */
const PathLoops kLoops = {CopyClean<Avx2>,
                          EscapedLength<Avx2>,
                          WriteEscapedWithin<Avx2>,
                          EscapeShort,
                          DecodeBlocks<Avx2, DecodeBlockPacked<Avx2>>,
                          DecodeBlocks<Avx2, DecodeBlockPacked<Avx2>>};

} // namespace jvhtml::avx2
