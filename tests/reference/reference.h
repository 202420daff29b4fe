/*
 * reference.h --
 *
 *	The escaper and the decoder written the plainest way, one byte at a
 *	time with one append each, straight from their definitions. The fast
 *	routines must give exactly what these give; the tests, fuzzers and
 *	benchmarks compare against them.
 */

#ifndef JVHTML_TESTS_REFERENCE_H
#define JVHTML_TESTS_REFERENCE_H

#include <tcl.h>

#include <cstring>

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

} // namespace reference

#endif /* JVHTML_TESTS_REFERENCE_H */
