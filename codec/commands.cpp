/*
 * commands.cpp --
 *
 *	The string commands jv_quotehtml and jv_unquotehtml.
 */

#include <cstdio>
#include <string_view>

#include "codec/codec.h"
#include "module/dstring.h"

namespace jvhtml {

void SetResultTooLongError(Tcl_Interp *interp, const char *command) {
    char limit[TCL_INTEGER_SPACE];
    std::snprintf(limit, sizeof limit, "%zu", kMaxStringLength);
    Tcl_AppendResult(interp, command,
                     ": result would be longer than the longest string Tcl can hold (", limit,
                     " bytes)", static_cast<char *>(nullptr));
    Tcl_SetErrorCode(interp, "JVHTML", "LIMIT", static_cast<char *>(nullptr));
}

/*
 * jv_quotehtml html ?single? ?double?
 *
 * Results: the escaped html; an option word containing "single" keeps
 * single quotes, one containing "double" keeps double quotes, and any other
 * word is ignored. Fails only on a wrong word count (error code TCL
 * WRONGARGS) or a result too long for a Tcl string.
 */
int QuoteHtmlCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]) {
    if (argc < 2 || argc > 4) {
        Tcl_AppendResult(interp, "wrong # args:  should be \"", argv[0],
                         " html ?single? ?double?\"", static_cast<char *>(nullptr));
        Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    bool keepDouble = false;
    bool keepSingle = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view word(argv[i]);
        if (word.find("single") != std::string_view::npos) {
            keepSingle = true;
        }
        if (word.find("double") != std::string_view::npos) {
            keepDouble = true;
        }
    }
    ScopedDString ds;
    if (!QuoteHtml(ds.get(), argv[1], keepDouble, keepSingle)) {
        SetResultTooLongError(interp, argv[0]);
        return TCL_ERROR;
    }
    ds.SetResult(interp);
    return TCL_OK;
}

/*
 * jv_unquotehtml string
 *
 * Results: string with the module's six entity sequences decoded. Fails
 * only on a wrong word count (error code TCL WRONGARGS) or a result too
 * long for a Tcl string.
 */
int UnquoteHtmlCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]) {
    if (argc != 2) {
        Tcl_AppendResult(interp, "wrong # args:  should be \"", argv[0], " string\"",
                         static_cast<char *>(nullptr));
        Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    ScopedDString ds;
    if (!UnquoteHtml(ds.get(), argv[1])) {
        SetResultTooLongError(interp, argv[0]);
        return TCL_ERROR;
    }
    ds.SetResult(interp);
    return TCL_OK;
}

} // namespace jvhtml
