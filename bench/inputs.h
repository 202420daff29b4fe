/*
 * inputs.h --
 *
 *	Deterministic benchmark inputs: the same bytes on every run and every
 *	machine.
 */

#ifndef JVHTML_BENCH_INPUTS_H
#define JVHTML_BENCH_INPUTS_H

#include <cstdint>
#include <string>

namespace bench {

/* A small linear congruential generator, so inputs never depend on a library. */
struct Random {
    std::uint64_t state;
    std::uint32_t Next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
};

enum class Kind { kClean, kPage, kSpecial };

inline const char *KindName(Kind kind) {
    switch (kind) {
    case Kind::kClean: return "clean";
    case Kind::kPage: return "page";
    case Kind::kSpecial: return "special";
    }
    return "?";
}

/*
 * Text for the escaper: words and punctuation with no special byte, page
 * text in which about one byte in twenty is one of & < > " ', or nothing
 * but special bytes.
 */
inline std::string QuoteInput(Kind kind, std::size_t size) {
    static const char kWordBytes[] = "etaoinshrdlucmfwypvbgkqjxz ETAOIN.,:;!?-()0123456789 ";
    static const char kSpecial[] = "&<>\"'";
    Random random{size * 31 + static_cast<unsigned>(kind)};
    std::string text(size, ' ');
    for (char &c : text) {
        const bool special = kind == Kind::kSpecial ||
                             (kind == Kind::kPage && random.Next() % 20 == 0);
        c = special ? kSpecial[random.Next() % 5]
                    : kWordBytes[random.Next() % (sizeof kWordBytes - 1)];
    }
    return text;
}

/*
 * Text for the decoder: as above, but page text carries entity sequences
 * where about one byte in twenty starts one, and special text is nothing
 * but sequences.
 */
inline std::string UnquoteInput(Kind kind, std::size_t size) {
    static const char *const kSequences[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;", "&#34;"};
    static const char kWordBytes[] = "etaoinshrdlucmfwypvbgkqjxz ETAOIN.,:;!?-()0123456789 ";
    Random random{size * 17 + static_cast<unsigned>(kind)};
    std::string text;
    text.reserve(size + 8);
    while (text.size() < size) {
        const bool special = kind == Kind::kSpecial ||
                             (kind == Kind::kPage && random.Next() % 20 == 0);
        if (special) {
            text += kSequences[random.Next() % 6];
        } else {
            text += kWordBytes[random.Next() % (sizeof kWordBytes - 1)];
        }
    }
    text.resize(size);
    return text;
}

/*
 * Attribute text: typical attributes with plain values, the same with
 * entity sequences in about one value byte in twenty, or nothing but
 * quotes, '=' and blanks.
 */
inline std::string AttributeInput(Kind kind, std::size_t size) {
    static const char *const kNames[] = {"href",   "class", "id",     "title", "target",
                                         "nowrap", "style", "data-x", "alt",   "width"};
    Random random{size * 13 + static_cast<unsigned>(kind)};
    std::string text;
    text.reserve(size + 64);
    while (text.size() < size) {
        if (kind == Kind::kSpecial) {
            text += "\"'= "[random.Next() % 4];
            continue;
        }
        text += kNames[random.Next() % 10];
        if (random.Next() % 4 == 0) {
            text += ' ';
            continue;
        }
        const bool quoted = random.Next() % 2 != 0;
        text += quoted ? "=\"" : "=";
        const std::size_t length = 3 + random.Next() % 20;
        for (std::size_t i = 0; i < length; ++i) {
            if (kind == Kind::kPage && random.Next() % 20 == 0) {
                text += "&amp;";
            } else {
                text += "abcdefghij/._-"[random.Next() % 14];
            }
        }
        text += quoted ? "\" " : " ";
    }
    text.resize(size);
    return text;
}

} // namespace bench

#endif /* JVHTML_BENCH_INPUTS_H */
