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
#   library FILE  jvhtml::sanitize, from the module's Tcl library installed
#                 under the server's home, in a page that sources none:
#                 its answers for tests/sanitize/answers.tcl are those in
#                 FILE (jvhost's), byte for byte
#   roundtrip     a 64 MiB request body through both codec commands
#   oversized     a result too long for Tcl: the command's error and its
#                 code, and the server still serving
#   global        the module in the global modules section instead of a
#                 virtual server's: the module logs where it belongs, the
#                 server reports the failed load in its own words and
#                 stops, without a crash
#   refused VERSION  the module built for Tcl VERSION, another line than
#                 the server's: the module logs one line naming both
#                 versions and what to do, and the server reports the
#                 failed load and stops, without a crash
#   config        the configuration snippet of examples/config appended to
#                 the stock configuration files the server installs: the
#                 module is in their server; and appended to files whose
#                 server it cannot tell, the server stops with its message
#   adp           the ADP examples examples/adp/comment.adp and
#                 sanitize.adp (with the library where the server sources
#                 it, in a home mirrored from the server's), served from
#                 the page root, answer as tests/examples/adp records,
#                 byte for byte
#   sets          what the server does with the sets jv_attributes2set
#                 makes: the handles it hands out and hands out again after
#                 ns_set free, and the sets it frees at the end of a
#                 request (over one keep-alive connection and over a new
#                 one), of a scheduled procedure's run, of a thread's script
#                 and of the startup library
#   platform MACHINE ORDER
#                 the server runs on the processor MACHINE, of byte order
#                 ORDER, as its Tcl's tcl_platform names them (x86_64
#                 littleEndian, s390x bigEndian), with the module working
#   ports         a port of the configuration taken by another process
#                 before the server listens: the server starts again on
#                 fresh ports and serves there, the first run's log kept
#   load SECONDS  64 connections of wrk for SECONDS on a page calling the
#                 three commands, every answer compared with the one
#                 expected; prints requests/s and latency
#   soak MINUTES  the same load for MINUTES, one wrk run a minute, with
#                 connection threads never recycled; samples the server's
#                 resident memory after each minute and prints its growth
#                 per million requests over the second half

