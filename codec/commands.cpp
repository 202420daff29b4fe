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
}

/*
 * jv_quotehtml html ?single? ?double?
 *
 * Results: the escaped html; an option word containing "single" keeps
 * single quotes, one containing "double" keeps double quotes, and any other
 * word is ignored. Fails only on a wrong word count or a result too long
 * for a Tcl string. An object command, so that the html's length comes
 * with its bytes instead of being counted again.
 */
int QuoteHtmlObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 2 || objc > 4) {
        Tcl_AppendResult(interp, "wrong # args:  should be \"", Tcl_GetString(objv[0]),
                         " html ?single? ?double?\"", static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    bool keepDouble = false;
    bool keepSingle = false;
    for (int i = 2; i < objc; ++i) {
        int length;
        const char *bytes = Tcl_GetStringFromObj(objv[i], &length);
        const std::string_view word(bytes, static_cast<std::size_t>(length));
        if (word.find("single") != std::string_view::npos) {
            keepSingle = true;
        }
        if (word.find("double") != std::string_view::npos) {
            keepDouble = true;
        }
    }
    int length;
    const char *html = Tcl_GetStringFromObj(objv[1], &length);
    ScopedDString ds;
    if (!QuoteHtml(ds.get(), std::string_view(html, static_cast<std::size_t>(length)), keepDouble,
                   keepSingle)) {
        SetResultTooLongError(interp, Tcl_GetString(objv[0]));
        return TCL_ERROR;
    }
    ds.SetResult(interp);
    return TCL_OK;
}

/*
 * jv_unquotehtml string
 *
 * Results: string with the module's six entity sequences decoded. Fails
 * only on a wrong word count.
 */
int UnquoteHtmlObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2) {
        Tcl_AppendResult(interp, "wrong # args:  should be \"", Tcl_GetString(objv[0]), " string\"",
                         static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    int length;
    const char *text = Tcl_GetStringFromObj(objv[1], &length);
    ScopedDString ds;
    if (!UnquoteHtml(ds.get(), std::string_view(text, static_cast<std::size_t>(length)))) {
        SetResultTooLongError(interp, Tcl_GetString(objv[0]));
        return TCL_ERROR;
    }
    ds.SetResult(interp);
    return TCL_OK;
}

} // namespace jvhtml
