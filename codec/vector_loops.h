/*
 * vector_loops.h --
 *
 *	The escaper's and the decoder's vector loops, written once over a
 *	handful of vector operations (the parameter V) and compiled once per instruction set, in
 *	a translation unit of its own built for that set. Everything here has
 *	internal linkage and calls no inline function of another header, so
 *	that code built for one instruction set can never stand in for
 *	another's when the library is linked.
 *
 *	V provides: Vec, kWidth, Load, Store, Splat, Eq, Or, And, Sub, Mask
 *	(one bit per byte), Zero and SumBytes (the sum of a vector's bytes).
 */

#ifndef JVHTML_CODEC_VECTOR_LOOPS_H
#define JVHTML_CODEC_VECTOR_LOOPS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "codec/paths.h"

namespace jvhtml {
namespace {

/* Bytes added by escaping a special byte, as the tables say. */
consteval std::size_t ExtraFor(unsigned char byte) {
    return kEscapeTables[0][byte].length - 1u;
}

/*
 * The escape tables as plain pointers, taken at compile time, so that not
 * even an unoptimised build calls library code here at run time.
 */
constexpr const Escape *kTables[4] = {kEscapeTables[0].data(), kEscapeTables[1].data(),
                                      kEscapeTables[2].data(), kEscapeTables[3].data()};

const Escape *TableFor(bool keepDouble, bool keepSingle) {
    return kTables[(keepDouble ? 2 : 0) + (keepSingle ? 1 : 0)];
}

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

    SpecialBytes(bool keepDouble, bool keepSingle)
        : dqOn(V::Splat(keepDouble ? 0 : -1)), sqOn(V::Splat(keepSingle ? 0 : -1)) {}

