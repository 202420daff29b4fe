/*
 * escape_loops.h --
 *
 *	The escaper's vector loops: finding the special bytes, copying a clean
 *	start, measuring a result, and writing one through 64-byte blocks in
 *	the way that suits how many special bytes they hold. Compiled inside
 *	each instruction set's namespace (see vector_ops.h), over a V that
 *	meets VectorOps; the options it takes where V has them are Shuffles,
 *	CopiesBlocks, TestsAny, MasksBlocks and EscapesBusyBlocks.
 */

#ifndef JVHTML_CODEC_ESCAPE_LOOPS_H
#define JVHTML_CODEC_ESCAPE_LOOPS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/loops.h"
#include "codec/vector_ops.h"

namespace jvhtml::JVHTML_ISA {
namespace {

/* Bytes added by escaping a special byte, as the tables say. */
consteval std::size_t ExtraFor(unsigned char byte) { return kEscapeTables[0][byte].length - 1u; }

/*
 * The five special bytes differ in their low four bits, so a byte is
 * special when it equals the entry its low bits pick from a 16-byte table,
 * one vector shuffle instead of five comparisons; a second table gives the
 * bytes its escape adds. Entries no special byte takes hold a byte with
 * other low bits, which nothing equals. Each table is repeated in every
 * 16-byte lane of the widest vector, as its shuffles look up in each lane.
 */
struct NibbleTables {
    alignas(64) char special[4][64];
    alignas(64) char extra[4][64];
};

constexpr NibbleTables MakeNibbleTables() {
    NibbleTables tables{};
    for (std::size_t flags = 0; flags < 4; ++flags) {
        for (unsigned i = 0; i < 64; ++i) {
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

    explicit SpecialBytes(std::size_t flags)
        : dqOn(V::Splat(kTables[flags][unsigned{'"'}].length != 0 ? -1 : 0)),
          sqOn(V::Splat(kTables[flags][unsigned{'\''}].length != 0 ? -1 : 0)),
          special(V::Load(kNibbleTables.special[flags])),
          extra(V::Load(kNibbleTables.extra[flags])) {}

    /* 0xFF at each byte of v that is escaped, zero elsewhere. */
    auto Find(typename V::Vec v) const {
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
std::size_t CopyClean(char *out, const char *text, std::size_t size, std::size_t flags) {
    constexpr std::size_t kWidth = V::kWidth;
    const SpecialBytes<V> special(flags);
    std::size_t done = 0;
    for (; size - done >= 2 * kWidth; done += 2 * kWidth) {
        const typename V::Vec a = V::Load(text + done);
        const typename V::Vec b = V::Load(text + done + kWidth);
        if (AnyMarked<V>(V::Or(special.Find(a), special.Find(b)))) {
            return done;
        }
        V::Store(out + done, a);
        V::Store(out + done + kWidth, b);
    }
    if (size - done >= kWidth) {
        const typename V::Vec a = V::Load(text + done);
        if (AnyMarked<V>(special.Find(a))) {
            return done;
        }
        V::Store(out + done, a);
        done += kWidth;
    }
    const Escape *const table = kTables[flags];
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
std::size_t EscapedLength(const char *text, std::size_t size, std::size_t flags) {
    using Vec = typename V::Vec;
    constexpr std::size_t kWidth = V::kWidth;
    const SpecialBytes<V> special(flags);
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
                  (kTables[flags][unsigned{'"'}].length != 0 ? doubles * ExtraFor('"') : 0) +
                  (kTables[flags][unsigned{'\''}].length != 0 ? singles * ExtraFor('\'') : 0);
        static_assert(ExtraFor('<') == ExtraFor('>'));
    }
    const Escape *const table = kTables[flags];
    for (; done < size; ++done) {
        const std::size_t escaped = table[static_cast<unsigned char>(text[done])].length;
        length += escaped != 0 ? escaped - 1 : 0;
    }
    return length;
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
 * Writes a block with many special bytes, whose mask is special: by V's
 * own EscapeBlock where it has one, else byte by byte.
 */
template <class V>
[[gnu::always_inline]] inline char *WriteBusyBlock(char *out, const char *p, std::uint64_t special,
                                                   const ByteWrites &writes) {
    if constexpr (EscapesBusyBlocks<V>) {
        return V::EscapeBlock(out, p, special);
    } else {
        return WriteEveryByte(out, p, kBlock, writes);
    }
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
 * selecting with masks made from a comparison, as GCC does for x86-64 from
 * the same choice written in C++, puts five and more between them. For
 * AArch64 GCC makes that choice a branch, which the text decides: there
 * the same steps are conditional selects on one comparison.
 */
template <class V>
[[gnu::always_inline]] inline std::uint64_t NextMask(std::uint64_t *mask, std::uint64_t *next,
                                                     std::uint64_t following) {
#if defined(__aarch64__)
    std::uint64_t rest;
    std::uint64_t none;
    asm("sub %[rest], %[mask], #1\n\t"
        "and %[rest], %[rest], %[mask]\n\t"
        "cmp %[mask], #0\n\t"
        "csel %[rest], %[next], %[rest], eq\n\t"
        "csel %[next], %[following], %[next], eq\n\t"
        "csetm %[none], eq"
        : [rest] "=&r"(rest), [next] "+r"(*next), [none] "=r"(none)
        : [mask] "r"(*mask), [following] "r"(following)
        : "cc");
    *mask = rest;
    return none;
#elif defined(__x86_64__)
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
#else
#error "NextMask has no steps for this processor"
#endif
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
 * Two loops take the steps. The one for windows of kChainedBlocks blocks or
 * more keeps the next block's mask at hand and moves on by NextMask, so
 * that a step waits on the last one for two instructions: on full windows
 * it takes less time than the other. On windows of a few blocks, such as
 * the last ones of a text whose destination was measured exactly, it takes
 * more, so those keep the other loop, which makes each step's mask from the
 * last one's and the next block's, read as needed. The chained loop pays on
 * random 5 %, page text and special-only text (bench/README.md, "What the
 * loops' choices gain": the chained sparse loop).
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

/*
 * Past this many special bytes a block is cheaper written byte by byte
 * (WriteEveryByte), which pays on special-only text, markup and random 20 %
 * (bench/README.md, "What the loops' choices gain": the busy block byte by
 * byte)...
 */
inline constexpr int kSparse = 12;
/* ...and past this many even where that choice is not foreseen. */
inline constexpr int kStepped = 20;

/*
 * The two limits for V: its own kSparse and kStepped where its busy block
 * writer (EscapeBlock) is cheaper than the byte loop, and so pays on
 * blocks with fewer special bytes.
 */
template <class V>
constexpr int SparseLimit() {
    if constexpr (EscapesBusyBlocks<V>) {
        return V::kSparse;
    } else {
        return kSparse;
    }
}

template <class V>
constexpr int SteppedLimit() {
    if constexpr (EscapesBusyBlocks<V>) {
        return V::kStepped;
    } else {
        return kStepped;
    }
}

/* Of a window's blocks, those with special bytes, and those with many. */
struct WindowCounts {
    std::ptrdiff_t busy = 0;
    std::ptrdiff_t dense = 0;
};

/*
 * Whether EscapeSparse pays on the next window, judged by the last one:
 * where few blocks hold special bytes, the branch on a clean block is
 * mostly foreseen; where many hold many, the branch to the byte loop is.
 * EscapeSparse pays on random 5 %, escaped text and UTF-8 (bench/README.md,
 * "What the loops' choices gain": the sparse loop).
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
        if (CountBits(mask) > SparseLimit<V>()) {
            ++counts.dense;
            out = WriteBusyBlock<V>(out, p, mask, writes);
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
                                       std::size_t flags) {
    EscapeByBlock<V>(&out, p, static_cast<std::ptrdiff_t>(blocks), SpecialBytes<V>(flags),
                     kEscapeWordTables[flags], kByteWrites[flags]);
    return out;
}

/*
 * Fills masks with those of the blocks at p, up to blocks of them, ending
 * before the first with more than SteppedLimit special bytes, and puts two
 * zero masks after them for EscapeSparse. Returns how many it took.
 */
template <class V>
std::ptrdiff_t TakeMasks(std::uint64_t *masks, WindowCounts *counts, const char *p,
                         std::ptrdiff_t blocks, const SpecialBytes<V> &special) {
    std::ptrdiff_t taken = 0;
    for (; taken < blocks; ++taken) {
        const std::uint64_t mask = SpecialMask64<V>(special, p + taken * kBlock);
        const int count = CountBits(mask);
        if (count > SteppedLimit<V>()) {
            break;
        }
        masks[taken] = mask;
        counts->busy += count != 0;
        counts->dense += count > SparseLimit<V>();
    }
    masks[taken] = 0;
    masks[taken + 1] = 0;
    return taken;
}

/*
 * Works through 64-byte blocks with one bit per byte, from p up to last,
 * to *out, advancing it, while the next block's longest result and the
 * stores past it fit below limit (kBlockRoom), a window at a time: by
 * EscapeSparse where StepsPay, else by EscapeByBlock. Where a window's
 * first block has too many special bytes for EscapeSparse, that block is
 * written by WriteEveryByte. The block after last is read, and up to a
 * block is stored past the result. Returns where in the text it stopped.
 */
template <class V>
const char *EscapeBlocks(char **outPointer, const char *p, const char *last, const char *limit,
                         std::size_t flags) {
    /* Each block of a window starts at most this much further on. */
    constexpr auto kLongest = static_cast<std::ptrdiff_t>(kLongestBlock);
    const SpecialBytes<V> special(flags);
    const std::uint64_t *const words = kEscapeWordTables[flags];
    const ByteWrites &writes = kByteWrites[flags];
    char *out = *outPointer;
    std::uint64_t masks[kWindowBlocks + 2];
    bool steps = false;
    while (p < last && limit - out >= static_cast<std::ptrdiff_t>(kBlockRoom)) {
        const std::ptrdiff_t room = limit - out - static_cast<std::ptrdiff_t>(kBlockRoom);
        std::ptrdiff_t blocks = (last - p) / kBlock;
        blocks = blocks < kWindowBlocks ? blocks : kWindowBlocks;
        if (room < (blocks - 1) * kLongest) {
            blocks = room / kLongest + 1;
        }
        if (!steps) {
            steps = StepsPay(EscapeByBlock<V>(&out, p, blocks, special, words, writes), blocks);
            p += blocks * kBlock;
            continue;
        }
        WindowCounts counts;
        const std::ptrdiff_t taken = TakeMasks<V>(masks, &counts, p, blocks, special);
        if (taken == 0) {
            out = WriteBusyBlock<V>(out, p, SpecialMask64<V>(special, p), writes);
            p += kBlock;
            continue;
        }
        out = EscapeSparse<V>(out, p, masks, taken, words);
        p += taken * kBlock;
        steps = StepsPay(counts, taken);
    }
    *outPointer = out;
    return p;
}

/*
 * The blocks while two remain, so that no load passes the end of the text,
 * then the last bytes from a copy padded to whole blocks, for as long as
 * what may be stored fits below limit, advancing *out: all of the text
 * where limit leaves kWriteRoom beyond the result. Returns how much of the
 * text it used.
 */
template <class V>
std::size_t WriteEscapedWithin(char **out, const char *limit, const char *text, std::size_t size,
                               std::size_t flags) {
    const std::size_t blocks = size >= kEscapeLeast ? size / kBlockBytes - 1 : 0;
    const char *const last = text + blocks * kBlockBytes;
    const char *const used = EscapeBlocks<V>(out, text, last, limit, flags);
    const std::size_t tail = size - blocks * kBlockBytes;
    const std::size_t tailBlocks = BlocksFor(tail);
    /* The tail's result is at least the tail: with kWriteRoom after it, it fits. */
    static_assert(kBlockBytes + 1 + kWriteRoom >= kEscapeShortRoom);
    if (used != last ||
        limit - *out < static_cast<std::ptrdiff_t>(tailBlocks * kLongestBlock + kBlockBytes)) {
        return static_cast<std::size_t>(used - text);
    }
    char padded[kEscapeShortBlocks * kBlockBytes + kEscapeReach];
    PadToBlocks(padded, last, tail, kEscapeReach);
    *out = EscapeFewBlocks<V>(*out, padded, tailBlocks, flags) - (tailBlocks * kBlockBytes - tail);
    return size;
}

} // namespace
} // namespace jvhtml::JVHTML_ISA

#endif /* JVHTML_CODEC_ESCAPE_LOOPS_H */