set here [file dirname [file normalize [info script]]]
source [file join $here .. .. harness harness.tcl]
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
# stops the server and checks its log. The setup set is the one the server
# runs with (its ports may be others than those asked for).
proc withStarted {prefix setup body} {
    set handle [harness::start $prefix $setup]
    set failed [catch {
        uplevel 1 [list set setup [dict get $handle setup]]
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

# The stock configuration files of the server in prefix, each with how the
# test runs it on port: pages (the folder it serves pages from), and lines
# before its own (head) and after them (tail), and environment variables
# (environment), that give the test's port, address and logs (a server takes
# the first value of a parameter; where the file takes such values from
# nsd_ environment variables, they are given so).
proc stockFiles {prefix work port} {
    if {[harness::kind $prefix] eq "aolserver"} {
        # base.tcl makes its home the folder of the configuration, the
        # work folder, and the page root a folder under it; the modules
        # are in the prefix. Its control port gets a port of the system's
        # choosing.
        return [list base.tcl [dict create pages [file join $work servers server1 pages] \
            head [configLines [list \
                ns/parameters home $prefix \
                ns/parameters serverlog [file join $work server.log] \
                ns/parameters pidfile [file join $work nsd.pid] \
                ns/server/server1/module/nssock address 127.0.0.1 \
                ns/server/server1/module/nssock hostname 127.0.0.1 \
                ns/server/server1/module/nssock port $port \
                ns/server/server1/module/nslog file [file join $work access.log] \
                ns/server/server1/module/nscp port 0]]]]
    }
    # nsd-config.tcl sets LANG to en_US.UTF-8, which a machine may lack,
    # and NaviServer then refuses to start: a line after it (tail) sets a
    # locale that every machine has.
    return [list \
        conf/nsd-config.tcl [dict create pages [file join $work pages] \
            environment [list nsd_httpport $port nsd_ipaddress 127.0.0.1 \
                             nsd_hostname 127.0.0.1 nsd_logdir $work \
                             nsd_pagedir [file join $work pages]] \
            tail "set ::env(LANG) C.UTF-8\n"] \
        conf/simple-config.tcl [dict create pages [file join $work pages] \
            head [configLines [list \
                ns/parameters logdir $work \
                ns/server/default/module/nssock address 127.0.0.1 \
                ns/server/default/module/nssock port $port \
                ns/server/default/fastpath pagedir [file join $work pages]]]]]
}

# The stock file file of the server in prefix with the text snippet
# appended, run on port as stockFiles says: for stockSetup, the text and
# the environment variables.
proc stockConfiguration {prefix work file snippet port} {
    set how [dict merge {head {} tail {} environment {}} \
                 [dict get [stockFiles $prefix $work $port] $file]]
    set text [dict get $how head][readFile [file join $prefix $file]]\n
    append text [dict get $how tail] $snippet
    return [list $text [dict get $how environment]]
}

# Writes a configuration into work/nsd.tcl and returns a setup for
# harness::start, of the one server listening on a free port and reading
# the module; its log is work/server.log. The command prefix write, called
# with the port, returns the configuration's text and the environment
# variables the server gets (NAME VALUE ...).
proc stockSetup {prefix work module write} {
    set port [harness::freePort]
    lassign [{*}$write $port] text environment
    set config [file join $work nsd.tcl]
    set channel [open $config w]
    puts -nonewline $channel $text
    close $channel
    return [dict create config $config log [file join $work server.log] \
                ports [list server $port] reads [list $prefix $config $work $module] \
                environment $environment remake [info level 0]]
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

# Sends requests one after another over one connection that stays open
# between them (HTTP/1.1 keep-alive) and returns their bodies; requests is
# a list of a method, a path and a body for each. Fails when an answer is
# not 200, or the server closes the connection or takes more than timeout
# seconds over an answer.
proc keepAlive {port requests {timeout 60}} {
    set channel [socket 127.0.0.1 $port]
    fconfigure $channel -translation binary -blocking 0
    set bodies {}
    try {
        foreach {method path body} $requests {
            puts -nonewline $channel "$method $path HTTP/1.1\r\nHost: 127.0.0.1:$port\r\nConnection: keep-alive\r\nContent-Type: text/plain\r\nContent-Length: [string length $body]\r\n\r\n$body"
            flush $channel
            set deadline [expr {[clock milliseconds] + $timeout * 1000}]
            set data {}
            while 1 {
                append data [read $channel]
                set end [string first \r\n\r\n $data]
                if {$end >= 0} {
                    set head [string range $data 0 [expr {$end - 1}]]
                    if {![regexp -nocase -line {^content-length:\s*(\d+)\r?$} $head -> length]} {
                        error "$method $path: an answer without a length:\n$head"
                    }
                    if {[string length $data] >= $end + 4 + $length} {
                        break
                    }
                }
                if {[eof $channel]} {
                    error "$method $path: the server closed the connection after [llength $bodies] answers"
                }
                if {[clock milliseconds] > $deadline} {
                    error "$method $path: no whole answer within $timeout s"
                }
                after 10
            }
            if {![regexp {^HTTP/1\.[01] 200 } $head]} {
                error "$method $path answered: [lindex [split $head \n] 0]"
            }
            lappend bodies [string range $data $end+4 [expr {$end + 3 + $length}]]
        }
    } finally {
        close $channel
    }
    return $bodies
}

# The handles that sets made by the steps of jvtest_sets_steps get, as a
# dict of names and handles: a new set takes the letter d and the number of
# sets the interpreter holds, or, when a set already has that number, the
# next number up that none has.
proc expectedHandles {steps} {
    set live {}
    set handles {}
    foreach {step name} $steps {
        if {$step eq "free"} {
            dict unset live $name
            continue
        }
        set number [dict size $live]
        while {"d$number" in [dict values $live]} {
            incr number
        }
        dict set live $name d$number
        dict set handles $name d$number
    }
    return $handles
}

# The lines of the server's log that the module wrote, each from its
# severity on, without the server's stamp.
proc moduleLines {setup} {
    set lines {}
    foreach {-> line} [regexp -all -inline -line {\] (\S+: jvhtml: .*)$} [harness::logText $setup]] {
        lappend lines $line
    }
    return $lines
}

# Starts the server of setup, whose configuration loads the module file
# module in a way the module refuses: fails unless the server stops before
# it listens, with a failing status of its own and without a crash, having
# logged line as an error, the only line of the module, and its own lines
# of a module that failed to load. what says what the server was started
# with. Returns the server's status.
proc expectRefused {prefix setup module line what} {
    if {![catch {harness::start $prefix $setup} message]} {
        harness::stop $message
        error "the server started $what"
    }
    if {![regexp {ended with status (\d+) before} $message -> status] || $status == 0} {
        error "the server did not stop with a failing status of its own:\n$message"
    }
    set log [harness::logText $setup]
    if {[regexp {fatal signal|Segmentation|==\d+==ERROR} $log crash]} {
        error "the server crashed ($crash):\n[harness::logTail $setup]"
    }
    expect "the module's lines in the log, started $what" [moduleLines $setup] [list "Error: $line"]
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
    return $status
}

# Memory is not measured in a server with the sanitizers' runtime, which
# keeps freed memory back to find its later use.
set sanitized [expr {[info exists env(JVHTML_SERVER_PRELOAD)] && $env(JVHTML_SERVER_PRELOAD) ne ""}]

# Fails when the resident memory in KiB, before and after sets of bytes
# bytes in all were made and left to the server, grew by a quarter of that
# or more: then the server kept them.
proc expectFreed {what before after bytes} {
    if {$after - $before > $bytes / 1024 / 4} {
        error "$what: the server's resident memory grew from $before KiB to $after KiB, with [expr {$bytes / 1024}] KiB in sets left to it"
    }
}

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
    library {
        set channel [open [lindex $args 0] rb]
        set expected [read $channel]
        close $channel
        set answers [file join $here .. sanitize answers.tcl]
        withServer $prefix $work [list s1 $module] {
            set port [dict get $setup ports s1]
            set got [harness::get $port /jvtest/sanitize?[::http::formatQuery file $answers]]
            if {$got ne $expected} {
                set lines [split $got \n]
                set wanted [split $expected \n]
                for {set i 0} {$i < [llength $wanted] && [lindex $lines $i] eq [lindex $wanted $i]} {incr i} {}
                error "jvhtml::sanitize in the page answers otherwise than jvhost, first at line [expr {$i + 1}]:\n  got      [lindex $lines $i]\n  expected [lindex $wanted $i]"
            }
            puts "[harness::get $port /jvtest/version]: jvhtml::sanitize is in the page, without a source, and gives jvhost's [llength [split [string trim $expected] \n]] answers byte for byte"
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
            if {[lindex $answer 4] < 9} {
                expect "the oversized call" $answer [list 1 {jv_quotehtml: result would be longer than the longest string Tcl can hold (2147483646 bytes)} {JVHTML LIMIT} {&lt;ok&gt;} 8.6]
                set outcome "fails with the module's error"
            } else {
                # Past Tcl 8.6's longest string, well within Tcl 9's.
                expect "the oversized call" $answer [list 0 2147483652 {} {&lt;ok&gt;} 9.0]
                set outcome "gives its result of 2147483652 bytes"
            }
            expect "a request after it" [harness::get $port /jvtest/probe] $probe
            puts "the call whose result is one entity past Tcl 8.6's longest string $outcome; the server goes on serving"
        }
    }
    global {
        set setup [harness::configure $prefix [harness::workFolder $work] \
                       -servers [list s1 {}] -library $library -globalModule $module]
        set status [expectRefused $prefix $setup $module \
                        "jvhtml: load it in ns/server/NAME/modules, not in ns/modules" \
                        "with the module in its global modules section"]
        puts "the module in the global modules section: the server logs \"[join [moduleLines $setup] \n]\" and its failed load, and stops with status $status"
    }
    refused {
        # The module of a build for another Tcl line than the server's,
        # whose version is the argument.
        set built [lindex $args 0]
        withServer $prefix $work [list s1 {}] {
            set version [harness::get [dict get $setup ports s1] /jvtest/version]
        }
        if {![regexp {on Tcl (\S+)$} $version -> running]} {
            error "no Tcl version in \"$version\""
        }
        set variable [expr {[harness::kind $prefix] eq "aolserver" ? "AOLSERVER" : "NAVISERVER"}]
        set setup [harness::configure $prefix [harness::workFolder $work] \
                       -servers [list s1 $module] -library $library]
        set status [expectRefused $prefix $setup $module \
                        "jvhtml: built for Tcl $built, this server runs Tcl $running: build it for this server with make install $variable=DIR" \
                        "with a module built for Tcl $built"]
        puts "$version, with the module built for Tcl $built: the server logs \"[join [moduleLines $setup] \n]\" and its failed load, and stops with status $status"
    }
    config {
        set snippet [configSnippet $prefix $module]
        # The port does not change which files there are, nor their pages.
        dict for {file how} [stockFiles $prefix $work {}] {
            harness::workFolder $work
            set setup [stockSetup $prefix $work $module \
                           [list stockConfiguration $prefix $work $file $snippet]]
            if {[catch {
                withStarted $prefix $setup {
                    set answer [probeStock $setup [dict get $how pages]]
                }
            } message options]} {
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
                           -servers {s1 {} s2 {}} -library $library -append $line\n$snippet]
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
        # Each request: its page, its query, and the file that holds the
        # answer. The first has markup and quotes in every field and a
        # character outside ASCII, sent as UTF-8, that comes back as the
        # same bytes; the second has no query, so that every field is
        # empty; the third a comment with hostile and allowed markup.
        set requests [list \
            comment.adp [::http::formatQuery name "Tom \"<b>\" O'Brien" \
                 comment "Fish & Chips </blockquote><script>alert('x')</script> caf\u00e9" \
                 tag {href="/shop?fish=1&amp;chips=2" title='Fish &amp; "Chips"' onclick=alert(1) nowrap}] \
                comment.out \
            comment.adp {} comment.empty.out \
            sanitize.adp [::http::formatQuery comment "<p>Fish & <b>chips</b> at <a href=https://www.example.com/menu title='a > b' onclick=alert(1)>the menu</a>, <a href=mailto:tom@example.com>mail</a> <a href=//evil.example/>x</a><script>alert(1)</script><img src=x onerror=alert(1)> caf\u00e9 <i>unclosed"] \
                sanitize.out]
        # sanitize.adp calls jvhtml::sanitize, from the library that the
        # server sources for a module loaded as jvhtml: here the
        # checkout's, in the server's folder for it in a home mirrored
        # from the server's (see mirror_home.sh).
        set home $work-home
        file delete -force $home
        exec [file join $here mirror_home.sh] $prefix $home
        set folder [expr {[harness::kind $prefix] eq "aolserver" ? "modules/tcl/jvhtml" : "tcl/jvhtml"}]
        file mkdir [file join $home $folder]
        file copy [file join $harness::source tcl sanitize.tcl] [file join $home $folder]
        withServer $home $work [list s1 $module] {
            set port [dict get $setup ports s1]
            set pages [file join [file dirname [dict get $setup config]] pages-s1]
            file copy [file join $harness::source examples adp comment.adp] \
                [file join $harness::source examples adp sanitize.adp] $pages
            foreach {page query file} $requests {
                set answer [harness::request $port /$page?$query]
                expect "status of /$page?$query" [dict get $answer code] 200
                expect "type of /$page?$query" \
                    [lindex [split [dict get $answer headers content-type] \;] 0] text/html
                set channel [open [file join $harness::source tests examples adp $file] rb]
                set expected [read $channel]
                close $channel
                if {[dict get $answer body] ne $expected} {
                    error "/$page?$query answered:\n[dict get $answer body]\nnot the bytes of $file:\n$expected"
                }
                puts "/$page?$query: [string length $expected] bytes as in $file"
            }
        } -adp /*.adp
    }
    sets {
        # What jvtest_read_set reads through a handle that names no set, in
        # the server's words.
        if {[harness::kind $prefix] eq "aolserver"} {
            set noSuchSet {no such set: %s}
        } else {
            set noSuchSet {no such set: '%s'}
        }
        proc gone {handle} {
            list 1 [format $::noSuchSet $handle]
        }
        # One connection thread, so that every request runs in the same
        # interpreter; and a big set for the startup library to leave.
        set startupBytes [expr {48 * 1024 * 1024}]
        set setup [harness::configure $prefix [harness::workFolder $work] \
                       -servers [list s1 $module] -library $library -threads 1 \
                       -append [configLines [list ns/server/s1/jvtest startupset $startupBytes]]]
        withStarted $prefix $setup {
            set port [dict get $setup ports s1]
            # The startup library's set, first: its handle was copied into
            # this interpreter with its variable but names no set here, and
            # the set no longer takes memory.
            lassign [harness::get $port /jvtest/sets/startup] handle during now copied read
            expect "the startup library's handle in a connection" [list $copied $read] \
                [list 1 [gone $handle]]
            if {$sanitized} {
                puts "the startup library's set: memory not measured with the sanitizers"
            } elseif {$during - $now < $startupBytes / 1024 / 2} {
                error "the startup library's set of $startupBytes bytes: the server's resident memory was $during KiB with it and is $now KiB now"
            } else {
                puts "the startup library's set of $startupBytes bytes: $during KiB of resident memory with it, $now KiB after startup; its handle $handle, copied into a connection, names no set there"
            }

            # Within one request.
            set cases {
                {the set made last, freed: the next set gets its handle}
                {make a make b free b make c}
                {handles {a d0 b d1 c d1} reads {b {0 {set c}}}}

                {a freed handle goes to a set made when that many sets are there}
                {make a make b make c free b make d free a free c make e make f}
                {handles {a d0 b d1 c d2 d d3 e d1 f d2} reads {b {0 {set e}} a {1 d0} c {0 {set f}}}}

                {numbers that sets have are passed over}
                {make a make b make c free a make d make e}
                {handles {a d0 b d1 c d2 d d3 e d4} reads {a {1 d0}}}

                {the server's own sets count too}
                {headers h form f make a make b free b make c free a make d}
                {handles {h t0 f t1 a d2 b d3 c d3 d d4} reads {b {0 {set c}} a {1 d2}}}

                {ns_set create's sets and jv_attributes2set's share the numbers}
                {make a create b free b make c free a create d}
                {handles {a d0 b d1 c d1 d d2} reads {b {0 {set c}} a {1 d0}}}
            }
            # And a long run of steps, each set freed at random.
            expr {srand(20240501)}
            set steps {}
            set live {}
            for {set i 0} {$i < 400} {incr i} {
                if {[llength $live] && rand() < 0.45} {
                    set k [expr {int(rand() * [llength $live])}]
                    lappend steps free [lindex $live $k]
                    set live [lreplace $live $k $k]
                } else {
                    lappend steps [expr {rand() < 0.2 ? "create" : "make"}] s$i
                    lappend live s$i
                }
            }
            lappend cases {400 steps at random} $steps {}
            foreach {name steps expected} $cases {
                set answer [harness::request $port /jvtest/sets/steps -method POST -body $steps]
                set got [dict get $answer body]
                if {$expected eq ""} {
                    expect "$name: the handles" [dict get $got handles] [expectedHandles $steps]
                    continue
                }
                dict for {freed read} [dict get $expected reads] {
                    if {[lindex $read 0]} {
                        dict set expected reads $freed [gone [lindex $read 1]]
                    }
                }
                expect $name $got $expected
            }
            puts "in one request: [expr {[llength $cases] / 3}] runs of ns_set free and new sets get the handles expected"

            # From one request to the next: three over one keep-alive
            # connection, then one over a new connection.
            lassign [keepAlive $port [list GET /jvtest/sets/keep?request=1 {} \
                                           GET /jvtest/sets/kept {} \
                                           GET /jvtest/sets/keep?request=2 {}]] first kept second
            set third [harness::get $port /jvtest/sets/keep?request=3]
            set thread [lindex $first 0]
            expect "a request's set" $first [list $thread d0 {request 1} {}]
            expect "the next request, making no set" $kept [list $thread d0 [gone d0]]
            expect "the request after, making a set" $second [list $thread d0 {request 2} d0 {0 {request 2}}]
            expect "a request over a new connection" $third [list $thread d0 {request 3} d0 {0 {request 3}}]
            puts "from request to request: a set left to the server is gone in the next request on the same thread, over one keep-alive connection and over a new one, and its handle names the next request's first set"

            # A scheduled procedure, one run to the next.
            lassign [harness::get $port /jvtest/sets/scheduled] run1 run2 run3
            set thread [lindex $run1 0]
            expect "the scheduled procedure's runs" [list $run1 $run2 $run3] \
                [list [list $thread d0 {}] [list $thread d0 d0 [gone d0] {0 {run 1}}] \
                     [list $thread d0 d0 [gone d0] {0 {run 2}}]]
            puts "a scheduled procedure: the set of a run is gone in its next run on the same thread, and its handle names that run's set"

            # Requests and threads that leave big sets behind.
            if {$sanitized} {
                puts "sets left by requests and threads: memory not measured with the sanitizers"
            } else {
                set bytes [expr {1024 * 1024}]
                set count 64
                set before [harness::get $port /jvtest/rss]
                for {set i 0} {$i < $count} {incr i} {
                    set after [harness::get $port /jvtest/sets/leave -method POST \
                                   -body [list requests 1 $bytes]]
                }
                expectFreed "$count requests, each leaving a set of $bytes bytes" $before $after [expr {$count * $bytes}]
                puts "$count requests leave a set of $bytes bytes each: the server's memory goes from $before KiB to $after KiB"
                # A thread may keep memory of its own after it ends: under
                # qemu-aarch64 about 280 KiB each, whatever its sets. As many
                # threads leaving sets of one byte first show how much.
                set before $after
                set own [harness::get $port /jvtest/sets/leave -method POST -body [list threads $count 1]]
                set after [harness::get $port /jvtest/sets/leave -method POST -body [list threads $count $bytes]]
                expectFreed "$count threads, each leaving a set of $bytes bytes" \
                    [expr {2 * $own - $before}] $after [expr {$count * $bytes}]
                puts "$count threads leave a set of $bytes bytes each: the server's memory goes from $own KiB to $after KiB, and from $before KiB to $own KiB with sets of one byte"
            }
        }
    }
    platform {
        lassign $args machine order
        withServer $prefix $work [list s1 $module] {
            set port [dict get $setup ports s1]
            expect "the server's processor and byte order" [harness::get $port /jvtest/platform] \
                [list $machine $order]
            expect "the module there" [harness::get $port /jvtest/probe] $probe
            puts "[harness::get $port /jvtest/version] runs on $machine ($order), the module with it"
        }
    }
    ports {
        # As another process would, between configure's probe of s2's port
        # and the server's bind. AOLserver stops at once; NaviServer runs
        # on without listening there.
        set setup [harness::configure $prefix [harness::workFolder $work] \
                       -servers [list s1 {} s2 $module] -library $library]
        set asked [dict get $setup ports]
        set taken [dict get $asked s2]
        set squatter [socket -server {} -myaddr 127.0.0.1 $taken]
        try {
            withStarted $prefix $setup {
                set ports [dict get $setup ports]
                if {[dict get $ports s2] == $taken} {
                    error "the server listens on $ports, after $asked was asked for and $taken taken"
                }
                expect "s2 on its new port" [harness::get [dict get $ports s2] /jvtest/probe] $probe
                expect "s1 on its new port" [harness::get [dict get $ports s1] /jvtest/probe] \
                    $harness::probeWithout
            }
        } finally {
            close $squatter
        }
        set first [readFile [dict get $setup log].taken-1]
        if {![regexp "failed to listen on \\\[?127\\.0\\.0\\.1\\\]?:$taken: Address already in use" $first]} {
            error "the first run's log says nothing of port $taken:\n$first"
        }
        puts "127.0.0.1:$taken taken before the server listened: it serves on [dict get $ports s1] and [dict get $ports s2] instead"

        # Without a way to write the configuration again, start fails and
        # says why.
        set setup [harness::configure $prefix [harness::workFolder $work] \
                       -servers [list s1 {}] -library $library]
        set port [dict get $setup ports s1]
        set squatter [socket -server {} -myaddr 127.0.0.1 $port]
        dict unset setup remake
        try {
            if {![catch {harness::start $prefix $setup} message options]} {
                harness::stop $message
                error "the server started on port $port, which another process holds"
            }
        } finally {
            close $squatter
        }
        expect "start's error code" [dict get $options -errorcode] [list HARNESS PORT_TAKEN $port]
        puts "without a remake, start fails: $message"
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
