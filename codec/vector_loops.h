/*
 * vector_loops.h --
 *
 *	The escaper's and the decoder's vector loops, written once over a
 *	handful of vector operations (the parameter V) and compiled once per
 *	instruction set, in a translation unit of its own built for that set.
 *	Everything here has internal linkage and calls no inline function of
 *	another header, so that code built for one instruction set can never
 *	stand in for another's when the library is linked.
 *
 *	V provides: Vec, kWidth, Load, Store, Splat, Eq, Or, And, Sub, Mask
 *	(one bit per byte), Zero, SumBytes (the sum of a vector's bytes) and
 *	TrailingZeros (of a 64-bit word, 64 for zero), kBmi1, whether
 *	its translation unit may use BMI1's instructions, and kListsAmps,
 *	whether the decoder lists the '&' of busy text;
 *	DecodeChunkPacked also needs Xor and StoreKept, and where V has
 *	Shuffle (a byte lookup in each 16-byte half) and Add, the escaper
 *	finds the special bytes with it.
 */

#ifndef JVHTML_CODEC_VECTOR_LOOPS_H
#define JVHTML_CODEC_VECTOR_LOOPS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "codec/paths.h"

namespace jvhtml {
namespace {

/* Bytes added by escaping a special byte, as the tables say. */
consteval std::size_t ExtraFor(unsigned char byte) { return kEscapeTables[0][byte].length - 1u; }

/*
 * The escape tables as plain pointers, taken at compile time, so that not
 * even an unoptimised build calls library code here at run time.
 */
constexpr const Escape *kTables[4] = {kEscapeTables[0].data(), kEscapeTables[1].data(),
                                      kEscapeTables[2].data(), kEscapeTables[3].data()};

/* Which of the four tables of each kind serves a choice of the two flags. */
std::size_t FlagsIndex(bool keepDouble, bool keepSingle) {
    return (keepDouble ? 2 : 0) + (keepSingle ? 1 : 0);
}

const Escape *TableFor(bool keepDouble, bool keepSingle) {
    return kTables[FlagsIndex(keepDouble, keepSingle)];
}

/*
 * The five special bytes differ in their low four bits, so a byte is
 * special when it equals the entry its low bits pick from a 16-byte table,
 * one vector shuffle instead of five comparisons; a second table gives the
 * bytes its escape adds. Entries no special byte takes hold a byte with
 * other low bits, which nothing equals. Each table is repeated in both
 * halves of the widest vector, as its shuffles look up in each half.
 */
struct NibbleTables {
    alignas(32) char special[4][32];
    alignas(32) char extra[4][32];
};

constexpr NibbleTables MakeNibbleTables() {
    NibbleTables tables{};
    for (std::size_t flags = 0; flags < 4; ++flags) {
        for (unsigned i = 0; i < 32; ++i) {
            const unsigned slot = i % 16;
            tables.special[flags][i] = static_cast<char>(slot ^ 1);
            for (unsigned byte = 0; byte < 256; ++byte) {
                const Escape &escape = kEscapeTables[flags][byte];
                if (escape.length != 0 && byte % 16 == slot) {
                    tables.special[flags][i] = static_cast<char>(byte);
                    tables.extra[flags][i] = static_cast<char>(escape.length - 1);
                }
            }
        }
    }
    return tables;
}

constexpr NibbleTables kNibbleTables = MakeNibbleTables();

constexpr bool SpecialBytesDifferInLowBits() {
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = a + 1; b < 256; ++b) {
            if (kEscapeTables[0][a].length != 0 && kEscapeTables[0][b].length != 0 &&
                a % 16 == b % 16) {
                return false;
            }
        }
    }
    return true;
}
static_assert(SpecialBytesDifferInLowBits());

/* Vector operations with a byte shuffle (V provides Shuffle and Add). */
template <class V>
concept Shuffles = requires(typename V::Vec v) {
    V::Shuffle(v, v);
    V::Add(v, v);
};

/* Finds the bytes that are escaped under one choice of the two flags. */
template <class V>
struct SpecialBytes {
    typename V::Vec amp = V::Splat('&');
    typename V::Vec lt = V::Splat('<');
    typename V::Vec gt = V::Splat('>');
    typename V::Vec dq = V::Splat('"');
    typename V::Vec sq = V::Splat('\'');
    /* All ones where a quote character is escaped, zero where it is kept. */
    typename V::Vec dqOn;
    typename V::Vec sqOn;
    typename V::Vec lowBits = V::Splat(0x0F);
    typename V::Vec special;
    typename V::Vec extra;

    SpecialBytes(bool keepDouble, bool keepSingle)
        : dqOn(V::Splat(keepDouble ? 0 : -1)), sqOn(V::Splat(keepSingle ? 0 : -1)),
          special(V::Load(kNibbleTables.special[FlagsIndex(keepDouble, keepSingle)])),
          extra(V::Load(kNibbleTables.extra[FlagsIndex(keepDouble, keepSingle)])) {}

    /* 0xFF at each byte of v that is escaped, zero elsewhere. */
    typename V::Vec Find(typename V::Vec v) const {
        if constexpr (Shuffles<V>) {
            return V::Eq(v, V::Shuffle(special, V::And(v, lowBits)));
        } else {
            return V::Or(V::Or(V::Eq(v, amp), V::Or(V::Eq(v, lt), V::Eq(v, gt))),
                         V::Or(V::And(V::Eq(v, dq), dqOn), V::And(V::Eq(v, sq), sqOn)));
        }
    }
};

/*
 * Copies text to out while it holds no escaped byte, two vectors at a time.
 * Returns how many bytes were copied: all of them for a text that needs no
 * escaping, otherwise a number at or before the first escaped byte.
 */
template <class V>
std::size_t CopyClean(char *out, const char *text, std::size_t size, bool keepDouble,
                      bool keepSingle) {
    constexpr std::size_t kWidth = V::kWidth;
    const SpecialBytes<V> special(keepDouble, keepSingle);
    std::size_t done = 0;
    for (; size - done >= 2 * kWidth; done += 2 * kWidth) {
        const typename V::Vec a = V::Load(text + done);
        const typename V::Vec b = V::Load(text + done + kWidth);
        if (V::Mask(V::Or(special.Find(a), special.Find(b))) != 0) {
            return done;
        }
        V::Store(out + done, a);
        V::Store(out + done + kWidth, b);
    }
    if (size - done >= kWidth) {
        const typename V::Vec a = V::Load(text + done);
        if (V::Mask(special.Find(a)) != 0) {
            return done;
        }
        V::Store(out + done, a);
        done += kWidth;
    }
    const Escape *const table = TableFor(keepDouble, keepSingle);
    for (std::size_t i = done; i < size; ++i) {
        if (table[static_cast<unsigned char>(text[i])].length != 0) {
            return done;
        }
    }
    std::memcpy(out + done, text + done, size - done);
    return size;
}

