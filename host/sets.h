/*
 * sets.h --
 *
 *	The host's sets and the script command that reads them.
 */

#ifndef JVHOST_SETS_H
#define JVHOST_SETS_H

#include <tcl.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "host/nsapi.h"

/* Fields in a deque: a set of millions of fields grows without moving them. */
struct Ns_Set {
    std::optional<std::string> name;
    std::deque<std::pair<std::string, std::string>> fields;
};

namespace jvhost {

/*
 * Gives an interpreter its table of entered sets and the ns_set command.
 * The table, with every set the interpreter owns, goes when it is deleted.
 */
void InstallSets(Tcl_Interp *interp);

} // namespace jvhost

#endif /* JVHOST_SETS_H */
