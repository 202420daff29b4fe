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
 *	What a V must provide, and what it may, is the concept VectorOps and
 *	the options after it, which each instruction set's file checks its V
 *	against.
 */

#ifndef JVHTML_CODEC_VECTOR_OPS_H
#define JVHTML_CODEC_VECTOR_OPS_H

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <utility>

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
 * The marks of V's comparisons (Eq): a vector of 0xFF and zero bytes, or
 * a mask register's bits, one for each byte.
 */
template <class V>
using Marks = decltype(V::Eq(std::declval<typename V::Vec>(), std::declval<typename V::Vec>()));

/*
 * The escaper finds the special bytes by one lookup of their low four
 * bits in each 16-byte half (Shuffle), and counts what they add by adding
 * up the bytes looked up (Add), where V can shuffle bytes; And of marks
 * and a vector keeps the vector's bytes where the marks are set.
 */
template <class V>
concept Shuffles = requires(typename V::Vec v, Marks<V> marks) {
    { V::Shuffle(v, v) } -> std::same_as<typename V::Vec>;
    { V::Add(v, v) } -> std::same_as<typename V::Vec>;
    { V::And(v, v) } -> std::same_as<typename V::Vec>;
    { V::And(marks, v) } -> std::same_as<typename V::Vec>;
};

/*
 * Without Shuffle, the escaper finds them by five comparisons, and counts
 * them by subtracting their marks, which must then be vectors of 0xFF and
 * zero bytes.
 */
template <class V>
concept CountsMarks = std::same_as < Marks<V>,
typename V::Vec > &&requires(typename V::Vec v) {
    { V::Sub(v, v) } -> std::same_as<typename V::Vec>;
    { V::And(v, v) } -> std::same_as<typename V::Vec>;
};

/*
 * What both loops need of every V: vectors of kWidth bytes, a whole
 * number of them to a block, loaded and stored at any address; a byte
 * repeated (Splat) and zero bytes; comparisons (Eq) whose marks combine
 * (Or) and give one bit per byte (Mask); the sum of a vector's bytes; the
 * trailing zeros of a 64-bit word, 64 for zero; and kBmi1, whether its
 * translation unit may use BMI1's instructions. And one of the escaper's
 * two ways of finding the special bytes.
 */
template <class V>
concept VectorOps = requires(typename V::Vec v, Marks<V> marks, const char *from, char *to,
                             std::uint64_t word) {
    requires V::kWidth >
    0 && kBlock % V::kWidth == 0;
    { V::kBmi1 } -> std::convertible_to<bool>;
    { V::Load(from) } -> std::same_as<typename V::Vec>;
    V::Store(to, v);
    { V::Splat('&') } -> std::same_as<typename V::Vec>;
    { V::Zero() } -> std::same_as<typename V::Vec>;
    { V::Or(marks, marks) } -> std::same_as<Marks<V>>;
    { V::Mask(marks) } -> std::convertible_to<std::uint64_t>;
    { V::SumBytes(v) } -> std::same_as<std::uint64_t>;
    { V::TrailingZeros(word) } -> std::same_as<std::ptrdiff_t>;
    requires Shuffles<V> || CountsMarks<V>;
};

/*
 * The options a V may also provide, each taken where it does and passed
 * over where it does not.
 *
 * The decoder's dense block packed (DecodeBlockPacked): Xor, and StoreKept,
 * which writes the bytes of a vector whose bit of keep is set, packed, and
 * returns the end of what it wrote; the matches of each sequence combined
 * (And of marks), and the vectors their marks keep.
 */
template <class V>
concept PacksBytes = requires(typename V::Vec v, Marks<V> marks, char *to, std::uint64_t keep) {
    { V::Xor(v, v) } -> std::same_as<typename V::Vec>;
    { V::StoreKept(to, v, keep) } -> std::same_as<char *>;
    { V::And(marks, marks) } -> std::same_as<Marks<V>>;
    { V::And(marks, v) } -> std::same_as<typename V::Vec>;
    { V::Or(v, v) } -> std::same_as<typename V::Vec>;
};

/* A block copied at once (CopyBlock), where a loop of vectors is slower. */
template <class V>
concept CopiesBlocks = requires(char *to, const char *from) {
    V::CopyBlock(to, from);
};

/*
 * Where an instruction set has no single instruction for Mask (NEON):
 * whether any byte is marked (Any), and the mask of a block's vectors at
 * once (BlockMask), which the loops then use in its place.
 */
template <class V>
concept TestsAny = requires(Marks<V> marks) {
    { V::Any(marks) } -> std::same_as<bool>;
};
template <class V>
concept MasksBlocks = requires(const Marks<V> *marks) {
    { V::BlockMask(marks) } -> std::same_as<std::uint64_t>;
};

/*
 * The escaper's busy block written by V's own EscapeBlock, which is given
 * the block's mask of special bytes and returns the end of what it wrote,
 * with V's own limits for it, kSparse and kStepped (SparseLimit in
 * escape_loops.h).
 */
template <class V>
concept EscapesBusyBlocks = requires(char *to, const char *from, std::uint64_t special) {
    { V::EscapeBlock(to, from, special) } -> std::same_as<char *>;
    { V::kSparse } -> std::convertible_to<int>;
    { V::kStepped } -> std::convertible_to<int>;
};

/*
 * Both loops choose how to take the blocks a window at a time, judged by
 * the window before: 64 blocks, a page of text, long enough for the
 * choice to pay for itself and short enough to follow the text's changes.
 */
inline constexpr std::ptrdiff_t kWindowBlocks = 64;

template <class V>
[[gnu::always_inline]] inline void Copy64(char *to, const char *from) {
    if constexpr (CopiesBlocks<V>) {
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
    if constexpr (MasksBlocks<V>) {
        Marks<V> marks[kBlock / V::kWidth];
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
template <class V>
[[gnu::always_inline]] inline bool AnyMarked(Marks<V> marks) {
    if constexpr (TestsAny<V>) {
        return V::Any(marks);
    } else {
        return V::Mask(marks) != 0;
    }
}

} // namespace
} // namespace jvhtml::JVHTML_ISA

#endif /* JVHTML_CODEC_VECTOR_OPS_H */
