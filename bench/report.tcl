# report.tcl ?-maxSpread F? ?-refused? ROUTINES.csv COMMANDS.tsv ?COMMANDS.tsv ...?
#
# One Markdown report of the benchmark medians, each beside its spread:
# the routines in MB/s beside memcpy and the byte-at-a-time reference, and
# each of their paths side by side; the
# command procedures beside their routine and the result path alone; the
# commands in microseconds per call beside the idioms, merged from the
# rows of any number of runs of bench/commands.tcl (in any interpreter);
# the same commands on Tcl 9 beside Tcl 8.6, where an interpreter ran on
# both; the commands alone on long inputs; the tokenizer apart from the
# set.
#
# A routine ratio whose either side spreads wider than F (default 0.25) is
# not printed: the row says it was refused. A command row carries the
# verdict of the run that measured it, which ran the case again while its
# spread was too wide and marks it refused if it stayed so. With -refused,
# prints instead the names of the routine benchmarks whose spread is too
# wide, one a line, so that the runner can run them again.

set maxSpread 0.25
set listRefused 0
while {[string match -* [lindex $argv 0]]} {
    switch -- [lindex $argv 0] {
        -maxSpread { set maxSpread [lindex $argv 1]; set argv [lrange $argv 2 end] }
        -refused { set listRefused 1; set argv [lrange $argv 1 end] }
        default { error "unknown option [lindex $argv 0]" }
    }
}
set argv [lassign $argv routinesFile]

# --- Routines: median MB/s and spread (coefficient of variation) ---------

set kinds {clean page special {random 1%} {random 5%} {random 20%} UTF-8 escaped markup}

