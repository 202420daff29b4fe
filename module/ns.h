/*
 * ns.h --
 *
 *	The part of the web server's programming interface that jvhtml calls,
 *	declared as the module sees it. The server process supplies every one
 *	of these functions; the module links none of them and finds them by
 *	name when the server loads it. A set is opaque here: the module only
 *	creates sets, appends fields and hands them to an interpreter, and
 *	never looks at a set's layout.
 *
 *	The servers' own headers differ from this view, and from each other, in
 *	ways that do not change a call on any ABI the servers build for; a test
 *	compiles this view against each server's installed ns.h and fails if
 *	any other difference appears:
 *	- AOLserver takes "char *" where the module passes "const char *": it
 *	  copies those strings and never writes to them.
 *	- NaviServer 5's Ns_SetPut returns a size_t index, and its
 *	  Ns_TclRegisterTrace and Ns_TclEnterSet take and return enumerations
 *	  (Ns_TclTraceType, Ns_TclSetType, Ns_ReturnCode) of the size of an
 *	  int. The module never reads Ns_SetPut's or Ns_TclEnterSet's result,
 *	  and passes and returns the same values as the enumerators.
 *	- Callback arguments are "void *" in AOLserver and "const void *" in
 *	  NaviServer; the module's callbacks ignore them.
 *	- Ns_Log's severity is an enumeration in AOLserver and an int in
 *	  NaviServer, of the same size and with the same number for an error.
 */

#ifndef JVHTML_MODULE_NS_H
#define JVHTML_MODULE_NS_H

#include <tcl.h>

/*
 * The stand-in host (host/nsapi.h) defines these operations from this same
 * view, and defines JVHTML_NS_DEFINED first, so that its definitions of
 * those the module refers to weakly are not weak themselves.
 */
#ifdef JVHTML_NS_DEFINED
#define JVHTML_NS_WEAK
#else
#define JVHTML_NS_WEAK __attribute__((weak))
#endif

/* The test of this view against a server's ns.h reads it in a namespace. */
#ifdef JVHTML_NS_VIEW_NAMESPACE
namespace JVHTML_NS_VIEW_NAMESPACE {
#else
extern "C" {
#endif

typedef struct Ns_Set Ns_Set;

/* A procedure run once in each Tcl interpreter of a virtual server. */
typedef int(Ns_TclInterpInitProc)(Tcl_Interp *interp, void *arg);

/*
 * Runs proc with arg in every interpreter of the virtual server named
 * server, those that exist and those created later, before any script runs
 * there. Returns a server status, which the module hands back unchanged.
 *
 * AOLserver has it; NaviServer does not, so the module refers to it weakly
 * and finds a null address where the server lacks it.
 */
int Ns_TclInitInterps(const char *server, Ns_TclInterpInitProc *proc, void *arg) JVHTML_NS_WEAK;

/* A procedure run at an interpreter event; 0 for success. */
typedef int(Ns_TclTraceProc)(Tcl_Interp *interp, const void *arg);

/*
 * Has proc run with arg at the event when (NS_TCL_TRACE_CREATE: as each
 * interpreter of server is created). Both servers have it; the module uses
 * it only where Ns_TclInitInterps is missing, and refers to it weakly too,
 * so that a server with neither still loads the module and gets an error
 * status back. Returns a server status.
 */
int Ns_TclRegisterTrace(const char *server, Ns_TclTraceProc *proc, const void *arg,
                        int when) JVHTML_NS_WEAK;

/*
 * Writes one line to the server's log at the given severity, made from
 * format and its arguments as printf makes them. Both servers have it; the
 * module calls it only to say why it refuses to load, and refers to it
 * weakly, so that it still loads, and still refuses, where it is missing.
 */
void Ns_Log(int severity, const char *format, ...) JVHTML_NS_WEAK
    __attribute__((format(printf, 2, 3)));

/* Returns a new, empty set; the module always passes a null name. */
Ns_Set *Ns_SetCreate(const char *name);

/*
 * Appends a field after all existing ones, even when the key is already
 * present. Key and value are copied: the caller may change both buffers as
 * soon as the call returns. The result is the field's index. Both are
 * NUL-terminated, so no length passes between the module and the server:
 * where a server's set calls take lengths of its Tcl's size type (int on
 * Tcl 8.6, 64 bits on Tcl 9), this call measures the strings itself.
 */
int Ns_SetPut(Ns_Set *set, const char *key, const char *value);

/*
 * With flags jvhtml::kSetDynamic the interpreter takes the set over and
 * frees it; the set's handle becomes the interpreter's result.
 */
int Ns_TclEnterSet(Tcl_Interp *interp, Ns_Set *set, int flags);

/*
 * Returns the text of ds as a NUL-terminated block that belongs to the
 * caller and is released with ns_free. Afterwards ds holds nothing that
 * needs freeing: the caller neither frees nor reuses it.
 */
char *Ns_DStringExport(Tcl_DString *ds);

/* Releases a block returned by Ns_DStringExport. */
void ns_free(void *ptr);

} /* extern "C" */

#undef JVHTML_NS_WEAK

namespace jvhtml {
/* Ns_TclEnterSet flags: the interpreter owns the set. */
inline constexpr int kSetDynamic = 1;
/* Ns_TclRegisterTrace events: an interpreter is created. */
inline constexpr int kTraceCreate = 1;
/* The server's status for a failure. */
inline constexpr int kServerError = -1;
/* Ns_Log severities: an error, numbered alike in both servers. */
inline constexpr int kLogError = 2;
} // namespace jvhtml

#endif /* JVHTML_MODULE_NS_H */
