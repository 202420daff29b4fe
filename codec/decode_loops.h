/*
 * decode_loops.h --
 *
 *	The decoder's vector loops: the six sequences matched as words, and
 *	64-byte blocks decoded in the way that suits how many '&' they hold
 *	and how many of those begin a sequence. Compiled inside each
 *	instruction set's namespace (see vector_ops.h), over a V that meets
 *	VectorOps; DecodeBlockPacked needs PacksBytes too, and the block loops
 *	take CopiesBlocks and MasksBlocks where V has them.
 */

#ifndef JVHTML_CODEC_DECODE_LOOPS_H
#define JVHTML_CODEC_DECODE_LOOPS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "codec/entities.h"
#include "codec/loops.h"
#include "codec/vector_ops.h"

namespace jvhtml::JVHTML_ISA {
namespace {

/* The bit mask of the '&' in the block at p, amp being '&' repeated. */
template <class V>
[[gnu::always_inline]] inline std::uint64_t AmpMask64(const char *p, typename V::Vec amp) {
    return Mask64<V>(p, [amp](typename V::Vec v) { return V::Eq(v, amp); });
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
    alignas(64) char byte[kEntityCount][kLongestEntity][64];
    alignas(64) char change[kEntityCount][64];
};

constexpr EntityRepeats MakeEntityRepeats() {
    EntityRepeats repeats{};
    for (std::size_t row = 0; row < kEntityCount; ++row) {
        for (std::size_t i = 0; i < 64; ++i) {
            for (std::size_t k = 0; k < kEntities[row].sequence.size(); ++k) {
                repeats.byte[row][k][i] = kEntities[row].sequence[k];
            }
            repeats.change[row][i] = static_cast<char>('&' ^ kEntities[row].character);
        }
    }
    return repeats;
}

constexpr EntityRepeats kEntityRepeats = MakeEntityRepeats();

/* Loads at[k] with the vector at p + k, for each k of the sequence. */
template <class V, std::size_t... K>
[[gnu::always_inline]] inline void LoadEach(typename V::Vec *at, const char *p,
                                            std::index_sequence<K...>) {
    ((at[K] = V::Load(p + K)), ...);
}

/*
 * 0xFF at each byte of the vector whose position begins the sequence of
 * row Row; at[k] holds the text k bytes further on.
 */
template <class V, std::size_t Row, std::size_t... K>
[[gnu::always_inline]] inline auto
MatchEntity(const typename V::Vec *at, const EntityRepeats &repeats, std::index_sequence<K...>) {
    auto match = V::Eq(at[0], V::Load(repeats.byte[Row][0]));
    ((match = V::And(match, V::Eq(at[K + 1], V::Load(repeats.byte[Row][K + 1])))), ...);
    return match;
}

/*
 * Matches every row at every position of the vector at byte i of the
 * block: adds to *change what turns each match's '&' into its character,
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
            const auto match = MatchEntity<V, Row>(at, repeats,
                                                   std::make_index_sequence<kLength - 1>());
            *change = V::Or(*change, V::And(match, V::Load(repeats.change[Row])));
            starts[kLength] |= static_cast<std::uint64_t>(V::Mask(match)) << i;
        }(),
        ...);
}

/*
 * Where a dense block's result ends, and how many bytes at the start of the
 * next block end a sequence begun in it.
 */
struct DenseBlock {
    char *out;
    std::size_t skip;
};

/*
 * The decoder's dense block, on processors that can pack bytes
 * (PacksBytes): decodes the 64 bytes at p to out, but for the first skip,
 * which end a sequence begun before. The kDecodeReach bytes after the
 * block can be read.
 *
 * Every sequence begins with the only '&' it holds, so no two matches can
 * overlap, and matching needs no order: the block is compared at once, at
 * every position, with every sequence (a load at each of the sequence's
 * offsets), without a branch per '&'. Each match's '&' becomes its
 * character and the rest of its bytes are dropped. Inlined into the block
 * loops, with the matches it is made of, which GCC would otherwise call,
 * spilling its vectors around them. Pays on text with many '&':
 * special-only text, random 20 % and markup (bench/README.md, "What the
 * loops' choices gain": the dense block packed).
 */
template <class V>
[[gnu::always_inline]] inline DenseBlock DecodeBlockPacked(char *out, const char *p,
                                                           std::size_t skip) {
    static_assert(PacksBytes<V>, "the dense block is packed by V's StoreKept");
    using Vec = typename V::Vec;
    constexpr std::ptrdiff_t kWidth = V::kWidth;
    Vec decoded[kBlock / kWidth];
    std::uint64_t starts[kLongestEntity + 1] = {};
    for (std::ptrdiff_t i = 0; i < kBlock; i += kWidth) {
        Vec at[kLongestEntity];
        LoadEach<V>(at, p + i, std::make_index_sequence<kLongestEntity>());
        Vec change = V::Zero();
        MatchEntities<V>(at, i, kEntityRepeats, &change, starts,
                         std::make_index_sequence<kEntityCount>());
        decoded[i / kWidth] = V::Xor(at[0], change);
    }
    /*
     * Bit n: byte n of the block is dropped; above 64: of the next one.
     * Matches never overlap, so each length's marks are the bits of its
     * matches times the mask of a sequence's tail, without carries.
     */
    unsigned __int128 dropped = (std::uint64_t{1} << skip) - 1;
    for (std::size_t length = 2; length <= kLongestEntity; ++length) {
        dropped |= static_cast<unsigned __int128>(starts[length]) *
                   ((std::uint64_t{1} << length) - 2);
    }
    for (std::ptrdiff_t i = 0; i < kBlock; i += kWidth) {
        out = V::StoreKept(out, decoded[i / kWidth], ~static_cast<std::uint64_t>(dropped) >> i);
    }
    /* The dropped bytes of the next block are its first ones. */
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
 * The most '&' a block may hold to be decoded one by one in the block
 * loop; past this many Dense is the cheaper.
 */
inline constexpr int kOneByOneAmps = 5;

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
 * Decodes each '&' of amps, the mask of the block at p, from offset *run
 * of the block, moving *run to the end of the last sequence and *base down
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
 * Decodes the block at p, from offset *run, by Dense, moving *run and
 * *base on to the next block.
 */
template <DenseBlock (*Dense)(char *, const char *, std::size_t)>
[[gnu::always_inline]] inline void DecodeDense(std::uintptr_t *base, std::ptrdiff_t *run,
                                               const char *p) {
    const DenseBlock dense = Dense(OutputAt(*base, *run), p, static_cast<std::size_t>(*run));
    *run = static_cast<std::ptrdiff_t>(dense.skip);
    *base = reinterpret_cast<std::uintptr_t>(dense.out) - static_cast<std::uintptr_t>(*run);
}

/*
 * Decodes the blocks at p a block at a time, from offset *run of the first,
 * moving *run and *base on to the block after them. A block without '&' is
 * copied whole, one with more than kOneByOneAmps goes to Dense, and the '&'
 * of the others to DecodeAmps.
 */
template <class V, DenseBlock (*Dense)(char *, const char *, std::size_t), bool Guess>
[[gnu::always_inline]] inline void
DecodeByBlock(std::uintptr_t *basePointer, std::ptrdiff_t *runPointer, const char *p,
              std::ptrdiff_t blocks, typename V::Vec amp, std::size_t *misses) {
    std::uintptr_t base = *basePointer;
    std::ptrdiff_t run = *runPointer;
    for (const char *const end = p + blocks * kBlock; p < end; p += kBlock) {
        const std::uint64_t amps = AmpMask64<V>(p, amp);
        if (amps == 0) [[likely]] {
            if (run == 0) [[likely]] {
                /* Mostly nothing is skipped, and then the loads above serve. */
                Copy64<V>(OutputAt(base, 0), p);
            } else {
                Copy64<V>(OutputAt(base, run), p + run);
                run = 0;
            }
            base += kBlock;
            continue;
        }
        if (CountBits(amps) > kOneByOneAmps) {
            DecodeDense<Dense>(&base, &run, p);
            continue;
        }
        DecodeAmps<V, Guess>(&base, &run, p, amps, misses);
        Copy64<V>(OutputAt(base, run), p + run);
        base += kBlock;
        run = run > kBlock ? run - kBlock : 0;
    }
    *basePointer = base;
    *runPointer = run;
}

/*
 * Decodes whole 64-byte blocks of text into *outPointer, which has room for
 * size bytes, advancing it, up to where fewer than kDecodeLeast bytes are
 * left; returns how much of the text it used, a window of blocks at a time
 * by DecodeByBlock. The bytes of a sequence that reaches past a block are
 * skipped in the next one. Inside the loop the loads stay within the text,
 * and as the result is never ahead of the text, the stores stay within the
 * destination.
 *
 * Guessing, it stops early, after a window, once the '&' that began no
 * sequence are more than one in kMissRate bytes of the text so far and
 * kAllowance bytes more: there, recovering from the wrong guesses costs
 * more than guessing saves.
 */
template <class V, DenseBlock (*Dense)(char *, const char *, std::size_t), bool Guess>
[[gnu::always_inline]] inline std::size_t DecodeBlocksFrom(char **outPointer, const char *text,
                                                           std::size_t size) {
    constexpr auto kLeast = static_cast<std::ptrdiff_t>(kDecodeLeast);
    constexpr std::size_t kMissRate = 512;
    constexpr std::size_t kAllowance = 16384;
    static_assert(kAllowance % kMissRate == 0, "the quotient below is exact");
    const typename V::Vec amp = V::Splat('&');
    std::uintptr_t base = reinterpret_cast<std::uintptr_t>(*outPointer);
    const char *p = text;
    const char *const end = text + size;
    std::size_t misses = 0;
    /*
     * Where the block's text still to be written starts: past 0 where the
     * last block's last sequence ends in this one. Carried rather than
     * starting the block after it, so that where a block starts never
     * waits on the decoding of the last one.
     */
    std::ptrdiff_t run = 0;
    while (end - p >= kLeast) {
        std::ptrdiff_t blocks = (end - p - kLeast) / kBlock + 1;
        blocks = blocks < kWindowBlocks ? blocks : kWindowBlocks;
        DecodeByBlock<V, Dense, Guess>(&base, &run, p, blocks, amp, &misses);
        p += blocks * kBlock;
        /*
         * No quotient to work out while the allowance alone covers them.
         * A quotient, not misses * kMissRate: it cannot pass a size.
         */
        if (Guess && misses > kAllowance / kMissRate) [[unlikely]] {
            if (misses > static_cast<std::size_t>(p - text) / kMissRate + kAllowance / kMissRate) {
                break;
            }
        }
    }
    *outPointer = OutputAt(base, run);
    return static_cast<std::size_t>(p - text + run);
}

/*
 * Decodes whole 64-byte blocks of text into *out, which has room for size
 * bytes, advancing *out; returns how much of the text it used, leaving less
 * than kDecodeLeast bytes for the caller's byte loop. It guesses until the
 * text shows that its '&' begin no sequence too often, and goes on without.
 * Guessing pays on page text and random 5 % (bench/README.md, "What the
 * loops' choices gain": the decoder's guess).
 */
template <class V, DenseBlock (*Dense)(char *, const char *, std::size_t)>
std::size_t DecodeBlocks(char **outPointer, const char *text, std::size_t size) {
    const std::size_t guessed = DecodeBlocksFrom<V, Dense, true>(outPointer, text, size);
    return guessed + DecodeBlocksFrom<V, Dense, false>(outPointer, text + guessed, size - guessed);
}

/*
 * The dense block without shuffles: each '&' in turn, the runs between them
 * copied 64 bytes at a time. Decodes the 64 bytes at p to out but for the
 * first skip; the kDecodeReach bytes after the block can be read. Called,
 * not inlined: inlined into the block loop, it leaves GCC too few 16-byte
 * registers for the loop, whose clean blocks then go through the stack.
 */
template <class V>
[[gnu::noinline]] DenseBlock DecodeBlockByAmp(char *out, const char *p, std::size_t skip) {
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
    if (run < p + kBlock) {
        return {out + (p + kBlock - run), 0};
    }
    return {out, static_cast<std::size_t>(run - (p + kBlock))};
}

} // namespace
} // namespace jvhtml::JVHTML_ISA

#endif /* JVHTML_CODEC_DECODE_LOOPS_H */
