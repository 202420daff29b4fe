# run.tcl PREFIX MODULE WORK CHECK ?ARG ...? -- one check of the module
# inside the real server installed in PREFIX (AOLserver or NaviServer),
# loading the module file MODULE (a path, or a bare name found in the
# server's bin folder); WORK is a scratch folder for the server's
# configuration and log. Exits 0 when the check passes and the server's log
# holds no error, bug or fatal line; a crash after the server has logged that
# it is exiting is the server's own and only reported.
#
# Checks:
#   script FILE   one tcltest file, run in a connection interpreter
#   frame         three virtual servers, two with the module: which
#                 interpreters of each have the commands
#   installed     the module, already installed under the server's home,
#                 loaded by the name given and working
#   roundtrip     a 64 MiB request body through both codec commands
#   oversized     a result too long for Tcl: the command's error, and the
#                 server still serving
#   global        the module in the global modules section instead of a
#                 virtual server's: the server reports the failed load in
#                 its own words and stops, without a crash
#   config        the configuration snippet of examples/config appended to
#                 the stock configuration files the server installs: the
#                 module is in their server; and appended to files whose
#                 server it cannot tell, the server stops with its message
#   adp           the ADP example examples/adp/comment.adp, served from the
#                 page root, answers as tests/examples/adp records, byte
#                 for byte
#   load SECONDS  64 connections of wrk for SECONDS on a page calling the
#                 three commands, every answer compared with the one
#                 expected; prints requests/s and latency
#   soak MINUTES  the same load for MINUTES, one wrk run a minute, with
#                 connection threads never recycled; samples the server's
#                 resident memory after each minute and prints its growth
#                 per million requests over the second half

set here [file dirname [file normalize [info script]]]
source [file join $here harness.tcl]
source [file join $here load.tcl]

lassign $argv prefix module work check
set prefix [file normalize $prefix]
set work [file normalize $work]
set args [lrange $argv 4 end]
set library [file join $here library]

# Runs body with setup and handle (see harness::configure and start) set,
# then stops the server and checks its log. Options go to configure.
proc withServer {prefix work servers body args} {
    global library
    set setup [harness::configure $prefix [harness::workFolder $work] \
                   -servers $servers -library $library {*}$args]
    uplevel 1 [list withStarted $prefix $setup $body]
}

# Starts the server of setup, runs body with setup and handle set, then
# stops the server and checks its log.
proc withStarted {prefix setup body} {
    set handle [harness::start $prefix $setup]
    set failed [catch {
        uplevel 1 [list set setup $setup]
        uplevel 1 [list set handle $handle]
        uplevel 1 $body
    } message options]
    set stopped [harness::stop $handle]
    if {$failed} {
        return -options $options $message
    }
    harness::checkStopped $stopped
}

proc expect {what got expected} {
    if {$got ne $expected} {
        error "$what:\n  got      $got\n  expected $expected"
    }
}

# The load test's connection threads and the number of its cases.
set loadThreads 8
set loadCases 60

# Fails when more connection interpreters served the load than there are
# connection threads: the server recycled a thread or an interpreter.
# Returns the interpreters' numbers and the requests each served.
proc checkInterpreters {port} {
    global loadThreads
    set interpreters [load::interpreters $port]
    if {[dict size $interpreters] > $loadThreads} {
        error "[dict size $interpreters] connection interpreters served the load on $loadThreads threads: $interpreters"
    }
    return $interpreters
}

# Prints the load's or the soak's summary line and keeps it in work/summary.
proc writeSummary {work line} {
    puts $line
    set channel [open [file join $work summary] w]
    puts $channel $line
    close $channel
}

# The text of a file.
proc readFile {path} {
    set channel [open $path]
    set text [read $channel]
    close $channel
    return $text
}

# The configuration snippet of examples/config for the server in prefix,
# naming the module file module for the bare jvhtml.so it names.
proc configSnippet {prefix module} {
    set file [file join $harness::source examples config [harness::kind $prefix].tcl]
    set escaped [string map {\\ \\\\ & \\&} [list $module]]
    if {![regsub {(\mns_param\s+jvhtml\s+)jvhtml\.so} [readFile $file] "\\1$escaped" snippet]} {
        error "$file names no jvhtml.so"
    }
    return $snippet
}

# Configuration lines that set, for each section, key and value of the
# list, that parameter.
proc configLines {parameters} {
    set lines {}
    foreach {section key value} $parameters {
        append lines [list ns_section $section] \n [list ns_param $key $value] \n
    }
    return $lines
}

# Writes the configuration text into work/nsd.tcl and returns a setup for
# harness::start, of the one server listening on port and reading the
# module; its log is work/server.log.
proc stockSetup {prefix work text port module} {
    set config [file join $work nsd.tcl]
    set channel [open $config w]
    puts -nonewline $channel $text
    close $channel
    return [dict create config $config log [file join $work server.log] \
                ports [list server $port] reads [list $prefix $config $work $module]]
}

