/*
 * nsapi.h --
 *
 *	The server operations that the stand-in host offers to the modules it
 *	loads: those of the module's own view of the server (module/ns.h,
 *	which a test compares with each server's headers), declared there
 *	once, and exported from the host process under their plain C names, so
 *	that a module finds them by name at load time, as it finds them in the
 *	real server. The files that define them define JVHTML_NS_DEFINED
 *	before they include anything, so that the host's definitions of those
 *	the module refers to weakly are not weak. Here are the names the
 *	servers give the values passed, and what the host's operations do
 *	beyond what the view promises:
 *
 *	- Ns_TclInitInterps has proc run with arg at once in interpreters
 *	  created from now on, and before the next script in those that exist;
 *	  NS_ERROR for an unknown server. A host built with
 *	  JVHOST_WITHOUT_INIT_INTERPS lacks it, as NaviServer does, and offers
 *	  only Ns_TclRegisterTrace.
 *	- Ns_TclRegisterTrace knows one event, NS_TCL_TRACE_CREATE, at which
 *	  the proc runs as Ns_TclInitInterps runs its procs; NS_ERROR for an
 *	  unknown server or event.
 *	- Ns_Log writes one line to standard error, where the tests read it:
 *	  the severity's name (its number where it has none here), a colon, a
 *	  blank and the message that format and its arguments make as in
 *	  printf.
 *	- Ns_SetCreate names the new set when name is not null.
 *	- Ns_TclEnterSet with NS_TCL_SET_DYNAMIC gives the set to the
 *	  interpreter, which frees it on "ns_set free" or when it is deleted; a
 *	  static set stays the caller's.
 *	- Ns_DStringExport takes over the dynamic string's storage where it
 *	  has any.
 */

#ifndef JVHOST_NSAPI_H
#define JVHOST_NSAPI_H

#include "module/ns.h"

enum { NS_OK = 0, NS_ERROR = jvhtml::kServerError };
enum { NS_TCL_SET_STATIC = 0, NS_TCL_SET_DYNAMIC = jvhtml::kSetDynamic };
enum { NS_TCL_TRACE_CREATE = jvhtml::kTraceCreate };

/* Ns_Log's severities, numbered as both servers number them. */
enum { Notice, Warning, Error, Fatal, Bug, Debug };
static_assert(Error == jvhtml::kLogError, "the severity of an error, as the module logs it");

#endif /* JVHOST_NSAPI_H */
