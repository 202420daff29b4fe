/*
 * sizes.h --
 *
 *	Sums and products of lengths that cannot wrap. Where size_t has 32
 *	bits (i386, armhf), a text Tcl holds escapes to up to six times its
 *	length, more than a size_t holds: the sum computed plainly wraps to a
 *	small number, and the destination grown to it is written far past its
 *	end. Saturated instead, such a length is the largest the type holds,
 *	which is beyond every limit a length is checked against
 *	(kMaxStringLength, the room a dynamic string has left), so it is
 *	refused like any other result too long.
 *
 *	Templates on the width, so that tests can check each at the width of
 *	a 32-bit size_t (or narrower) on any processor.
 */

#ifndef JVHTML_MODULE_SIZES_H
#define JVHTML_MODULE_SIZES_H

#include <concepts>
#include <limits>

namespace jvhtml {

/* a + b, or the largest Size where the sum is larger. */
template <std::unsigned_integral Size>
constexpr Size SaturatedSum(Size a, Size b) {
    Size sum;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<Size>::max() : sum;
}

/* a * b, or the largest Size where the product is larger. */
template <std::unsigned_integral Size>
constexpr Size SaturatedProduct(Size a, Size b) {
    Size product;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<Size>::max() : product;
}

} // namespace jvhtml

#endif /* JVHTML_MODULE_SIZES_H */
