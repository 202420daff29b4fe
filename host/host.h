/*
 * host.h --
 *
 *	The stand-in host as a library: virtual servers, module loading and
 *	interpreters, for the jvhost shell and for tests that need several
 *	servers or several threads. Each interpreter must be used only by the
 *	thread that created it.
 */

#ifndef JVHOST_HOST_H
#define JVHOST_HOST_H

#include <tcl.h>

#include <cstddef>
#include <string>

namespace jvhost {

/* Prepares Tcl for the process; call once, before anything else. */
void Start(const char *argv0);

/* Creates a virtual server; false when one of that name exists. */
bool CreateServer(const std::string &server);

/*
 * Loads the module file at path into server as the server does at start:
 * maps the file, reads its version word and calls Ns_ModuleInit(server,
 * moduleName). Returns false with a one-line reason in *error when the file
 * cannot be loaded, lacks an entry name, has another version or its
 * initialisation fails. A file may be loaded into several servers.
 */
bool LoadModule(const std::string &server, const std::string &path, const std::string &moduleName,
                std::string *error);

/* The version word of the module file loaded from path; 0 if none was. */
int ModuleVersion(const std::string &path);

/* How many init procedures and creation traces modules have registered for server. */
std::size_t InitProcCount(const std::string &server);

/*
 * A new interpreter of server, with Tcl's library, the ns_set command and
 * every init procedure of the server run in it; null for an unknown server.
 */
Tcl_Interp *CreateInterp(const std::string &server);

/* Deletes an interpreter and every set it owns. */
void DeleteInterp(Tcl_Interp *interp);

/*
 * Evaluates a script, or sources a file, at global level, after running
 * the init procedures registered since the interpreter last ran a script.
 */
int Eval(Tcl_Interp *interp, const char *script);
int EvalFile(Tcl_Interp *interp, const char *path);

/* Releases what Tcl keeps for the calling thread; call before it ends. */
void EndThread();

} // namespace jvhost

#endif /* JVHOST_HOST_H */
