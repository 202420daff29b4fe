/*
 * sets.cpp --
 *
 *	Sets: ordered lists of key and value fields in which keys may repeat.
 *	A set entered into an interpreter is named there by a handle, "d" and a
 *	number for a set the interpreter owns, "t" and a number for one it
 *	does not. Scripts use them through ns_set.
 */

/* This file defines server operations: see host/nsapi.h. */
#define JVHTML_NS_DEFINED

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/sets.h"
#include "module/tcl_size.h"

namespace jvhost {
namespace {

constexpr const char *kSetsKey = "jvhost:sets";

struct EnteredSet {
    Ns_Set *set;
    bool owned;
};

/*
 * The number in a set's handle: 64 bits on every processor, so that a
 * long-lived interpreter's numbers never wrap back to below those of its
 * sets still entered, as an unsigned long's 32 bits on i386 and armhf do
 * after four billion sets.
 */
using SetNumber = std::uint64_t;

/*
 * Sets by the number in their handle: entries[i] holds set number first + i,
 * or a null set once it was freed. Numbers are never reused: next is the
 * number of the next set.
 */
struct SetTable {
    std::vector<EnteredSet> entries;
    SetNumber first = 0;
    SetNumber next = 0;
};

/* Frees the sets the interpreter owns and forgets all of them. */
void ClearSetTable(SetTable *table) {
    for (const EnteredSet &entered : table->entries) {
        if (entered.owned) {
            delete entered.set;
        }
    }
    table->first = table->next;
    table->entries.clear();
}

/*
 * Forgets one set. Freed entries at the back are dropped at once, the
 * others when every set after them has gone too.
 */
void Forget(SetTable *table, SetNumber id) {
    table->entries[id - table->first] = EnteredSet{nullptr, false};
    while (!table->entries.empty() && table->entries.back().set == nullptr) {
        table->entries.pop_back();
    }
    if (table->entries.empty()) {
        table->first = table->next;
    }
}

void FreeSetTable(ClientData clientData, Tcl_Interp *) {
    auto *table = static_cast<SetTable *>(clientData);
    ClearSetTable(table);
    delete table;
}

SetTable *TableOf(Tcl_Interp *interp) {
    return static_cast<SetTable *>(Tcl_GetAssocData(interp, kSetsKey, nullptr));
}

/*
 * Returns the number of the set named by handle in the table, with the set
 * in *entered, or false with an error left.
 */
bool FindSet(Tcl_Interp *interp, SetTable *table, Tcl_Obj *handle, SetNumber *id,
             EnteredSet **entered) {
    const char *text = Tcl_GetString(handle);
    char *digitsEnd = nullptr;
    if ((text[0] == 'd' || text[0] == 't') && text[1] >= '0' && text[1] <= '9') {
        *id = std::strtoull(text + 1, &digitsEnd, 10);
    }
    if (digitsEnd != nullptr && *digitsEnd == '\0' && *id >= table->first &&
        *id - table->first < table->entries.size()) {
        EnteredSet &found = table->entries[*id - table->first];
        if (found.set != nullptr && found.owned == (text[0] == 'd')) {
            *entered = &found;
            return true;
        }
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("no such set: \"%s\"", text));
    return false;
}

/* Reads a field index of set; false with an error left when out of range. */
bool GetFieldIndex(Tcl_Interp *interp, const Ns_Set *set, Tcl_Obj *indexObj, std::size_t *index) {
    int value;
    if (Tcl_GetIntFromObj(interp, indexObj, &value) != TCL_OK) {
        return false;
    }
    if (value < 0 || static_cast<std::size_t>(value) >= set->fields.size()) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("index %d out of range: the set has %d fields",
                                               value, static_cast<int>(set->fields.size())));
        return false;
    }
    *index = static_cast<std::size_t>(value);
    return true;
}

Tcl_Obj *NewStringObj(const std::string &text) {
    return Tcl_NewStringObj(text.data(), jvhtml::AsTclSize(text.size()));
}

