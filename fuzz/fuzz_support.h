/*
 * fuzz_support.h --
 *
 *	What the fuzz targets share: Tcl made ready once, the input cut at its
 *	first NUL (the commands see NUL-terminated strings), dynamic strings
 *	read back, and the reference routines' results.
 */

#ifndef JVHTML_FUZZ_SUPPORT_H
#define JVHTML_FUZZ_SUPPORT_H

#include <tcl.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codec/paths.h"
#include "reference/reference.h"

namespace fuzz {

inline void StartTcl() {
    static const bool started = [] {
        Tcl_FindExecutable(nullptr);
        return true;
    }();
    (void)started;
}

/* The input up to its first NUL byte, after skipping `skip` bytes. */
inline std::string Text(const std::uint8_t *data, std::size_t size, std::size_t skip) {
    if (size < skip) {
        return {};
    }
    const char *start = reinterpret_cast<const char *>(data) + skip;
    return std::string(start, strnlen(start, size - skip));
}

inline std::string Take(Tcl_DString *ds) {
    std::string text(Tcl_DStringValue(ds), static_cast<std::size_t>(Tcl_DStringLength(ds)));
    Tcl_DStringFree(ds);
    return text;
}

inline std::string ReferenceQuote(const std::string &text, bool keepDouble, bool keepSingle) {
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    reference::QuoteHtml(&ds, text.c_str(), keepDouble, keepSingle);
    return Take(&ds);
}

inline std::string ReferenceUnquote(const std::string &text) {
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    reference::UnquoteHtml(&ds, text.c_str());
    return Take(&ds);
}

/* Stops the run, so that libFuzzer saves the input, when check is false. */
inline void Require(bool check, const char *what) {
    if (!check) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace fuzz

#endif /* JVHTML_FUZZ_SUPPORT_H */
