/*
 * quote.cpp --
 *
 *	Escaping of the characters that have a meaning in HTML markup: the
 *	routine, the choice of path, and the scalar path.
 */

#include <cstring>

#include "codec/codec.h"
#include "codec/quote_paths.h"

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

void WriteEscapedScalar(char *out, const char *text, std::size_t size, bool keepDouble,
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
}

std::vector<QuotePath> AvailableQuotePaths() {
    std::vector<QuotePath> paths{QuotePath::kScalar};
#if JVHTML_HAVE_X86_PATHS
    paths.push_back(QuotePath::kSse2);
    if (__builtin_cpu_supports("avx2")) {
        paths.push_back(QuotePath::kAvx2);
    }
#endif
    return paths;
}

/*
 * Measures the result first, so that the limit is checked before anything
 * is written and the destination grows exactly once; a text without
 * special bytes is then appended whole.
 */
bool QuoteHtmlOn(QuotePath path, Tcl_DString *ds, std::string_view text,
                 bool keepDouble, bool keepSingle) {
    auto escapedLength = EscapedLengthScalar;
    auto writeEscaped = WriteEscapedScalar;
    std::size_t slack = 0;
#if JVHTML_HAVE_X86_PATHS
    if (path == QuotePath::kSse2) {
        escapedLength = EscapedLengthSse2;
        writeEscaped = WriteEscapedSse2;
        slack = kEscapeSlack;
    } else if (path == QuotePath::kAvx2) {
        escapedLength = EscapedLengthAvx2;
        writeEscaped = WriteEscapedAvx2;
        slack = kEscapeSlack;
    }
#else
    (void)path;
#endif
    const std::size_t resultLength =
        escapedLength(text.data(), text.size(), keepDouble, keepSingle);
    const std::size_t oldLength = static_cast<std::size_t>(Tcl_DStringLength(ds));
    if (resultLength > kMaxStringLength - oldLength) {
        return false;
    }
    if (resultLength == text.size()) {
        /* Not Tcl_DStringAppend: its doubling overflows past 1 GiB. */
        Tcl_DStringSetLength(ds, static_cast<int>(oldLength + text.size()));
        std::memcpy(Tcl_DStringValue(ds) + oldLength, text.data(), text.size());
        return true;
    }
    if (slack > kMaxStringLength - oldLength - resultLength) {
        /* No room for the vector stores' overhang this close to the limit. */
        slack = 0;
        writeEscaped = WriteEscapedScalar;
    }
    Tcl_DStringSetLength(ds, static_cast<int>(oldLength + resultLength + slack));
    writeEscaped(Tcl_DStringValue(ds) + oldLength, text.data(), text.size(), keepDouble,
                 keepSingle);
    Tcl_DStringSetLength(ds, static_cast<int>(oldLength + resultLength));
    return true;
}

bool QuoteHtml(Tcl_DString *ds, std::string_view text, bool keepDouble, bool keepSingle) {
#if JVHTML_HAVE_X86_PATHS
    const QuotePath path =
        __builtin_cpu_supports("avx2") ? QuotePath::kAvx2 : QuotePath::kSse2;
#else
    const QuotePath path = QuotePath::kScalar;
#endif
    return QuoteHtmlOn(path, ds, text, keepDouble, keepSingle);
}

} // namespace jvhtml
