# platform MACHINE ORDER -- the server runs on the processor MACHINE, of
# byte order ORDER, as its Tcl's tcl_platform names them (x86_64
# littleEndian, s390x bigEndian), with the module working.

lassign $args machine order
withServer $prefix $work [list s1 $module] {
    set port [dict get $setup ports s1]
    expect "the server's processor and byte order" [harness::get $port /jvtest/platform] \
        [list $machine $order]
    expect "the module there" [harness::get $port /jvtest/probe] $probe
    puts "[harness::get $port /jvtest/version] runs on $machine ($order), the module with it"
}
