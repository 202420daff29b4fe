/*
 * avx512.cpp --
 *
 *	The escaper's and the decoder's loops on AVX-512 vectors (BW, VL,
 *	VBMI, VBMI2): the vector operations they are written over, with
 *	comparisons into mask registers, bytes packed by VBMI2's compress and
 *	spread by VBMI's byte permute, and their entry points,
 *	jvhtml::avx512::kLoops. This file alone is built for AVX-512, and
 *	all its code is in its own namespace (tests/check_isa_object.sh
 *	checks); it runs only where the processor reports those instructions
 *	and the operating system saves their registers.
 *
 *	JVHTML_AVX512_BITS is the width of the vectors, 512 unless a build
 *	says otherwise; the tests and benchmarks build the other width, 256
 *	bits (AVX-512 on the AVX2 registers), under the namespace
 *	JVHTML_AVX512_NAMESPACE, to check and time both in one run. 512 bits
 *	is kept: see bench/README.md.
 */

/*
 * GCC 12 warns, wrongly, of an uninitialised value inside its own
 * headers where a byte permute is inlined (the "undefined" source vector
 * they pass along).
 */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#ifndef JVHTML_AVX512_BITS
#define JVHTML_AVX512_BITS 512
#define JVHTML_ISA avx512
#else
#define JVHTML_ISA JVHTML_AVX512_NAMESPACE
#endif

#include <array>

#include "codec/decode_loops.h"
#include "codec/entities.h"
#include "codec/escape_loops.h"

namespace jvhtml::JVHTML_ISA {
namespace {

/*
 * The busy block's escaper spreads each byte of a group of text to a slot
 * of eight bytes, each slot holding the byte itself or its escape, then
 * packs the slots' used bytes together. Which escape a byte takes is its
 * class (zero for a byte written as itself), found by the low four bits of
 * the byte as the special bytes are; kSlotTables.classSlots holds each
 * class times eight, the start of its row in kSlotTables.texts. Row zero
 * marks only the first byte of its slot as used, with a byte that is
 * never written.
 */
constexpr std::array<char, kEntities.size() + 1> MakeSpecialByClass() {
    std::array<char, kEntities.size() + 1> bytes{};
    std::size_t cls = 1;
    for (const Entity &entity : kEntities) {
        if (entity.written) {
            bytes[cls++] = entity.character;
        }
    }
    return bytes;
}

/* Class k is the character of the k-th sequence written; zero ends them. */
constexpr std::array<char, kEntities.size() + 1> kSpecialByClass = MakeSpecialByClass();
static_assert(kSpecialByClass.size() * 8 <= 64, "a class's row of eight lies in one vector");

struct SlotTables {
    alignas(64) char classSlots[64];
    alignas(64) char texts[64];
};

constexpr SlotTables MakeSlotTables() {
    SlotTables tables{};
    tables.texts[0] = static_cast<char>(0xFF);
    for (std::size_t cls = 1; cls < kSpecialByClass.size() && kSpecialByClass[cls] != 0; ++cls) {
        const auto byte = static_cast<unsigned char>(kSpecialByClass[cls]);
        for (unsigned lane = 0; lane < 64; lane += 16) {
            tables.classSlots[lane + byte % 16] = static_cast<char>(cls * 8);
        }
        const Escape &escape = kEscapeTables[EscapeIndex(false, false)][byte];
        for (unsigned i = 0; i < escape.length; ++i) {
            tables.texts[cls * 8 + i] = escape.text[i];
        }
    }
    return tables;
}

constexpr SlotTables kSlotTables = MakeSlotTables();

/* Which byte of the group fills each byte of a slot, and its place there. */
struct SlotIndices {
    alignas(64) char source[64];
    alignas(64) char place[64];
};

constexpr SlotIndices MakeSlotIndices() {
    SlotIndices indices{};
    for (unsigned i = 0; i < 64; ++i) {
        indices.source[i] = static_cast<char>(i / 8);
        indices.place[i] = static_cast<char>(i % 8);
    }
    return indices;
}

constexpr SlotIndices kSlotIndices = MakeSlotIndices();

/*
 * The vector and the mask of a width. A mask register holds one bit per
 * byte: what a comparison gives.
 */
template <int Bits>
struct Registers;
template <>
struct Registers<512> {
    using Vec = __m512i;
    using MaskBits = __mmask64;
};
template <>
struct Registers<256> {
    using Vec = __m256i;
    using MaskBits = __mmask32;
};

template <int Bits>
struct Avx512 {
    static constexpr bool kWide = Bits == 512;
    using Vec = typename Registers<Bits>::Vec;
    using MaskBits = typename Registers<Bits>::MaskBits;
    static constexpr std::ptrdiff_t kWidth = Bits / 8;
    static constexpr bool kBmi1 = true;
    /*
     * EscapeBlock takes a block in about the time of eight of the sparse
     * loop's steps, so blocks with more special bytes go to it. Pays on
     * random 20 % text (bench/README.md, "The AVX-512 path").
     */
    static constexpr int kSparse = 8;
    static constexpr int kStepped = 12;

