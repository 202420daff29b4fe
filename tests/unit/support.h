/*
 * support.h --
 *
 *	Helpers shared by the unit tests: a started host, scripts evaluated in
 *	an interpreter, and the codec's routines returning what they appended.
 */

#ifndef JVHTML_TESTS_SUPPORT_H
#define JVHTML_TESTS_SUPPORT_H

#include <gtest/gtest.h>
#include <tcl.h>

#include <mutex>
#include <string>
#include <string_view>

#include "../reference/reference.h"
#include "codec/codec.h"
#include "host/host.h"

namespace jvtest {

inline void StartHost() {
    static std::once_flag started;
    std::call_once(started, [] { jvhost::Start(nullptr); });
}

/* A new server with the module loaded into it. */
inline void CreateServerWithModule(const std::string &server) {
    StartHost();
    ASSERT_TRUE(jvhost::CreateServer(server)) << server;
    std::string error;
    ASSERT_TRUE(jvhost::LoadModule(server, JVHTML_MODULE_PATH, "jvhtml", &error)) << error;
}

/* The result of a script that must succeed. */
inline std::string Eval(Tcl_Interp *interp, const std::string &script) {
    const int code = jvhost::Eval(interp, script.c_str());
    EXPECT_EQ(code, TCL_OK) << script << ": " << Tcl_GetStringResult(interp);
    return Tcl_GetStringResult(interp);
}

/* Text of a dynamic string, which the call then frees. */
using reference::Take;

/* What QuoteHtml and UnquoteHtml append to an empty string. */
inline std::string Quote(std::string_view text, bool keepDouble, bool keepSingle) {
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    EXPECT_TRUE(jvhtml::QuoteHtml(&ds, text, keepDouble, keepSingle));
    return Take(&ds);
}

inline std::string Unquote(std::string_view text) {
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    EXPECT_TRUE(jvhtml::UnquoteHtml(&ds, text));
    return Take(&ds);
}

} // namespace jvtest

#endif /* JVHTML_TESTS_SUPPORT_H */
