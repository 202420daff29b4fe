/*
 * jvhtml.cpp --
 *
 *	The module's entry point. The server reads Ns_ModuleVersion, then calls
 *	Ns_ModuleInit once for each virtual server that loads the module; from
 *	then on every interpreter of that server has the module's commands.
 *	These two names are all that the shared library exports, and the same
 *	file loads into AOLserver and NaviServer.
 */

#include <tcl.h>

#include "attributes/attributes.h"
#include "codec/codec.h"
#include "module/ns.h"

namespace {

/*
 * Run by the server in each interpreter of a virtual server that loaded
 * the module: creates the three commands. Always returns TCL_OK.
 */
int AddCommands(Tcl_Interp *interp, void *) {
    Tcl_CreateObjCommand(interp, "jv_attributes2set", jvhtml::Attributes2SetObjCmd, nullptr,
                         nullptr);
    Tcl_CreateCommand(interp, "jv_unquotehtml", jvhtml::UnquoteHtmlCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "jv_quotehtml", jvhtml::QuoteHtmlCmd, nullptr, nullptr);
    return TCL_OK;
}

/* AddCommands in the form of a creation trace, whose argument is const. */
int AddCommandsOnCreate(Tcl_Interp *interp, const void *) { return AddCommands(interp, nullptr); }

/*
 * Whether the Tcl that the server runs is of the line (major and minor
 * version) the module was built for: compiled against that Tcl's interface
 * and linked to its library. If not, the module's commands would take the
 * server down at their first call, so this logs a line that names both
 * versions and what to do, and returns false.
 *
 * Tcl_GetVersion takes the same arguments in every Tcl line, so the call
 * is safe in either. It reaches the server's Tcl even when the module's
 * own library of the other line was loaded beside it: the server links its
 * Tcl itself, and the loader looks up the module's symbols in what the
 * process loaded first before it looks in what the module needs. Neither
 * Tcl line versions its symbols, which would bind the call to the
 * module's own library instead.
 */
bool RunsTheTclBuiltFor() {
    int major = 0;
    int minor = 0;
    int patchLevel = 0;
    int releaseType = TCL_FINAL_RELEASE;
    Tcl_GetVersion(&major, &minor, &patchLevel, &releaseType);
    if (major == TCL_MAJOR_VERSION && minor == TCL_MINOR_VERSION) {
        return true;
    }
    /* Tcl writes an alpha's or beta's patch level as 9.1a0 or 9.0b2. */
    const char separator = releaseType == TCL_ALPHA_RELEASE  ? 'a'
                           : releaseType == TCL_BETA_RELEASE ? 'b'
                                                             : '.';
    /* Of the two servers only AOLserver has Ns_TclInitInterps. */
    const char *server = Ns_TclInitInterps != nullptr ? "AOLSERVER" : "NAVISERVER";
    if (Ns_Log != nullptr) {
        Ns_Log(jvhtml::kLogError,
               "jvhtml: built for Tcl %d.%d, this server runs Tcl %d.%d%c%d: build it for this "
               "server with make install %s=DIR",
               TCL_MAJOR_VERSION, TCL_MINOR_VERSION, major, minor, separator, patchLevel, server);
    }
    return false;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) extern const int Ns_ModuleVersion;
const int Ns_ModuleVersion = 1;

/*
 * Has the server run AddCommands in every interpreter of the virtual
 * server named server: through Ns_TclInitInterps where the server has it
 * (AOLserver), else as a creation trace (NaviServer). Returns the server's
 * status unchanged; the name the module was loaded under is not used.
 *
 * Two mistakes make the load fail at once, with the server's failure
 * status and one line in its log, before anything is registered: a
 * server that runs another Tcl than the one the module was built for, and
 * a module loaded for the whole process rather than for a virtual server.
 * The latter gets no server name; handed on, it takes NaviServer down and
 * leaves AOLserver's interpreters without the commands. Each server then
 * reports the failed load as it does for any module, and stops.
 */
__attribute__((visibility("default"))) int Ns_ModuleInit(const char *server, const char *) {
    if (!RunsTheTclBuiltFor()) {
        return jvhtml::kServerError;
    }
    if (server == nullptr) {
        if (Ns_Log != nullptr) {
            Ns_Log(jvhtml::kLogError,
                   "jvhtml: load it in ns/server/NAME/modules, not in ns/modules");
        }
        return jvhtml::kServerError;
    }
    if (Ns_TclInitInterps != nullptr) {
        return Ns_TclInitInterps(server, AddCommands, nullptr);
    }
    if (Ns_TclRegisterTrace != nullptr) {
        return Ns_TclRegisterTrace(server, AddCommandsOnCreate, nullptr, jvhtml::kTraceCreate);
    }
    return jvhtml::kServerError;
}

} /* extern "C" */
