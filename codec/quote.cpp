/*
 * quote.cpp --
 *
 *	Escaping of the characters that have a meaning in HTML markup: the
 *	routine, the choice of path, and the scalar path.
 */

#include <algorithm>
#include <cstring>

#include "codec/codec.h"
#include "codec/paths.h"

namespace jvhtml {

std::size_t EscapedLengthScalar(const char *text, std::size_t size, bool keepDouble,
                                bool keepSingle) {
    const EscapeTable &table = EscapeTableFor(keepDouble, keepSingle);
    std::size_t length = size;
    for (const char *p = text; p < text + size; ++p) {
        const std::size_t escaped = table[static_cast<unsigned char>(*p)].length;
        length += escaped != 0 ? escaped - 1 : 0;
    }
    return length;
}

char *WriteEscapedScalar(char *out, const char *text, std::size_t size, bool keepDouble,
                         bool keepSingle) {
    const EscapeTable &table = EscapeTableFor(keepDouble, keepSingle);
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

using EscapedLengthProc = std::size_t(const char *, std::size_t, bool, bool);
using WriteEscapedProc = char *(char *, const char *, std::size_t, bool, bool);
using CopyCleanProc = std::size_t(char *, const char *, std::size_t, bool, bool);
using WriteBlocksProc = char *(char *, const char *, std::size_t, bool, bool);

/* Sets the length of ds, which must stay within kMaxStringLength. */
void SetLength(Tcl_DString *ds, std::size_t length) {
    Tcl_DStringSetLength(ds, static_cast<int>(length));
}

/*
 * Measures the result first, so that the limit is checked before anything
 * is written and the destination grows exactly once.
 */
bool QuoteScalar(Tcl_DString *ds, std::string_view text, bool keepDouble, bool keepSingle) {
    const std::size_t resultLength = EscapedLengthScalar(text.data(), text.size(), keepDouble,
                                                         keepSingle);
    const std::size_t oldLength = static_cast<std::size_t>(Tcl_DStringLength(ds));
    if (resultLength > kMaxStringLength - oldLength) {
        return false;
    }
    GrowForResult(ds, oldLength + resultLength);
    WriteEscapedScalar(Tcl_DStringValue(ds) + oldLength, text.data(), text.size(), keepDouble,
                       keepSingle);
    return true;
}

#if JVHTML_HAVE_X86_PATHS
/*
 * A text shorter than this is escaped from a copy on the stack padded to
 * whole blocks, into a buffer on the stack with room for its longest
 * result, and appended: measuring it would cost as much as writing it, and
 * a result that fits the dynamic string's own space needs no allocation.
 */
inline constexpr std::size_t kShortText = 128;

/*
 * Escapes a short text; the room check is the caller's. The padding is
 * zero bytes, written as themselves, so the result is the padded text's
 * result less them.
 */
void QuoteShort(WriteBlocksProc *writeBlocks, Tcl_DString *ds, std::string_view text,
                bool keepDouble, bool keepSingle) {
    constexpr std::size_t kBlock = 64;
    /* The blocks, and the 64 bytes after them that the block loop reads. */
    char padded[kShortText + kBlock];
    char escaped[kLongestEntity * kShortText + 2 * kBlock];
    const std::size_t blocks = (text.size() + kBlock - 1) / kBlock;
    if (blocks == 0) {
        return;
    }
    std::memcpy(padded, text.data(), text.size());
    std::memset(padded + text.size(), 0, (blocks + 1) * kBlock - text.size());
    const char *const end = writeBlocks(escaped, padded, blocks, keepDouble, keepSingle);
    const std::size_t length = static_cast<std::size_t>(end - escaped) -
                               (blocks * kBlock - text.size());
    Tcl_DStringAppend(ds, escaped, static_cast<int>(length));
}

/*
 * How much of a text is copied before the destination is grown to the
 * text's length: a text with a special byte this early grows once, to its
 * result, instead of reallocating (and copying) a block of its own length.
 */
inline constexpr std::size_t kCleanProbe = 4096;

/*
 * Copies the clean start of the text while reading it, so that a text with
 * nothing to escape is read once and copied in the same pass: its first
 * kCleanProbe bytes, then, if they are clean, the rest. From the first
 * special byte on, the rest is measured, the destination grown to the
 * exact size (plus the stores' slack) and the rest written.
 */
bool QuoteVector(CopyCleanProc *copyClean, EscapedLengthProc *escapedLength,
                 WriteEscapedProc *writeEscaped, WriteBlocksProc *writeBlocks, Tcl_DString *ds,
                 std::string_view text, bool keepDouble, bool keepSingle) {
    const std::size_t oldLength = static_cast<std::size_t>(Tcl_DStringLength(ds));
    const std::size_t room = kMaxStringLength - oldLength;
    if (text.size() < kShortText && kLongestEntity * text.size() <= room) {
        QuoteShort(writeBlocks, ds, text, keepDouble, keepSingle);
        return true;
    }
    if (text.size() + kEscapeSlack > room) {
        return QuoteScalar(ds, text, keepDouble, keepSingle);
    }
    const std::size_t probe = std::min(text.size(), kCleanProbe);
    SetLength(ds, oldLength + probe + kEscapeSlack);
    std::size_t clean = copyClean(Tcl_DStringValue(ds) + oldLength, text.data(), probe, keepDouble,
                                  keepSingle);
    if (clean == probe && probe < text.size()) {
        GrowForResult(ds, oldLength + text.size() + kEscapeSlack);
        clean += copyClean(Tcl_DStringValue(ds) + oldLength + probe, text.data() + probe,
                           text.size() - probe, keepDouble, keepSingle);
    }
    if (clean == text.size()) {
        SetLength(ds, oldLength + text.size());
        return true;
    }
    const std::string_view rest(text.data() + clean, text.size() - clean);
    const std::size_t resultLength = clean + escapedLength(rest.data(), rest.size(), keepDouble,
                                                           keepSingle);
    if (resultLength > room) {
        SetLength(ds, oldLength);
        return false;
    }
    if (resultLength + kEscapeSlack > room) {
        /* No room for the stores' overhang this close to the limit. */
        SetLength(ds, oldLength + resultLength);
        writeEscaped = WriteEscapedScalar;
    } else {
        GrowForResult(ds, oldLength + resultLength + kEscapeSlack);
    }
    writeEscaped(Tcl_DStringValue(ds) + oldLength + clean, rest.data(), rest.size(), keepDouble,
                 keepSingle);
    SetLength(ds, oldLength + resultLength);
    return true;
}
#endif

} // namespace

bool QuoteHtmlOn(CodecPath path, Tcl_DString *ds, std::string_view text, bool keepDouble,
                 bool keepSingle) {
    switch (path) {
#if JVHTML_HAVE_X86_PATHS
    case CodecPath::kSse2:
        return QuoteVector(CopyCleanSse2, EscapedLengthSse2, WriteEscapedSse2,
                           WriteEscapedBlocksSse2, ds, text, keepDouble, keepSingle);
    case CodecPath::kAvx2:
        return QuoteVector(CopyCleanAvx2, EscapedLengthAvx2, WriteEscapedAvx2,
                           WriteEscapedBlocksAvx2, ds, text, keepDouble, keepSingle);
#endif
    default: return QuoteScalar(ds, text, keepDouble, keepSingle);
    }
}

bool QuoteHtml(Tcl_DString *ds, std::string_view text, bool keepDouble, bool keepSingle) {
    return QuoteHtmlOn(BestPath(), ds, text, keepDouble, keepSingle);
}

} // namespace jvhtml
