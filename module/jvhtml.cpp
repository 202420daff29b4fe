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
 * A module loaded for the whole process rather than for a virtual server
 * gets no server name. Handed on, it takes NaviServer down and leaves
 * AOLserver's interpreters without the commands, so the load fails at
 * once instead, and each server reports it as it does for any module.
 */
__attribute__((visibility("default"))) int Ns_ModuleInit(const char *server, const char *) {
    if (server == nullptr) {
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
