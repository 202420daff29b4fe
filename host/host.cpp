/*
 * host.cpp --
 *
 *	Virtual servers, module loading, interpreters and their init
 *	procedures, the string export operations of the server interface and
 *	its log.
 */

/* This file defines server operations: see host/nsapi.h. */
#define JVHTML_NS_DEFINED

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/nsapi.h"
#include "host/sets.h"

namespace jvhost {
namespace {

/* An init procedure of either form, with its argument. */
struct InitProc {
    // Exactly one of init and trace is set: Ns_TclInitInterps fills init, Ns_TclRegisterTrace
    // fills trace, and Run picks by testing init.
    Ns_TclInterpInitProc *init;
    Ns_TclTraceProc *trace;
    // Only the pointer is kept, so what it points to must outlive every later run of the
    // procedure.
    const void *arg;

    int Run(Tcl_Interp *interp) const {
        return init != nullptr ? init(interp, const_cast<void *>(arg)) : trace(interp, arg);
    }
};

struct Server {
    std::string name;
    std::vector<InitProc> initProcs;
};

/* What the host keeps for each interpreter it created. */
struct InterpRecord {
    // Stays valid without the lock: servers are never removed, and each sits in its own
    // allocation.
    Server *server;
    // How many leading entries of the server's initProcs this interpreter has taken; it works as a
    // position because that list only grows at its end.
    std::size_t initProcsRun = 0;
};

typedef int(ModuleInitProc)(const char *server, const char *module);

struct Module {
    void *handle;
    int version;
};

/* Servers live until the process ends; the lock guards the whole registry. */
struct Registry {
    std::mutex lock;
    std::map<std::string, std::unique_ptr<Server>> servers;
    std::map<std::string, Module> modules;
};

Registry &TheRegistry() {
    static Registry registry;
    return registry;
}

constexpr const char *kInterpKey = "jvhost:interp";

// The caller must hold the registry's lock; the pointer returned may be used after it is released.
Server *FindServer(Registry &registry, const std::string &name) {
    auto found = registry.servers.find(name);
    return found == registry.servers.end() ? nullptr : found->second.get();
}

void ForgetInterp(ClientData clientData, Tcl_Interp *) {
    delete static_cast<InterpRecord *>(clientData);
}

/*
 * Runs, on the calling thread, each init procedure of the interpreter's
 * server that has not run in it yet. A procedure that fails leaves its
 * message on standard error; the others still run.
 */
void RunPendingInitProcs(Tcl_Interp *interp) {
    // An interpreter that CreateInterp did not make has no record, and nothing is run in it.
    auto *record = static_cast<InterpRecord *>(Tcl_GetAssocData(interp, kInterpKey, nullptr));
    if (record == nullptr) {
        return;
    }
    Registry &registry = TheRegistry();
    std::vector<InitProc> pending;
    {
        // The procedures are copied under the lock and run after it is released: one that
        // registers another takes the same non-recursive mutex, and would otherwise deadlock or
        // move the list during the loop.
        std::lock_guard<std::mutex> guard(registry.lock);
        const std::vector<InitProc> &all = record->server->initProcs;
        // With three procedures registered and initProcsRun at 2, only the third is copied, and
        // the count becomes 3.
        pending.assign(all.begin() + static_cast<long>(record->initProcsRun), all.end());
        // Counted before they run, so a procedure that evaluates a script through Eval does not
        // start them again, and a failed one is not retried.
        record->initProcsRun = all.size();
    }
    for (const InitProc &init : pending) {
        if (init.Run(interp) != TCL_OK) {
            std::fprintf(stderr, "jvhost: init procedure failed in server %s: %s\n",
                         record->server->name.c_str(), Tcl_GetStringResult(interp));
        }
    }
}

/* Registers an init procedure of a server; NS_ERROR for an unknown one. */
int AddInitProc(const char *server, const InitProc &initProc) {
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    Server *found = FindServer(registry, server);
    if (found == nullptr) {
        return NS_ERROR;
    }
    found->initProcs.push_back(initProc);
    return NS_OK;
}

} // namespace

void Start(const char *argv0) { Tcl_FindExecutable(argv0); }

bool CreateServer(const std::string &server) {
    Registry &registry = TheRegistry();
    // Held over both the lookup and the insertion, so that two threads cannot both create the same
    // name.
    std::lock_guard<std::mutex> guard(registry.lock);
    if (FindServer(registry, server) != nullptr) {
        return false;
    }
    registry.servers.emplace(server, std::make_unique<Server>(Server{server, {}}));
    return true;
}

bool LoadModule(const std::string &server, const std::string &path, const std::string &moduleName,
                std::string *error) {
    Registry &registry = TheRegistry();
    {
        // Held for the lookup only: the module's own code, run by dlopen and by Ns_ModuleInit, may
        // register procedures, which takes this lock.
        std::lock_guard<std::mutex> guard(registry.lock);
        if (FindServer(registry, server) == nullptr) {
            *error = "no such server: " + server;
            return false;
        }
    }
    // RTLD_NOW makes a missing non-weak function fail here, with a message, instead of at its
    // first call.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) {
        /* dlerror names the file first; the caller names it already. */
        std::string reason = dlerror();
        // For path "m.so", "m.so: cannot open" becomes "cannot open"; a message that does not
        // begin with the path is kept whole.
        if (reason.rfind(path + ": ", 0) == 0) {
            reason.erase(0, path.size() + 2);
        }
        *error = reason;
        return false;
    }
    auto *version = static_cast<const int *>(dlsym(handle, "Ns_ModuleVersion"));
    auto *init = reinterpret_cast<ModuleInitProc *>(dlsym(handle, "Ns_ModuleInit"));
    if (version == nullptr || init == nullptr) {
        *error = std::string("not a server module: no ") +
                 (version == nullptr ? "Ns_ModuleVersion" : "Ns_ModuleInit");
        dlclose(handle);
        return false;
    }
    if (*version != 1) {
        *error = "unknown module version " + std::to_string(*version);
        dlclose(handle);
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        // Recorded before the initialisation, so ModuleVersion answers for the path even if that
        // fails. Loading the path for another server replaces the entry.
        registry.modules[path] = Module{handle, *version};
    }
    // On failure the file stays mapped, because procedures it registered before failing remain in
    // the server's list and point into its code.
    const int status = init(server.c_str(), moduleName.c_str());
    if (status != NS_OK) {
        *error = "Ns_ModuleInit failed for server " + server + " with status " +
                 std::to_string(status);
        return false;
    }
    return true;
}

