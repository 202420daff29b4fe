/*
 * paths.cpp --
 *
 *	Which of the codec's paths this build has and this processor runs.
 */

#include "codec/paths.h"

namespace jvhtml {

/*
 * Asked on every call rather than remembered: the answer is a read of the
 * processor description the runtime filled in at load time, and the module
 * keeps no state of its own.
 */
CodecPath BestPath() {
#if JVHTML_HAVE_X86_PATHS
    return __builtin_cpu_supports("avx2") ? CodecPath::kAvx2 : CodecPath::kSse2;
#else
    return CodecPath::kScalar;
#endif
}

} // namespace jvhtml
