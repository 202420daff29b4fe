/*
 * tested_paths.h --
 *
 *	Every path's loops that the tests, fuzzers and benchmarks run against
 *	the reference: the module's paths this processor runs and, in a
 *	target that links the AVX-512 loops built on 256-bit vectors
 *	(JVHTML_HAVE_AVX512_256), those too where the processor runs AVX-512.
 *	Each has the name its failures and figures go by.
 */

#ifndef JVHTML_TESTS_TESTED_PATHS_H
#define JVHTML_TESTS_TESTED_PATHS_H

#include <vector>

#include "codec/paths.h"

namespace reference {

/* A path's loops for QuoteHtmlWith and UnquoteHtmlWith: null is scalar. */
struct TestedPath {
    const char *name;
    const jvhtml::PathLoops *loops;
};

inline const char *PathName(jvhtml::CodecPath path) {
    switch (path) {
    case jvhtml::CodecPath::kScalar: return "scalar";
    case jvhtml::CodecPath::kSse2: return "sse2";
    case jvhtml::CodecPath::kAvx2: return "avx2";
    case jvhtml::CodecPath::kAvx512: return "avx512";
    case jvhtml::CodecPath::kNeon: return "neon";
    }
    return "?";
}

inline constexpr const char kAvx512At256Bits[] = "avx512 (256-bit)";

/* The loops to run, the module's paths first, slowest first. */
inline std::vector<TestedPath> TestedPaths() {
    std::vector<TestedPath> paths;
    for (const jvhtml::CodecPath path : jvhtml::AvailablePaths()) {
        paths.push_back({PathName(path), jvhtml::LoopsFor(path)});
    }
#if JVHTML_HAVE_AVX512_256
    if (jvhtml::RunsAvx512Path()) {
        paths.push_back({kAvx512At256Bits, &jvhtml::avx512_256::kLoops});
    }
#endif
    return paths;
}

} // namespace reference

#endif /* JVHTML_TESTS_TESTED_PATHS_H */
