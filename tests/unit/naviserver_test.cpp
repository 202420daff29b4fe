/*
 * The module in a host without Ns_TclInitInterps, as NaviServer is: it
 * registers its commands as a creation trace instead.
 */

#include <dlfcn.h>

#include "support.h"

namespace {

TEST(NaviServerHost, LacksInitInterps) {
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "Ns_TclInitInterps"), nullptr);
    EXPECT_NE(dlsym(RTLD_DEFAULT, "Ns_TclRegisterTrace"), nullptr);
}

TEST(NaviServerHost, TheModuleRegistersACreationTracePerServer) {
    jvtest::CreateServerWithModule("navi-a");
    jvtest::CreateServerWithModule("navi-b");
    EXPECT_EQ(jvhost::InitProcCount("navi-a"), 1u);
    EXPECT_EQ(jvhost::InitProcCount("navi-b"), 1u);
    for (const char *server : {"navi-a", "navi-b"}) {
        Tcl_Interp *interp = jvhost::CreateInterp(server);
        EXPECT_EQ(jvtest::Eval(interp, "lsort [info commands jv_*]"),
                  "jv_attributes2set jv_quotehtml jv_unquotehtml");
        EXPECT_EQ(jvtest::Eval(interp, "jv_quotehtml {<&>}"), "&lt;&amp;&gt;");
        jvhost::DeleteInterp(interp);
    }
}

} // namespace
