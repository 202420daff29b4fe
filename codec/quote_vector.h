/*
 * quote_vector.h --
 *
 *	The escaper's vector loops, written once over a handful of vector
 *	operations (the parameter V) and compiled once per instruction set, in
 *	a translation unit of its own built for that set. Everything here has
 *	internal linkage and calls no inline function of another header, so
 *	that code built for one instruction set can never stand in for
 *	another's when the library is linked.
 *
 *	V provides: Vec, kWidth, Load, Store, Splat, Eq, Or, And, Mask (one bit
 *	per byte), Zero, AddByteSums (adds the bytes of a vector into 64-bit
 *	lanes) and Total (the sum of those lanes).
 */

#ifndef JVHTML_CODEC_QUOTE_VECTOR_H
#define JVHTML_CODEC_QUOTE_VECTOR_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/quote_paths.h"

namespace jvhtml {
namespace {

/* Bytes added by escaping each special byte, as the tables say. */
constexpr char ExtraFor(unsigned char byte) {
    return static_cast<char>(kEscapeTables[0][byte].length - 1);
}

/* The special bytes and what escaping each adds, as vectors. */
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

    /* 0xFF at each byte of v that is escaped. */
    typename V::Vec Find(typename V::Vec v) const {
        return V::Or(V::Or(V::Eq(v, amp), V::Or(V::Eq(v, lt), V::Eq(v, gt))),
                     V::Or(V::And(V::Eq(v, dq), dqOn), V::And(V::Eq(v, sq), sqOn)));
    }
};

template <class V>
std::size_t EscapedLength(const char *text, std::size_t size, bool keepDouble,
                          bool keepSingle) {
    using Vec = typename V::Vec;
    const SpecialBytes<V> special(keepDouble, keepSingle);
    const Vec ampExtra = V::Splat(ExtraFor('&'));
    const Vec ltExtra = V::Splat(ExtraFor('<'));
    const Vec gtExtra = V::Splat(ExtraFor('>'));
    const Vec dqExtra = V::And(V::Splat(ExtraFor('"')), special.dqOn);
    const Vec sqExtra = V::And(V::Splat(ExtraFor('\'')), special.sqOn);

    const char *p = text;
    const char *const end = text + size;
    Vec sums = V::Zero();
    for (; end - p >= V::kWidth; p += V::kWidth) {
        const Vec v = V::Load(p);
        /* The special bytes differ, so at most one term is non-zero per byte. */
        const Vec extra =
            V::Or(V::Or(V::And(V::Eq(v, special.amp), ampExtra),
                        V::Or(V::And(V::Eq(v, special.lt), ltExtra),
                              V::And(V::Eq(v, special.gt), gtExtra))),
                  V::Or(V::And(V::Eq(v, special.dq), dqExtra), V::And(V::Eq(v, special.sq), sqExtra)));
        sums = V::AddByteSums(sums, extra);
    }
    std::size_t length = size + V::Total(sums);
    const EscapeTable &table = kEscapeTables[(keepDouble ? 2 : 0) + (keepSingle ? 1 : 0)];
    for (; p < end; ++p) {
        const std::size_t escaped = table[static_cast<unsigned char>(*p)].length;
        length += escaped != 0 ? escaped - 1 : 0;
    }
    return length;
}

/*
 * Copies whole vectors while they hold no special byte. In a vector that
 * does, each run before a special byte is copied with one vector store
 * (the bytes it writes beyond the run are overwritten next) and each
 * escape with one fixed-width store.
 */
template <class V>
void WriteEscaped(char *out, const char *text, std::size_t size, bool keepDouble,
                  bool keepSingle) {
    using Vec = typename V::Vec;
    const SpecialBytes<V> special(keepDouble, keepSingle);
    const EscapeTable &table = kEscapeTables[(keepDouble ? 2 : 0) + (keepSingle ? 1 : 0)];

    const char *p = text;
    const char *const end = text + size;
    while (end - p >= V::kWidth) {
        const Vec v = V::Load(p);
        std::uint32_t mask = V::Mask(special.Find(v));
        V::Store(out, v);
        if (mask == 0) {
            p += V::kWidth;
            out += V::kWidth;
            continue;
        }
        const char *const block = p;
        bool runInPlace = true; /* the first run was stored with the block */
        do {
            const char *const at = block + __builtin_ctz(mask);
            if (at != p) {
                /* Never loads past the text; the output has room for it. */
                if (runInPlace) {
                } else if (end - p >= V::kWidth) {
                    V::Store(out, V::Load(p));
                } else {
                    std::memcpy(out, p, static_cast<std::size_t>(at - p));
                }
                out += at - p;
            }
            runInPlace = false;
            const Escape &escape = table[static_cast<unsigned char>(*at)];
            std::memcpy(out, escape.text, sizeof escape.text);
            out += escape.length;
            p = at + 1;
            mask &= mask - 1;
        } while (mask != 0);
        /* The rest of the block has no special byte: the next load copies it. */
    }
    for (; p < end; ++p) {
        const Escape &escape = table[static_cast<unsigned char>(*p)];
        if (escape.length == 0) {
            *out++ = *p;
        } else {
            std::memcpy(out, escape.text, escape.length);
            out += escape.length;
        }
    }
}

} // namespace
} // namespace jvhtml

#endif /* JVHTML_CODEC_QUOTE_VECTOR_H */
