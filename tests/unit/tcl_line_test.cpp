/*
 * The module refuses to start in a process whose Tcl is of another line
 * than the one it was built for, before it registers anything, with one
 * line in the log. This program stands in for such a process: its own
 * Tcl_GetVersion, which the loader finds before the Tcl library's as it
 * finds a server's Tcl before the one the module needs, reports the
 * version a test sets, and otherwise the real one.
 *
 * Built twice: with the stand-in host as AOLserver is, whose advice names
 * AOLSERVER=, and without Ns_TclInitInterps, as NaviServer is
 * (JVHTML_INSTALL_VARIABLE says which).
 */

#include <dlfcn.h>

#include <algorithm>
#include <optional>
#include <string>

#include "host/nsapi.h"
#include "support.h"

namespace {

struct Version {
    int major;
    int minor;
    int patchLevel;
    int releaseType;
};

/* The version Tcl_GetVersion reports; none for the real one. */
std::optional<Version> reportedVersion;

} // namespace

extern "C" void Tcl_GetVersion(int *major, int *minor, int *patchLevel, int *releaseType) {
    if (!reportedVersion) {
        using GetVersion = void(int *, int *, int *, int *);
        auto *real = reinterpret_cast<GetVersion *>(dlsym(RTLD_NEXT, "Tcl_GetVersion"));
        real(major, minor, patchLevel, releaseType);
        return;
    }
    *major = reportedVersion->major;
    *minor = reportedVersion->minor;
    *patchLevel = reportedVersion->patchLevel;
    *releaseType = reportedVersion->releaseType;
}

namespace {

/* Sets the version Tcl_GetVersion reports while it lives. */
struct ReportedVersion {
    explicit ReportedVersion(const Version &version) { reportedVersion = version; }
    ~ReportedVersion() { reportedVersion.reset(); }
};

/* Loads the module into a new server; returns what it wrote to standard error. */
std::string LoadInto(const std::string &server, bool *loaded) {
    jvtest::StartHost();
    EXPECT_TRUE(jvhost::CreateServer(server)) << server;
    std::string error;
    testing::internal::CaptureStderr();
    *loaded = jvhost::LoadModule(server, JVHTML_MODULE_PATH, "jvhtml", &error);
    return testing::internal::GetCapturedStderr();
}

TEST(TclLine, TheRealTclIsTheOneBuiltForAndLoadsTheModuleSilently) {
    int major = -1;
    int minor = -1;
    int patchLevel = -1;
    int releaseType = -1;
    Tcl_GetVersion(&major, &minor, &patchLevel, &releaseType);
    EXPECT_EQ(major, TCL_MAJOR_VERSION);
    EXPECT_EQ(minor, TCL_MINOR_VERSION);
    EXPECT_EQ(patchLevel, TCL_RELEASE_SERIAL);
    bool loaded = false;
    EXPECT_EQ(LoadInto("real", &loaded), "");
    EXPECT_TRUE(loaded);
    EXPECT_EQ(jvhost::InitProcCount("real"), 1u);
}

TEST(TclLine, AnotherLineIsRefusedWithOneLineAndNothingRegistered) {
    /* Each version as Tcl_GetVersion gives it, and as Tcl writes it. */
    const struct {
        Version version;
        const char *written;
    } cases[] = {
        {{8, 6, 13, TCL_FINAL_RELEASE}, "8.6.13"}, {{8, 6, 0, TCL_BETA_RELEASE}, "8.6b0"},
        {{8, 5, 19, TCL_FINAL_RELEASE}, "8.5.19"}, {{9, 0, 3, TCL_FINAL_RELEASE}, "9.0.3"},
        {{9, 0, 2, TCL_ALPHA_RELEASE}, "9.0a2"},   {{9, 1, 0, TCL_BETA_RELEASE}, "9.1b0"},
        {{10, 0, 0, TCL_FINAL_RELEASE}, "10.0.0"}, {{8, 0, 9, TCL_FINAL_RELEASE}, "8.0.9"},
    };
    int index = 0;
    for (const auto &each : cases) {
        const std::string server = "case" + std::to_string(index++);
        const bool sameLine = each.version.major == TCL_MAJOR_VERSION &&
                              each.version.minor == TCL_MINOR_VERSION;
        bool loaded = false;
        std::string logged;
        {
            ReportedVersion reported(each.version);
            logged = LoadInto(server, &loaded);
        }
        if (sameLine) {
            EXPECT_TRUE(loaded) << each.written;
            EXPECT_EQ(logged, "") << each.written;
            EXPECT_EQ(jvhost::InitProcCount(server), 1u) << each.written;
            continue;
        }
        EXPECT_FALSE(loaded) << each.written;
        EXPECT_EQ(
            logged,
            std::string("Error: jvhtml: built for Tcl " TCL_VERSION ", this server runs Tcl ") +
                each.written +
                ": build it for this server with make install " JVHTML_INSTALL_VARIABLE "=DIR\n");
        EXPECT_EQ(jvhost::InitProcCount(server), 0u) << each.written;
    }
}

TEST(TclLine, AMismatchIsTheOneLineAlsoWithoutAServer) {
    bool loaded = false;
    EXPECT_EQ(LoadInto("global", &loaded), "");
    void *module = dlopen(JVHTML_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto *init = reinterpret_cast<int (*)(const char *, const char *)>(
        dlsym(module, "Ns_ModuleInit"));
    ASSERT_NE(init, nullptr);
    const Version other = TCL_MAJOR_VERSION == 9 ? Version{8, 6, 13, TCL_FINAL_RELEASE}
                                                 : Version{9, 0, 3, TCL_FINAL_RELEASE};
    testing::internal::CaptureStderr();
    {
        ReportedVersion reported(other);
        EXPECT_EQ(init(nullptr, "jvhtml"), -1);
    }
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(logged.find("load it in"), std::string::npos) << logged;
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    EXPECT_EQ(logged.rfind("Error: jvhtml: built for Tcl " TCL_VERSION ", ", 0), 0u) << logged;
    dlclose(module);
}

TEST(TclLine, TheHostLogsEachLineWithItsSeverity) {
    testing::internal::CaptureStderr();
    Ns_Log(Notice, "plain");
    Ns_Log(Error, "%s %d%%", "made", 7);
    Ns_Log(Debug, "%s", "");
    Ns_Log(12, "unnamed");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Notice: plain\nError: made 7%\nDebug: \nSeverity 12: unnamed\n");
}

} // namespace