# The answer of a page in the folder pages, written there for this, that
# shows whether the module's commands are in its interpreter.
set probePage {<%= [list [info commands jv_quotehtml] [jv_quotehtml {<&>"'}]] %>}
set probePageWith {jv_quotehtml {&lt;&amp;&gt;&quot;&#39;}}
proc probeStock {setup pages} {
    global probePage
    file mkdir $pages
    set channel [open [file join $pages probe.adp] w]
    puts -nonewline $channel $probePage
    close $channel
    return [harness::get [dict get $setup ports server] /probe.adp]
}

set probe $harness::probeWith

set failed [catch {switch -- $check {
    script {
        set file [file normalize [lindex $args 0]]
        withServer $prefix $work [list s1 $module] {
            set port [dict get $setup ports s1]
            set out [file join [file dirname [dict get $setup log]] tcltest.out]
            set query [::http::formatQuery file $file out $out]
            set body [harness::get $port /jvtest/script?$query]
            puts -nonewline $body
            if {![regexp {\njvtest: ok\n$} \n$body]} {
                error "[file tail $file] failed in [harness::get $port /jvtest/version]"
            }
            if {![regexp {Total\s+(\d+)\s+Passed\s+(\d+)\s+Skipped\s+(\d+)\s+Failed\s+0} $body -> total]
                || $total == 0} {
                error "no tcltest totals in the answer"
            }
            puts "[harness::get $port /jvtest/version]: $total tests of [file tail $file] passed"
        }
    }
    frame {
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
    }
    installed {
        withServer $prefix $work [list s1 $module] {
            expect "the module loaded as $module" \
                [harness::get [dict get $setup ports s1] /jvtest/probe] $probe
            puts "[harness::get [dict get $setup ports s1] /jvtest/version]: $module loads and works"
        }
    }
    roundtrip {
        # Every byte value but NUL, in UTF-8, mostly plain text with the
        # special bytes spread through it: 64 MiB in all.
        set piece "Fish & 'Chips' <b class=\"x\">caf\u00e9 \u20ac [encoding convertfrom utf-8 "\xF0\x9F\x98\x80"]</b>\t&amp;\n"
        set text [string repeat $piece [expr {64 * 1024 * 1024 / [string length [encoding convertto utf-8 $piece]]}]]
        set bytes [encoding convertto utf-8 $text]
        withServer $prefix $work [list s1 $module] {
            set answer [harness::request [dict get $setup ports s1] /jvtest/roundtrip \
                            -method POST -body $bytes -type "text/plain; charset=utf-8"]
            expect "status" [dict get $answer code] 200
            if {[dict get $answer body] ne $bytes} {
                error "the [string length $bytes] bytes came back as [string length [dict get $answer body]] other bytes"
            }
            expect "length of the escaped form in bytes" [dict get $answer headers x-quoted-length] \
                [string length [encoding convertto utf-8 \
                                    [string map {& &amp; < &lt; > &gt; \" &quot; ' &#39;} $text]]]
            puts "[string length $bytes] bytes round-trip through jv_quotehtml and jv_unquotehtml"
        }
    }
    oversized {
        withServer $prefix $work [list s1 $module] {
            set port [dict get $setup ports s1]
            set answer [harness::get $port /jvtest/oversized -timeout 300]
            if {[lindex $answer 3] < 9} {
                expect "the oversized call" $answer [list 1 {jv_quotehtml: result would be longer than the longest string Tcl can hold (2147483646 bytes)} {&lt;ok&gt;} 8.6]
                set outcome "fails with the module's error"
            } else {
                # Past Tcl 8.6's longest string, well within Tcl 9's.
                expect "the oversized call" $answer [list 0 2147483652 {&lt;ok&gt;} 9.0]
                set outcome "gives its result of 2147483652 bytes"
            }
            expect "a request after it" [harness::get $port /jvtest/probe] $probe
            puts "the call whose result is one entity past Tcl 8.6's longest string $outcome; the server goes on serving"
        }
    }
    global {
        set setup [harness::configure $prefix [harness::workFolder $work] \
                       -servers [list s1 {}] -library $library -globalModule $module]
        if {![catch {harness::start $prefix $setup} message]} {
            harness::stop $message
            error "the server started with the module in its global modules section"
        }
        if {![regexp {ended with status (\d+) before} $message -> status] || $status == 0} {
            error "the server did not stop with a failing status of its own:\n$message"
        }
        set log [harness::logText $setup]
        if {[harness::kind $prefix] eq "aolserver"} {
            set failedInit "Error: modload: init $module of Ns_ModuleInit returned: -1"
        } else {
            set failedInit "Error: modload: $module: Ns_ModuleInit returned: NS_ERROR"
        }
        foreach line [list $failedInit "Fatal: modload: failed to load module '$module'"] {
            if {[string first "\] $line" $log] < 0} {
                error "no line \"$line\" in the log:\n[harness::logTail $setup]"
            }
        }
        if {[regexp {fatal signal|Segmentation|==\d+==ERROR} $log crash]} {
            error "the server crashed ($crash):\n[harness::logTail $setup]"
        }
        puts "the module in the global modules section: the server logs \"$failedInit\" and stops with status $status"
    }
    config {
        set snippet [configSnippet $prefix $module]
        set port [harness::freePort]
        # Each stock file as it is installed, with the snippet appended.
        # Lines before it (head) give the test's port, address and logs: a
        # server takes the first value of a parameter. Where the file takes
        # such values from nsd_ environment variables, they are given so.
        if {[harness::kind $prefix] eq "aolserver"} {
            # base.tcl makes its home the folder of the configuration, the
            # work folder, and the page root a folder under it; the modules
            # are in the prefix. Its control port gets a port of the
            # system's choosing.
            set stock [list base.tcl [dict create pages [file join $work servers server1 pages] \
                head [configLines [list \
                    ns/parameters home $prefix \
                    ns/parameters serverlog [file join $work server.log] \
                    ns/parameters pidfile [file join $work nsd.pid] \
                    ns/server/server1/module/nssock address 127.0.0.1 \
                    ns/server/server1/module/nssock hostname 127.0.0.1 \
                    ns/server/server1/module/nssock port $port \
                    ns/server/server1/module/nslog file [file join $work access.log] \
                    ns/server/server1/module/nscp port 0]]]]
        } else {
            # nsd-config.tcl sets LANG to en_US.UTF-8, which a machine may
            # lack, and NaviServer then refuses to start: a line after it
            # (tail) sets a locale that every machine has.
            set stock [list conf/nsd-config.tcl [dict create pages [file join $work pages] \
                environment [list nsd_httpport $port nsd_ipaddress 127.0.0.1 \
                                 nsd_hostname 127.0.0.1 nsd_logdir $work \
                                 nsd_pagedir [file join $work pages]] \
                tail "set ::env(LANG) C.UTF-8\n"]]
            lappend stock conf/simple-config.tcl [dict create pages [file join $work pages] \
                head [configLines [list \
                    ns/parameters logdir $work \
                    ns/server/default/module/nssock address 127.0.0.1 \
                    ns/server/default/module/nssock port $port \
                    ns/server/default/fastpath pagedir [file join $work pages]]]]
        }
        foreach {file how} $stock {
            set how [dict merge {head {} tail {} environment {}} $how]
            harness::workFolder $work
            set text [dict get $how head][readFile [file join $prefix $file]]\n
            append text [dict get $how tail] $snippet
            set setup [stockSetup $prefix $work $text $port $module]
            set environment [dict get $how environment]
            foreach {name value} $environment {
                set ::env($name) $value
            }
            set failed [catch {
                withStarted $prefix $setup {
                    set answer [probeStock $setup [dict get $how pages]]
                }
            } message options]
            foreach {name value} $environment {
                unset ::env($name)
            }
            if {$failed} {
                return -options $options "$file with the snippet: $message"
            }
            expect "a page of the server of $file with the snippet" $answer $probePageWith
            puts "$file with the snippet appended: a page of its server has jv_quotehtml"
        }
        # Files of the harness of two servers, s1 and s2, with the snippet
        # appended: the server that the variable names gets the module and
        # the other does not; without the variable, or with the name of no
        # server, the server stops with the snippet's message.
        foreach {line outcome} {
            {set server s2} {}
            {} {jvhtml: set server to the virtual server that loads the module}
            {set server s3} {jvhtml: ns/servers declares no virtual server "s3"}
        } {
            set setup [harness::configure $prefix [harness::workFolder $work] \
                           -servers {s1 {} s2 {}} -library $library]
            set channel [open [dict get $setup config] a]
            puts $channel $line
            puts -nonewline $channel $snippet
            close $channel
            set what "two servers and [expr {$line eq "" ? "no variable server" : "\"$line\""}]"
            if {$outcome eq ""} {
                withStarted $prefix $setup {
                    expect "s1 of $what" [harness::get [dict get $setup ports s1] /jvtest/probe] \
                        $harness::probeWithout
                    expect "s2 of $what" [harness::get [dict get $setup ports s2] /jvtest/probe] $probe
                }
                puts "$what: the module is in s2 only"
                continue
            }
            if {![catch {harness::start $prefix $setup} message]} {
                harness::stop $message
                error "$what: the server started"
            }
            if {[string first $outcome [harness::logText $setup]] < 0} {
                error "$what: no \"$outcome\" in the log:\n[harness::logTail $setup]"
            }
            puts "$what: the server stops with \"$outcome\""
        }
    }
    adp {
        # Each request: its query, and the file that holds the answer. The
        # first has markup and quotes in every field and a character outside
        # ASCII, sent as UTF-8, that comes back as the same bytes; the
        # second has no query, so that every field is empty.
        set requests [list \
            [::http::formatQuery name "Tom \"<b>\" O'Brien" \
                 comment "Fish & Chips </blockquote><script>alert('x')</script> caf\u00e9" \
                 tag {href="/shop?fish=1&amp;chips=2" title='Fish &amp; "Chips"' onclick=alert(1) nowrap}] \
                comment.out \
            {} comment.empty.out]
        withServer $prefix $work [list s1 $module] {
            set port [dict get $setup ports s1]
            set pages [file join [file dirname [dict get $setup config]] pages-s1]
            file copy [file join $harness::source examples adp comment.adp] $pages
            foreach {query file} $requests {
                set answer [harness::request $port /comment.adp?$query]
                expect "status of /comment.adp?$query" [dict get $answer code] 200
                expect "type of /comment.adp?$query" \
                    [lindex [split [dict get $answer headers content-type] \;] 0] text/html
                set channel [open [file join $harness::source tests examples adp $file] rb]
                set expected [read $channel]
                close $channel
                if {[dict get $answer body] ne $expected} {
                    error "/comment.adp?$query answered:\n[dict get $answer body]\nnot the bytes of $file:\n$expected"
                }
                puts "/comment.adp?$query: [string length $expected] bytes as in $file"
            }
        } -adp /*.adp
    }
    load {
        set seconds [lindex $args 0]
        withServer $prefix $work [list s1 $module] {
            set port [dict get $setup ports s1]
            set cases [file join $work cases]
            load::writeCases $cases $loadCases
            # The comparison itself: against answers each one byte off,
            # every answer has to count as wrong.
            load::writeCases $cases.mangled $loadCases 1
            set control [load::run $port $cases.mangled 1]
            if {[dict get $control wrong] == 0 || [dict get $control matched] != 0} {
                error "with every expected answer changed, wrk counted [dict get $control wrong] wrong and [dict get $control matched] right"
            }
            set figures [load::run $port $cases $seconds]
            load::check $figures
            expect "a request after the load" [harness::get $port /jvtest/probe] $probe
            checkInterpreters $port
            writeSummary $work "[harness::get $port /jvtest/version]: [load::summary $figures]"
        } -threads $loadThreads
    }
    soak {
        set minutes [lindex $args 0]
        if {![string is integer -strict $minutes] || $minutes < 2} {
            error "a soak needs 2 minutes at least, its first half warming the server up, not '$minutes'"
        }
        withServer $prefix $work [list s1 $module] {
            set port [dict get $setup ports s1]
            set pid [lindex [dict get $handle pid] 0]
            set version [harness::get $port /jvtest/version]
            load::writeCases [file join $work cases] $loadCases
            set samples [list [load::rss $pid]]
            set counts {}
            puts "$version: VmRSS [lindex $samples 0] KiB before the load"
            for {set minute 1} {$minute <= $minutes} {incr minute} {
                set figures [load::run $port [file join $work cases] 60]
                load::check $figures
                lappend samples [load::rss $pid]
                lappend counts [dict get $figures requests]
                set interpreters [checkInterpreters $port]
                if {$minute == 1} {
                    set first [dict keys $interpreters]
                } elseif {[dict keys $interpreters] ne $first} {
                    error "the connection interpreters were [join $first {, }] after the first minute and are [join [dict keys $interpreters] {, }] now: the threads were recycled"
                }
                puts "minute $minute: [load::summary $figures]; VmRSS [lindex $samples end] KiB; interpreters [join $first {, }]"
                flush stdout
            }
            set half [expr {$minutes / 2}]
            set requests [tcl::mathop::+ {*}[lrange $counts $half end]]
            set growth [expr {([lindex $samples end] - [lindex $samples $half])
                              / ($requests / 1e6)}]
            set line [format "%s: soak of %d minutes, %d requests, VmRSS %d KiB before the load, %d KiB after minute %d, %d KiB at the end: %.1f KiB per million requests over minutes %d to %d (%d requests)" \
                $version $minutes [tcl::mathop::+ {*}$counts] [lindex $samples 0] \
                [lindex $samples $half] $half [lindex $samples end] $growth \
                [expr {$half + 1}] $minutes $requests]
            writeSummary $work $line
        } -threads $loadThreads -recycle 0
    }
    default {
        puts stderr "run.tcl: unknown check '$check'"
        exit 2
    }
}} message]
if {$failed} {
    puts stderr "FAILED: $message"
    exit 1
}
