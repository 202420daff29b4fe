/*
 * unquote.cpp --
 *
 *	Decoding of the module's entity sequences: UnquoteHtml on a given
 *	path, the scalar path's loop, and how a vector path's loops are
 *	driven (a short text or a tail from a padded copy, a text past the
 *	longest string). Which path runs is chosen in paths.cpp.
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

#if JVHTML_HAVE_VECTOR_PATHS
/*
 * A text shorter than kDecodeLeast is too short for the block loop, which
 * reads kDecodeReach bytes past a block. It is decoded from a copy on the
 * stack padded with zero bytes to whole blocks and that reach, into a
 * buffer on the stack, and appended: a result that fits the dynamic
 * string's own space needs no allocation, and the block loop decodes it
 * whole. Here are the most blocks such a text fills, and the room its
 * decoding needs.
 */
inline constexpr std::size_t kDecodeShortBlocks = BlocksFor(kDecodeLeast);
inline constexpr std::size_t kPaddedRoom = kDecodeShortBlocks * kBlockBytes + kDecodeReach;

/*
 * Decodes a text shorter than kDecodeLeast by decode (a path's decodeShort,
 * or its decodeBlocks for the tail of a longer text) to out, which has
 * kPaddedRoom bytes of room, from a copy padded with zero bytes; returns
 * the end of the result. No sequence holds a zero byte, so the padding
 * decodes as itself and no sequence reaches into it: the result is the
 * padded text's result less the padding in its blocks.
 */
char *DecodePadded(decltype(PathLoops::decodeBlocks) decode, char *out, std::string_view text) {
    char padded[kPaddedRoom];
    const std::size_t blocks = PadToBlocks(padded, text.data(), text.size(), kDecodeReach);
    const std::size_t size = blocks * kBlockBytes;
    char *written = out;
    const std::size_t used = decode(&written, padded, size + kDecodeReach);
    written = DecodeEntitiesScalar(written, padded + used, size - used);
    return written - (size - text.size());
}

void UnquoteShort(const PathLoops &loops, Tcl_DString *ds, std::string_view text) {
    if (text.empty()) {
        return;
    }
    char decoded[kPaddedRoom];
    const char *const end = DecodePadded(loops.decodeShort, decoded, text);
    Tcl_DStringAppend(ds, decoded, end - decoded);
}
#endif

/*
 * The result is never longer than the text, so the destination grows once,
 * by the text's length (and the allocator's margin, and the room of a
 * padded tail), and shrinks to what was written at the end. The vector
 * paths decode whole blocks, then the last bytes from a padded copy where
 * the longest string leaves room for it, else byte by byte.
 */
void UnquoteWithin(const PathLoops *loops, Tcl_DString *ds, std::string_view text) {
    const std::size_t oldLength = static_cast<std::size_t>(Tcl_DStringLength(ds));
    std::size_t room = text.size();
    std::size_t used = 0;
#if JVHTML_HAVE_VECTOR_PATHS
    if (loops != nullptr && text.size() < kDecodeLeast) {
        UnquoteShort(*loops, ds, text);
        return;
    }
    const bool padTail = loops != nullptr &&
                         SaturatedSum(text.size(), kPaddedRoom) <= kMaxStringLength - oldLength;
    room += padTail ? kPaddedRoom : 0;
#else
    (void)loops;
#endif
    GrowForResult(ds, oldLength + room);
    char *const start = Tcl_DStringValue(ds);
    char *written = start + oldLength;
#if JVHTML_HAVE_VECTOR_PATHS
    if (loops != nullptr) {
        used = loops->decodeBlocks(&written, text.data(), text.size());
    }
    if (padTail) {
        written = DecodePadded(loops->decodeBlocks, written,
                               {text.data() + used, text.size() - used});
        used = text.size();
    }
#endif
    written = DecodeEntitiesScalar(written, text.data() + used, text.size() - used);
    Tcl_DStringSetLength(ds, written - start);
}

/*
 * The bytes that decoding the sequences from *p on takes off the text's
 * length, counted until they make up enough or end is reached; *p is left
 * after the last byte read, never inside a sequence.
 */
std::size_t SavedBySequences(const char **p, const char *end, std::size_t enough) {
    const char *at = *p;
    std::size_t saved = 0;
    while (saved < enough) {
        at = static_cast<const char *>(std::memchr(at, '&', static_cast<std::size_t>(end - at)));
        if (at == nullptr) {
            at = end;
            break;
        }
        if (const Entity *entity = EntityAt(at, end)) {
            saved += entity->sequence.size() - 1;
            at += entity->sequence.size();
        } else {
            ++at;
        }
    }
    *p = at;
    return saved;
}

/*
 * Where the address space is 32 bits, a long text's result is measured
 * before anything is reserved: reserved at the text's length, as
 * elsewhere, a text of 1.5 GB whose result is a fifth of it would not fit
 * beside the text. Then the destination grows once, to the result, which
 * must fit twice (ReserveResult), and the scalar loop writes exactly it.
 */
bool UnquoteMeasured(Tcl_DString *ds, std::string_view text) {
    const std::size_t oldLength = static_cast<std::size_t>(Tcl_DStringLength(ds));
    const char *p = text.data();
    const std::size_t length = text.size() -
                               SavedBySequences(&p, text.data() + text.size(), text.size());
    if (length > kMaxStringLength - oldLength || !ReserveResult(ds, oldLength + length)) {
        return false;
    }
    DecodeEntitiesScalar(Tcl_DStringValue(ds) + oldLength, text.data(), text.size());
    return true;
}

/*
 * Decodes a text longer than the room that the longest string leaves in
 * ds, which its result may still fit: every sequence shortens it by three
 * bytes or more (in Tcl 8.6, a text of 2147483647 bytes that holds one).
 * The text is decoded byte by byte up to the sequences whose savings make
 * up for the excess, into exactly the room that part's result takes; the
 * rest then fits, and is decoded as any text. Returns false, leaving ds
 * unchanged, when the sequences run out first: then the result is too long.
 */
bool UnquoteOverLimit(const PathLoops *loops, Tcl_DString *ds, std::string_view text) {
    const std::size_t oldLength = static_cast<std::size_t>(Tcl_DStringLength(ds));
    const std::size_t excess = text.size() - (kMaxStringLength - oldLength);
    const char *p = text.data();
    const std::size_t saved = SavedBySequences(&p, text.data() + text.size(), excess);
    if (saved < excess) {
        return false;
    }
    const std::size_t head = static_cast<std::size_t>(p - text.data());
    GrowForResult(ds, oldLength + (head - saved));
    DecodeEntitiesScalar(Tcl_DStringValue(ds) + oldLength, text.data(), head);
    UnquoteWithin(loops, ds, {text.data() + head, text.size() - head});
    return true;
}

} // namespace

bool UnquoteHtmlWith(const PathLoops *loops, Tcl_DString *ds, std::string_view text) {
    if (kNarrowAddressSpace && text.size() >= kRoomCheckFrom) {
        return UnquoteMeasured(ds, text);
    }
    if (text.size() > kMaxStringLength - static_cast<std::size_t>(Tcl_DStringLength(ds))) {
        return UnquoteOverLimit(loops, ds, text);
    }
    UnquoteWithin(loops, ds, text);
    return true;
}

bool UnquoteHtml(Tcl_DString *ds, std::string_view text) {
    return UnquoteHtmlWith(LoopsFor(BestPath()), ds, text);
}

} // namespace jvhtml
