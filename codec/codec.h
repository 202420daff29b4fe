/*
 * codec.h --
 *
 *	Escaping of the five characters that have a meaning in HTML markup,
 *	and decoding of the module's six entity sequences (entities.h). Both
 *	routines work on bytes, so UTF-8 text and bytes of 128 and above pass
 *	through unchanged, and both append to a dynamic string that the caller
 *	owns and has initialised.
 *
 *	    Tcl_DString html, text;
 *	    Tcl_DStringInit(&html);
 *	    Tcl_DStringInit(&text);
 *	    QuoteHtml(&html, "Fish & 'Chips'", false, false);
 *	        // html: "Fish &amp; &#39;Chips&#39;"
 *	    UnquoteHtml(&text, Tcl_DStringValue(&html));
 *	        // text: "Fish & 'Chips'"
 */

#ifndef JVHTML_CODEC_CODEC_H
#define JVHTML_CODEC_CODEC_H

#include <tcl.h>

#include <cstddef>
#include <string_view>

#include "module/tcl_size.h"

namespace jvhtml {

/*
 * Appends text to ds with every '&', '<' and '>' written as "&amp;",
 * "&lt;" and "&gt;", every '"' as "&quot;" unless keepDouble is set, and
 * every '\'' as "&#39;" unless keepSingle is set.
 *
 * Returns false, leaving ds unchanged, when the result would make ds longer
 * than kMaxStringLength, or, where the address space is 32 bits, when what
 * remains of it cannot hold ds so long and a copy of it (paths.h).
 */
bool QuoteHtml(Tcl_DString *ds, std::string_view text, bool keepDouble, bool keepSingle);

/*
 * Appends text to ds with each of the six entity sequences replaced by its
 * character, in one pass from left to right: what has been appended is
 * never read again, so "&amp;lt;" yields "&lt;". Any other byte, including
 * an incomplete or unknown sequence, is copied as it stands. The result is
 * never longer than text.
 *
 * Returns false, leaving ds unchanged, when the result would make ds
 * longer than kMaxStringLength, or where the address space cannot hold it
 * twice, as QuoteHtml. A text that Tcl holds always fits an empty ds but
 * for one: a text of kMaxStringLength + 1 bytes without a sequence.
 */
bool UnquoteHtml(Tcl_DString *ds, std::string_view text);

/* The procedures of the commands jv_quotehtml and jv_unquotehtml. */
int QuoteHtmlCmd(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[]);
int UnquoteHtmlCmd(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[]);

/*
 * Leaves in the interpreter's result the error for a result that a Tcl
 * string cannot hold, naming the command word as invoked, with the error
 * code JVHTML LIMIT.
 */
void SetResultTooLongError(Tcl_Interp *interp, const char *command);

} // namespace jvhtml

#endif /* JVHTML_CODEC_CODEC_H */
