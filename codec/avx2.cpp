/*
 * avx2.cpp --
 *
 *	The escaper's and the decoder's loops on 32-byte AVX2 vectors. This file alone is built
 *	for AVX2; its code runs only where the processor reports AVX2.
 */

#include <immintrin.h>

#include "codec/vector_loops.h"

namespace jvhtml {
namespace {

struct Avx2 {
    using Vec = __m256i;
    static constexpr std::ptrdiff_t kWidth = 32;
    static Vec Load(const char *p) { return _mm256_loadu_si256(reinterpret_cast<const Vec *>(p)); }
    static void Store(char *p, Vec v) { _mm256_storeu_si256(reinterpret_cast<Vec *>(p), v); }
    static Vec Splat(char c) { return _mm256_set1_epi8(c); }
    static Vec Eq(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
    static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    static std::uint32_t Mask(Vec v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }
    static Vec Zero() { return _mm256_setzero_si256(); }
    static Vec Sub(Vec a, Vec b) { return _mm256_sub_epi8(a, b); }
    static std::uint64_t SumBytes(Vec v) {
        const Vec sums = _mm256_sad_epu8(v, _mm256_setzero_si256());
        const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums),
                                           _mm256_extracti128_si256(sums, 1));
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
    }
};

} // namespace

JVHTML_VECTOR_PATH(Avx2)

} // namespace jvhtml
