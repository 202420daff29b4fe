# config -- the configuration snippet of examples/config appended to
# the stock configuration files the server installs: the module is in
# their server; and appended to files whose server it cannot tell, the
# server stops with its message.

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
