/*
 * The module under the host's threading rules: interpreters of two virtual
 * servers on 16 threads, each used only by the thread that made it, all
 * three commands called with their results checked, while other threads
 * keep creating and deleting interpreters.
 */

#include <atomic>
#include <thread>
#include <vector>

#include "support.h"

namespace {

// Each worker's index picks its server by parity, so the sixteen split evenly, eight to a server.
constexpr int kWorkers = 16;
// The total has to reach the 100,000 checked at the end of the test: 16 * 2100 * 3 is 100,800.
// With 16 workers, 2084 rounds (100,032 calls) is the least that still passes.
constexpr int kRoundsPerWorker = 2100; /* three commands a round: 100,800 calls */
constexpr int kChurners = 4;

// Tcl substitutes $i inside the double quotes, so each round feeds different text to the commands.
// The set's fields are copied out by ns_set array before the set is freed.
const char *const kCheckScript = R"TCL(
    set html [jv_quotehtml "<a href=\"x?$i&amp;y\">Tom's $i</a>"]
    set text [jv_unquotehtml "&lt;b&gt;$i &amp;amp; &quot;&#39;"]
    set set [jv_attributes2set -unquote -minimize "href=\"a.html?i=$i&amp;j\" nowrap n=$i"]
    set fields [ns_set array $set]
    ns_set free $set
    list $html $text $fields
)TCL";

// Builds the exact string form of the Tcl list, so braces and spacing count. The nowrap attribute
// has an empty name under -minimize, which the list shows as {} before its value.
std::string Expected(int i) {
    const std::string n = std::to_string(i);
    return "{&lt;a href=&quot;x?" + n + "&amp;amp;y&quot;&gt;Tom&#39;s " + n + "&lt;/a&gt;} " +
           "{<b>" + n + " &amp; \"'} " + "{href a.html?i=" + n + "&j {} nowrap n " + n + "}";
}

TEST(Threads, CommandsOnSixteenThreadsWhileInterpretersComeAndGo) {
    jvtest::CreateServerWithModule("threads-a");
    jvtest::CreateServerWithModule("threads-b");

    std::atomic<int> calls{0};
    std::atomic<int> failures{0};
    std::atomic<bool> working{true};

    std::vector<std::thread> churners;
    for (int c = 0; c < kChurners; ++c) {
        churners.emplace_back([&, c] {
            // The body runs before the flag is tested, so each churner makes at least one
            // interpreter even if the workers have already finished.
            do {
                Tcl_Interp *interp = jvhost::CreateInterp(c % 2 ? "threads-a" : "threads-b");
                if (jvhost::Eval(interp, "jv_unquotehtml {&lt;}") != TCL_OK ||
                    std::string(Tcl_GetStringResult(interp)) != "<") {
                    ++failures;
                }
                jvhost::DeleteInterp(interp);
            } while (working);
            jvhost::EndThread();
        });
    }

    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            Tcl_Interp *interp = jvhost::CreateInterp(w % 2 ? "threads-a" : "threads-b");
            for (int i = 0; i < kRoundsPerWorker; ++i) {
                // Gives each worker its own range of values: worker 0 uses 0 to 2099, worker 1
                // starts at 2100. A result that leaked from another thread would therefore not
                // match.
                const int value = w * kRoundsPerWorker + i;
                Tcl_SetVar2Ex(interp, "i", nullptr, Tcl_NewIntObj(value), TCL_GLOBAL_ONLY);
                if (jvhost::Eval(interp, kCheckScript) != TCL_OK ||
                    Tcl_GetStringResult(interp) != Expected(value)) {
                    // Only the failure that moves the shared counter from zero prints its text;
                    // later ones are just counted.
                    if (failures++ == 0) {
                        ADD_FAILURE() << Tcl_GetStringResult(interp) << "\nexpected:\n"
                                      << Expected(value);
                    }
                }
                calls += 3;
            }
            jvhost::DeleteInterp(interp);
            jvhost::EndThread();
        });
    }
    for (std::thread &worker : workers) {
        worker.join();
    }
    // Cleared only after the workers are joined, so churning goes on through all their rounds. The
    // churners loop until they see this, so it must come before their join.
    working = false;
    for (std::thread &churner : churners) {
        churner.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GE(calls, 100000);
}

} // namespace