/*
 * Counts each kind of special byte in byte-wide counters, which are added
 * up before they can overflow, and weighs the counts at the end.
 */
template <class V>
std::size_t EscapedLength(const char *text, std::size_t size, bool keepDouble, bool keepSingle) {
    using Vec = typename V::Vec;
    constexpr std::size_t kWidth = V::kWidth;
    const SpecialBytes<V> special(keepDouble, keepSingle);
    std::size_t done = 0;
    std::size_t length = size;
    if constexpr (Shuffles<V>) {
        /* Each byte adds at most 5, so byte-wide sums hold 51 vectors. */
        while (size - done >= kWidth) {
            Vec added = V::Zero();
            for (int round = 0; round < 51 && size - done >= kWidth; ++round, done += kWidth) {
                const Vec v = V::Load(text + done);
                const Vec low = V::And(v, special.lowBits);
                added = V::Add(added, V::And(V::Eq(v, V::Shuffle(special.special, low)),
                                             V::Shuffle(special.extra, low)));
            }
            length += V::SumBytes(added);
        }
    } else {
        std::size_t amps = 0, angles = 0, doubles = 0, singles = 0;
        while (size - done >= kWidth) {
            Vec ampCount = V::Zero(), angleCount = V::Zero();
            Vec doubleCount = V::Zero(), singleCount = V::Zero();
            for (int round = 0; round < 255 && size - done >= kWidth; ++round, done += kWidth) {
                const Vec v = V::Load(text + done);
                ampCount = V::Sub(ampCount, V::Eq(v, special.amp));
                angleCount = V::Sub(angleCount, V::Or(V::Eq(v, special.lt), V::Eq(v, special.gt)));
                doubleCount = V::Sub(doubleCount, V::Eq(v, special.dq));
                singleCount = V::Sub(singleCount, V::Eq(v, special.sq));
            }
            amps += V::SumBytes(ampCount);
            angles += V::SumBytes(angleCount);
            doubles += V::SumBytes(doubleCount);
            singles += V::SumBytes(singleCount);
        }
        length += amps * ExtraFor('&') + angles * ExtraFor('<') +
                  (keepDouble ? 0 : doubles * ExtraFor('"')) +
                  (keepSingle ? 0 : singles * ExtraFor('\''));
        static_assert(ExtraFor('<') == ExtraFor('>'));
    }
    const Escape *const table = TableFor(keepDouble, keepSingle);
    for (; done < size; ++done) {
        const std::size_t escaped = table[static_cast<unsigned char>(text[done])].length;
        length += escaped != 0 ? escaped - 1 : 0;
    }
    return length;
}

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
 * The escaper's blocks and the decoder's chunks: their size as a distance
 * between pointers, a copy of one, a vector at a time, and the bit mask of
 * the bytes in one that match, as match marks them (0xFF) in a vector.
 */
inline constexpr std::ptrdiff_t kBlock = kBlockBytes;
inline constexpr std::ptrdiff_t kChunk = kBlock;
static_assert(kBlock == 64, "a block's bytes are the bits of one 64-bit mask");

template <class V>
[[gnu::always_inline]] inline void Copy64(char *to, const char *from) {
    static_assert(kBlock % V::kWidth == 0);
    for (std::ptrdiff_t i = 0; i < kBlock; i += V::kWidth) {
        V::Store(to + i, V::Load(from + i));
    }
}

template <class V, class Match>
[[gnu::always_inline]] inline std::uint64_t Mask64(const char *p, Match match) {
    std::uint64_t mask = 0;
    for (std::ptrdiff_t i = 0; i < kBlock; i += V::kWidth) {
        mask |= static_cast<std::uint64_t>(V::Mask(match(V::Load(p + i)))) << i;
    }
    return mask;
}

/* The bit mask of the '&' in the chunk at p, amp being '&' repeated. */
template <class V>
[[gnu::always_inline]] inline std::uint64_t AmpMask64(const char *p, typename V::Vec amp) {
    return Mask64<V>(p, [amp](typename V::Vec v) { return V::Eq(v, amp); });
}

/*
 * Each byte's escaped form as one little-endian word, the byte itself for
 * a byte written as itself, with its length: what the dense loop stores for
 * every byte, without a branch.
 */
struct ByteWrites {
    std::uint64_t text[256];
    std::uint8_t length[256];
};

constexpr ByteWrites MakeByteWrites(const EscapeTable &table) {
    ByteWrites writes{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        const Escape &escape = table[byte];
        if (escape.length == 0) {
            writes.text[byte] = byte;
            writes.length[byte] = 1;
            continue;
        }
        for (std::size_t i = 0; i < escape.length; ++i) {
            writes.text[byte] |= std::uint64_t{static_cast<unsigned char>(escape.text[i])}
                                 << (8 * i);
        }
        writes.length[byte] = escape.length;
    }
    return writes;
}

constexpr ByteWrites kByteWrites[4] = {
    MakeByteWrites(kEscapeTables[0]), MakeByteWrites(kEscapeTables[1]),
    MakeByteWrites(kEscapeTables[2]), MakeByteWrites(kEscapeTables[3])};

/*
 * Writes the escaped form of text[0, size) to out with one 8-byte store per
 * byte, so that the time does not depend on where the special bytes fall;
 * the stores run up to 7 bytes past the result. Returns the end of the
 * result.
 */
char *WriteEveryByte(char *out, const char *text, std::size_t size, const ByteWrites &writes) {
    auto writeByte = [&writes](char *to, unsigned c) {
        std::memcpy(to, &writes.text[c], sizeof writes.text[c]);
        return to + writes.length[c];
    };
    std::size_t i = 0;
    /* Eight bytes read at once, so that no load of text waits on a store. */
    for (; size - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + i, sizeof word);
        for (int shift = 0; shift < 64; shift += 8) {
            out = writeByte(out, static_cast<unsigned>(word >> shift) & 0xFF);
        }
    }
    for (; i < size; ++i) {
        out = writeByte(out, static_cast<unsigned char>(text[i]));
    }
    return out;
}

/*
 * Each byte's escape as one little-endian word with the number of bytes it
 * adds in the top byte, zero for a byte written as itself: one load gives
 * the sparse loop both what it stores and how far the result moves on.
 */
struct EscapeWords {
    std::uint64_t word[256];
};
static_assert(kLongestEntity < 8, "the top byte of an escape's word is free");

constexpr EscapeWords MakeEscapeWords(const ByteWrites &writes) {
    EscapeWords words{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (writes.length[byte] > 1) {
            words.word[byte] = writes.text[byte] | std::uint64_t{writes.length[byte] - 1u} << 56;
        }
    }
    return words;
}

constexpr EscapeWords kEscapeWords[4] = {
    MakeEscapeWords(kByteWrites[0]), MakeEscapeWords(kByteWrites[1]),
    MakeEscapeWords(kByteWrites[2]), MakeEscapeWords(kByteWrites[3])};
