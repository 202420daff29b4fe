/*
 * paths.cpp --
 *
 *	Which of the codec's paths this build has and this processor runs, and
 *	what every path shares: the growth of the destination, whether a
 *	32-bit address space holds a result, and the padded copy of a short
 *	text.
 */

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <sys/mman.h>
#include <unistd.h>

#include "codec/codec.h"
#include "codec/paths.h"

namespace jvhtml {

namespace {

/*
 * glibc maps every block from 32 MiB on anew (its threshold for mapping
 * blocks rises with the blocks freed, but no higher than this), so a
 * result that long always arrives on fresh pages: a fault and a zeroed
 * page for every 4 KiB written. Where the kernel gives transparent huge
 * pages on request, asking for them makes those faults about 500 times
 * fewer. The advice covers the destination alone; Tcl's copy of the
 * result stays on small pages. Failure (no such pages here) changes
 * nothing but the speed.
 */
inline constexpr std::size_t kHugePagesFrom = std::size_t{32} << 20;

void AdviseHugePages(const char *block, std::size_t length) {
#ifdef MADV_HUGEPAGE
    /* Not sysconf, whose symbol would make the package need glibc 2.34. */
    const std::uintptr_t page = static_cast<std::uintptr_t>(getpagesize());
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block) & ~(page - 1);
    /* Rounded down: rounded up, the end of a block in the last page would wrap. */
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(block + length) & ~(page - 1);
    madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)length;
#endif
}

} // namespace

/*
 * A command's result lives in two blocks of about its length: the
 * destination the command exports, and Tcl's copy of it in the result
 * object, freed at the interpreter's next command. glibc's malloc gives
 * the top of its heap back to the system once that much is free there:
 * more than twice the largest block it has mapped and unmapped before.
 * Made of two equal blocks, the result reaches that limit (with the heap's
 * own padding of 128 KiB), and every call then starts on fresh pages that
 * the kernel must fault in and zero: most of the time of a command whose
 * result is a few megabytes. A destination larger than Tcl's copy by more
 * than the padding sets the limit higher than both blocks, so that the
 * next calls reuse the same pages. The margin (kResultMargin, from
 * kMarginFrom on) is only reserved, never written, so it costs no page of
 * memory.
 */
void GrowForResult(Tcl_DString *ds, std::size_t length) {
    if (length >= kMarginFrom) {
        Tcl_DStringSetLength(
            ds, AsTclSize(std::min(SaturatedSum(length, kResultMargin), kMaxStringLength)));
    }
    Tcl_DStringSetLength(ds, AsTclSize(length));
    if (length >= kHugePagesFrom) {
        AdviseHugePages(Tcl_DStringValue(ds), length);
    }
}

/*
 * ReserveResult's long result where the address space is 32 bits. Tcl's
 * own growth of ds cannot be told to fail, nor to stop at the size asked,
 * so the block is allocated here, as Tcl_DStringSetLength would, with the
 * attempting allocator, and ds told of it: its storage and its room, the
 * fields Tcl_DStringSetLength and Tcl_DStringFree read.
 */
bool ReserveInNarrowSpace(Tcl_DString *ds, std::size_t length) {
    /* Tcl 8.6 takes an unsigned int, which holds any storage up to kMaxStringLength + 1. */
    using AllocSize =
        std::conditional_t<(sizeof(TclSize) < sizeof(std::size_t)), unsigned, std::size_t>;
    const AllocSize storage = static_cast<AllocSize>(length + 1);
    if (storage > static_cast<std::size_t>(ds->spaceAvl)) {
        const bool inStaticSpace = ds->string == ds->staticSpace;
        char *const block = static_cast<char *>(
            inStaticSpace ? Tcl_AttemptAlloc(storage) : Tcl_AttemptRealloc(ds->string, storage));
        if (block == nullptr) {
            return false;
        }
        if (inStaticSpace) {
            std::memcpy(block, ds->string, static_cast<std::size_t>(ds->length) + 1);
        }
        ds->string = block;
        ds->spaceAvl = AsTclSize(storage);
    }
    char *const copy = static_cast<char *>(Tcl_AttemptAlloc(storage));
    if (copy == nullptr) {
        return false;
    }
    Tcl_Free(copy);
    Tcl_DStringSetLength(ds, AsTclSize(length));
    return true;
}

std::size_t PadToBlocks(char *padded, const char *text, std::size_t size, std::size_t reach) {
    const std::size_t blocks = BlocksFor(size);
    std::memcpy(padded, text, size);
    std::memset(padded + size, 0, blocks * kBlockBytes + reach - size);
    return blocks;
}

/*
 * Asked on every call rather than remembered: the answer is a read of the
 * processor description that libgcc filled in when the module was loaded,
 * two loads and a test. Remembering it would be mutable state of the
 * module's own, and a function-local static would need libstdc++'s guard
 * for its first initialisation, a C++ runtime the server never loads.
 */
CodecPath BestPath() {
#if JVHTML_HAVE_X86_PATHS
    if (RunsAvx512Path()) {
        return CodecPath::kAvx512;
    }
    return RunsAvx2Path() ? CodecPath::kAvx2 : CodecPath::kSse2;
#elif JVHTML_HAVE_NEON_PATH
    return CodecPath::kNeon;
#else
    return CodecPath::kScalar;
#endif
}

/* Each path's loops are a constant of the object built for its instruction set. */
const PathLoops *LoopsFor(CodecPath path) {
    switch (path) {
#if JVHTML_HAVE_X86_PATHS
    case CodecPath::kSse2: return &sse2::kLoops;
    case CodecPath::kAvx2: return &avx2::kLoops;
    case CodecPath::kAvx512: return &avx512::kLoops;
#endif
#if JVHTML_HAVE_NEON_PATH
    case CodecPath::kNeon: return &neon::kLoops;
#endif
    default: return nullptr;
    }
}

} // namespace jvhtml
