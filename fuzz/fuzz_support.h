/*
 * fuzz_support.h --
 *
 *	What the fuzz targets share: Tcl made ready once, the input cut at its
 *	first NUL (the commands see NUL-terminated strings), and a check that
 *	stops the run; the reference routines and their helpers are
 *	reference.h's, and the paths' loops to run tested_paths.h's.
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
#include "reference/tested_paths.h"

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

/* Stops the run, so that libFuzzer saves the input, when check is false. */
inline void Require(bool check, const char *what) {
    if (!check) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace fuzz

#endif /* JVHTML_FUZZ_SUPPORT_H */
