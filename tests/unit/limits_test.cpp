/*
 * The longest string each Tcl holds, as the routines and the commands'
 * error see it. A dynamic string whose length claims to be near the limit
 * shows where each routine draws the line without the gigabytes it would
 * take to get there; the commands' own boundary in Tcl 8.6, and results
 * past it in Tcl 9, are tested on real strings in tests/large.
 *
 * And lengths that pass what their type holds, as six times a text Tcl
 * holds passes a 32-bit size_t: the saturated sums and products at every
 * width, and the escaper's measure of a text at 16 and 32 bits on any
 * processor, so that the limit is reached with short texts, or with none.
 *
 * And where the address space is 32 bits, a long result reserved at its
 * own length, only where it fits twice, a long text decoded into room for
 * its result (tests/large shows both at gigabytes, on i386).
 */

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "codec/paths.h"
#include "module/sizes.h"
#include "reference/reference.h"
#include "reference/tested_paths.h"
#include "support.h"

namespace {

/*
 * An empty dynamic string that says it holds length bytes. The routines
 * must refuse before they touch its text, which is not there; its length
 * is put back before it is freed.
 */
struct ClaimedLength {
    explicit ClaimedLength(std::size_t length) {
        Tcl_DStringInit(&ds);
        ds.length = jvhtml::AsTclSize(length);
    }
    ~ClaimedLength() {
        ds.length = 0;
        Tcl_DStringFree(&ds);
    }
    std::size_t length() const { return static_cast<std::size_t>(ds.length); }
    Tcl_DString ds;
};

/* Tcl 9's lengths are as wide as a pointer: 32 bits on i386 and armhf. */
#if TCL_MAJOR_VERSION >= 9 && SIZE_MAX > 0xFFFFFFFFu
#define LONGEST_IS_PAST_2GIB 1
#endif

TEST(Limits, TheLongestStringIsTheOneOfTheTclBuiltFor) {
#if LONGEST_IS_PAST_2GIB
    EXPECT_EQ(jvhtml::kMaxStringLength, std::size_t{9223372036854775806u});
#else
    EXPECT_EQ(jvhtml::kMaxStringLength, std::size_t{2147483646});
#endif
}

TEST(Limits, TheErrorNamesTheLimitOfTheTclBuiltFor) {
    Tcl_Interp *interp = Tcl_CreateInterp();
    jvhtml::SetResultTooLongError(interp, "jv_quotehtml");
#if LONGEST_IS_PAST_2GIB
    EXPECT_STREQ(Tcl_GetStringResult(interp),
                 "jv_quotehtml: result would be longer than the longest string Tcl can hold "
                 "(9223372036854775806 bytes)");
#else
    EXPECT_STREQ(Tcl_GetStringResult(interp),
                 "jv_quotehtml: result would be longer than the longest string Tcl can hold "
                 "(2147483646 bytes)");
#endif
    Tcl_Obj *options = Tcl_GetReturnOptions(interp, TCL_ERROR);
    Tcl_IncrRefCount(options);
    Tcl_Obj *key = Tcl_NewStringObj("-errorcode", -1);
    Tcl_IncrRefCount(key);
    Tcl_Obj *code = nullptr;
    ASSERT_EQ(Tcl_DictObjGet(nullptr, options, key, &code), TCL_OK);
    ASSERT_NE(code, nullptr);
    EXPECT_STREQ(Tcl_GetString(code), "JVHTML LIMIT");
    Tcl_DecrRefCount(key);
    Tcl_DecrRefCount(options);
    Tcl_DeleteInterp(interp);
}

TEST(Limits, EscapingRefusesAResultOneEntityPastTheLimitOnEveryPath) {
    for (const reference::TestedPath &path : reference::TestedPaths()) {
        for (const char *text : {"\"", "ab<", "'xyz"}) {
            ClaimedLength nearLimit(jvhtml::kMaxStringLength - 4);
            EXPECT_FALSE(jvhtml::QuoteHtmlWith(path.loops, &nearLimit.ds, text, false, false))
                << path.name << " " << text;
            EXPECT_EQ(nearLimit.length(), jvhtml::kMaxStringLength - 4);
        }
    }
}

TEST(Limits, DecodingRefusesOnlyAResultThatIsTooLong) {
    for (const reference::TestedPath &path : reference::TestedPaths()) {
        /* Three bytes of room and a text of four with nothing to decode. */
        for (const char *text : {"abcd", "&lt ", "&&&&", "&#3;"}) {
            ClaimedLength nearLimit(jvhtml::kMaxStringLength - 3);
            EXPECT_FALSE(jvhtml::UnquoteHtmlWith(path.loops, &nearLimit.ds, text))
                << path.name << " " << text;
            EXPECT_EQ(nearLimit.length(), jvhtml::kMaxStringLength - 3);
        }
    }
}

/* The saturated sums and products at one width, Size, around its largest value. */
template <class Size>
void ExpectSaturatedAt() {
    constexpr Size kMax = std::numeric_limits<Size>::max();
    const struct {
        Size a, b, sum, product;
    } cases[] = {
        {0, 0, 0, 0},
        {0, kMax, kMax, 0},
        {1, kMax, kMax, kMax},
        {kMax - 1, 1, kMax, kMax - 1},
        {kMax, 1, kMax, kMax},
        {kMax, kMax, kMax, kMax},
        {kMax / 2, kMax / 2 + 1, kMax, kMax},
        {kMax / 2 + 1, kMax / 2 + 1, kMax, kMax},
        {kMax / 6, 6, static_cast<Size>(kMax / 6 + 6), static_cast<Size>(kMax / 6 * 6)},
        {kMax / 6 + 1, 6, static_cast<Size>(kMax / 6 + 7), kMax},
        {2, kMax / 2, static_cast<Size>(kMax / 2 + 2), static_cast<Size>(kMax - 1)},
        {2, kMax / 2 + 1, static_cast<Size>(kMax / 2 + 3), kMax},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(jvhtml::SaturatedSum(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(jvhtml::SaturatedSum(c.b, c.a), c.sum) << c.b << " + " << c.a;
        EXPECT_EQ(jvhtml::SaturatedProduct(c.a, c.b), c.product) << c.a << " * " << c.b;
        EXPECT_EQ(jvhtml::SaturatedProduct(c.b, c.a), c.product) << c.b << " * " << c.a;
    }
}

TEST(Limits, SumsAndProductsSaturateAtEveryWidth) {
    ExpectSaturatedAt<std::uint16_t>();
    ExpectSaturatedAt<std::uint32_t>();
    ExpectSaturatedAt<std::uint64_t>();
    ExpectSaturatedAt<std::size_t>();
}

TEST(Limits, SumsAndProductsOfA32BitSize) {
    /* Six times 715827883, the escaped length of that many '"': 2^32 + 2. */
    EXPECT_EQ(jvhtml::SaturatedProduct(std::uint32_t{715827882}, std::uint32_t{6}),
              std::uint32_t{4294967292u});
    EXPECT_EQ(jvhtml::SaturatedProduct(std::uint32_t{715827883}, std::uint32_t{6}),
              std::uint32_t{4294967295u});
    /* The longest string Tcl holds there, and the margin a long result gets. */
    EXPECT_EQ(jvhtml::SaturatedSum(std::uint32_t{2147483646}, std::uint32_t{524288}),
              std::uint32_t{2148007934u});
    EXPECT_EQ(jvhtml::SaturatedSum(std::uint32_t{4294967295u - 8}, std::uint32_t{9}),
              std::uint32_t{4294967295u});
}

/*
 * A measure that reads nothing: the length of a text of size bytes each
 * escaped to Bytes, which no memory need hold. It fails the test when given
 * a piece whose result would pass a size_t itself.
 */
template <std::size_t Bytes>
std::size_t EveryByteEscapedTo(const char *, std::size_t size, std::size_t) {
    if (size > std::numeric_limits<std::size_t>::max() / Bytes) {
        ADD_FAILURE() << "a piece of " << size << " bytes, whose result passes a size_t";
    }
    return size * Bytes;
}

/* Only its address is taken: the measures above never read the text. */
const char kNoText[1] = {};

/*
 * The escaped lengths of 715827883 '"', 858993460 '\'' and 1073741824 '<'
 * (and a byte fewer) at 32 bits, the first past 2^32 of each, as the
 * module measures them on i386 and armhf; and those of texts longer than
 * any memory at the width of size_t, the largest saturated.
 */
TEST(Limits, EscapedLengthsPastTheWidthSaturate) {
    using Measure = decltype(jvhtml::PathLoops::escapedLength);
    constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();
    const struct {
        Measure measure;
        std::size_t size;
        std::uint32_t length;
    } at32Bits[] = {
        {EveryByteEscapedTo<6>, 715827882, 4294967292u},
        {EveryByteEscapedTo<6>, 715827883, kMax32},
        {EveryByteEscapedTo<5>, 858993459, 4294967295u},
        {EveryByteEscapedTo<5>, 858993460, kMax32},
        {EveryByteEscapedTo<4>, 1073741823, 4294967292u},
        {EveryByteEscapedTo<4>, 1073741824, kMax32},
        {EveryByteEscapedTo<6>, 0, 0},
    };
    for (const auto &c : at32Bits) {
        EXPECT_EQ(jvhtml::MeasureEscaped<std::uint32_t>(c.measure, kNoText, c.size, 0), c.length)
            << c.size << " bytes, each escaped to " << c.measure(kNoText, 1, 0);
    }
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(jvhtml::MeasureEscaped(EveryByteEscapedTo<6>, kNoText, kMax / 6, 0), kMax / 6 * 6);
    EXPECT_EQ(jvhtml::MeasureEscaped(EveryByteEscapedTo<6>, kNoText, kMax / 6 + 1, 0), kMax);
    EXPECT_EQ(jvhtml::MeasureEscaped(EveryByteEscapedTo<5>, kNoText, kMax / 5 + 1, 0), kMax);
}

/*
 * Every path's own measure, at 16 bits: real texts whose escaped length is
 * at the largest 16-bit value or a byte or an entity past it, measured in
 * pieces that end anywhere in a vector.
 */
TEST(Limits, EveryPathsMeasureSaturatesAt16Bits) {
    constexpr std::uint16_t kMax16 = std::numeric_limits<std::uint16_t>::max();
    const struct {
        std::string text;
        std::size_t flags;
        std::uint16_t length;
    } cases[] = {
        {std::string(10922, '"'), jvhtml::EscapeIndex(false, false), 65532},
        {std::string(10923, '"'), jvhtml::EscapeIndex(false, false), kMax16},
        {std::string(10923, '"'), jvhtml::EscapeIndex(true, false), 10923},
        {std::string(13107, '\''), jvhtml::EscapeIndex(false, false), 65535},
        {std::string(13108, '\''), jvhtml::EscapeIndex(true, false), kMax16},
        {std::string(13108, '\''), jvhtml::EscapeIndex(false, true), 13108},
        {std::string(16383, '<'), jvhtml::EscapeIndex(true, true), 65532},
        {std::string(16384, '<'), jvhtml::EscapeIndex(true, true), kMax16},
        {std::string(13107, '&') + "a", jvhtml::EscapeIndex(false, false), kMax16},
        {std::string(65535, 'a'), jvhtml::EscapeIndex(false, false), 65535},
        {std::string(65536, 'a'), jvhtml::EscapeIndex(false, false), kMax16},
    };
    /* 2730 of each special byte escape to 65520 bytes; a '"' more to 65526. */
    std::string mixed;
    for (int i = 0; i < 2730; ++i) {
        mixed += "&<>\"'";
    }
    const struct {
        std::string text;
        std::uint16_t length;
    } mixedCases[] = {{mixed, 65520}, {mixed + '"', 65526}, {mixed + "&<>\"", kMax16}};
    for (const reference::TestedPath &path : reference::TestedPaths()) {
        const auto measure = path.loops != nullptr ? path.loops->escapedLength
                                                   : jvhtml::EscapedLengthScalar;
        for (const auto &c : cases) {
            EXPECT_EQ(jvhtml::MeasureEscaped<std::uint16_t>(measure, c.text.data(), c.text.size(),
                                                            c.flags),
                      c.length)
                << path.name << ": " << c.text.size() << " bytes from '" << c.text[0] << "', flags "
                << c.flags;
        }
        for (const auto &c : mixedCases) {
            EXPECT_EQ(
                jvhtml::MeasureEscaped<std::uint16_t>(measure, c.text.data(), c.text.size(), 0),
                c.length)
                << path.name << ": mixed, " << c.text.size() << " bytes";
        }
    }
}

/*
 * A long result is reserved where it fits; where the address space is 32
 * bits, at exactly its storage (not Tcl 9's half as much again), and never
 * the longest string, which with its copy would take all of such an
 * address space: refused, the dynamic string as it was and still of use.
 */
TEST(Limits, ALongResultIsReservedOnlyWhereItFitsTwice) {
    const std::size_t length = std::size_t{64} << 20;
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    Tcl_DStringAppend(&ds, "ab", 2);
    ASSERT_TRUE(jvhtml::ReserveResult(&ds, length));
    EXPECT_EQ(static_cast<std::size_t>(Tcl_DStringLength(&ds)), length);
    EXPECT_EQ(std::string_view(Tcl_DStringValue(&ds), 2), "ab");
    EXPECT_EQ(Tcl_DStringValue(&ds)[length], '\0');
    if (jvhtml::kNarrowAddressSpace) {
        EXPECT_EQ(static_cast<std::size_t>(ds.spaceAvl), length + 1);
    }
    Tcl_DStringFree(&ds);
    if (jvhtml::kNarrowAddressSpace) {
        Tcl_DStringAppend(&ds, "ab", 2);
        EXPECT_FALSE(jvhtml::ReserveResult(&ds, jvhtml::kMaxStringLength));
        Tcl_DStringAppend(&ds, "c", 1);
        EXPECT_EQ(std::string_view(Tcl_DStringValue(&ds),
                                   static_cast<std::size_t>(Tcl_DStringLength(&ds))),
                  "abc");
        Tcl_DStringFree(&ds);
    }
}

/*
 * A long text with a short result, itself past kRoomCheckFrom, of every
 * sequence and what only looks like one: decoded as the reference decodes
 * it, and where the address space is 32 bits into a destination of the
 * result's storage, not of the text's length.
 */
TEST(Limits, ALongTextIsDecodedIntoRoomForItsResult) {
    const std::string unit = "&amp;&#39;&quot;&#34;&lt;&gt;&am&amp;lt;&#3x&LT;&gt";
    std::string text;
    /* Elsewhere a text of 2 MiB, which takes the same paths, and less time under valgrind. */
    const std::size_t textLength = jvhtml::kNarrowAddressSpace ? 3 * jvhtml::kRoomCheckFrom
                                                               : jvhtml::kRoomCheckFrom / 8;
    while (text.size() < textLength) {
        text += unit;
    }
    text += "&amp";
    const std::string expected = reference::Unquoted(text);
    ASSERT_LT(expected.size(), text.size() / 2);
    ASSERT_TRUE(!jvhtml::kNarrowAddressSpace || expected.size() >= jvhtml::kRoomCheckFrom);
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    ASSERT_TRUE(jvhtml::UnquoteHtml(&ds, text));
    EXPECT_TRUE(std::string_view(Tcl_DStringValue(&ds),
                                 static_cast<std::size_t>(Tcl_DStringLength(&ds))) == expected);
    if (jvhtml::kNarrowAddressSpace) {
        EXPECT_EQ(static_cast<std::size_t>(ds.spaceAvl), expected.size() + 1);
    }
    Tcl_DStringFree(&ds);
}

} // namespace
