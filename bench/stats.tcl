# stats.tcl -- the median and the spread of timed runs, the one definition
# that every script of bench/ reports with (bench/peers.py, in Python,
# computes the same). Sourced; defines procedures only.
#
# Of n values sorted, counted from 0: the median is the value at n/2 for n
# odd, the mean of those at n/2 - 1 and n/2 for n even; the quartiles are
# the values at floor(n/4) and n - 1 - floor(n/4), as many values lying
# beyond each; the spread is the width between the quartiles over the
# median.

proc median {values} {
    set sorted [lsort -real $values]
    set n [llength $sorted]
    if {$n == 0} {
        error "median of no values"
    }
    set middle [expr {$n / 2}]
    if {$n % 2} {
        return [lindex $sorted $middle]
    }
    return [expr {([lindex $sorted $middle-1] + [lindex $sorted $middle]) / 2.0}]
}

# The lower and the upper quartile of the values.
proc quartiles {values} {
    set sorted [lsort -real $values]
    set n [llength $sorted]
    if {$n == 0} {
        error "quartiles of no values"
    }
    return [list [lindex $sorted [expr {$n / 4}]] [lindex $sorted [expr {$n - 1 - $n / 4}]]]
}

# The width between the quartiles, over the median.
proc spread {values} {
    lassign [quartiles $values] low high
    return [expr {($high - $low) / double([median $values])}]
}