# Google Benchmark's CSV; a benchmark run again later in the file replaces
# its earlier figures.
set in [open $routinesFile]
foreach line [split [read $in] \n] {
    set fields [split $line ,]
    set name [string trim [lindex $fields 0] \"]
    if {![regexp {^(.+)_(median|cv)$} $name -> base statistic]} {
        continue
    }
    set value [lindex $fields 5]
    if {$statistic eq "median"} {
        set mbps($base) [expr {$value / 1e6}]
    } else {
        set cv($base) $value
    }
}
close $in

if {$listRefused} {
    foreach base [lsort [array names cv]] {
        if {$cv($base) > $maxSpread} {
            puts $base
        }
    }
    exit 0
}

proc percent {spread} {
    return [format "±%.0f%%" [expr {100.0 * $spread}]]
}

# The ratio cell, or the refusal when either spread is too wide.
proc ratioCell {format ratio spreadA spreadB} {
    global maxSpread
    set widest [expr {max($spreadA, $spreadB)}]
    if {$widest > $maxSpread} {
        return [format "refused: spread %s" [percent $widest]]
    }
    return [format $format $ratio]
}

proc routineName {routine kind size} {
    return "$routine/kind:$kind/size:$size"
}

puts "### Routines\n"
puts "MB/s of input, median of the repetitions with its coefficient of variation\
      (the repetitions of all cases run in random order, so that a slow spell of the\
      machine falls on both sides of a ratio); ratios of jvhtml's MB/s over the\
      other's (beside memcpy: the share of its speed).\n"
puts "| routine | input | size | jvhtml | compared with | its figure | ratio |"
puts "|---|---|---:|---:|---|---:|---:|"
foreach {routine reference} {QuoteHtml QuoteHtmlReference UnquoteHtml UnquoteHtmlReference
                             ParseAttributes {}} {
    for {set kind 0} {$kind < [llength $kinds]} {incr kind} {
        foreach size {32 4096 1048576} {
            set key [routineName $routine $kind $size]
            if {![info exists mbps($key)]} {
                continue
            }
            set input "[lindex $kinds $kind] text"
            set mine [format "%.0f MB/s %s" $mbps($key) [percent $cv($key)]]
            set copy [routineName Memcpy 0 $size]
            puts [format "| `%s` | %s | %d B | %s | memcpy | %.0f MB/s %s | %s |" \
                      $routine $input $size $mine $mbps($copy) [percent $cv($copy)] \
                      [ratioCell %.2f [expr {$mbps($key) / $mbps($copy)}] $cv($key) $cv($copy)]]
            set other [routineName $reference $kind $size]
            if {$reference ne "" && [info exists mbps($other)]} {
                puts [format "| `%s` | %s | %d B | %s | byte-at-a-time reference | %.0f MB/s %s | %s |" \
                          $routine $input $size $mine $mbps($other) [percent $cv($other)] \
                          [ratioCell %.1f× [expr {$mbps($key) / $mbps($other)}] $cv($key) $cv($other)]]
            }
        }
    }
}

# Each path of the routines side by side: the x86-64 paths' CodecPath
# values in routines_bench.cpp, and the AVX-512 loops on 256-bit vectors
# after every path (NEON, 4, is timed only under emulation, not reported).
set pathColumns {0 scalar 1 SSE2 2 AVX2 3 {AVX-512 (512-bit)} 5 {AVX-512 (256-bit)}}

# A path's figure, or "not run" where the run has none.
proc pathCell {key} {
    global mbps cv
    if {![info exists mbps($key)]} {
        return "not run"
    }
    return [format "%.0f MB/s %s" $mbps($key) [percent $cv($key)]]
}

# The ratio of two paths' figures, or a dash where either did not run.
proc pathRatioCell {key other} {
    global mbps cv
    if {![info exists mbps($key)] || ![info exists mbps($other)]} {
        return "–"
    }
    return [ratioCell %.2f [expr {$mbps($key) / $mbps($other)}] $cv($key) $cv($other)]
}

set lines {}
foreach routine {QuoteHtml UnquoteHtml} {
    foreach size {1048576 4096 32} {
        for {set kind 0} {$kind < [llength $kinds]} {incr kind} {
            set base [routineName ${routine}OnPath $kind $size]
            set cells {}
            set any 0
            foreach {path name} $pathColumns {
                set any [expr {$any || [info exists mbps($base/path:$path)]}]
                lappend cells [pathCell $base/path:$path]
            }
            if {!$any} {
                continue
            }
            lappend cells [pathRatioCell $base/path:3 $base/path:2] \
                [pathRatioCell $base/path:3 $base/path:5]
            lappend lines [format "| `%s` | %s text | %d B | %s |" $routine [lindex $kinds $kind] \
                               $size [join $cells " | "]]
        }
    }
}
if {[llength $lines]} {
    puts "\n### Paths\n"
    puts "Each path of the routines on its own, whatever the processor would choose, in MB/s\
          of input (medians with their spread); the AVX-512 loops on 256-bit vectors are\
          not a path of the module, timed to compare both widths. Ratios: AVX-512 (512-bit)\
          over AVX2, and over the same loops on 256-bit vectors. A path the processor\
          cannot run is not run.\n"
    set header "| routine | input | size |"
    foreach {path name} $pathColumns {
        append header " $name |"
    }
    puts "$header AVX-512 over AVX2 | 512-bit over 256-bit |"
    puts "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"
    puts [join $lines \n]
}

puts "\n### Command procedures, routines and the result path\n"
puts "The command procedure called directly, with Tcl's conversion of its string result;\
      the routine alone into a fresh dynamic string; the result path alone (a dynamic\
      string of the same result, exported, handed to Tcl with ns_free and converted).\
      MB/s of input, medians.\n"
puts "| command | input | size | procedure | routine | procedure's time over routine's | result path alone | result path's share of the procedure |"
puts "|---|---|---:|---:|---:|---:|---:|---:|"
foreach {command routine resultPath} {QuoteHtmlCmd QuoteHtml QuoteResultPath
                                      UnquoteHtmlCmd UnquoteHtml UnquoteResultPath} {
    foreach kind {1 4 2} {
        foreach size {32 4096 1048576 16777216 67108864} {
            set key [routineName $command $kind $size]
            set alone [routineName $routine $kind $size]
            if {![info exists mbps($key)] || ![info exists mbps($alone)]} {
                continue
            }
            set path [routineName $resultPath $kind $size]
            set pathCells "– | –"
            if {[info exists mbps($path)]} {
                set pathCells [format "%.0f MB/s %s | %s" $mbps($path) [percent $cv($path)] \
                                   [ratioCell %.0f%% [expr {100.0 * $mbps($key) / $mbps($path)}] \
                                        $cv($key) $cv($path)]]
            }
            puts [format "| `%s` | %s text | %d B | %.0f MB/s %s | %.0f MB/s %s | %s | %s |" \
                      [string map {Cmd {}} $command] [lindex $kinds $kind] $size \
                      $mbps($key) [percent $cv($key)] $mbps($alone) [percent $cv($alone)] \
                      [ratioCell %.2f [expr {$mbps($alone) / $mbps($key)}] $cv($key) $cv($alone)] \
                      $pathCells]
        }
    }
}

puts "\n### The tokenizer apart from the set\n"
puts "| what | size | tokenizer and set | the same fields put alone | tokenizer's own |"
puts "|---|---:|---:|---:|---:|"
foreach size {4096 1048576} {
    set both ParseLongValues/size:$size
    set put SetPutLongValues/size:$size
    if {![info exists mbps($both)] || ![info exists mbps($put)]} {
        continue
    }
    set own [expr {1.0 / (1.0 / $mbps($both) - 1.0 / $mbps($put))}]
    puts [format "| `ParseAttributes -unquote`, values of 100 to 199 bytes | %d B | %.0f MB/s %s | %.0f MB/s %s | %s |" \
              $size $mbps($both) [percent $cv($both)] $mbps($put) [percent $cv($put)] \
              [ratioCell "%.0f MB/s" $own $cv($both) $cv($put)]]
}

# --- Commands: rows of bench/commands.tcl --------------------------------

set rows {}
foreach file $argv {
    set in [open $file]
    foreach line [split [read $in] \n] {
        set fields [split $line \t]
        if {[lindex $fields 0] eq "row"} {
            lappend rows [lrange $fields 1 end]
        }
    }
    close $in
}

puts "\n### Commands beside the idioms\n"
puts "Microseconds per call, median of the runs with the width of their middle half;\
      ratio: how many times faster jvhtml's command is. Both sides in the same\
      interpreter, taking turns.\n"
puts "| command | input | size | jvhtml | compared with | its figure | ratio | interpreter |"
puts "|---|---|---:|---:|---|---:|---:|---|"
foreach row $rows {
    lassign $row command input bytes against moduleUs moduleSpread otherUs otherSpread status host \
        faults
    if {$against eq "-"} {
        continue
    }
    if {$status eq "refused"} {
        set ratio "refused: spread [percent [expr {max($moduleSpread, $otherSpread)}]]"
    } else {
        set ratio [format %.1f× [expr {$otherUs / $moduleUs}]]
    }
    puts [format "| `%s` | %s | %d B | %.3g µs %s | %s | %.3g µs %s | %s | %s |" \
              $command $input $bytes $moduleUs [percent $moduleSpread] $against \
              $otherUs [percent $otherSpread] $ratio $host]
}

# The same interpreter on Tcl 8.6 and on Tcl 9 (its rows' labels differ
# only in the Tcl): each side's time on Tcl 9 over its time on Tcl 8.6.
set pairs {}
foreach row $rows {
    lassign $row command input bytes against moduleUs moduleSpread otherUs otherSpread status host \
        faults
    if {$against eq "-" || ![regexp {^(.*) on Tcl ((8|9)\.\S+)$} $host -> base patchlevel major]} {
        continue
    }
    dict set pairs [list $base $command $input $bytes $against] $major \
        [list $patchlevel $moduleUs $moduleSpread $otherUs $otherSpread $status]
}
set lines {}
dict for {key sides} $pairs {
    if {![dict exists $sides 8] || ![dict exists $sides 9]} {
        continue
    }
    lassign $key base command input bytes against
    lassign [dict get $sides 8] old oldModule oldModuleSpread oldOther oldOtherSpread oldStatus
    lassign [dict get $sides 9] new newModule newModuleSpread newOther newOtherSpread newStatus
    set cells {}
    foreach status [list $oldStatus $newStatus] moduleUs [list $oldModule $newModule] \
        otherUs [list $oldOther $newOther] {
        lappend cells [expr {$status eq "refused" ? "refused" : [format %.1f× [expr {$otherUs / $moduleUs}]]}]
    }
    lappend lines [format "| `%s` | %s | %d B | %s | %.3g µs %s | %.3g µs %s | %.2f | %.3g µs %s | %.3g µs %s | %.2f | %s | %s | %s (Tcl %s, %s) |" \
                       $command $input $bytes $against \
                       $oldModule [percent $oldModuleSpread] $newModule [percent $newModuleSpread] \
                       [expr {$newModule / $oldModule}] \
                       $oldOther [percent $oldOtherSpread] $newOther [percent $newOtherSpread] \
                       [expr {$newOther / $oldOther}] {*}$cells $base $old $new]
}
if {[llength $lines]} {
    puts "\n### Tcl 9 beside Tcl 8.6\n"
    puts "The rows above of an interpreter that ran on both Tcls, side by side: each side's\
          time on Tcl 9 over its time on Tcl 8.6 (above 1: slower on Tcl 9), and the ratio\
          on each Tcl. The two Tcls' runs took place one after the other, not taking turns,\
          so their times' ratio carries the machine's drift between them; each Tcl's own\
          ratio does not.\n"
    puts "| command | input | size | compared with | jvhtml on 8.6 | jvhtml on 9 | 9 over 8.6 | its figure on 8.6 | its figure on 9 | 9 over 8.6 | ratio on 8.6 | ratio on 9 | interpreter |"
    puts "|---|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---|"
    puts [join $lines \n]
}

puts "\n### Commands on long inputs\n"
puts "Page faults: the process's minor faults per call while the command ran, each a\
      fresh page of memory that the kernel zeroes.\n"
puts "| command | input | size | time per call | MB/s of input | page faults per call | interpreter |"
puts "|---|---|---:|---:|---:|---:|---|"
foreach row $rows {
    lassign $row command input bytes against moduleUs moduleSpread otherUs otherSpread status host \
        faults
    if {$against ne "-" && $bytes < 65536} {
        continue
    }
    puts [format "| `%s` | %s | %d B | %.4g ms %s | %.0f | %s | %s |" $command $input $bytes \
              [expr {$moduleUs / 1000.0}] [percent $moduleSpread] [expr {$bytes / $moduleUs}] \
              [expr {$faults eq "-" ? "-" : [format %.0f $faults]}] $host]
}
