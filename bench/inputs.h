/*
 * inputs.h --
 *
 *	Deterministic benchmark inputs: the same bytes on every run and every
 *	machine.
 */

#ifndef JVHTML_BENCH_INPUTS_H
#define JVHTML_BENCH_INPUTS_H

#include <cstdint>
#include <cstring>
#include <iterator>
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

/*
 * The old three kinds first, so that their rows stay comparable; then
 * special bytes at uniformly random positions, non-Latin UTF-8 text, text
 * whose '&' mostly begin sequences, and dense markup. For the escaper the
 * old page text already has a special byte at random positions, one in
 * twenty, so random 5 % differs from it only by its seed there; for the
 * decoder the two differ (sequences placed at random, or random text
 * escaped).
 */
enum class Kind {
    kClean,
    kPage,
    kSpecial,
    kRandom1,
    kRandom5,
    kRandom20,
    kUtf8,
    kEscaped,
    kMarkup
};

inline constexpr Kind kAllKinds[] = {Kind::kClean,   Kind::kPage,    Kind::kSpecial,
                                     Kind::kRandom1, Kind::kRandom5, Kind::kRandom20,
                                     Kind::kUtf8,    Kind::kEscaped, Kind::kMarkup};

inline const char *KindName(Kind kind) {
    switch (kind) {
    case Kind::kClean: return "clean";
    case Kind::kPage: return "page";
    case Kind::kSpecial: return "special";
    case Kind::kRandom1: return "random 1%";
    case Kind::kRandom5: return "random 5%";
    case Kind::kRandom20: return "random 20%";
    case Kind::kUtf8: return "UTF-8";
    case Kind::kEscaped: return "escaped";
    case Kind::kMarkup: return "markup";
    }
    return "?";
}

/* The bytes the escaper replaces, and what it writes for each. */
inline constexpr char kSpecialBytes[] = "&<>\"'";
inline constexpr const char *kSpecialEscapes[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};

/*
 * One in `per` bytes is one of & < > " ', each position drawn alone: none
 * when per is 0, all when it is 1 (the same bytes as the first inputs).
 */
inline std::string RandomSpecials(Random &random, std::size_t size, unsigned per) {
    static const char kWordBytes[] = "etaoinshrdlucmfwypvbgkqjxz ETAOIN.,:;!?-()0123456789 ";
    std::string text(size, ' ');
    for (char &c : text) {
        const bool special = per == 1 || (per != 0 && random.Next() % per == 0);
        c = special ? kSpecialBytes[random.Next() % 5]
                    : kWordBytes[random.Next() % (sizeof kWordBytes - 1)];
    }
    return text;
}

/*
 * Cyrillic (2-byte) and CJK (3-byte) words with a special byte after about
 * one word in four; cut at size, possibly inside a character, as the
 * routines work on bytes.
 */
inline std::string Utf8Text(Random &random, std::size_t size) {
    static const char *const kWords[] = {"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",
                                         "\xd0\xbc\xd0\xb8\xd1\x80",
                                         "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
                                         "\xe4\xb8\xad\xe6\x96\x87",
                                         "\xce\xb1\xce\xb2\xce\xb3",
                                         "12,50"};
    std::string text;
    text.reserve(size + 16);
    while (text.size() < size) {
        text += kWords[random.Next() % std::size(kWords)];
        if (random.Next() % 4 == 0) {
            text += kSpecialBytes[random.Next() % 5];
        }
        text += ' ';
    }
    text.resize(size);
    return text;
}

/* Tags, attributes in quotes and entities: about one special byte in three. */
inline std::string MarkupText(Random &random, std::size_t size) {
    static const char *const kPieces[] = {"<a href=\"x\">", "</a>", "<b>", "</b>", "&amp;", "'s",
                                          "<i class='q'>",  "</i>", "ok",  "\"",   "a&b"};
    std::string text;
    text.reserve(size + 16);
    while (text.size() < size) {
        text += kPieces[random.Next() % std::size(kPieces)];
    }
    text.resize(size);
    return text;
}

/*
 * Text for the escaper: words and punctuation with no special byte, page
 * text in which about one byte in twenty is one of & < > " ', nothing but
 * special bytes, or one of the kinds above. Escaped text is the
 * decoder's escaped input, escaped again.
 */
inline std::string UnquoteInput(Kind kind, std::size_t size);

inline std::string QuoteInput(Kind kind, std::size_t size) {
    Random random{size * 31 + static_cast<unsigned>(kind)};
    switch (kind) {
    case Kind::kClean: return RandomSpecials(random, size, 0);
    case Kind::kSpecial: return RandomSpecials(random, size, 1);
    case Kind::kRandom1: return RandomSpecials(random, size, 100);
    case Kind::kRandom20: return RandomSpecials(random, size, 5);
    case Kind::kUtf8: return Utf8Text(random, size);
    case Kind::kEscaped: return UnquoteInput(kind, size);
    case Kind::kMarkup: return MarkupText(random, size);
    case Kind::kPage:
    case Kind::kRandom5: break;
    }
    return RandomSpecials(random, size, 20);
}

/*
 * Text for the decoder: as above, but page text carries entity sequences
 * where about one byte in twenty starts one, and special text is nothing
 * but sequences. The new kinds are the escaper's text of that kind
 * escaped (so every '&' begins a sequence), except escaped text, where one
 * '&' in ten begins something else: an unknown entity, a sequence without
 * its ';', or a lone '&'.
 */
inline std::string UnquoteInput(Kind kind, std::size_t size) {
    static const char *const kSequences[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;", "&#34;"};
    static const char *const kNearMisses[] = {"&nbsp;", "&lt", "&#60;", "& ", "&AMP;"};
    static const char kWordBytes[] = "etaoinshrdlucmfwypvbgkqjxz ETAOIN.,:;!?-()0123456789 ";
    if (kind != Kind::kClean && kind != Kind::kPage && kind != Kind::kSpecial &&
        kind != Kind::kEscaped) {
        std::string text;
        for (const char c : QuoteInput(kind, size)) {
            const char *special = std::strchr(kSpecialBytes, c);
            if (c != '\0' && special != nullptr) {
                text += kSpecialEscapes[special - kSpecialBytes];
            } else {
                text += c;
            }
        }
        text.resize(size);
        return text;
    }
    Random random{size * 17 + static_cast<unsigned>(kind)};
    std::string text;
    text.reserve(size + 8);
    while (text.size() < size) {
        const bool special = kind == Kind::kSpecial ||
                             ((kind == Kind::kPage || kind == Kind::kEscaped) &&
                              random.Next() % 20 == 0);
        if (!special) {
            text += kWordBytes[random.Next() % (sizeof kWordBytes - 1)];
        } else if (kind == Kind::kEscaped && random.Next() % 10 == 0) {
            text += kNearMisses[random.Next() % std::size(kNearMisses)];
        } else {
            text += kSequences[random.Next() % 6];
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