constexpr const std::uint64_t *kEscapeWordTables[4] = {kEscapeWords[0].word, kEscapeWords[1].word,
                                                       kEscapeWords[2].word, kEscapeWords[3].word};

/* The bit mask of the bytes of the block at p that are escaped. */
template <class V>
[[gnu::always_inline]] inline std::uint64_t SpecialMask64(const SpecialBytes<V> &special,
                                                          const char *p) {
    return Mask64<V>(p, [&special](typename V::Vec v) { return special.Find(v); });
}

/*
 * One step of EscapeSparse through the masks of a window: clears the lowest
 * bit of *mask, or, where *mask has none left, moves *next into it and
 * following into *next. Returns all ones where *mask had no bit left, zero
 * where it had. The choice is made by conditional moves on a carry, so that
 * one step's mask is ready two or three instructions after the last one's;
 * selecting with masks made from a comparison, as the compiler does from
 * the same choice written in C++, puts five and more between them.
 */
template <class V>
[[gnu::always_inline]] inline std::uint64_t NextMask(std::uint64_t *mask, std::uint64_t *next,
                                                     std::uint64_t following) {
    std::uint64_t none;
    if constexpr (V::kBmi1) {
        /* BLSR sets the carry where its operand is zero. */
        asm("blsr %[mask], %[mask]\n\t"
            "cmovc %[next], %[mask]\n\t"
            "cmovc %[following], %[next]\n\t"
            "sbb %[none], %[none]"
            : [mask] "+r"(*mask), [next] "+r"(*next), [none] "=r"(none)
            : [following] "rm"(following)
            : "cc");
    } else {
        std::uint64_t rest;
        asm("lea -1(%[mask]), %[rest]\n\t"
            "and %[mask], %[rest]\n\t"
            "cmp $1, %[mask]\n\t"
            "cmovc %[next], %[rest]\n\t"
            "cmovc %[following], %[next]\n\t"
            "sbb %[none], %[none]"
            : [rest] "=&r"(rest), [next] "+r"(*next), [none] "=r"(none)
            : [mask] "r"(*mask), [following] "rm"(following)
            : "cc");
        *mask = rest;
    }
    return none;
}

/*
 * Escapes the blocks at p whose masks are given, followed by two zero
 * masks, to out; returns the end of the result. One step for each special
 * byte and one for each block, always the same instructions: a step copies
 * 64 bytes from the end of the last escape (what lands beyond the next one
 * is overwritten) and stores the next special byte's escape, or, where the
 * block has none left, an empty word, and moves to the next block. So the
 * loop ends once for all the blocks, where a loop for each block would end
 * where the predictor cannot know. The byte after the blocks is read.
 *
 * Two loops take the steps. The one for windows of kChainedBlocks blocks
 * or more keeps the next block's mask at hand and moves on by NextMask, so
 * that a step waits on the last one for two instructions: on full windows
 * it takes about 0.93 of the other's time. On windows of a few blocks, such
 * as the last ones of a text whose destination was measured exactly, it
 * takes 1.15 to 1.2 of it, so those keep the other loop, which makes each
 * step's mask from the last one's and the next block's, read as needed.
 */
inline constexpr std::ptrdiff_t kChainedBlocks = 32;

template <class V>
[[gnu::always_inline]] inline char *EscapeSparse(char *out, const char *p,
                                                 const std::uint64_t *masks, std::ptrdiff_t blocks,
                                                 const std::uint64_t *words) {
    const std::ptrdiff_t end = blocks * kBlock;
    std::ptrdiff_t block = 0;
    std::ptrdiff_t run = 0;
    /* Byte i of the text from p on is written at base + i. */
    char *base = out;
    /*
     * What every step does: copies 64 bytes from run and stores the escape
     * of the byte at, or an empty word where escapes is zero.
     */
    auto copyAndEscape = [&](std::ptrdiff_t at, std::uint64_t escapes) {
        Copy64<V>(base + run, p + run);
        const std::uint64_t word = words[static_cast<unsigned char>(p[at])] & escapes;
        std::memcpy(base + at, &word, sizeof word);
        base += static_cast<std::ptrdiff_t>(word >> 56);
    };
    std::uint64_t mask = masks[0];
    if (blocks < kChainedBlocks) {
        while (block < end) {
            const std::ptrdiff_t empty = mask == 0;
            /* All ones where the step escapes a byte, zero where it moves on. */
            const std::uint64_t escapes = static_cast<std::uint64_t>(empty) - 1;
            const std::ptrdiff_t at = block + V::TrailingZeros(mask);
            copyAndEscape(at, escapes);
            run = at + 1 - empty;
            mask = (mask & (mask - 1)) | (masks[1] & ~escapes);
            masks += empty;
            block += empty * kBlock;
        }
        return base + run;
    }
    std::uint64_t next = masks[1];
    /* The mask that next takes when mask moves on. */
    std::ptrdiff_t following = 2;
    while (block < end) {
        const std::ptrdiff_t at = block + V::TrailingZeros(mask);
        /* All ones where the step moves on, zero where it escapes a byte. */
        const std::uint64_t movesOn = NextMask<V>(&mask, &next, masks[following]);
        copyAndEscape(at, ~movesOn);
        run = at + 1 + static_cast<std::ptrdiff_t>(movesOn);
        following -= static_cast<std::ptrdiff_t>(movesOn);
        block += static_cast<std::ptrdiff_t>(movesOn & kBlock);
    }
    return base + run;
}

/* Where a writer stopped: the end of its result, and the text it used. */
struct Written {
    char *out;
    const char *text;
};

/* Past this many special bytes a block is cheaper written byte by byte... */
inline constexpr int kSparse = 12;
/* ...and past this many even where that choice is not foreseen. */
inline constexpr int kStepped = 20;

/* Of a window's blocks, those with special bytes, and those with many. */
struct WindowCounts {
    std::ptrdiff_t busy = 0;
    std::ptrdiff_t dense = 0;
};

/*
 * Whether EscapeSparse pays on the next window, judged by the last one:
 * where few blocks hold special bytes, the branch on a clean block is
 * mostly foreseen; where many hold many, the branch to the byte loop is.
 */
bool StepsPay(WindowCounts counts, std::ptrdiff_t blocks) {
    return 4 * counts.busy >= blocks && 4 * counts.dense < blocks;
}

/*
 * Escapes the blocks at p to *out a block at a time, advancing *out, and
 * counts them. A clean block is copied whole; in a block with few special
 * bytes each costs a 64-byte copy of the run before it (what lands beyond
 * the run is overwritten next) and a store of its escape; a block with
 * many is written by WriteEveryByte.
 */
