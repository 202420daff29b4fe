/*
 * dstring.h --
 *
 *	Scoped ownership of a Tcl dynamic string, so that no path out of a
 *	command procedure can leave one unreleased.
 */

#ifndef JVHTML_MODULE_DSTRING_H
#define JVHTML_MODULE_DSTRING_H

#include <tcl.h>

#include "module/ns.h"

namespace jvhtml {

/*
 * An initialised Tcl_DString that is freed when the scope ends, unless its
 * text has been handed to an interpreter with SetResult. Initialising
 * allocates nothing; storage appears only as the string grows.
 */
class ScopedDString {
  public:
    ScopedDString() { Tcl_DStringInit(&ds_); }
    ~ScopedDString() {
        if (!exported_) {
            Tcl_DStringFree(&ds_);
        }
    }
    ScopedDString(const ScopedDString &) = delete;
    ScopedDString &operator=(const ScopedDString &) = delete;

    Tcl_DString *get() { return &ds_; }

    /*
     * Makes the text the interpreter's result. The block is exported by
     * the server and released by Tcl through ns_free; the dynamic string
     * then holds nothing, and is neither freed nor used again.
     */
    void SetResult(Tcl_Interp *interp) {
        exported_ = true;
        Tcl_SetResult(interp, Ns_DStringExport(&ds_), reinterpret_cast<Tcl_FreeProc *>(ns_free));
    }

  private:
    Tcl_DString ds_;
    bool exported_ = false;
};

} // namespace jvhtml

#endif /* JVHTML_MODULE_DSTRING_H */
