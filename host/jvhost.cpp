/*
 * jvhost.cpp --
 *
 *	A shell like tclsh whose interpreter belongs to a virtual server of the
 *	stand-in host, with a module loaded into it:
 *
 *	    jvhost ?-server NAME ...? MODULE ?SCRIPT ?ARG ...??
 *	    jvhost --help
 *
 *	MODULE is loaded into each named server (by default one named server1)
 *	and SCRIPT is sourced in an interpreter of the first; without SCRIPT,
 *	commands are read from standard input. Exit status: 0 on success, 1
 *	when the script fails, 2 when the module cannot be loaded or the
 *	command line is wrong.
 */

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "host/host.h"

namespace {

constexpr const char *kUsage = "usage: jvhost ?-server NAME ...? MODULE ?SCRIPT ?ARG ...??";
constexpr const char *kHelp =
    "Loads the server module MODULE (a path, such as build/jvhtml.so) into each\n"
    "virtual server named by -server (by default one, server1) and runs SCRIPT\n"
    "with its ARGs in an interpreter of the first, as tclsh does; without\n"
    "SCRIPT, reads commands from standard input. Exit status: 0 on success,\n"
    "1 when the script fails, 2 when the module cannot be loaded or the\n"
    "command line is wrong.\n";

/* The name a module is loaded under: its file name without the extension. */
std::string ModuleName(const std::string &path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    return name.substr(0, name.find('.'));
}

void SetScriptArguments(Tcl_Interp *interp, const char *argv0,
                        const std::vector<const char *> &args, bool interactive) {
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (const char *arg : args) {
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(arg, -1));
    }
    Tcl_SetVar2Ex(interp, "argv0", nullptr, Tcl_NewStringObj(argv0, -1), TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(interp, "argv", nullptr, list, TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(interp, "argc", nullptr, Tcl_NewIntObj(static_cast<int>(args.size())),
                  TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(interp, "tcl_interactive", nullptr, Tcl_NewIntObj(interactive), TCL_GLOBAL_ONLY);
}

/* Prints the error of a failed script with its stack, as tclsh does. */
void PrintErrorInfo(Tcl_Interp *interp) {
    const char *info = Tcl_GetVar2(interp, "errorInfo", nullptr, TCL_GLOBAL_ONLY);
    std::fprintf(stderr, "%s\n", info ? info : Tcl_GetStringResult(interp));
}

/* Reads commands from a terminal until end of input, printing each result. */
void RunInteractive(Tcl_Interp *interp) {
    std::string command;
    std::string line;
    std::fputs("% ", stdout);
    std::fflush(stdout);
    while (std::getline(std::cin, line)) {
        command += line;
        command += '\n';
        if (!Tcl_CommandComplete(command.c_str())) {
            std::fputs("> ", stdout);
            std::fflush(stdout);
            continue;
        }
        const int code = jvhost::Eval(interp, command.c_str());
        command.clear();
        const char *result = Tcl_GetStringResult(interp);
        if (code != TCL_OK) {
            std::fprintf(stderr, "%s\n", result);
        } else if (*result != '\0') {
            std::printf("%s\n", result);
        }
        std::fputs("% ", stdout);
        std::fflush(stdout);
    }
    std::fputs("\n", stdout);
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("%s\n%s", kUsage, kHelp);
        return 0;
    }
    std::vector<std::string> servers;
    int next = 1;
    while (next < argc && std::string(argv[next]) == "-server") {
        if (next + 1 >= argc) {
            std::fprintf(stderr, "%s\n", kUsage);
            return 2;
        }
        servers.emplace_back(argv[next + 1]);
        next += 2;
    }
    if (next >= argc) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    if (servers.empty()) {
        servers.emplace_back("server1");
    }
    const std::string modulePath = argv[next++];
    const char *script = next < argc ? argv[next++] : nullptr;
    const std::vector<const char *> args(argv + next, argv + argc);

    jvhost::Start(argv[0]);
    for (const std::string &server : servers) {
        std::string error;
        if (!jvhost::CreateServer(server)) {
            std::fprintf(stderr, "jvhost: server %s named twice\n", server.c_str());
            return 2;
        }
        if (!jvhost::LoadModule(server, modulePath, ModuleName(modulePath), &error)) {
            std::fprintf(stderr, "jvhost: cannot load %s: %s\n", modulePath.c_str(), error.c_str());
            return 2;
        }
    }

    Tcl_Interp *interp = jvhost::CreateInterp(servers.front());
    const bool interactive = script == nullptr && isatty(0);
    SetScriptArguments(interp, script ? script : argv[0], args, interactive);

    int code;
    if (script != nullptr) {
        code = jvhost::EvalFile(interp, script);
    } else if (interactive) {
        RunInteractive(interp);
        code = TCL_OK;
    } else {
        const std::string input(std::istreambuf_iterator<char>(std::cin), {});
        code = jvhost::Eval(interp, input.c_str());
    }
    if (code != TCL_OK) {
        PrintErrorInfo(interp);
    }
    jvhost::DeleteInterp(interp);
    Tcl_Finalize();
    return code == TCL_OK ? 0 : 1;
}
