# global -- the module in the global modules section instead of a
# virtual server's: the module logs where it belongs, the server reports
# the failed load in its own words and stops, without a crash.

set setup [harness::configure $prefix [harness::workFolder $work] \
               -servers [list s1 {}] -library $library -globalModule $module]
set status [expectRefused $prefix $setup $module \
                "jvhtml: load it in ns/server/NAME/modules, not in ns/modules" \
                "with the module in its global modules section"]
puts "the module in the global modules section: the server logs \"[join [moduleLines $setup] \n]\" and its failed load, and stops with status $status"
