/*
 * The longest string each Tcl holds, as the routines and the commands'
 * error see it. A dynamic string whose length claims to be near the limit
 * shows where each routine draws the line without the gigabytes it would
 * take to get there; the commands' own boundary in Tcl 8.6, and results
 * past it in Tcl 9, are tested on real strings in tests/large.
 */

#include "codec/paths.h"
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

TEST(Limits, TheLongestStringIsTheOneOfTheTclBuiltFor) {
#if TCL_MAJOR_VERSION >= 9
    EXPECT_EQ(jvhtml::kMaxStringLength, std::size_t{9223372036854775806u});
#else
    EXPECT_EQ(jvhtml::kMaxStringLength, std::size_t{2147483646});
#endif
}

TEST(Limits, TheErrorNamesTheLimitOfTheTclBuiltFor) {
    Tcl_Interp *interp = Tcl_CreateInterp();
    jvhtml::SetResultTooLongError(interp, "jv_quotehtml");
#if TCL_MAJOR_VERSION >= 9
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
            EXPECT_FALSE(jvhtml::QuoteHtmlWith(path.kernels, &nearLimit.ds, text, false, false))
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
            EXPECT_FALSE(jvhtml::UnquoteHtmlWith(path.kernels, &nearLimit.ds, text))
                << path.name << " " << text;
            EXPECT_EQ(nearLimit.length(), jvhtml::kMaxStringLength - 3);
        }
    }
}

} // namespace