    /* 0xFF at each byte of v that is escaped, zero elsewhere. */
    typename V::Vec Find(typename V::Vec v) const {
        return V::Or(V::Or(V::Eq(v, amp), V::Or(V::Eq(v, lt), V::Eq(v, gt))),
                     V::Or(V::And(V::Eq(v, dq), dqOn), V::And(V::Eq(v, sq), sqOn)));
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
std::size_t EscapedLength(const char *text, std::size_t size, bool keepDouble,
                          bool keepSingle) {
    using Vec = typename V::Vec;
    constexpr std::size_t kWidth = V::kWidth;
    const SpecialBytes<V> special(keepDouble, keepSingle);
    std::size_t amps = 0, angles = 0, doubles = 0, singles = 0;
    std::size_t done = 0;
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
    std::size_t length = size + amps * ExtraFor('&') + angles * ExtraFor('<') +
                         (keepDouble ? 0 : doubles * ExtraFor('"')) +
                         (keepSingle ? 0 : singles * ExtraFor('\''));
    static_assert(ExtraFor('<') == ExtraFor('>'));
    const Escape *const table = TableFor(keepDouble, keepSingle);
    for (; done < size; ++done) {
        const std::size_t escaped = table[static_cast<unsigned char>(text[done])].length;
        length += escaped != 0 ? escaped - 1 : 0;
    }
    return length;
}

/*
 * Works through 64-byte chunks with one bit per byte. Each escaped byte
 * costs the same few stores whatever the text around it: one 64-byte copy
 * for the run before it (what lands beyond the run is overwritten next) and
 * one fixed-width store of its escape. Inside the chunk loop at least two
 * chunks of text remain, so no load passes the end of the text and no store
 * passes the end of the result; the shorter loops after it need the
 * destination's slack.
 */
template <class V>
void WriteEscaped(char *out, const char *text, std::size_t size, bool keepDouble,
                  bool keepSingle) {
    constexpr std::ptrdiff_t kWidth = V::kWidth;
    constexpr std::ptrdiff_t kChunk = 64;
    static_assert(kChunk % kWidth == 0);
    const SpecialBytes<V> special(keepDouble, keepSingle);
    const Escape *const table = TableFor(keepDouble, keepSingle);
    auto copyChunk = [](char *to, const char *from) {
        for (std::ptrdiff_t i = 0; i < kChunk; i += kWidth) {
            V::Store(to + i, V::Load(from + i));
        }
    };
    auto writeEscape = [table](char *to, char c) {
        const Escape &escape = table[static_cast<unsigned char>(c)];
        std::memcpy(to, escape.text, sizeof escape.text);
        return to + escape.length;
    };

    const char *p = text;
    const char *const end = text + size;
    while (end - p >= 2 * kChunk) {
        std::uint64_t mask = 0;
        for (std::ptrdiff_t i = 0; i < kChunk; i += kWidth) {
            mask |= static_cast<std::uint64_t>(V::Mask(special.Find(V::Load(p + i)))) << i;
        }
        const char *run = p;
        while (mask != 0) {
            const char *const at = p + __builtin_ctzll(mask);
            if (at != run) {
                copyChunk(out, run);
            }
            out = writeEscape(out + (at - run), *at);
            run = at + 1;
            mask &= mask - 1;
        }
        copyChunk(out, run);
        out += p + kChunk - run;
        p += kChunk;
    }

    while (end - p >= kWidth) {
        const typename V::Vec v = V::Load(p);
        std::uint32_t mask = V::Mask(special.Find(v));
        V::Store(out, v);
        if (mask == 0) {
            p += kWidth;
            out += kWidth;
            continue;
        }
        const char *const block = p;
        do {
            const char *const at = block + __builtin_ctz(mask);
            if (end - p >= kWidth) {
                V::Store(out, V::Load(p));
            } else {
                std::memcpy(out, p, static_cast<std::size_t>(at - p));
            }
            out = writeEscape(out + (at - p), *at);
            p = at + 1;
            mask &= mask - 1;
        } while (mask != 0);
    }
    for (; p < end; ++p) {
        if (table[static_cast<unsigned char>(*p)].length == 0) {
            *out++ = *p;
        } else {
            out = writeEscape(out, *p);
        }
    }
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
std::size_t DecodeAt(const char *p, char *out) {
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
 * Decodes whole 64-byte chunks of text into *out, which has room for size
 * bytes, advancing *out; returns how much of the text it used, leaving less
 * than three chunks for the caller's byte loop. Like WriteEscaped it works
 * with one bit per '&'. Inside the loop more than two chunks of text
 * remain, so neither the loads nor the 64-byte stores (the result is never
 * ahead of the text) pass an end, even after a sequence that reaches into
 * the next chunk.
 */
template <class V>
std::size_t DecodeChunks(char **outPointer, const char *text, std::size_t size) {
    constexpr std::ptrdiff_t kWidth = V::kWidth;
    constexpr std::ptrdiff_t kChunk = 64;
    const typename V::Vec amp = V::Splat('&');
    auto copyChunk = [](char *to, const char *from) {
        for (std::ptrdiff_t i = 0; i < kChunk; i += kWidth) {
            V::Store(to + i, V::Load(from + i));
        }
    };

    char *out = *outPointer;
    const char *p = text;
    const char *const end = text + size;
    while (end - p >= 2 * kChunk + 8) {
        std::uint64_t mask = 0;
        for (std::ptrdiff_t i = 0; i < kChunk; i += kWidth) {
            mask |= static_cast<std::uint64_t>(V::Mask(V::Eq(V::Load(p + i), amp))) << i;
        }
        const char *run = p;
        while (mask != 0) {
            const char *const at = p + __builtin_ctzll(mask);
            mask &= mask - 1;
            if (at != run) {
                copyChunk(out, run);
            }
            out += at - run;
            run = at + DecodeAt(at, out++);
        }
        if (run < p + kChunk) {
            copyChunk(out, run);
            out += p + kChunk - run;
            p += kChunk;
        } else {
            p = run;
        }
    }
    *outPointer = out;
    return static_cast<std::size_t>(p - text);
}

} // namespace
} // namespace jvhtml

/*
 * Defines, inside namespace jvhtml, the entry points that paths.h declares
 * for one path: the loops above for the traits V, named with V's name.
 */
#define JVHTML_VECTOR_PATH(V)                                                              \
    std::size_t CopyClean##V(char *out, const char *text, std::size_t size, bool keepDouble, \
                             bool keepSingle) {                                            \
        return CopyClean<V>(out, text, size, keepDouble, keepSingle);                     \
    }                                                                                      \
    std::size_t EscapedLength##V(const char *text, std::size_t size, bool keepDouble,       \
                                 bool keepSingle) {                                        \
        return EscapedLength<V>(text, size, keepDouble, keepSingle);                      \
    }                                                                                      \
    void WriteEscaped##V(char *out, const char *text, std::size_t size, bool keepDouble,    \
                         bool keepSingle) {                                                \
        WriteEscaped<V>(out, text, size, keepDouble, keepSingle);                         \
    }                                                                                      \
    std::size_t DecodeChunks##V(char **out, const char *text, std::size_t size) {           \
        return DecodeChunks<V>(out, text, size);                                          \
    }

#endif /* JVHTML_CODEC_VECTOR_LOOPS_H */
