/*
 * Tcl's subsystems set up before any test, as a program using Tcl must:
 * Tcl 9's allocator and mutexes are not ready until then, and a test of
 * the routines alone would otherwise be the first to use them.
 */

#include <gtest/gtest.h>
#include <tcl.h>

namespace {

class TclEnvironment : public testing::Environment {
  public:
    void SetUp() override { Tcl_FindExecutable(nullptr); }
};

[[maybe_unused]] testing::Environment *const kTcl = testing::AddGlobalTestEnvironment(
    new TclEnvironment);

} // namespace
