/*
 * QuoteHtml on every path (and the AVX-512 loops on 256-bit vectors), with the flags from the first
 * input byte: the same bytes as the reference, no '<', '>' or kept-out quote left, and decoding the
 * result gives the input back under every flag choice.
 */

#include "codec/codec.h"
#include "fuzz_support.h"

namespace {

/*
 * Into a destination marked as reference.h marks it, so that a byte a
 * path fails to write shows.
 */
std::string QuoteMarked(const jvhtml::PathLoops *loops, const std::string &text, bool keepDouble,
                        bool keepSingle) {
    Tcl_DString ds;
    reference::InitMarked(&ds, text.size());
    fuzz::Require(jvhtml::QuoteHtmlWith(loops, &ds, text, keepDouble, keepSingle), "fits");
    return reference::Take(&ds);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::StartTcl();
    if (size == 0) {
        return 0;
    }
    const bool keepDouble = data[0] & 1;
    const bool keepSingle = data[0] & 2;
    const std::string text = fuzz::Text(data, size, 1);

    const std::string expected = reference::Quoted(text, keepDouble, keepSingle);
    fuzz::Require(expected.find_first_of("<>") == std::string::npos, "no markup left");
    fuzz::Require(keepDouble || expected.find('"') == std::string::npos, "no double quote left");
    fuzz::Require(keepSingle || expected.find('\'') == std::string::npos, "no single quote left");

    for (const reference::TestedPath &path : reference::TestedPaths()) {
        fuzz::Require(QuoteMarked(path.loops, text, keepDouble, keepSingle) == expected,
                      "a path differs from the reference");
    }
    /* The results compared above were marked; these need not be. */
    for (const bool d : {false, true}) {
        for (const bool s : {false, true}) {
            Tcl_DString html, decoded;
            Tcl_DStringInit(&html);
            Tcl_DStringInit(&decoded);
            fuzz::Require(jvhtml::QuoteHtml(&html, text, d, s), "fits");
            jvhtml::UnquoteHtml(&decoded, reference::Take(&html));
            fuzz::Require(reference::Take(&decoded) == text,
                          "decoding the escaped text gives it back");
        }
    }
    return 0;
}
