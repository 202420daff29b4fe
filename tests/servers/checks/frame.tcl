# frame -- three virtual servers, two with the module: which
# interpreters of each have the commands.

withServer $prefix $work [list s1 $module s2 $module s3 {}] {
    foreach server {s1 s2} {
        set port [dict get $setup ports $server]
        set contexts [harness::get $port /jvtest/contexts]
        foreach {context got} $contexts {
            expect "$server, $context interpreter" $got $probe
        }
        puts "$server: the commands work in the [join [dict keys $contexts] {, }] interpreters"
    }
    set contexts [harness::get [dict get $setup ports s3] /jvtest/contexts]
    foreach {context got} $contexts {
        expect "s3 (without the module), $context interpreter" $got $harness::probeWithout
    }
    puts "s3: no jv_ command in any of its interpreters"
}