template <class V>
WindowCounts EscapeByBlock(char **outPointer, const char *p, std::ptrdiff_t blocks,
                           const SpecialBytes<V> &special, const std::uint64_t *words,
                           const ByteWrites &writes) {
    WindowCounts counts;
    char *out = *outPointer;
    for (const char *const end = p + blocks * kBlock; p < end; p += kBlock) {
        std::uint64_t mask = SpecialMask64<V>(special, p);
        if (mask == 0) {
            Copy64<V>(out, p);
            out += kBlock;
            continue;
        }
        ++counts.busy;
        if (CountBits(mask) > kSparse) {
            ++counts.dense;
            out = WriteEveryByte(out, p, kBlock, writes);
            continue;
        }
        const char *run = p;
        do {
            const char *const at = p + __builtin_ctzll(mask);
            Copy64<V>(out, run);
            out += at - run;
            const std::uint64_t word = words[static_cast<unsigned char>(*at)];
            std::memcpy(out, &word, sizeof word);
            out += static_cast<std::ptrdiff_t>(word >> 56) + 1;
            run = at + 1;
            mask &= mask - 1;
        } while (mask != 0);
        Copy64<V>(out, run);
        out += p + kBlock - run;
    }
    *outPointer = out;
    return counts;
}

/*
 * The few blocks of a short text, a block at a time, to out, which has room
 * for their longest result and a block more; returns the end of the result.
 * Everything is inlined: on a short text, calls and their set-up cost more
 * than the escaping.
 */
template <class V>
[[gnu::flatten]] char *EscapeFewBlocks(char *out, const char *p, std::size_t blocks,
                                       bool keepDouble, bool keepSingle) {
    const std::size_t flags = FlagsIndex(keepDouble, keepSingle);
    EscapeByBlock<V>(&out, p, static_cast<std::ptrdiff_t>(blocks),
                     SpecialBytes<V>(keepDouble, keepSingle), kEscapeWordTables[flags],
                     kByteWrites[flags]);
    return out;
}

/*
 * Fills masks with those of the blocks at p, up to blocks of them, ending
 * before the first with more than kStepped special bytes, and puts two zero
 * masks after them for EscapeSparse. Returns how many it took.
 */
template <class V>
std::ptrdiff_t TakeMasks(std::uint64_t *masks, WindowCounts *counts, const char *p,
                         std::ptrdiff_t blocks, const SpecialBytes<V> &special) {
    std::ptrdiff_t taken = 0;
    for (; taken < blocks; ++taken) {
        const std::uint64_t mask = SpecialMask64<V>(special, p + taken * kBlock);
        const int count = CountBits(mask);
        if (count > kStepped) {
            break;
        }
        masks[taken] = mask;
        counts->busy += count != 0;
        counts->dense += count > kSparse;
    }
    masks[taken] = 0;
    masks[taken + 1] = 0;
    return taken;
}

/*
 * Works through 64-byte blocks with one bit per byte, from p up to last,
 * while the next block's longest result and the stores past it fit below
 * limit (kBlockRoom), a window of up to a page of text at a time: by
 * EscapeSparse where StepsPay, else by EscapeByBlock. Where a window's
 * first block has too many special bytes for EscapeSparse, that block is
 * written by WriteEveryByte. The block after last is read, and up to a
 * block is stored past the result.
 */
template <class V>
Written EscapeBlocks(char *out, const char *p, const char *last, const char *limit, bool keepDouble,
                     bool keepSingle) {
    constexpr std::ptrdiff_t kWindow = 64;
    /* Each block of a window starts at most this much further on. */
    constexpr std::ptrdiff_t kLongestBlock = kBlock * kLongestEntity;
    const SpecialBytes<V> special(keepDouble, keepSingle);
    const std::uint64_t *const words = kEscapeWordTables[FlagsIndex(keepDouble, keepSingle)];
    const ByteWrites &writes = kByteWrites[FlagsIndex(keepDouble, keepSingle)];
    std::uint64_t masks[kWindow + 2];
    bool steps = false;
    while (p < last && limit - out >= static_cast<std::ptrdiff_t>(kBlockRoom)) {
        const std::ptrdiff_t room = limit - out - static_cast<std::ptrdiff_t>(kBlockRoom);
        std::ptrdiff_t blocks = (last - p) / kBlock < kWindow ? (last - p) / kBlock : kWindow;
        if (room < (blocks - 1) * kLongestBlock) {
            blocks = room / kLongestBlock + 1;
        }
        if (!steps) {
            steps = StepsPay(EscapeByBlock<V>(&out, p, blocks, special, words, writes), blocks);
            p += blocks * kBlock;
            continue;
        }
        WindowCounts counts;
        const std::ptrdiff_t taken = TakeMasks<V>(masks, &counts, p, blocks, special);
        if (taken == 0) {
            out = WriteEveryByte(out, p, kBlock, writes);
            p += kBlock;
            continue;
        }
        out = EscapeSparse<V>(out, p, masks, taken, words);
        p += taken * kBlock;
        steps = StepsPay(counts, taken);
    }
    return {out, p};
}

/*
 * The blocks while two remain, so that no load passes the end of the text,
 * then the last bytes from a copy padded to whole blocks, for as long as
 * what may be stored fits below limit: all of the text where limit leaves
 * kWriteRoom beyond the result.
 */
template <class V>
Written WriteEscapedWithin(char *out, const char *limit, const char *text, std::size_t size,
                           bool keepDouble, bool keepSingle) {
    const std::size_t blocks = size >= 2 * kBlockBytes ? size / kBlockBytes - 1 : 0;
    const char *const last = text + blocks * kBlockBytes;
    const Written written = EscapeBlocks<V>(out, text, last, limit, keepDouble, keepSingle);
    const std::size_t tail = size - blocks * kBlockBytes;
    /* The tail's result is at least the tail: with kWriteRoom after it, it fits. */
    static_assert(kBlockBytes + 1 + kWriteRoom >= kShortRoom(2 * kBlockBytes - 1));
    if (written.text != last ||
        limit - written.out < static_cast<std::ptrdiff_t>(kShortRoom(tail))) {
        return written;
    }
    char padded[(kShortBlocks + 1) * kBlockBytes];
    const std::size_t tailBlocks = PadToBlocks(padded, last, tail, kBlockBytes);
    char *end = written.out;
    const std::size_t flags = FlagsIndex(keepDouble, keepSingle);
    EscapeByBlock<V>(&end, padded, static_cast<std::ptrdiff_t>(tailBlocks),
                     SpecialBytes<V>(keepDouble, keepSingle), kEscapeWordTables[flags],
                     kByteWrites[flags]);
    return {end - (tailBlocks * kBlockBytes - tail), text + size};
}

/*
 * The six sequences as little-endian 64-bit words with the masks that
 * select their bytes, so that eight bytes of text are matched against all
 * of them at once.
 */
constexpr std::size_t kEntityCount = kEntities.size();

struct EntityWords {
    std::uint64_t mask[kEntityCount];
    std::uint64_t pattern[kEntityCount];
    std::uint8_t length[kEntityCount];
    char character[kEntityCount];
};

