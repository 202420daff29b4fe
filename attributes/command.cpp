/*
 * command.cpp --
 *
 *	The object command jv_attributes2set.
 */

#include <string_view>

#include "attributes/attributes.h"
#include "codec/codec.h"

namespace jvhtml {
namespace {

/*
 * Leaves in the interpreter the error for an unknown option word: the
 * message appended to the result, and the error code that
 * Tcl_GetIndexFromObj sets for one, so that scripts tell it apart alike.
 */
void SetBadOptionError(Tcl_Interp *interp, const char *word, const char *choices) {
    Tcl_AppendStringsToObj(Tcl_GetObjResult(interp), "bad option \"", word, "\": must be ", choices,
                           static_cast<char *>(nullptr));
    Tcl_SetErrorCode(interp, "TCL", "LOOKUP", "INDEX", "option", word,
                     static_cast<char *>(nullptr));
}

} // namespace

/*
 * jv_attributes2set ?-minimize? ?-unquote? attributes
 *
 * Results: the handle of a new set holding one field per attribute of the
 * last word. An option word containing "-minimize" stores value-less
 * attributes under the empty key; otherwise one containing "-unquote"
 * decodes the values. Any other option word (error code TCL LOOKUP INDEX
 * option WORD), or a wrong word count (TCL WRONGARGS, which
 * Tcl_WrongNumArgs sets), is an error, and then no set is created.
 */
int Attributes2SetObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 2 || objc > 4) {
        Tcl_WrongNumArgs(interp, 1, objv, "?-minimize? ?-unquote?");
        return TCL_ERROR;
    }
    bool minimize = false;
    bool unquote = false;
    for (int i = 1; i < objc - 1; ++i) {
        TclSize length;
        const char *word = Tcl_GetStringFromObj(objv[i], &length);
        const std::string_view option(word, static_cast<std::size_t>(length));
        if (option.size() <= 1) {
            SetBadOptionError(interp, word, "-minimize and/or -unquote");
            return TCL_ERROR;
        }
        if (option.find("-minimize") != std::string_view::npos) {
            minimize = true;
        } else if (option.find("-unquote") != std::string_view::npos) {
            unquote = true;
        } else {
            SetBadOptionError(interp, word, "-minimize or -unquote");
            return TCL_ERROR;
        }
    }

    TclSize size;
    char *text = Tcl_GetStringFromObj(objv[objc - 1], &size);
    Ns_Set *set = Ns_SetCreate(nullptr);
    ParseAttributes(text, text + size, set, minimize, unquote);
    Ns_TclEnterSet(interp, set, kSetDynamic);
    return TCL_OK;
}

} // namespace jvhtml
