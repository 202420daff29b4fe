/*
 * ns_view_check.cpp --
 *
 *	Compiled against a server's installed ns.h, never linked: fails to
 *	compile when the module's own declarations of the server operations
 *	(module/ns.h) disagree with the server's in anything that changes a
 *	call. Differences that do not are named in module/ns.h and allowed
 *	here: a const on a pointee, an enumeration for an int of its size, and
 *	the result of an operation whose result the module never reads. An
 *	operation a server lacks must be one the module refers to weakly.
 */

#include <cstddef>
#include <cstdint> /* NaviServer's ns.h uses uintptr_t without it. */
#include <type_traits>

#include <ns.h>

#define JVHTML_NS_VIEW_NAMESPACE module_view
#include "module/ns.h"

/*
 * Whether the server's ns.h declares Ns_TclInitInterps: AOLserver's does,
 * NaviServer's 5.1 and 5.2 do not. Where it does, its function hides this
 * class of the same name, and a call of three null pointers is that
 * function's; elsewhere it makes one of this class.
 */
struct Ns_TclInitInterps {
    Ns_TclInitInterps(std::nullptr_t, std::nullptr_t, std::nullptr_t) {}
};
inline constexpr bool kServerHasInitInterps = !std::is_same_v<
    decltype(Ns_TclInitInterps(nullptr, nullptr, nullptr)), struct Ns_TclInitInterps>;

namespace {

/* A type as the call sees it: integers and enumerations by size alone,
 * pointees without const, the module's opaque set as the server's. */
template <class T, class = void>
struct Normal {
    using type = T;
};
template <class T>
using NormalT = typename Normal<T>::type;

template <std::size_t Size>
struct Word {};
template <class T>
struct Normal<T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>> {
    using type = Word<sizeof(T)>;
};
template <class T>
struct Normal<T *, void> {
    using type = NormalT<std::remove_cv_t<T>> *;
};
template <>
struct Normal<module_view::Ns_Set, void> {
    using type = ::Ns_Set;
};
template <class R, class... A>
struct Normal<R(A...), void> {
    using type = NormalT<R>(NormalT<A>...);
};
template <class R, class... A>
struct Normal<R(A..., ...), void> {
    using type = NormalT<R>(NormalT<A>..., ...);
};

/* The call without its result, for operations whose result is not read. */
template <class F>
struct Arguments;
template <class R, class... A>
struct Arguments<R(A...)> {
    using type = void(NormalT<A>...);
};

template <class Module, class Server>
inline constexpr bool kSameCall = std::is_same_v<NormalT<Module>, NormalT<Server>>;
template <class Module, class Server>
inline constexpr bool kSameArguments =
    std::is_same_v<typename Arguments<Module>::type, typename Arguments<Server>::type>;

#define SAME_CALL(name)                                                     \
    static_assert(kSameCall<decltype(module_view::name), decltype(::name)>, \
                  #name ": the module's declaration does not match the server's")
#define SAME_ARGUMENTS(name)                                                     \
    static_assert(kSameArguments<decltype(module_view::name), decltype(::name)>, \
                  #name ": the module's arguments do not match the server's")

SAME_CALL(Ns_SetCreate);
SAME_ARGUMENTS(Ns_SetPut);
SAME_ARGUMENTS(Ns_TclEnterSet);
SAME_CALL(Ns_DStringExport);
SAME_CALL(ns_free);
SAME_CALL(Ns_TclRegisterTrace);
SAME_CALL(Ns_Log);
/*
 * A server without Ns_TclInitInterps still loads the module, which finds a
 * null address there and registers through Ns_TclRegisterTrace instead:
 * both are weak in the module's view. Where the server has the function,
 * the call must match; and a NaviServer that declares it again has to be
 * checked like AOLserver.
 */
#ifdef NS_NAVISERVER
static_assert(!kServerHasInitInterps,
              "this NaviServer declares Ns_TclInitInterps: compare the module's call with it");
#else
static_assert(kServerHasInitInterps, "AOLserver's ns.h declares no Ns_TclInitInterps");
SAME_CALL(Ns_TclInitInterps);
#endif
static_assert(__builtin_has_attribute(module_view::Ns_TclInitInterps, weak),
              "Ns_TclInitInterps is missing in NaviServer: the module must refer to it weakly");
static_assert(__builtin_has_attribute(module_view::Ns_TclRegisterTrace, weak),
              "Ns_TclRegisterTrace must be weak, so that a server with neither loads the module");
static_assert(__builtin_has_attribute(module_view::Ns_Log, weak),
              "Ns_Log must be weak, as the operations that register the commands are");

static_assert(jvhtml::kSetDynamic == NS_TCL_SET_DYNAMIC,
              "the value of a set that the interpreter owns");
static_assert(jvhtml::kTraceCreate == NS_TCL_TRACE_CREATE,
              "the event of an interpreter's creation");
static_assert(jvhtml::kServerError == NS_ERROR, "the server's failure status");
static_assert(jvhtml::kLogError == Error, "the severity of an error in the log");

} // namespace
