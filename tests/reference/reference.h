/*
 * reference.h --
 *
 *	The escaper and the decoder written the plainest way, one byte at a
 *	time with one append each, straight from their definitions. The fast
 *	routines must give exactly what these give; the tests, fuzzers and
 *	benchmarks compare against them, through the helpers at the end.
 */

#ifndef JVHTML_TESTS_REFERENCE_H
#define JVHTML_TESTS_REFERENCE_H

#include <tcl.h>

#include <cstring>
#include <string>

#include "codec/paths.h"
#include "module/tcl_size.h"

namespace reference {

inline void QuoteHtml(Tcl_DString *ds, const char *text, bool keepDouble, bool keepSingle) {
    for (const char *p = text; *p != '\0'; ++p) {
        switch (*p) {
        case '&': Tcl_DStringAppend(ds, "&amp;", 5); break;
        case '<': Tcl_DStringAppend(ds, "&lt;", 4); break;
        case '>': Tcl_DStringAppend(ds, "&gt;", 4); break;
        case '"':
            if (keepDouble) {
                Tcl_DStringAppend(ds, p, 1);
            } else {
                Tcl_DStringAppend(ds, "&quot;", 6);
            }
            break;
        case '\'':
            if (keepSingle) {
                Tcl_DStringAppend(ds, p, 1);
            } else {
                Tcl_DStringAppend(ds, "&#39;", 5);
            }
            break;
        default: Tcl_DStringAppend(ds, p, 1); break;
        }
    }
}

inline void UnquoteHtml(Tcl_DString *ds, const char *text) {
    static const struct {
        const char *sequence;
        int length;
        const char *character;
    } rows[] = {{"&amp;", 5, "&"},  {"&#39;", 5, "'"}, {"&quot;", 6, "\""},
                {"&#34;", 5, "\""}, {"&lt;", 4, "<"},  {"&gt;", 4, ">"}};
    const char *p = text;
    while (*p != '\0') {
        bool matched = false;
        for (const auto &row : rows) {
            if (std::strncmp(p, row.sequence, static_cast<std::size_t>(row.length)) == 0) {
                Tcl_DStringAppend(ds, row.character, 1);
                p += row.length;
                matched = true;
                break;
            }
        }
        if (!matched) {
            Tcl_DStringAppend(ds, p, 1);
            ++p;
        }
    }
}

/* The text of a dynamic string, which the call then frees. */
inline std::string Take(Tcl_DString *ds) {
    std::string text(Tcl_DStringValue(ds), static_cast<std::size_t>(Tcl_DStringLength(ds)));
    Tcl_DStringFree(ds);
    return text;
}

/* What QuoteHtml and UnquoteHtml above give for a text without NUL. */
inline std::string Quoted(const std::string &text, bool keepDouble, bool keepSingle) {
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    QuoteHtml(&ds, text.c_str(), keepDouble, keepSingle);
    return Take(&ds);
}

inline std::string Unquoted(const std::string &text) {
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    UnquoteHtml(&ds, text.c_str());
    return Take(&ds);
}

/*
 * Initialises ds, empty, with room for every byte that a fast routine may
 * write for a text of size bytes (the longest result, and the vector
 * stores past it), filled with a byte that compared results hardly have,
 * so that a byte a fast routine fails to write shows, rather than the
 * same byte of an earlier result that the allocator hands back in the
 * same block. Where the routine grows the string further, the marks move
 * with it. The margin the routines reserve past a long result is never
 * written, so it is not marked.
 */
inline void InitMarked(Tcl_DString *ds, std::size_t size) {
    const std::size_t room = jvhtml::kLongestEntity * size + jvhtml::kWriteRoom;
    Tcl_DStringInit(ds);
    Tcl_DStringSetLength(ds, jvhtml::AsTclSize(room));
    std::memset(Tcl_DStringValue(ds), '\x01', room);
    Tcl_DStringSetLength(ds, 0);
}

} // namespace reference

#endif /* JVHTML_TESTS_REFERENCE_H */
