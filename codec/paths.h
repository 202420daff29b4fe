/*
 * paths.h --
 *
 *	The codec's paths (loops.h says the words): the scalar one, which
 *	every machine has, and the vector ones for x86-64 and for 64-bit Arm,
 *	each one instruction set's loops. All paths give exactly the same
 *	bytes. QuoteHtml and UnquoteHtml pick the fastest path the processor
 *	supports; tests and benchmarks name a path to check or time each one.
 */

#ifndef JVHTML_CODEC_PATHS_H
#define JVHTML_CODEC_PATHS_H

#include <tcl.h>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <limits>
#include <string_view>
#include <vector>

#include "codec/loops.h"
#include "module/sizes.h"

namespace jvhtml {

enum class CodecPath { kScalar, kSse2, kAvx2, kAvx512, kNeon };

#if JVHTML_HAVE_X86_PATHS
/*
 * Whether this processor runs the AVX2 path, which also uses BMI1's count
 * of trailing zeros (every processor with AVX2 so far has it).
 */
inline bool RunsAvx2Path() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}

/*
 * Whether this processor runs the AVX-512 path: BW, VL, VBMI and VBMI2,
 * with BMI1 and POPCNT. libgcc reports an AVX or AVX-512 feature only
 * where XGETBV shows that the operating system saves the registers it
 * needs (for AVX-512 the mask registers and all 32 vector registers at
 * full width), so this answers for the system too.
 */
inline bool RunsAvx512Path() {
    return RunsAvx2Path() && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
}
#endif

/*
 * The paths this build has and this processor can run, slowest first. For
 * the tests and fuzz targets: defined here so that only they compile it,
 * and the module brings no C++ library code for a vector into the server.
 */
inline std::vector<CodecPath> AvailablePaths() {
    std::vector<CodecPath> paths{CodecPath::kScalar};
#if JVHTML_HAVE_X86_PATHS
    paths.push_back(CodecPath::kSse2);
    if (RunsAvx2Path()) {
        paths.push_back(CodecPath::kAvx2);
    }
    if (RunsAvx512Path()) {
        paths.push_back(CodecPath::kAvx512);
    }
#endif
#if JVHTML_HAVE_NEON_PATH
    /* Every 64-bit Arm processor has NEON. */
    paths.push_back(CodecPath::kNeon);
#endif
    return paths;
}

/* The fastest path this processor can run. */
CodecPath BestPath();

/* A vector path's loops; null for the scalar path. */
const PathLoops *LoopsFor(CodecPath path);

/*
 * QuoteHtml and UnquoteHtml with a path's loops (LoopsFor, of a path this
 * processor runs), null for the scalar path; tests and benchmarks also
 * give them loops that no path of the module uses, such as the AVX-512
 * loops at the width not kept.
 */
bool QuoteHtmlWith(const PathLoops *loops, Tcl_DString *ds, std::string_view text, bool keepDouble,
                   bool keepSingle);
bool UnquoteHtmlWith(const PathLoops *loops, Tcl_DString *ds, std::string_view text);

/*
 * Sets the length of ds to length, which is at most kMaxStringLength,
 * making room for kResultMargin bytes more where length is at least
 * kMarginFrom, and asking the kernel for huge pages where it is long
 * enough to be mapped anew (see paths.cpp). The bytes beyond length are
 * undefined.
 */
void GrowForResult(Tcl_DString *ds, std::size_t length);

/*
 * The room GrowForResult leaves past a long result, so that the next
 * calls reuse its pages (see paths.cpp), and the shortest result that
 * gets it: those below are blocks of Tcl's own allocator, not of malloc.
 */
inline constexpr std::size_t kResultMargin = std::size_t{512} << 10;
inline constexpr std::size_t kMarginFrom = std::size_t{16} << 10;

/*
 * Where the address space is 32 bits, what remains of it may hold a
 * result Tcl allows, but not twice: the destination and the copy that Tcl
 * (or Ns_SetPut) makes of it when it is handed over. An allocation that
 * fails in Tcl ends the process, and Tcl 9's dynamic strings grow to half
 * as much again as asked. There the routines reserve a long text's result
 * by its measured length, not by the text's, and a result from
 * kRoomCheckFrom bytes on with ReserveResult. The vector paths, built for
 * 64-bit processors alone, reserve by the text's length.
 */
inline constexpr bool kNarrowAddressSpace = sizeof(void *) < 8;
inline constexpr std::size_t kRoomCheckFrom = std::size_t{16} << 20;
#if JVHTML_HAVE_VECTOR_PATHS
static_assert(!kNarrowAddressSpace, "the vector paths reserve a result by its text's length");
#endif

/*
 * Grows ds to length, at most kMaxStringLength, for a result to be handed
 * over, as GrowForResult does. Where the address space is 32 bits and the
 * result long, ds's block is allocated at exactly its storage, and only
 * where Tcl's allocator gives it and then, beside it, a block as large for
 * the copy (taken and given back unwritten): otherwise returns false,
 * ds's text and length unchanged.
 */
bool ReserveInNarrowSpace(Tcl_DString *ds, std::size_t length);
inline bool ReserveResult(Tcl_DString *ds, std::size_t length) {
    if (!kNarrowAddressSpace || length < kRoomCheckFrom) {
        GrowForResult(ds, length);
        return true;
    }
    return ReserveInNarrowSpace(ds, length);
}

/*
 * The scalar path's loops: the length of text once escaped, which must fit
 * a size_t (see MeasureEscaped), and the escaped text written to out, which
 * has room for it, returning the end of what was written. flags is
 * EscapeIndex of the two flags.
 */
std::size_t EscapedLengthScalar(const char *text, std::size_t size, std::size_t flags);
char *WriteEscapedScalar(char *out, const char *text, std::size_t size, std::size_t flags);

/*
 * The length of text once escaped, by measure (EscapedLengthScalar or a
 * path's escapedLength), or the largest Size where it is longer. The
 * loops sum in a size_t, which six times a long text passes where it has
 * 32 bits: they are given pieces whose result Size always holds, and the
 * pieces' lengths are summed saturated. Where size_t has 64 bits, every
 * text is one piece. Size is std::size_t but in tests, which measure at
 * narrower widths to reach the limit with short texts.
 */
template <std::unsigned_integral Size = std::size_t>
Size MeasureEscaped(decltype(PathLoops::escapedLength) measure, const char *text, std::size_t size,
                    std::size_t flags) {
    static_assert(sizeof(Size) <= sizeof(std::size_t));
    constexpr std::size_t kPiece = std::numeric_limits<Size>::max() / kLongestEntity;
    Size length = 0;
    for (std::size_t done = 0; done < size;) {
        const std::size_t piece = std::min(size - done, kPiece);
        length = SaturatedSum(length, static_cast<Size>(measure(text + done, piece, flags)));
        done += piece;
    }
    return length;
}

} // namespace jvhtml

#endif /* JVHTML_CODEC_PATHS_H */
