# installed -- the module, already installed under the server's home,
# loaded by the name given and working (run by check_installed.sh and
# check_package.sh).

withServer $prefix $work [list s1 $module] {
    expect "the module loaded as $module" \
        [harness::get [dict get $setup ports s1] /jvtest/probe] $probe
    puts "[harness::get [dict get $setup ports s1] /jvtest/version]: $module loads and works"
}