constexpr EntityWords MakeEntityWords() {
    EntityWords words{};
    for (std::size_t i = 0; i < kEntityCount; ++i) {
        const std::string_view sequence = kEntities[i].sequence;
        for (std::size_t j = 0; j < sequence.size(); ++j) {
            words.mask[i] |= std::uint64_t{0xFF} << (8 * j);
            words.pattern[i] |= std::uint64_t{static_cast<unsigned char>(sequence[j])} << (8 * j);
        }
        words.length[i] = static_cast<std::uint8_t>(sequence.size());
        words.character[i] = kEntities[i].character;
    }
    return words;
}

constexpr EntityWords kEntityWords = MakeEntityWords();
static_assert(kLongestEntity <= 8);

/*
 * Decodes the sequence at p, of which eight bytes can be read, into *out:
 * the first row of the table that matches, else the '&' itself. Returns how
 * many bytes of text were used.
 */
inline std::size_t DecodeAt(const char *p, char *out) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    unsigned matches = 0;
    for (std::size_t i = 0; i < kEntityCount; ++i) {
        matches |= static_cast<unsigned>((word & kEntityWords.mask[i]) == kEntityWords.pattern[i])
                   << i;
    }
    if (matches == 0) {
        *out = '&';
        return 1;
    }
    const int row = __builtin_ctz(matches);
    *out = kEntityWords.character[row];
    return kEntityWords.length[row];
}

/*
 * For each group of eight bytes, given as one bit per byte to keep, the
 * byte shuffle that packs the kept bytes to the group's front in order,
 * and how many there are.
 */
struct PackTable {
    std::uint64_t indices[256];
    std::uint8_t count[256];
};

constexpr PackTable MakePackTable() {
    PackTable table{};
    for (unsigned keep = 0; keep < 256; ++keep) {
        unsigned count = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (keep & (1u << bit)) {
                table.indices[keep] |= std::uint64_t{bit} << (8 * count++);
            }
        }
        table.count[keep] = static_cast<std::uint8_t>(count);
    }
    return table;
}

constexpr PackTable kPackTable = MakePackTable();

/*
 * Each byte of each sequence, and what turns its '&' into its character,
 * repeated across the widest vector: loaded as operands, not built from
 * constants in the loop.
 */
struct EntityRepeats {
    alignas(32) char byte[kEntityCount][kLongestEntity][32];
    alignas(32) char change[kEntityCount][32];
};

constexpr EntityRepeats MakeEntityRepeats() {
    EntityRepeats repeats{};
    for (std::size_t row = 0; row < kEntityCount; ++row) {
        for (std::size_t i = 0; i < 32; ++i) {
            for (std::size_t k = 0; k < kEntities[row].sequence.size(); ++k) {
                repeats.byte[row][k][i] = kEntities[row].sequence[k];
            }
            repeats.change[row][i] = static_cast<char>('&' ^ kEntities[row].character);
        }
    }
    return repeats;
}

constexpr EntityRepeats kEntityRepeats = MakeEntityRepeats();

/*
 * 0xFF at each byte of the vector whose position begins the sequence of
 * row Row; at[k] holds the text k bytes further on.
 */
template <class V, std::size_t Row, std::size_t... K>
[[gnu::always_inline]] inline typename V::Vec
MatchEntity(const typename V::Vec *at, const EntityRepeats &repeats, std::index_sequence<K...>) {
    typename V::Vec match = V::Eq(at[0], V::Load(repeats.byte[Row][0]));
    ((match = V::And(match, V::Eq(at[K + 1], V::Load(repeats.byte[Row][K + 1])))), ...);
    return match;
}

/*
 * Matches every row at every position of the vector at byte i of the
 * chunk: adds to *change what turns each match's '&' into its character,
 * and sets the bit of each match's position in starts[] under the length
 * of its sequence.
 */
template <class V, std::size_t... Row>
[[gnu::always_inline]] inline void
MatchEntities(const typename V::Vec *at, std::ptrdiff_t i, const EntityRepeats &repeats,
              typename V::Vec *change, std::uint64_t *starts, std::index_sequence<Row...>) {
    (
        [&] {
            constexpr std::size_t kLength = kEntities[Row].sequence.size();
            const typename V::Vec match = MatchEntity<V, Row>(
                at, repeats, std::make_index_sequence<kLength - 1>());
            *change = V::Or(*change, V::And(match, V::Load(repeats.change[Row])));
            starts[kLength] |= static_cast<std::uint64_t>(V::Mask(match)) << i;
        }(),
        ...);
}

/*
 * Where a dense chunk's result ends, and how many bytes at the start of the
 * next chunk end a sequence begun in it.
 */
struct DenseChunk {
    char *out;
    std::size_t skip;
};

/*
 * The decoder's dense chunk, on processors that can shuffle bytes (V
 * provides Xor and StoreKept, which writes the bytes of a vector whose keep
 * bit is set, packed, and returns the end of what it wrote): decodes the
 * 64 bytes at p to out, but for the first skip, which end a sequence begun
 * before. p + 70 bytes can be read.
 *
 * Every sequence begins with the only '&' it holds, so no two matches can
 * overlap, and matching needs no order: the chunk is compared at once, at
 * every position, with every sequence (a load at each of the sequence's
 * offsets), without a branch per '&'. Each match's '&' becomes its
 * character and the rest of its bytes are dropped. Inlined into the chunk
 * loops, with the matches it is made of, which GCC would otherwise call,
 * spilling its vectors around them.
 */
template <class V>
[[gnu::always_inline]] inline DenseChunk DecodeChunkPacked(char *out, const char *p,
                                                           std::size_t skip) {
    using Vec = typename V::Vec;
    constexpr std::ptrdiff_t kWidth = V::kWidth;
    Vec decoded[kChunk / kWidth];
    std::uint64_t starts[kLongestEntity + 1] = {};
    for (std::ptrdiff_t i = 0; i < kChunk; i += kWidth) {
        const Vec at[kLongestEntity] = {V::Load(p + i),     V::Load(p + i + 1), V::Load(p + i + 2),
                                        V::Load(p + i + 3), V::Load(p + i + 4), V::Load(p + i + 5)};
        Vec change = V::Zero();
        MatchEntities<V>(at, i, kEntityRepeats, &change, starts,
                         std::make_index_sequence<kEntityCount>());
        decoded[i / kWidth] = V::Xor(at[0], change);
    }
    /*
     * Bit n: byte n of the chunk is dropped; above 64: of the next one.
     * Matches never overlap, so each length's marks are the bits of its
     * matches times the mask of a sequence's tail, without carries.
     */
    unsigned __int128 dropped = (std::uint64_t{1} << skip) - 1;
    for (std::size_t length = 2; length <= kLongestEntity; ++length) {
        dropped |= static_cast<unsigned __int128>(starts[length]) *
                   ((std::uint64_t{1} << length) - 2);
    }
    for (std::ptrdiff_t i = 0; i < kChunk; i += kWidth) {
        out = V::StoreKept(out, decoded[i / kWidth],
                           static_cast<std::uint32_t>(~static_cast<std::uint64_t>(dropped) >> i));
    }
    /* The dropped bytes of the next chunk are its first ones. */
    return {out, static_cast<std::size_t>(CountBits(static_cast<std::uint64_t>(dropped >> 64)))};
}

