/*
 * UnquoteHtml on every path (and the AVX-512 loops on 256-bit vectors): the same bytes as the
 * reference, never longer than the input, and appended after what the string held.
 */

#include "codec/codec.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::StartTcl();
    const std::string text = fuzz::Text(data, size, 0);

    const std::string expected = reference::Unquoted(text);
    fuzz::Require(expected.size() <= text.size(), "decoding never lengthens");

    for (const reference::TestedPath &path : reference::TestedPaths()) {
        Tcl_DString ds;
        reference::InitMarked(&ds, text.size());
        Tcl_DStringAppend(&ds, "kept", 4);
        fuzz::Require(jvhtml::UnquoteHtmlWith(path.loops, &ds, text), "fits");
        fuzz::Require(reference::Take(&ds) == "kept" + expected,
                      "a path differs from the reference");
    }
    return 0;
}
