/*
 * entities.h --
 *
 *	The module's HTML entity sequences, described once for both
 *	directions: the decoder accepts every row, in order; the escaper writes
 *	the rows marked as written. Because every written sequence is also
 *	decoded, and '&' itself is always written as a sequence, decoding the
 *	escaped form of any text gives that text back.
 */

#ifndef JVHTML_CODEC_ENTITIES_H
#define JVHTML_CODEC_ENTITIES_H

#include <array>
#include <cstddef>
#include <string_view>

namespace jvhtml {

struct Entity {
    std::string_view sequence;
    char character;
    bool written; /* the escaper's form for this character */
};

/* In the order in which the decoder tries them. */
inline constexpr std::array<Entity, 6> kEntities{{
    {"&amp;", '&', true},
    {"&#39;", '\'', true},
    {"&quot;", '"', true},
    {"&#34;", '"', false}, /* accepted, never written */
    {"&lt;", '<', true},
    {"&gt;", '>', true},
}};

/* The longest sequence; every sequence starts with '&'. */
inline constexpr std::size_t kLongestEntity = 6;

/*
 * The sequence the escaper writes for a byte, or an empty view for a byte
 * that is written as itself. keepDouble and keepSingle leave the two quote
 * characters as they are.
 */
constexpr std::string_view EscapeSequence(unsigned char byte, bool keepDouble, bool keepSingle) {
    if ((byte == '"' && keepDouble) || (byte == '\'' && keepSingle)) {
        return {};
    }
    for (const Entity &entity : kEntities) {
        if (entity.written && static_cast<unsigned char>(entity.character) == byte) {
            return entity.sequence;
        }
    }
    return {};
}

} // namespace jvhtml

#endif /* JVHTML_CODEC_ENTITIES_H */