/*
 * For the sparse decoder: the one sequence that can begin with a word of
 * text, chosen by a multiplicative hash of its first four bytes, which every
 * sequence has and which tell the six apart (the multiplier is one of
 * xxHash's primes); a slot no sequence takes never matches. Two
 * instructions, where picking bytes out of the word takes five.
 */
inline constexpr std::uint32_t kSlotMultiplier = 0x27D4EB2Fu;

constexpr unsigned EntitySlotOf(std::uint64_t word) {
    return (static_cast<std::uint32_t>(word) * kSlotMultiplier) >> 28;
}

struct EntitySlots {
    std::uint64_t mask[16];
    std::uint64_t pattern[16];
    /*
     * Indexed by the slot where the slot's sequence matched, by 16 plus the
     * slot where it did not: the bytes of text used, how many fewer bytes
     * are written, and the character written.
     */
    std::uint8_t length[32];
    std::uint8_t shrink[32];
    char character[32];
};

constexpr EntitySlots MakeEntitySlots() {
    EntitySlots slots{};
    for (unsigned slot = 0; slot < 32; ++slot) {
        /* '&' is never a zero byte. */
        slots.mask[slot % 16] = 0xFF;
        slots.length[slot] = 1;
        slots.character[slot] = '&';
    }
    for (std::size_t row = 0; row < kEntityCount; ++row) {
        const unsigned slot = EntitySlotOf(kEntityWords.pattern[row]);
        slots.mask[slot] = kEntityWords.mask[row];
        slots.pattern[slot] = kEntityWords.pattern[row];
        slots.length[slot] = kEntityWords.length[row];
        slots.shrink[slot] = static_cast<std::uint8_t>(kEntityWords.length[row] - 1);
        slots.character[slot] = kEntityWords.character[row];
    }
    return slots;
}

constexpr EntitySlots kEntitySlots = MakeEntitySlots();

constexpr bool SlotsAreDistinct() {
    for (std::size_t a = 0; a < kEntityCount; ++a) {
        for (std::size_t b = a + 1; b < kEntityCount; ++b) {
            if (EntitySlotOf(kEntityWords.pattern[a]) == EntitySlotOf(kEntityWords.pattern[b])) {
                return false;
            }
        }
    }
    return true;
}
static_assert(SlotsAreDistinct(), "two sequences share a slot: choose another multiplier");

constexpr bool SequencesHaveFourBytes() {
    for (std::size_t row = 0; row < kEntityCount; ++row) {
        if (kEntityWords.length[row] < 4) {
            return false;
        }
    }
    return true;
}
static_assert(SequencesHaveFourBytes(), "the slot hashes the first four bytes of a sequence");

/*
 * Where the decoder writes: byte i of the text from p on goes to base + i,
 * base being an address kept as an integer, as it moves below the start
 * of the destination where sequences shrink the result. So each store's
 * address is base and an offset, with nothing to add first.
 */
inline char *OutputAt(std::uintptr_t base, std::ptrdiff_t i) {
    return reinterpret_cast<char *>(base + static_cast<std::uintptr_t>(i));
}

/*
 * The most '&' a chunk may hold to be listed, or decoded one by one in the
 * chunk loop; past this many Dense is the cheaper.
 */
inline constexpr int kListedAmps = 5;

/*
 * What a pass over a window of chunks did: how many chunks it took, how
 * many of them held '&' and how many of those more than kListedAmps (which
 * went to Dense), whether it stopped before a chunk with that many, and,
 * from ListAmps, how many '&' it listed.
 */
struct ChunkPass {
    std::ptrdiff_t chunks = 0;
    std::ptrdiff_t busy = 0;
    std::ptrdiff_t dense = 0;
    bool denseNext = false;
    std::ptrdiff_t amps = 0;
};

/*
 * The trailing zeros of x, any count where x is zero. Without BMI1's
 * count, which is 64 for zero, a top bit set makes the count defined
 * without a branch, and changes it for no other word.
 */
template <class V>
[[gnu::always_inline]] inline std::ptrdiff_t AnyTrailingZeros(std::uint64_t x) {
    if constexpr (V::kBmi1) {
        return V::TrailingZeros(x);
    } else {
        return __builtin_ctzll(x | std::uint64_t{1} << 63);
    }
}

/*
 * Lists the '&' of the chunks at p, up to chunks of them, in offsets,
 * which has room for kListedAmps of each and kWrittenAmps more, ending
 * before the first chunk with more than kListedAmps. The offsets of a
 * chunk's first kWrittenAmps '&' are written without a branch (those past
 * its last one are overwritten by the next chunk's), so that the number
 * of '&' in a chunk, which the processor cannot foresee, decides nothing
 * but where the next chunk's go.
 */
inline constexpr int kWrittenAmps = 3;

template <class V>
[[gnu::always_inline]] inline ChunkPass ListAmps(std::uint16_t *offsets, const char *p,
                                                 std::ptrdiff_t chunks, typename V::Vec amp) {
    ChunkPass list;
    while (list.chunks < chunks) {
        std::uint64_t amps = AmpMask64<V>(p + list.chunks * kChunk, amp);
        const int count = CountBits(amps);
        if (count > kListedAmps) {
            list.denseNext = true;
            break;
        }
        std::uint16_t *const to = offsets + list.amps;
        const auto chunkOffset = static_cast<std::uint16_t>(list.chunks * kChunk);
        for (int k = 0; k < kWrittenAmps; ++k) {
            to[k] = static_cast<std::uint16_t>(chunkOffset + AnyTrailingZeros<V>(amps));
            amps &= amps - 1;
        }
        if (count > kWrittenAmps) [[unlikely]] {
            for (int k = kWrittenAmps; k < count; ++k) {
                to[k] = static_cast<std::uint16_t>(chunkOffset + __builtin_ctzll(amps));
                amps &= amps - 1;
            }
        }
        list.amps += count;
        ++list.chunks;
        list.busy += count != 0;
    }
    return list;
}

/*
 * Decodes the '&' at offset at from p, with the run of text before it from
 * offset *run, moving *run to the end of its sequence and *base down by
 * what the sequence shrinks. It costs a 64-byte copy from *run, at most 64
 * bytes before the '&' (what lands beyond the '&' is overwritten), and the
 * store of the '&' decoded, without a branch on the text: the one sequence
 * that the slot of the '&' allows is compared with it, and the character,
 * length and shrink of the decoded '&' are read from a table by the result.
 *
 * Guess instead takes that sequence as matching and checks it after, so
 * that the next copy starts without waiting for the comparison and the
 * table: each '&' that begins no sequence then costs the processor's
 * recovery from a wrong guess, and is counted in *misses. That wins where
 * nearly every '&' begins a sequence, as in text escaped for HTML.
 */
