/*
 * tcl_size.h --
 *
 *	The type of a length in Tcl's interface, which is int in Tcl 8.6 and
 *	Tcl_Size (a ptrdiff_t) in Tcl 9. It is taken from Tcl's own dynamic
 *	string, so that the same sources build against either Tcl and no
 *	length is ever cut to the other's width.
 */

#ifndef JVHTML_MODULE_TCL_SIZE_H
#define JVHTML_MODULE_TCL_SIZE_H

#include <tcl.h>

#include <cstddef>
#include <limits>

namespace jvhtml {

using TclSize = decltype(Tcl_DString::length);

/*
 * The longest text a dynamic string or a Tcl value can hold in the Tcl
 * the module is built for: 2147483646 bytes in Tcl 8.6, far more than any
 * machine holds in Tcl 9. Its storage, the text and its NUL, must itself
 * be a length.
 */
inline constexpr std::size_t kMaxStringLength = static_cast<std::size_t>(
                                                    std::numeric_limits<TclSize>::max()) -
                                                1;
/* So that a length saturated at the largest size (sizes.h) is refused. */
static_assert(kMaxStringLength < std::numeric_limits<std::size_t>::max());

/* A length of at most kMaxStringLength, as Tcl takes it. */
constexpr TclSize AsTclSize(std::size_t length) { return static_cast<TclSize>(length); }

} // namespace jvhtml

#endif /* JVHTML_MODULE_TCL_SIZE_H */
