# report.tcl ROUTINES.csv COMMANDS.tsv -- one Markdown table of the benchmark
# medians: the routines in MB/s beside memcpy and the byte-at-a-time
# reference, the commands in microseconds per call beside the Tcl idioms.

lassign $argv routinesFile commandsFile

# Median throughput of each routine, by name/kind/size, in MB/s.
set in [open $routinesFile]
foreach line [split [read $in] \n] {
    set fields [split $line ,]
    set name [string trim [lindex $fields 0] \"]
    if {![regexp {^(\w+)/kind:(\d)/size:(\d+)_median$} $name -> routine kind size]} {
        continue
    }
    set mbps([list $routine $kind $size]) [expr {[lindex $fields 5] / 1e6}]
}
close $in

proc cell {format value} {
    return [format $format $value]
}

set kinds {clean page special}
puts "| what | input | size | jvhtml | compared with | its figure | ratio |"
puts "|---|---|---:|---:|---|---:|---:|"
foreach {routine reference} {QuoteHtml QuoteHtmlReference UnquoteHtml UnquoteHtmlReference
                             ParseAttributes {}} {
    foreach kind {0 1 2} {
        foreach size {32 4096 1048576} {
            set key [list $routine $kind $size]
            if {![info exists mbps($key)]} {
                continue
            }
            set mine $mbps($key)
            set input "[lindex $kinds $kind] text"
            set copy $mbps([list Memcpy $kind $size])
            puts [format "| `%s` | %s | %d B | %.0f MB/s | memcpy | %.0f MB/s | %.2f |" \
                      $routine $input $size $mine $copy [expr {$mine / $copy}]]
            if {$reference ne ""} {
                set theirs $mbps([list $reference $kind $size])
                puts [format "| `%s` | %s | %d B | %.0f MB/s | byte-at-a-time reference | %.0f MB/s | %.1f× |" \
                          $routine $input $size $mine $theirs [expr {$mine / $theirs}]]
            }
        }
    }
}

array set idiom {
    jv_quotehtml {`string map` of the five characters}
    jv_unquotehtml {reverse `string map` of the six sequences}
    jv_attributes2set {`regexp` parser into a set}
}
set in [open $commandsFile]
foreach line [split [string trim [read $in]] \n] {
    lassign [split $line \t] command input bytes moduleUs tclUs
    puts [format "| `%s` | %s | %d B | %.3g µs | %s | %.3g µs | %.1f× |" \
              $command $input $bytes $moduleUs $idiom($command) $tclUs [expr {$tclUs / $moduleUs}]]
}
close $in