template <class V, bool Guess>
[[gnu::always_inline]] inline void DecodeAmpAt(std::uintptr_t *basePointer,
                                               std::ptrdiff_t *runPointer, const char *p,
                                               std::ptrdiff_t at, std::size_t *misses) {
    std::uintptr_t base = *basePointer;
    std::ptrdiff_t run = *runPointer;
    std::uint64_t word;
    std::memcpy(&word, p + at, sizeof word);
    const unsigned slot = EntitySlotOf(word);
    const bool match = (word & kEntitySlots.mask[slot]) == kEntitySlots.pattern[slot];
    Copy64<V>(OutputAt(base, run), p + run);
    if constexpr (Guess) {
        if (match) [[likely]] {
            *OutputAt(base, at) = kEntitySlots.character[slot];
            run = at + kEntitySlots.length[slot];
            base -= kEntitySlots.shrink[slot];
        } else {
            *OutputAt(base, at) = '&';
            run = at + 1;
            ++*misses;
        }
    } else {
        const unsigned row = slot + 16 * static_cast<unsigned>(!match);
        *OutputAt(base, at) = kEntitySlots.character[row];
        run = at + kEntitySlots.length[row];
        base -= kEntitySlots.shrink[row];
    }
    *basePointer = base;
    *runPointer = run;
}

/*
 * Copies the text from offset *run of p 64 bytes at a time, moving *run
 * on, until a copy of 64 bytes from *run reaches offset to.
 */
template <class V>
[[gnu::always_inline]] inline void CopyRunUpTo(std::uintptr_t base, std::ptrdiff_t *run,
                                               const char *p, std::ptrdiff_t to) {
    while (to - *run > kChunk) {
        Copy64<V>(OutputAt(base, *run), p + *run);
        *run += kChunk;
    }
}

/*
 * Decodes the chunks at p whose '&' are listed in offsets, from offset
 * *run of the first, moving *run and *base on to the chunk after them. One
 * loop takes every '&' of the window, so that it ends where the predictor
 * knows it will, where a loop for each chunk ends where it cannot; runs
 * longer than 64 bytes between them, rare in busy text, take more copies.
 */
template <class V, bool Guess>
[[gnu::always_inline]] inline void
DecodeListed(std::uintptr_t *basePointer, std::ptrdiff_t *runPointer, const char *p,
             const std::uint16_t *offsets, ChunkPass list, std::size_t *misses) {
    std::uintptr_t base = *basePointer;
    std::ptrdiff_t run = *runPointer;
    for (std::ptrdiff_t i = 0; i < list.amps; ++i) {
        const std::ptrdiff_t at = offsets[i];
        /* Rare in busy text: a run of more than 64 bytes before the '&'. */
        CopyRunUpTo<V>(base, &run, p, at);
        DecodeAmpAt<V, Guess>(&base, &run, p, at, misses);
    }
    /* The rest of the window; a sequence may reach past its end. */
    const std::ptrdiff_t end = list.chunks * kChunk;
    CopyRunUpTo<V>(base, &run, p, end);
    Copy64<V>(OutputAt(base, run), p + run);
    run = run > end ? run : end;
    *basePointer = base + static_cast<std::uintptr_t>(end);
    *runPointer = run - end;
}

/*
 * Decodes each '&' of amps, the mask of the chunk at p, from offset *run
 * of the chunk, moving *run to the end of the last sequence and *base down
 * by what the sequences shrink.
 */
template <class V, bool Guess>
[[gnu::always_inline]] inline void DecodeAmps(std::uintptr_t *base, std::ptrdiff_t *run,
                                              const char *p, std::uint64_t amps,
                                              std::size_t *misses) {
    do {
        const std::ptrdiff_t at = __builtin_ctzll(amps);
        amps &= amps - 1;
        DecodeAmpAt<V, Guess>(base, run, p, at, misses);
    } while (amps != 0);
}

/*
 * Decodes the chunk at p, from offset *run, by Dense, moving *run and
 * *base on to the next chunk.
 */
template <DenseChunk (*Dense)(char *, const char *, std::size_t)>
[[gnu::always_inline]] inline void DecodeDense(std::uintptr_t *base, std::ptrdiff_t *run,
                                               const char *p) {
    const DenseChunk dense = Dense(OutputAt(*base, *run), p, static_cast<std::size_t>(*run));
    *run = static_cast<std::ptrdiff_t>(dense.skip);
    *base = reinterpret_cast<std::uintptr_t>(dense.out) - static_cast<std::uintptr_t>(*run);
}

/*
 * Decodes the chunks at p a chunk at a time, from offset *run of the first,
 * moving *run and *base on to the chunk after them, and counts them. A
 * chunk without '&' is copied whole, one with more than kListedAmps goes
 * to Dense, and the '&' of the others to DecodeAmps.
 */
template <class V, DenseChunk (*Dense)(char *, const char *, std::size_t), bool Guess>
[[gnu::always_inline]] inline ChunkPass
DecodeByChunk(std::uintptr_t *basePointer, std::ptrdiff_t *runPointer, const char *p,
              std::ptrdiff_t chunks, typename V::Vec amp, std::size_t *misses) {
    std::uintptr_t base = *basePointer;
    std::ptrdiff_t run = *runPointer;
    ChunkPass pass;
    for (; pass.chunks < chunks; ++pass.chunks, p += kChunk) {
        const std::uint64_t amps = AmpMask64<V>(p, amp);
        /* Where listing does not pay, most chunks have no '&'. */
        if (amps == 0) [[likely]] {
            if (run == 0) [[likely]] {
                /* Mostly nothing is skipped, and then the loads above serve. */
                Copy64<V>(OutputAt(base, 0), p);
            } else {
                Copy64<V>(OutputAt(base, run), p + run);
                run = 0;
            }
            base += kChunk;
            continue;
        }
        ++pass.busy;
        if (CountBits(amps) > kListedAmps) {
            ++pass.dense;
            DecodeDense<Dense>(&base, &run, p);
            continue;
        }
        DecodeAmps<V, Guess>(&base, &run, p, amps, misses);
        Copy64<V>(OutputAt(base, run), p + run);
        base += kChunk;
        run = run > kChunk ? run - kChunk : 0;
    }
    *basePointer = base;
    *runPointer = run;
    return pass;
}

/*
 * Whether listing the '&' pays on the next window, judged by the last pass
 * and the dense chunk it stopped before: where a chunk in four or more
 * holds no '&', the chunk loop's branch on a clean chunk is cheaper than
 * listing; where a chunk in four or more holds many, listing would stop at
 * each. V says whether it pays at all.
 */
