/*
 * unquote.cpp --
 *
 *	Decoding of the module's entity sequences: the routine and its scalar
 *	path.
 */

#include <cstring>

#include "codec/codec.h"
#include "codec/entities.h"
#include "codec/paths.h"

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

/* Copies the runs without '&' whole; returns the end of what it wrote. */
char *DecodeEntitiesScalar(char *out, const char *text, std::size_t size) {
    const char *p = text;
    const char *const end = text + size;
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
    return out;
}

} // namespace

/*
 * The result is never longer than the text, so the destination grows once,
 * by the text's length (and the allocator's margin), and shrinks to what
 * was written at the end.
 */
bool UnquoteHtmlOn(CodecPath path, Tcl_DString *ds, std::string_view text) {
    const std::size_t oldLength = static_cast<std::size_t>(Tcl_DStringLength(ds));
    if (text.size() > kMaxStringLength - oldLength) {
        return false;
    }
    GrowForResult(ds, oldLength + text.size());
    char *const start = Tcl_DStringValue(ds);
    char *const out = start + oldLength;
    char *written = out;
    std::size_t used = 0;
#if JVHTML_HAVE_X86_PATHS
    if (path == CodecPath::kSse2) {
        used = DecodeChunksSse2(&written, text.data(), text.size());
    } else if (path == CodecPath::kAvx2) {
        used = DecodeChunksAvx2(&written, text.data(), text.size());
    }
#else
    (void)path;
#endif
    written = DecodeEntitiesScalar(written, text.data() + used, text.size() - used);
    Tcl_DStringSetLength(ds, static_cast<int>(written - start));
    return true;
}

bool UnquoteHtml(Tcl_DString *ds, std::string_view text) {
    return UnquoteHtmlOn(BestPath(), ds, text);
}

} // namespace jvhtml
