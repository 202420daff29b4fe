# common.tcl -- what several checks of checks/ share: starting a server
# around a script, comparing, reading files, writing configuration lines,
# the module refused at load, and the load's and the soak's threads.
# Sourced by run.tcl, which sets here, library and the check's arguments.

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

# Fails, saying what it was, when got is not expected.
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

# Configuration lines that set, for each section, key and value of the
# list, that parameter.
proc configLines {parameters} {
    set lines {}
    foreach {section key value} $parameters {
        append lines [list ns_section $section] \n [list ns_param $key $value] \n
    }
    return $lines
}

# What /jvtest/probe answers where the module is loaded.
set probe $harness::probeWith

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
