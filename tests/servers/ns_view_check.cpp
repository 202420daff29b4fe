/*
 * ns_view_check.cpp --
 *
 *	Compiled against a server's installed ns.h, never linked: fails to
 *	compile when the module's own declarations of the server operations
 *	(module/ns.h) disagree with the server's in anything that changes a
 *	call. Differences that do not are named in module/ns.h and allowed
 *	here: a const on a pointee, an enumeration for an int of its size, and
 *	the result of an operation whose result the module never reads.
 */

#include <cstdint> /* NaviServer's ns.h uses uintptr_t without it. */
#include <type_traits>

#include <ns.h>

#define JVHTML_NS_VIEW_NAMESPACE module_view
#include "module/ns.h"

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
#ifndef NS_NAVISERVER
/* NaviServer has no Ns_TclInitInterps: the module finds a null address. */
SAME_CALL(Ns_TclInitInterps);
#endif

static_assert(jvhtml::kSetDynamic == NS_TCL_SET_DYNAMIC,
              "the value of a set that the interpreter owns");
static_assert(jvhtml::kTraceCreate == NS_TCL_TRACE_CREATE,
              "the event of an interpreter's creation");
static_assert(jvhtml::kServerError == NS_ERROR, "the server's failure status");
static_assert(jvhtml::kLogError == Error, "the severity of an error in the log");

} // namespace
