/*
 * nsapi.h --
 *
 *	The server operations that the stand-in host offers to the modules it
 *	loads, with the guarantees that modules may rely on. They are exported
 *	from the host process under their plain C names, so that a module
 *	finds them by name at load time, as it finds them in the real server.
 */

#ifndef JVHOST_NSAPI_H
#define JVHOST_NSAPI_H

#include <tcl.h>

extern "C" {

struct Ns_Set;

typedef int(Ns_TclInterpInitProc)(Tcl_Interp *interp, void *arg);

enum { NS_OK = 0, NS_ERROR = -1 };
enum { NS_TCL_SET_STATIC = 0, NS_TCL_SET_DYNAMIC = 1 };

/*
 * Has proc run with arg in every interpreter of the virtual server named
 * server: at once in interpreters created from now on, and before the next
 * script in those that exist. NS_ERROR for an unknown server.
 *
 * A host built with JVHOST_WITHOUT_INIT_INTERPS lacks it, as NaviServer
 * does, and offers only Ns_TclRegisterTrace.
 */
#ifndef JVHOST_WITHOUT_INIT_INTERPS
int Ns_TclInitInterps(const char *server, Ns_TclInterpInitProc *proc, void *arg);
#endif

typedef int(Ns_TclTraceProc)(Tcl_Interp *interp, const void *arg);

enum { NS_TCL_TRACE_CREATE = 1 };

/*
 * Has proc run with arg at the event when. The host knows one event,
 * NS_TCL_TRACE_CREATE, at which the proc runs as Ns_TclInitInterps runs
 * its procs. NS_ERROR for an unknown server or event.
 */
int Ns_TclRegisterTrace(const char *server, Ns_TclTraceProc *proc, const void *arg, int when);

/* Ns_Log's severities, numbered as both servers number them. */
enum { Notice, Warning, Error, Fatal, Bug, Debug };

/*
 * Writes one line to standard error, where the tests read it: the
 * severity's name (its number where it has none here), a colon, a blank
 * and the message that format and its arguments make as in printf.
 */
void Ns_Log(int severity, const char *format, ...) __attribute__((format(printf, 2, 3)));

/* A new, empty set, named when name is not null. */
Ns_Set *Ns_SetCreate(const char *name);

/* Appends a copy of key and value; returns the new field's index. */
int Ns_SetPut(Ns_Set *set, const char *key, const char *value);

/*
 * Enters set into the interpreter and makes its handle the result. With
 * NS_TCL_SET_DYNAMIC the interpreter owns the set and frees it on
 * "ns_set free" or when it is deleted; a static set stays the caller's.
 */
int Ns_TclEnterSet(Tcl_Interp *interp, Ns_Set *set, int flags);

/*
 * Returns the text of ds as a block for ns_free, taking over the dynamic
 * string's storage where it has any; ds is left empty and owns nothing.
 */
char *Ns_DStringExport(Tcl_DString *ds);

void ns_free(void *ptr);

} /* extern "C" */

#endif /* JVHOST_NSAPI_H */
