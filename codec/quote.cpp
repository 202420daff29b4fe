/*
 * quote.cpp --
 *
 *	Escaping of the characters that have a meaning in HTML markup:
 *	QuoteHtml on a given path, the scalar path's loops, and how a vector
 *	path's loops are driven (a short text from a padded copy, the clean
 *	start copied while it is read, the destination grown to a foreseen
 *	length). Which path runs is chosen in paths.cpp.
 */

#include <algorithm>
#include <cstring>

#include "codec/codec.h"
#include "codec/paths.h"

namespace jvhtml {

std::size_t EscapedLengthScalar(const char *text, std::size_t size, std::size_t flags) {
    const EscapeTable &table = kEscapeTables[flags];
    std::size_t length = size;
    for (const char *p = text; p < text + size; ++p) {
        const std::size_t escaped = table[static_cast<unsigned char>(*p)].length;
        length += escaped != 0 ? escaped - 1 : 0;
    }
    return length;
}

char *WriteEscapedScalar(char *out, const char *text, std::size_t size, std::size_t flags) {
    const EscapeTable &table = kEscapeTables[flags];
    const char *p = text;
    const char *const end = text + size;
    while (p < end) {
        const char *const run = p;
        while (p < end && table[static_cast<unsigned char>(*p)].length == 0) {
            ++p;
        }
        std::memcpy(out, run, static_cast<std::size_t>(p - run));
        out += p - run;
        if (p == end) {
            break;
        }
        const Escape &escape = table[static_cast<unsigned char>(*p++)];
        std::memcpy(out, escape.text, escape.length);
        out += escape.length;
    }
    return out;
}

namespace {

/*
 * Measures the result first, so that the limit (and, where the address
 * space is 32 bits, the room for the result and its copy) is checked
 * before anything is written and the destination grows exactly once.
 */
bool QuoteScalar(Tcl_DString *ds, std::string_view text, std::size_t flags) {
    const std::size_t resultLength = MeasureEscaped(EscapedLengthScalar, text.data(), text.size(),
                                                    flags);
    const std::size_t oldLength = static_cast<std::size_t>(Tcl_DStringLength(ds));
    if (resultLength > kMaxStringLength - oldLength ||
        !ReserveResult(ds, oldLength + resultLength)) {
        return false;
    }
    WriteEscapedScalar(Tcl_DStringValue(ds) + oldLength, text.data(), text.size(), flags);
    return true;
}

#if JVHTML_HAVE_VECTOR_PATHS
/* Sets the length of ds, which must stay within kMaxStringLength. */
void SetLength(Tcl_DString *ds, std::size_t length) { Tcl_DStringSetLength(ds, AsTclSize(length)); }

/*
 * A text shorter than kEscapeLeast, too short for the block loop, is
 * escaped from a copy on the stack padded to whole blocks, into a buffer
 * on the stack with room for its longest result, and appended: measuring
 * it would cost as much as writing it, and a result that fits the dynamic
 * string's own space needs no allocation. The room check is the caller's.
 */
void QuoteShort(const PathLoops &loops, Tcl_DString *ds, std::string_view text, std::size_t flags) {
    if (text.empty()) {
        return;
    }
    char padded[kEscapeShortBlocks * kBlockBytes + kEscapeReach];
    char escaped[kEscapeShortRoom];
    const std::size_t blocks = PadToBlocks(padded, text.data(), text.size(), kEscapeReach);
    const char *const end = loops.escapeShort(escaped, padded, blocks, flags);
    const std::size_t length = static_cast<std::size_t>(end - escaped) -
                               (blocks * kBlockBytes - text.size());
    Tcl_DStringAppend(ds, escaped, AsTclSize(length));
}

/*
 * How much of a text is copied before the destination is grown to the
 * text's length: a text with a special byte this early grows once, to its
 * result, instead of reallocating (and copying) a block of its own length.
 */
inline constexpr std::size_t kCleanProbe = 4096;

/*
 * How much of the rest of a text is measured to foresee the length of its
 * result. Measuring all of it would read the text once more than writing
 * does, a tenth of the time on text with a few special bytes.
 */
inline constexpr std::size_t kSample = 4096;

/*
 * The length of text once escaped, exact when it is no longer than the
 * sample, else foreseen from the sample with room for a sixth more special
 * bytes than it has and for one byte in 64 more added (saturated, as the
 * length measured is).
 */
std::size_t ForeseeEscapedLength(const PathLoops &loops, std::string_view text, std::size_t flags) {
    const std::size_t sample = std::min(text.size(), kSample);
    const std::size_t added = loops.escapedLength(text.data(), sample, flags) - sample;
    if (sample == text.size()) {
        return sample + added;
    }
    const std::size_t perSample = added + added / 6 + sample / 64;
    return SaturatedSum(text.size(), SaturatedProduct(text.size() / sample + 1, perSample));
}

/*
 * Copies the clean start of the text while reading it, so that a text with
 * nothing to escape is read once and copied in the same pass: its first
 * kCleanProbe bytes, then, if they are clean, the rest. Returns how much
 * was copied, ds grown for at least that and kEscapeSlack more.
 */
std::size_t CopyCleanStart(const PathLoops &loops, Tcl_DString *ds, std::size_t oldLength,
                           std::size_t room, std::string_view text, std::size_t flags) {
    const std::size_t probe = std::min(text.size(), kCleanProbe);
    /*
     * A text no longer than the probe gets room at once for a result three
     * times as long, still a block of Tcl's own allocator: all but the
     * densest text with special bytes then needs no second block, whose
     * growth would copy the first whole.
     */
    const std::size_t probeRoom = 3 * probe + kWriteRoom;
    SetLength(ds, oldLength + (probe == text.size() && probeRoom <= room ? probeRoom
                                                                         : probe + kEscapeSlack));
    std::size_t done = loops.copyClean(Tcl_DStringValue(ds) + oldLength, text.data(), probe, flags);
    if (done == probe && probe < text.size()) {
        GrowForResult(ds, oldLength + text.size() + kEscapeSlack);
        done += loops.copyClean(Tcl_DStringValue(ds) + oldLength + probe, text.data() + probe,
                                text.size() - probe, flags);
    }
    return done;
}

/* How far the escaping has come: the bytes of text used, and those written. */
struct Progress {
    std::size_t done;
    std::size_t written;
};

/*
 * Grows ds to a result of reserved bytes from oldLength on, and kWriteRoom
 * more for the vector stores' overhang, and escapes the rest of the text
 * into it, advancing *progress. Returns whether it escaped all of it,
 * which it does where reserved is at least the result's length.
 */
bool WriteEscapedInto(const PathLoops &loops, Tcl_DString *ds, std::size_t oldLength,
                      std::size_t reserved, std::string_view text, std::size_t flags,
                      Progress *progress) {
    GrowForResult(ds, oldLength + reserved + kWriteRoom);
    char *const start = Tcl_DStringValue(ds) + oldLength;
    char *out = start + progress->written;
    progress->done += loops.writeEscapedWithin(&out, start + reserved + kWriteRoom,
                                               text.data() + progress->done,
                                               text.size() - progress->done, flags);
    progress->written = static_cast<std::size_t>(out - start);
    return progress->done == text.size();
}

/*
 * A text not taken as a short one, in turn: its clean start copied;
 * the rest written into room for the result foreseen; where the text grows
 * more than foreseen (the writer then stops short of the destination's
 * end), or the length foreseen comes near the longest string, what is left
 * measured and written into room for exactly that; and, closer to the
 * longest string than the vector stores' overhang, the one fallback, the
 * scalar writer. Near the longest string, everything is measured first.
 */
bool QuoteVector(const PathLoops &loops, Tcl_DString *ds, std::string_view text,
                 std::size_t flags) {
    const std::size_t oldLength = static_cast<std::size_t>(Tcl_DStringLength(ds));
    const std::size_t room = kMaxStringLength - oldLength;
    if (SaturatedSum(text.size(), kEscapeSlack) > room) {
        return QuoteScalar(ds, text, flags);
    }
    const std::size_t clean = CopyCleanStart(loops, ds, oldLength, room, text, flags);
    if (clean == text.size()) {
        SetLength(ds, oldLength + text.size());
        return true;
    }
    Progress progress{clean, clean};
    const std::size_t foreseen = SaturatedSum(
        progress.written,
        ForeseeEscapedLength(loops, {text.data() + progress.done, text.size() - progress.done},
                             flags));
    if (SaturatedSum(foreseen, kWriteRoom) <= room &&
        WriteEscapedInto(loops, ds, oldLength, foreseen, text, flags, &progress)) {
        SetLength(ds, oldLength + progress.written);
        return true;
    }
    const std::size_t length = SaturatedSum(
        progress.written, MeasureEscaped(loops.escapedLength, text.data() + progress.done,
                                         text.size() - progress.done, flags));
    if (length > room) {
        SetLength(ds, oldLength);
        return false;
    }
    if (SaturatedSum(length, kWriteRoom) <= room) {
        /* Given kWriteRoom past the whole result, the writer never stops short. */
        WriteEscapedInto(loops, ds, oldLength, length, text, flags, &progress);
        SetLength(ds, oldLength + length);
        return true;
    }
    /* No room for the vector stores' overhang this close to the limit. */
    SetLength(ds, oldLength + length);
    WriteEscapedScalar(Tcl_DStringValue(ds) + oldLength + progress.written,
                       text.data() + progress.done, text.size() - progress.done, flags);
    return true;
}
#endif

} // namespace

/*
 * A short text is taken before anything else: on a call of a few hundred
 * nanoseconds, the long path's set-up is a few per cent of it.
 */
bool QuoteHtmlWith(const PathLoops *loops, Tcl_DString *ds, std::string_view text, bool keepDouble,
                   bool keepSingle) {
    const std::size_t flags = EscapeIndex(keepDouble, keepSingle);
#if JVHTML_HAVE_VECTOR_PATHS
    if (loops != nullptr) {
        if (text.size() < kEscapeLeast &&
            kLongestEntity * text.size() <=
                kMaxStringLength - static_cast<std::size_t>(Tcl_DStringLength(ds))) {
            QuoteShort(*loops, ds, text, flags);
            return true;
        }
        return QuoteVector(*loops, ds, text, flags);
    }
#else
    (void)loops;
#endif
    return QuoteScalar(ds, text, flags);
}

bool QuoteHtml(Tcl_DString *ds, std::string_view text, bool keepDouble, bool keepSingle) {
    return QuoteHtmlWith(LoopsFor(BestPath()), ds, text, keepDouble, keepSingle);
}

} // namespace jvhtml