/* Returns the index of the first field whose key is key, or -1. */
long FindKey(const Ns_Set *set, const char *key) {
    for (std::size_t i = 0; i < set->fields.size(); ++i) {
        if (set->fields[i].first == key) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

/*
 * ns_set option ?arg ...?: create ?name?, put setId key value, size setId,
 * name setId, key setId index, value setId index, get setId key, find setId
 * key, array setId, free setId, and cleanup, which frees every set of the
 * interpreter.
 */
int NsSetObjCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    static const char *const options[] = {"array", "cleanup", "create", "find", "free",  "get",
                                          "key",   "name",    "put",    "size", "value", nullptr};
    enum Option { kArray, kCleanup, kCreate, kFind, kFree, kGet, kKey, kName, kPut, kSize, kValue };
    /* Words after the option, and their usage text. */
    static const struct {
        int words;
        const char *usage;
    } forms[] = {{1, "setId"},           {0, ""},          {-1, "?name?"},     {2, "setId key"},
                 {1, "setId"},           {2, "setId key"}, {2, "setId index"}, {1, "setId"},
                 {3, "setId key value"}, {1, "setId"},     {2, "setId index"}};

    auto *table = static_cast<SetTable *>(clientData);
    if (objc < 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "option ?arg ...?");
        return TCL_ERROR;
    }
    int option;
    if (Tcl_GetIndexFromObj(interp, objv[1], options, "option", 0, &option) != TCL_OK) {
        return TCL_ERROR;
    }
    const int words = objc - 2;
    const bool countOk = forms[option].words < 0 ? words <= 1 : words == forms[option].words;
    if (!countOk) {
        Tcl_WrongNumArgs(interp, 2, objv, forms[option].usage);
        return TCL_ERROR;
    }

    if (option == kCreate) {
        Ns_Set *set = Ns_SetCreate(words == 1 ? Tcl_GetString(objv[2]) : nullptr);
        return Ns_TclEnterSet(interp, set, NS_TCL_SET_DYNAMIC);
    }
    if (option == kCleanup) {
        ClearSetTable(table);
        return TCL_OK;
    }
    SetNumber id;
    EnteredSet *entered;
    if (!FindSet(interp, table, objv[2], &id, &entered)) {
        return TCL_ERROR;
    }
    Ns_Set *set = entered->set;
    std::size_t index;
    switch (static_cast<Option>(option)) {
    case kArray: {
        Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
        for (const auto &[key, value] : set->fields) {
            Tcl_ListObjAppendElement(nullptr, list, NewStringObj(key));
            Tcl_ListObjAppendElement(nullptr, list, NewStringObj(value));
        }
        Tcl_SetObjResult(interp, list);
        break;
    }
    case kFind:
        Tcl_SetObjResult(interp, Tcl_NewLongObj(FindKey(set, Tcl_GetString(objv[3]))));
        break;
    case kFree:
        if (entered->owned) {
            delete set;
        }
        Forget(table, id);
        break;
    case kGet: {
        const long found = FindKey(set, Tcl_GetString(objv[3]));
        if (found >= 0) {
            Tcl_SetObjResult(interp, NewStringObj(set->fields[found].second));
        }
        break;
    }
    case kKey:
    case kValue:
        if (!GetFieldIndex(interp, set, objv[3], &index)) {
            return TCL_ERROR;
        }
        Tcl_SetObjResult(interp, NewStringObj(option == kKey ? set->fields[index].first
                                                             : set->fields[index].second));
        break;
    case kName:
        if (set->name) {
            Tcl_SetObjResult(interp, NewStringObj(*set->name));
        }
        break;
    case kPut:
        Tcl_SetObjResult(
            interp, Tcl_NewIntObj(Ns_SetPut(set, Tcl_GetString(objv[3]), Tcl_GetString(objv[4]))));
        break;
    case kSize:
        Tcl_SetObjResult(interp, Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(set->fields.size())));
        break;
    case kCleanup:
    case kCreate: break;
    }
    return TCL_OK;
}

} // namespace

void InstallSets(Tcl_Interp *interp) {
    auto *table = new SetTable;
    Tcl_SetAssocData(interp, kSetsKey, FreeSetTable, table);
    Tcl_CreateObjCommand(interp, "ns_set", NsSetObjCmd, table, nullptr);
}

} // namespace jvhost

extern "C" {

Ns_Set *Ns_SetCreate(const char *name) {
    auto *set = new Ns_Set;
    if (name != nullptr) {
        set->name = name;
    }
    return set;
}

int Ns_SetPut(Ns_Set *set, const char *key, const char *value) {
    set->fields.emplace_back(key ? key : "", value ? value : "");
    return static_cast<int>(set->fields.size() - 1);
}

int Ns_TclEnterSet(Tcl_Interp *interp, Ns_Set *set, int flags) {
    jvhost::SetTable *table = jvhost::TableOf(interp);
    if (table == nullptr) {
        if ((flags & NS_TCL_SET_DYNAMIC) != 0) {
            delete set;
        }
        Tcl_SetObjResult(interp, Tcl_NewStringObj("this interpreter cannot hold sets", -1));
        return TCL_ERROR;
    }
    const bool owned = (flags & NS_TCL_SET_DYNAMIC) != 0;
    const jvhost::SetNumber id = table->next++;
    table->entries.resize(id - table->first, jvhost::EnteredSet{nullptr, false});
    table->entries.push_back(jvhost::EnteredSet{set, owned});
    char handle[24] = {owned ? 'd' : 't'};
    const char *end = std::to_chars(handle + 1, handle + sizeof handle, id).ptr;
    Tcl_SetObjResult(interp, Tcl_NewStringObj(handle, end - handle));
    return TCL_OK;
}

} /* extern "C" */
