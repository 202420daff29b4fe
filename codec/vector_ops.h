/*
 * vector_ops.h --
 *
 *	What the escaper's and the decoder's vector loops share: the escape
 *	tables as plain pointers, a count of bits, and a 64-byte block copied
 *	or matched a vector at a time. Written once over a handful of vector
 *	operations (the parameter V, which each instruction set's file,
 *	sse2.cpp, avx2.cpp, avx512.cpp and neon.cpp, defines) and
 *	compiled inside the namespace that JVHTML_ISA names, in each
 *	instruction set's own translation unit: so that nothing built for AVX2
 *	has a name that code for any processor also has, and the linker can
 *	never pick the AVX2 copy of a function for the whole module. Everything
 *	the loops call at run time is here or in the loops' own headers; the
 *	shared headers they include hold only types and constants.
 *
 *	V provides: Vec, kWidth, Load, Store, Splat, Eq, Or, And, Sub, Mask
 *	(one bit per byte), Zero, SumBytes (the sum of a vector's bytes),
 *	TrailingZeros (of a 64-bit word, 64 for zero) and kBmi1, whether its
 *	translation unit may use BMI1's instructions; escape_loops.h and
 *	decode_loops.h name what else they use. Where an instruction set has
 *	no single instruction for Mask (NEON), V may also provide Any (whether
 *	a vector has a byte marked) and BlockMask (the mask of a block's
 *	vectors at once), which the loops then use in its place.
 */

#ifndef JVHTML_CODEC_VECTOR_OPS_H
#define JVHTML_CODEC_VECTOR_OPS_H

#include <cstddef>
#include <cstdint>

#include "codec/loops.h"

#ifndef JVHTML_ISA
#error "define JVHTML_ISA, the instruction set's namespace, before including vector_ops.h"
#endif

namespace jvhtml::JVHTML_ISA {
namespace {

/*
 * The escape tables as plain pointers, taken at compile time, so that not
 * even an unoptimised build calls library code here at run time; indexed
 * by EscapeIndex, as every table of four is.
 */
constexpr const Escape *kTables[4] = {kEscapeTables[0].data(), kEscapeTables[1].data(),
                                      kEscapeTables[2].data(), kEscapeTables[3].data()};

/*
 * The number of bits set in x. Written out, since __builtin_popcount is a
 * call into the compiler's support library where the build does not assume
 * the POPCNT instruction.
 */
constexpr int CountBits(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

/*
 * A block as the loops take it: its size as a distance between pointers
 * (kBlockBytes is the same as a size), a copy of one (Copy64), and the bit
 * mask of its bytes that match marks (Mask64), match giving 0xFF for each
 * byte that matches in a vector.
 */
inline constexpr std::ptrdiff_t kBlock = kBlockBytes;
static_assert(kBlock == 64, "a block's bytes are the bits of one 64-bit mask");

/*
 * Both loops choose how to take the blocks a window at a time, judged by
 * the window before: 64 blocks, a page of text, long enough for the
 * choice to pay for itself and short enough to follow the text's changes.
 */
inline constexpr std::ptrdiff_t kWindowBlocks = 64;

template <class V>
[[gnu::always_inline]] inline void Copy64(char *to, const char *from) {
    if constexpr (requires { V::CopyBlock(to, from); }) {
        V::CopyBlock(to, from);
    } else {
        static_assert(kBlock % V::kWidth == 0);
        for (std::ptrdiff_t i = 0; i < kBlock; i += V::kWidth) {
            V::Store(to + i, V::Load(from + i));
        }
    }
}

template <class V, class Match>
[[gnu::always_inline]] inline std::uint64_t Mask64(const char *p, Match match) {
    using Marks = decltype(match(V::Load(p)));
    if constexpr (requires(const Marks *marks) { V::BlockMask(marks); }) {
        Marks marks[kBlock / V::kWidth];
        /* Unrolled, so that the marks stay in registers (GCC 12 for AArch64 keeps the loop). */
#pragma GCC unroll 8
        for (std::ptrdiff_t i = 0; i < kBlock; i += V::kWidth) {
            marks[i / V::kWidth] = match(V::Load(p + i));
        }
        return V::BlockMask(marks);
    } else {
        std::uint64_t mask = 0;
        for (std::ptrdiff_t i = 0; i < kBlock; i += V::kWidth) {
            mask |= static_cast<std::uint64_t>(V::Mask(match(V::Load(p + i)))) << i;
        }
        return mask;
    }
}

/* Whether any byte of marks is marked, as V's comparisons mark them. */
template <class V, class Marks>
[[gnu::always_inline]] inline bool AnyMarked(Marks marks) {
    if constexpr (requires { V::Any(marks); }) {
        return V::Any(marks);
    } else {
        return V::Mask(marks) != 0;
    }
}

} // namespace
} // namespace jvhtml::JVHTML_ISA

#endif /* JVHTML_CODEC_VECTOR_OPS_H */
