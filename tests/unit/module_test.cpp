/*
 * The module frame as the server sees it: the version word, registration
 * per virtual server, and the commands an interpreter ends up with.
 */

#include <dlfcn.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <sstream>

#include "support.h"

namespace {

// Loads the module into servers of the test host and checks what it registers, which commands
// interpreters gain and how loading or initialisation fails. Each test names servers that no other
// test here uses, so a registration count read for a server comes from that test's own loads. The
// servers must exist before interpreters are made from them, and each interpreter is deleted by
// the test that made it.
const std::set<std::string> kModuleCommands{"jv_attributes2set", "jv_quotehtml", "jv_unquotehtml"};

// Splits Tcl's list at whitespace, which suits names that need no quoting in a list. The set does
// its own ordering, as the set algorithms below require.
std::set<std::string> CommandNames(Tcl_Interp *interp) {
    std::istringstream words(jvtest::Eval(interp, "lsort [info commands]"));
    return {std::istream_iterator<std::string>(words), {}};
}

TEST(ModuleFrame, VersionWordIsOne) {
    jvtest::CreateServerWithModule("version");
    EXPECT_EQ(jvhost::ModuleVersion(JVHTML_MODULE_PATH), 1);
}

TEST(ModuleFrame, TwoServersEachRegisterOnceAndBothGetTheCommands) {
    jvtest::CreateServerWithModule("first");
    jvtest::CreateServerWithModule("second");
    // Still 1 after the second load: registering for one server must not add to the other's count.
    EXPECT_EQ(jvhost::InitProcCount("first"), 1u);
    EXPECT_EQ(jvhost::InitProcCount("second"), 1u);
    for (const char *server : {"first", "second"}) {
        Tcl_Interp *interp = jvhost::CreateInterp(server);
        ASSERT_NE(interp, nullptr);
        EXPECT_EQ(jvtest::Eval(interp, "jv_unquotehtml {&lt;b&gt;}"), "<b>") << server;
        jvhost::DeleteInterp(interp);
    }
}

TEST(ModuleFrame, AddsExactlyTheModuleCommands) {
    jvtest::StartHost();
    ASSERT_TRUE(jvhost::CreateServer("without"));
    jvtest::CreateServerWithModule("with");
    Tcl_Interp *plain = jvhost::CreateInterp("without");
    Tcl_Interp *loaded = jvhost::CreateInterp("with");
    const std::set<std::string> before = CommandNames(plain);
    const std::set<std::string> after = CommandNames(loaded);
    std::set<std::string> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::inserter(added, added.end()));
    EXPECT_EQ(added, kModuleCommands);
    // The difference alone would miss a lost command: from {a, b} to {a, c} it gives only {c}.
    EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()));
    jvhost::DeleteInterp(plain);
    jvhost::DeleteInterp(loaded);
}

TEST(ModuleFrame, InterpretersCreatedBeforeAndAfterLoadingGetTheCommands) {
    jvtest::StartHost();
    ASSERT_TRUE(jvhost::CreateServer("late"));
    Tcl_Interp *early = jvhost::CreateInterp("late");
    // Without this check, commands present before the load would pass as the module's work.
    EXPECT_EQ(jvtest::Eval(early, "info commands jv_*"), "");
    std::string error;
    ASSERT_TRUE(jvhost::LoadModule("late", JVHTML_MODULE_PATH, "jvhtml", &error)) << error;
    Tcl_Interp *later = jvhost::CreateInterp("late");
    for (Tcl_Interp *interp : {early, later}) {
        EXPECT_EQ(jvtest::Eval(interp, "lsort [info commands jv_*]"),
                  "jv_attributes2set jv_quotehtml jv_unquotehtml");
        jvhost::DeleteInterp(interp);
    }
}

TEST(ModuleFrame, InitPassesTheServerStatusBackAndFailsWithoutAServer) {
    jvtest::CreateServerWithModule("status");
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so this is the copy the
    // host runs. It still takes a reference, which dlclose gives back.
    void *module = dlopen(JVHTML_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto *init = reinterpret_cast<int (*)(const char *, const char *)>(
        dlsym(module, "Ns_ModuleInit"));
    ASSERT_NE(init, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(init("no such server", "jvhtml"), -1);
    EXPECT_EQ(init("status", "any name"), 0);
    /* The server says why an unknown server fails; the module adds nothing. */
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    /* Loaded for the whole process, the module gets no server name. */
    testing::internal::CaptureStderr();
    EXPECT_EQ(init(nullptr, "jvhtml"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: jvhtml: load it in ns/server/NAME/modules, not in ns/modules\n");
    // One from the load by the host and one from the direct call that returned 0; the two failed
    // calls add none.
    EXPECT_EQ(jvhost::InitProcCount("status"), 2u);
    dlclose(module);
}

TEST(ModuleFrame, LoadingAFileThatIsNotAModuleFails) {
    jvtest::StartHost();
    ASSERT_TRUE(jvhost::CreateServer("bad"));
    std::string error;
    EXPECT_FALSE(jvhost::LoadModule("bad", "/nonexistent/jvhtml.so", "jvhtml", &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    // A library that does exist, so the load gets past opening the file and fails on the missing
    // symbol instead.
    EXPECT_FALSE(jvhost::LoadModule("bad", TCL_LIBRARY_FILE, "tcl", &error));
    EXPECT_EQ(error, "not a server module: no Ns_ModuleVersion");
}

} // namespace
