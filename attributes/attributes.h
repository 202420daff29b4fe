/*
 * attributes.h --
 *
 *	Reading the attribute text of an HTML start tag into a server set.
 *
 *	    Ns_Set *set = Ns_SetCreate(nullptr);
 *	    char text[] = "href=\"a.html\" target=_top nowrap";
 *	    ParseAttributes(text, text + sizeof text - 1, set, false, false);
 *	        // fields: href a.html, target _top, nowrap nowrap
 */

#ifndef JVHTML_ATTRIBUTES_ATTRIBUTES_H
#define JVHTML_ATTRIBUTES_ATTRIBUTES_H

#include <tcl.h>

#include "module/ns.h"

namespace jvhtml {

/*
 * Appends one field to set for each attribute in the text from text up to
 * end, in text order; equal keys are kept apart. *end must be a NUL byte,
 * and the text holds none.
 *
 * An attribute written without '=' is stored with its name as the value,
 * under the empty key when minimize is set. With unquote set, values (never
 * names) are entity-decoded before they are stored. Every text is accepted.
 *
 * Side effects: while a field is stored, its key and value are ended in
 * place with NUL bytes; every byte from text to end, both included, is as
 * it was when the routine returns.
 */
void ParseAttributes(char *text, char *end, Ns_Set *set, bool minimize, bool unquote);

/* The procedure of the command jv_attributes2set. */
int Attributes2SetObjCmd(ClientData clientData, Tcl_Interp *interp, int objc,
                         Tcl_Obj *const objv[]);

} // namespace jvhtml

#endif /* JVHTML_ATTRIBUTES_ATTRIBUTES_H */
