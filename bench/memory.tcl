# Peak memory of jv_attributes2set on a 64 MiB attribute text, against the
# size of the set it makes. Run in jvhost:
#
#   jvhost jvhtml.so bench/memory.tcl ?-unquote? value|tags
#
# Prints the keys and values the set holds, what the set occupies (resident
# size after the call less before it), and how far the peak during the call
# rose above that: what the call used besides the set.

lassign [lreverse $argv] kind option
set size [expr {64 << 20}]
switch -- $kind {
    value { set text a=[string repeat x [expr {$size - 2}]] }
    tags {
        set unit {href="/a/b.html?x=1&amp;y=2" class=nav nowrap }
        set text [string repeat $unit [expr {$size / [string length $unit]}]]
    }
}

# The process's current and peak resident size in KiB.
proc residentKiB {which} {
    set status [open /proc/self/status]
    regexp "$which:\\s+(\\d+)" [read $status] -> kib
    close $status
    return $kib
}

# Start the peak afresh from the current size.
set clear [open /proc/self/clear_refs w]
puts $clear 5
close $clear
set before [residentKiB VmRSS]
set set [jv_attributes2set {*}$option $text]
set peak [residentKiB VmHWM]
set after [residentKiB VmRSS]
set bytes 0
for {set i 0} {$i < [ns_set size $set]} {incr i} {
    incr bytes [string length [ns_set key $set $i]]
    incr bytes [string length [ns_set value $set $i]]
}
puts [format "%s text of %.0f MiB, %s: %d fields with %.1f MiB of keys and values;\
              the set occupies %.1f MiB; the peak rose %.1f MiB above that" \
          $kind [expr {[string length $text] / 1048576.0}] [expr {$option eq "" ? "plain" : $option}] \
          [ns_set size $set] [expr {$bytes / 1048576.0}] [expr {($after - $before) / 1024.0}] \
          [expr {($peak - $after) / 1024.0}]]
