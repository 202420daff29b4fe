/*
 * unquote.cpp --
 *
 *	Decoding of the module's entity sequences.
 */

#include <cstring>

#include "codec/codec.h"
#include "codec/entities.h"

namespace jvhtml {
namespace {

/*
 * Returns the entity whose whole sequence starts at p and ends at or
 * before end, trying the rows in table order; null when there is none.
 */
const Entity *EntityAt(const char *p, const char *end) {
    const std::string_view rest(p, static_cast<std::size_t>(end - p));
    for (const Entity &entity : kEntities) {
        if (rest.starts_with(entity.sequence)) {
            return &entity;
        }
    }
    return nullptr;
}

} // namespace

/*
 * The result is never longer than the text, so the destination grows once,
 * by the text's length, and shrinks to what was written at the end. Runs
 * without '&' are copied whole.
 */
bool UnquoteHtml(Tcl_DString *ds, std::string_view text) {
    const std::size_t oldLength = static_cast<std::size_t>(Tcl_DStringLength(ds));
    if (text.size() > kMaxStringLength - oldLength) {
        return false;
    }
    Tcl_DStringSetLength(ds, static_cast<int>(oldLength + text.size()));
    char *out = Tcl_DStringValue(ds) + oldLength;

    const char *p = text.data();
    const char *const end = p + text.size();
    while (p < end) {
        const void *found = std::memchr(p, '&', static_cast<std::size_t>(end - p));
        const char *amp = found ? static_cast<const char *>(found) : end;
        std::memcpy(out, p, static_cast<std::size_t>(amp - p));
        out += amp - p;
        p = amp;
        if (p == end) {
            break;
        }
        if (const Entity *entity = EntityAt(p, end)) {
            *out++ = entity->character;
            p += entity->sequence.size();
        } else {
            *out++ = '&';
            ++p;
        }
    }
    Tcl_DStringSetLength(ds, static_cast<int>(out - Tcl_DStringValue(ds)));
    return true;
}

} // namespace jvhtml