template <class V>
bool ListingPays(ChunkPass pass) {
    const std::ptrdiff_t chunks = pass.chunks + pass.denseNext;
    const std::ptrdiff_t busy = pass.busy + pass.denseNext;
    const std::ptrdiff_t dense = pass.dense + pass.denseNext;
    return V::kListsAmps && 4 * busy >= 3 * chunks && 4 * dense < chunks;
}

/*
 * Decodes whole 64-byte chunks of text into *outPointer, which has room
 * for size bytes, advancing it, up to where fewer than 136 bytes are left;
 * returns how much of the text it used. It works through windows of up to
 * 64 chunks: by DecodeListed where ListingPays, with a chunk of more than
 * kListedAmps '&' by Dense, else by DecodeByChunk. The bytes of a sequence
 * that reaches past a chunk are skipped in the next one. Inside the loop
 * the loads stay within the text, and as the result is never ahead of the
 * text, the stores stay within the destination.
 *
 * Guessing, it stops early, after a window, once the '&' that began no
 * sequence are more than one in kMissRate bytes of the text so far and
 * kAllowance bytes more: there, recovering from the wrong guesses costs
 * more than guessing saves.
 */
template <class V, DenseChunk (*Dense)(char *, const char *, std::size_t), bool Guess>
[[gnu::always_inline]] inline std::size_t DecodeChunksFrom(char **outPointer, const char *text,
                                                           std::size_t size) {
    constexpr std::ptrdiff_t kWindow = 64;
    constexpr std::ptrdiff_t kReach = 2 * kChunk + 8;
    constexpr std::size_t kMissRate = 512;
    constexpr std::size_t kAllowance = 16384;
    const typename V::Vec amp = V::Splat('&');
    std::uint16_t offsets[V::kListsAmps ? kWindow * kListedAmps + kWrittenAmps : 1];
    std::uintptr_t base = reinterpret_cast<std::uintptr_t>(*outPointer);
    const char *p = text;
    const char *const end = text + size;
    std::size_t misses = 0;
    /*
     * Where the chunk's text still to be written starts: past 0 where the
     * last chunk's last sequence ends in this one. Carried rather than
     * starting the chunk after it, so that where a chunk starts never
     * waits on the decoding of the last one.
     */
    std::ptrdiff_t run = 0;
    bool listing = false;
    while (end - p >= kReach) {
        std::ptrdiff_t chunks = (end - p - kReach) / kChunk + 1;
        chunks = chunks < kWindow ? chunks : kWindow;
        ChunkPass pass;
        if (!listing) {
            pass = DecodeByChunk<V, Dense, Guess>(&base, &run, p, chunks, amp, &misses);
        } else if constexpr (V::kListsAmps) {
            pass = ListAmps<V>(offsets, p, chunks, amp);
            if (pass.chunks > 0) {
                DecodeListed<V, Guess>(&base, &run, p, offsets, pass, &misses);
            }
        }
        p += pass.chunks * kChunk;
        if (pass.denseNext) {
            DecodeDense<Dense>(&base, &run, p);
            p += kChunk;
        }
        listing = ListingPays<V>(pass);
        /* No product to work out while the allowance alone covers them. */
        if (Guess && misses > kAllowance / kMissRate) [[unlikely]] {
            if (misses * kMissRate > static_cast<std::size_t>(p - text) + kAllowance) {
                break;
            }
        }
    }
    *outPointer = OutputAt(base, run);
    return static_cast<std::size_t>(p - text + run);
}

/*
 * Decodes whole 64-byte chunks of text into *out, which has room for size
 * bytes, advancing *out; returns how much of the text it used, leaving less
 * than 136 bytes for the caller's byte loop. It guesses until the text
 * shows that its '&' begin no sequence too often, and goes on without.
 */
template <class V, DenseChunk (*Dense)(char *, const char *, std::size_t)>
std::size_t DecodeChunks(char **outPointer, const char *text, std::size_t size) {
    const std::size_t guessed = DecodeChunksFrom<V, Dense, true>(outPointer, text, size);
    return guessed + DecodeChunksFrom<V, Dense, false>(outPointer, text + guessed, size - guessed);
}

/*
 * The dense chunk without shuffles: each '&' in turn, the runs between
 * them copied 64 bytes at a time. Decodes the 64 bytes at p to out but
 * for the first skip; the 136 bytes from p can be read. Called, not
 * inlined: inlined into the chunk loop, it leaves GCC too few 16-byte
 * registers for the loop, whose clean chunks then go through the stack.
 */
template <class V>
[[gnu::noinline]] DenseChunk DecodeChunkByAmp(char *out, const char *p, std::size_t skip) {
    const typename V::Vec amp = V::Splat('&');
    std::uint64_t mask = AmpMask64<V>(p, amp);
    const char *run = p + skip;
    while (mask != 0) {
        const char *const at = p + __builtin_ctzll(mask);
        mask &= mask - 1;
        Copy64<V>(out, run);
        out += at - run;
        run = at + DecodeAt(at, out++);
    }
    Copy64<V>(out, run);
    if (run < p + kChunk) {
        return {out + (p + kChunk - run), 0};
    }
    return {out, static_cast<std::size_t>(run - (p + kChunk))};
}

} // namespace
} // namespace jvhtml

/*
 * Defines, inside namespace jvhtml, the entry points that paths.h declares
 * for one path: the loops above for the traits V, named with V's name.
 */
#define JVHTML_VECTOR_PATH(V, Dense)                                                              \
    std::size_t CopyClean##V(char *out, const char *text, std::size_t size, bool keepDouble,      \
                             bool keepSingle) {                                                   \
        return CopyClean<V>(out, text, size, keepDouble, keepSingle);                             \
    }                                                                                             \
    std::size_t EscapedLength##V(const char *text, std::size_t size, bool keepDouble,             \
                                 bool keepSingle) {                                               \
        return EscapedLength<V>(text, size, keepDouble, keepSingle);                              \
    }                                                                                             \
    std::size_t WriteEscapedWithin##V(char **out, const char *limit, const char *text,            \
                                      std::size_t size, bool keepDouble, bool keepSingle) {       \
        const Written written = WriteEscapedWithin<V>(*out, limit, text, size, keepDouble,        \
                                                      keepSingle);                                \
        *out = written.out;                                                                       \
        return static_cast<std::size_t>(written.text - text);                                     \
    }                                                                                             \
    char *WriteEscapedBlocks##V(char *out, const char *text, std::size_t blocks, bool keepDouble, \
                                bool keepSingle) {                                                \
        return EscapeFewBlocks<V>(out, text, blocks, keepDouble, keepSingle);                     \
    }                                                                                             \
    std::size_t DecodeChunks##V(char **out, const char *text, std::size_t size) {                 \
        return DecodeChunks<V, Dense<V>>(out, text, size);                                        \
    }

#endif /* JVHTML_CODEC_VECTOR_LOOPS_H */