    static Vec Load(const void *p) {
        if constexpr (kWide) {
            return _mm512_loadu_si512(p);
        } else {
            return _mm256_loadu_si256(static_cast<const __m256i *>(p));
        }
    }
    static void Store(void *p, Vec v) {
        if constexpr (kWide) {
            _mm512_storeu_si512(p, v);
        } else {
            _mm256_storeu_si256(static_cast<__m256i *>(p), v);
        }
    }
    static Vec Splat(char c) {
        if constexpr (kWide) {
            return _mm512_set1_epi8(c);
        } else {
            return _mm256_set1_epi8(c);
        }
    }
    static Vec Zero() {
        if constexpr (kWide) {
            return _mm512_setzero_si512();
        } else {
            return _mm256_setzero_si256();
        }
    }
    static MaskBits Eq(Vec a, Vec b) {
        if constexpr (kWide) {
            return _mm512_cmpeq_epi8_mask(a, b);
        } else {
            return _mm256_cmpeq_epi8_mask(a, b);
        }
    }
    static MaskBits Or(MaskBits a, MaskBits b) { return a | b; }
    static MaskBits And(MaskBits a, MaskBits b) { return a & b; }
    static std::uint64_t Mask(MaskBits m) { return m; }
    /* The bytes of v where m is set, zero elsewhere. */
    static Vec And(MaskBits m, Vec v) {
        if constexpr (kWide) {
            return _mm512_maskz_mov_epi8(m, v);
        } else {
            return _mm256_maskz_mov_epi8(m, v);
        }
    }
    static Vec And(Vec a, Vec b) {
        if constexpr (kWide) {
            return _mm512_and_si512(a, b);
        } else {
            return _mm256_and_si256(a, b);
        }
    }
    static Vec Or(Vec a, Vec b) {
        if constexpr (kWide) {
            return _mm512_or_si512(a, b);
        } else {
            return _mm256_or_si256(a, b);
        }
    }
    static Vec Xor(Vec a, Vec b) {
        if constexpr (kWide) {
            return _mm512_xor_si512(a, b);
        } else {
            return _mm256_xor_si256(a, b);
        }
    }
    static Vec Add(Vec a, Vec b) {
        if constexpr (kWide) {
            return _mm512_add_epi8(a, b);
        } else {
            return _mm256_add_epi8(a, b);
        }
    }
    static Vec Sub(Vec a, Vec b) {
        if constexpr (kWide) {
            return _mm512_sub_epi8(a, b);
        } else {
            return _mm256_sub_epi8(a, b);
        }
    }
    /*
     * A block copied as two 32-byte halves, even on 512-bit vectors: the
     * sparse loops copy blocks to places that are seldom 64-byte aligned.
     * Pays on the escaper's sparse text: page text, random 1 % and 5 %,
     * UTF-8 and escaped text (bench/README.md, "The AVX-512 path").
     */
    static void CopyBlock(char *to, const char *from) requires kWide {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + 32), high);
    }
    /* The byte of table that the low four bits of each byte of index pick. */
    static Vec Shuffle(Vec table, Vec index) {
        if constexpr (kWide) {
            return _mm512_shuffle_epi8(table, index);
        } else {
            return _mm256_shuffle_epi8(table, index);
        }
    }
    static std::ptrdiff_t TrailingZeros(std::uint64_t x) {
        return static_cast<std::ptrdiff_t>(_tzcnt_u64(x));
    }
    static std::uint64_t SumBytes(Vec v) {
        if constexpr (kWide) {
            return static_cast<std::uint64_t>(
                _mm512_reduce_add_epi64(_mm512_sad_epu8(v, _mm512_setzero_si512())));
        } else {
            const __m256i sums = _mm256_sad_epu8(v, _mm256_setzero_si256());
            const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums),
                                               _mm256_extracti128_si256(sums, 1));
            return static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) +
                   static_cast<std::uint64_t>(_mm_extract_epi64(half, 1));
        }
    }
    /*
     * The bytes of v whose bit of keep is set, packed by one compress into
     * a register and stored whole: a compress straight to memory is many
     * times slower on some processors.
     */
    static char *StoreKept(char *out, Vec v, std::uint64_t keep) {
        const auto kept = static_cast<MaskBits>(keep);
        if constexpr (kWide) {
            Store(out, _mm512_maskz_compress_epi8(kept, v));
        } else {
            Store(out, _mm256_maskz_compress_epi8(kept, v));
        }
        return out + _mm_popcnt_u64(kept);
    }
    /* The bytes of table (64 of them) that the low six bits of index pick. */
    static Vec Lookup64(Vec index, const char *table) {
        if constexpr (kWide) {
            return _mm512_permutexvar_epi8(index, Load(table));
        } else {
            return _mm256_permutex2var_epi8(Load(table), index, Load(table + 32));
        }
    }
    static Vec Permute(Vec index, Vec v) {
        if constexpr (kWide) {
            return _mm512_permutexvar_epi8(index, v);
        } else {
            return _mm256_permutexvar_epi8(index, v);
        }
    }

    /*
     * Escapes the block at p, whose special bytes special marks, to out,
     * a group of kWidth / 8 bytes at a time: each byte spread to a slot of
     * eight, filled with the byte or its escape, and the used bytes of the
     * slots packed and stored whole. Up to a vector is stored past the
     * result. The same instructions for every group, however its special
     * bytes fall.
     */
    static char *EscapeBlock(char *out, const char *p, std::uint64_t special) {
        constexpr std::ptrdiff_t kGroup = kWidth / 8;
        const Vec source = Load(kSlotIndices.source);
        const Vec place = Load(kSlotIndices.place);
        const Vec eight = Splat(8);
        for (std::ptrdiff_t half = 0; half < kBlock; half += kWidth) {
            const Vec v = Load(p + half);
            const auto bits = static_cast<MaskBits>(special >> half);
            Vec slots;
            if constexpr (kWide) {
                slots = _mm512_maskz_shuffle_epi8(bits, Load(kSlotTables.classSlots),
                                                  And(v, Splat(0x0F)));
            } else {
                slots = _mm256_maskz_shuffle_epi8(bits, Load(kSlotTables.classSlots),
                                                  And(v, Splat(0x0F)));
            }
            for (std::ptrdiff_t group = 0; group < kWidth; group += kGroup) {
                const Vec index = Add(source, Splat(static_cast<char>(group)));
                const Vec row = Or(Permute(index, slots), place);
                const Vec text = Lookup64(row, kSlotTables.texts);
                MaskBits used;
                Vec bytes;
                if constexpr (kWide) {
                    used = _mm512_test_epi8_mask(text, text);
                    bytes = _mm512_mask_blend_epi8(_mm512_cmplt_epu8_mask(row, eight), text,
                                                   Permute(index, v));
                } else {
                    used = _mm256_test_epi8_mask(text, text);
                    bytes = _mm256_mask_blend_epi8(_mm256_cmplt_epu8_mask(row, eight), text,
                                                   Permute(index, v));
                }
                out = StoreKept(out, bytes, used);
            }
        }
        return out;
    }
};

using Kept = Avx512<JVHTML_AVX512_BITS>;
/* Only the 512-bit vectors copy a block as two halves of their own. */
static_assert(VectorOps<Kept> && Shuffles<Kept> && PacksBytes<Kept> && EscapesBusyBlocks<Kept> &&
              CopiesBlocks<Kept> == Kept::kWide);

} // namespace

/*
 * A short text is taken by the AVX2 path's loops: on its copy on the
 * stack, padded to whole blocks, they read what was just stored in vectors
 * of the width it was stored with, where 64-byte loads wait for the stores
 * to reach the cache. That pays on every short text, most on escaped text
 * (bench/README.md, "The AVX-512 path": short texts).
 */
const PathLoops kLoops = {CopyClean<Kept>,
                          EscapedLength<Kept>,
                          WriteEscapedWithin<Kept>,
                          avx2::EscapeShort,
                          DecodeBlocks<Kept, DecodeBlockPacked<Kept>>,
                          avx2::DecodeShort};

} // namespace jvhtml::JVHTML_ISA

#pragma GCC diagnostic pop