int ModuleVersion(const std::string &path) {
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto found = registry.modules.find(path);
    return found == registry.modules.end() ? 0 : found->second.version;
}

std::size_t InitProcCount(const std::string &server) {
    Registry &registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    Server *found = FindServer(registry, server);
    return found == nullptr ? 0 : found->initProcs.size();
}

Tcl_Interp *CreateInterp(const std::string &server) {
    Registry &registry = TheRegistry();
    Server *owner;
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        owner = FindServer(registry, server);
    }
    if (owner == nullptr) {
        return nullptr;
    }
    Tcl_Interp *interp = Tcl_CreateInterp();
    // A failure here is only reported; the interpreter is still set up and returned.
    if (Tcl_Init(interp) != TCL_OK) {
        std::fprintf(stderr, "jvhost: Tcl's library is missing: %s\n", Tcl_GetStringResult(interp));
    }
    InstallSets(interp);
    // Must come after InstallSets and before RunPendingInitProcs: the procedures may use sets, and
    // without the record none would run.
    Tcl_SetAssocData(interp, kInterpKey, ForgetInterp, new InterpRecord{owner});
    RunPendingInitProcs(interp);
    // Clears what the init procedures left as result, so the caller starts with an empty one.
    Tcl_ResetResult(interp);
    return interp;
}

void DeleteInterp(Tcl_Interp *interp) { Tcl_DeleteInterp(interp); }

int Eval(Tcl_Interp *interp, const char *script) {
    RunPendingInitProcs(interp);
    return Tcl_EvalEx(interp, script, -1, TCL_EVAL_GLOBAL);
}

int EvalFile(Tcl_Interp *interp, const char *path) {
    RunPendingInitProcs(interp);
    return Tcl_EvalFile(interp, path);
}

void EndThread() { Tcl_FinalizeThread(); }

} // namespace jvhost

extern "C" {

#ifndef JVHOST_WITHOUT_INIT_INTERPS
int Ns_TclInitInterps(const char *server, Ns_TclInterpInitProc *proc, void *arg) {
    return jvhost::AddInitProc(server, {proc, nullptr, arg});
}
#endif

int Ns_TclRegisterTrace(const char *server, Ns_TclTraceProc *proc, const void *arg, int when) {
    if (when != NS_TCL_TRACE_CREATE) {
        return NS_ERROR;
    }
    return jvhost::AddInitProc(server, {nullptr, proc, arg});
}

void Ns_Log(int severity, const char *format, ...) {
    static constexpr const char *kSeverities[] = {"Notice", "Warning", "Error",
                                                  "Fatal",  "Bug",     "Debug"};
    // Severity 2 gives "Error", while 9 gives "Severity 9".
    std::string line = severity >= 0 && severity < static_cast<int>(std::size(kSeverities))
                           ? kSeverities[severity]
                           : "Severity " + std::to_string(severity);
    line += ": ";
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The measuring pass uses up arguments, so the writing pass needs its own copy.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length > 0) {
        const std::size_t start = line.size();
        line.resize(start + static_cast<std::size_t>(length) + 1);
        std::vsnprintf(&line[start], static_cast<std::size_t>(length) + 1, format, again);
        line.back() = '\n';
    } else {
        // Reached for an empty message and for a formatting error, where length is negative; the
        // line then holds the severity alone.
        line += '\n';
    }
    va_end(again);
    /* One write, so that lines of several threads do not interleave. */
    std::fputs(line.c_str(), stderr);
}

char *Ns_DStringExport(Tcl_DString *ds) {
    char *block;
    // A string that has outgrown staticSpace is already a block from Tcl's allocator and is handed
    // over uncopied; a short one lies inside the structure itself and must be copied out. Either
    // way the caller owns a block to release with ns_free.
    if (ds->string != ds->staticSpace) {
        block = ds->string;
    } else {
        block = static_cast<char *>(Tcl_Alloc(static_cast<std::size_t>(ds->length) + 1));
        std::memcpy(block, ds->string, static_cast<std::size_t>(ds->length) + 1);
    }
    // Tcl_DStringFree here would release the block just handed over; initialising again leaves the
    // string empty and reusable.
    Tcl_DStringInit(ds);
    return block;
}

// Uses Tcl_Free to match the allocator behind Ns_DStringExport's blocks; null is ignored.
void ns_free(void *ptr) {
    if (ptr != nullptr) {
        Tcl_Free(static_cast<char *>(ptr));
    }
}

} /* extern "C" */
