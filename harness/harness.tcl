# harness.tcl -- runs a real AOLserver or NaviServer in the foreground with
# a configuration of the caller's own, sends it HTTP requests on 127.0.0.1
# and reads its log. Sourced alike by the real-server tests
# (tests/servers/run.tcl, and through it the load test and the soak), the
# benchmarks in the servers (bench/servers.tcl) and tools/shutdown-crashes.
# Run as root, it runs nsd as nobody through sandbox.tcl.

package require http 2

namespace eval harness {
    # The project's source tree, from which the servers read the tests and
    # the test library.
    variable source [file dirname [file dirname [file normalize [info script]]]]
    # Lines of a server's log that fail a test: its error, bug and fatal
    # severities, with or without a qualifier such as "Error(nsd):".
    variable badLine {\] (Error|Bug|Fatal|Emergency|Alert)(\([^)]*\))?: }
    # The first line of a report of AddressSanitizer, LeakSanitizer or
    # UndefinedBehaviorSanitizer, when the module was built with them.
    variable sanitizerLine {==\d+==ERROR: \w+Sanitizer|: runtime error: }
    # The line both servers write when they begin to shut down.
    variable exitingLine {Notice: nsmain: .* exiting}
    # What the test library's probe page (/jvtest/probe, or the probe in
    # any interpreter) answers where the module is loaded, and where not.
    variable probeWith [list {jv_attributes2set jv_quotehtml jv_unquotehtml} \
                            {&lt;&amp;&gt;&quot;&#39;} {<"'&} {a <1> {} b}]
    variable probeWithout [list {}]
}
source [file join $harness::source harness sandbox.tcl]

# Returns a TCP port on 127.0.0.1 that nothing listens on just now, and
# that is not in the list taken. It is taken below the kernel's range for
# the source ports of connections (32768 and up), from which a port the
# kernel picked could be handed to another test's client connection before
# the server listens on it. Another process may still take the port before
# the server binds it: start then runs the server again on fresh ports.
proc harness::freePort {{taken {}}} {
    while 1 {
        set port [expr {20000 + int(rand() * 12000)}]
        if {$port in $taken} {
            continue
        }
        if {![catch {socket -server {} -myaddr 127.0.0.1 $port} listener]} {
            close $listener
            return $port
        }
    }
}

# Returns the kind of server installed in prefix: aolserver or naviserver.
proc harness::kind {prefix} {
    if {[file exists [file join $prefix include nsversion.h]]} {
        return naviserver
    }
    return aolserver
}

# Makes a fresh work folder for one server run, writable by the user the
# server runs as. Returns its path.
proc harness::workFolder {path} {
    file delete -force $path
    file mkdir $path
    file attributes $path -permissions 0777
    return $path
}

# Writes the configuration of one server process into work/nsd.tcl and
# returns its path. Options:
#   -servers {NAME MODULE ...}: the virtual servers, each with the module
#       file it loads ("" for none); every one gets a port of its own
#   -library DIR: the Tcl library folder sourced into each virtual server
#   -threads N: connection threads per server (default 4)
#   -recycle N: connections after which a thread exits (0: never)
#   -globalModule MODULE: the module file in the global modules section
#       too, where a module gets no virtual server's name
#   -adp MAP: the URLs each server serves as ADP pages from its page
#       root, such as /*.adp (default none)
#   -append TEXT: configuration lines of the caller's own, after these
# Returns a dict: config (path), log (path), ports (NAME PORT ...), reads
# (the files and folders the server reads itself, for serverCommand), and
# remake (the command that writes the same configuration on fresh ports and
# returns its dict, for start).
proc harness::configure {prefix work args} {
    array set opt {-servers {} -library {} -threads 4 -recycle 0 -globalModule {} -adp {}
                   -append {}}
    array set opt $args
    set kind [kind $prefix]
    set log [file join $work server.log]
    set ports {}
    set c "# Written by the jvhtml test harness for $kind.\n"
    append c [list ns_section ns/parameters] \n
    append c [list ns_param home $prefix] \n
    append c [list ns_param serverlog $log] \n
    append c [list ns_param systemlog $log] \n
    append c [list ns_param pidfile [file join $work nsd.pid]] \n
    append c [list ns_param logdebug false] \n
    if {$opt(-globalModule) ne ""} {
        append c [list ns_section ns/modules] \n
        append c [list ns_param jvhtml $opt(-globalModule)] \n
    }
    append c [list ns_section ns/servers] \n
    foreach {name module} $opt(-servers) {
        append c [list ns_param $name $name] \n
    }
    foreach {name module} $opt(-servers) {
        set port [freePort [dict values $ports]]
        lappend ports $name $port
        set pages [file join $work pages-$name]
        file mkdir $pages
        append c [list ns_section ns/server/$name] \n
        append c [list ns_param pageroot $pages] \n
        append c [list ns_param minthreads $opt(-threads)] \n
        append c [list ns_param maxthreads $opt(-threads)] \n
        # AOLserver's maxconnections is NaviServer's connsperthread (and
        # AOLserver knows no connsperthread); NaviServer's maxconnections
        # is the size of its queue.
        if {$kind eq "aolserver"} {
            append c [list ns_param maxconnections $opt(-recycle)] \n
        } else {
            append c [list ns_param connsperthread $opt(-recycle)] \n
            append c [list ns_param maxconnections 256] \n
        }
        if {$opt(-adp) ne ""} {
            append c [list ns_section ns/server/$name/adp] \n
            append c [list ns_param map $opt(-adp)] \n
            # NaviServer reads its page root here, and not as pageroot.
            if {$kind eq "naviserver"} {
                append c [list ns_section ns/server/$name/fastpath] \n
                append c [list ns_param pagedir $pages] \n
            }
        }
        append c [list ns_section ns/server/$name/tcl] \n
        if {$opt(-library) ne ""} {
            append c [list ns_param library $opt(-library)] \n
        } else {
            append c [list ns_param library [file join $work tcl-$name]] \n
            file mkdir [file join $work tcl-$name]
        }
        append c [list ns_section ns/server/$name/modules] \n
        append c [list ns_param nssock nssock.so] \n
        if {$module ne ""} {
            append c [list ns_param jvhtml $module] \n
        }
        append c [list ns_section ns/server/$name/module/nssock] \n
        append c [list ns_param address 127.0.0.1] \n
        append c [list ns_param hostname 127.0.0.1] \n
        append c [list ns_param port $port] \n
        append c [list ns_param maxinput [expr {200 * 1024 * 1024}]] \n
        append c [list ns_param maxupload [expr {200 * 1024 * 1024}]] \n
        append c [list ns_param readahead [expr {200 * 1024 * 1024}]] \n
        append c [list ns_param backlog 256] \n
    }
    append c $opt(-append)
    set config [file join $work nsd.tcl]
    set channel [open $config w]
    puts -nonewline $channel $c
    close $channel
    set reads [list $prefix $config $work]
    if {$opt(-library) ne ""} {
        lappend reads $opt(-library)
    }
    foreach module [list $opt(-globalModule) {*}[dict values $opt(-servers)]] {
        if {[file pathtype $module] eq "absolute"} {
            lappend reads $module
        }
    }
    return [dict create config $config log $log ports $ports reads $reads \
                remake [list harness::configure $prefix $work {*}$args]]
}

# The command that runs nsd with a configuration from configure, and with
# the environment variables of the setup's environment (NAME VALUE ...),
# where it has one. Run by root, nsd changes to nobody, where nobody can
# reach what it reads (see sandbox.tcl); where nobody cannot be let
# through, fails at once with one line that says why and what to do.
proc harness::serverCommand {prefix setup} {
    set command [list [file join $prefix bin nsd] -f -t [dict get $setup config]]
    set environment {}
    if {[dict exists $setup environment]} {
        foreach {name value} [dict get $setup environment] {
            lappend environment $name=$value
        }
    }
    # A module built with the sanitizers needs their runtime loaded before
    # anything else in the server's process: set here, after the mounts,
    # so that only nsd gets it.
    set preload {}
    if {[info exists ::env(JVHTML_SERVER_PRELOAD)] && $::env(JVHTML_SERVER_PRELOAD) ne ""} {
        set preload $::env(JVHTML_SERVER_PRELOAD)
        lappend environment LD_PRELOAD=$preload
    }
    if {[llength $environment]} {
        set command [list env {*}$environment {*}$command]
    }
    if {[exec id -u] != 0} {
        return $command
    }
    lappend command -u nobody -g nogroup
    return [asNobody $setup $command $preload]
}

# Starts nsd in the foreground with a configuration from configure and
# waits until every virtual server's driver has logged that it listens and
# its port takes a connection: a connection alone was once made while the
# server had logged nothing past its start, and the request after it was
# refused. A server that ends before that fails at once with the end of its
# log, and one that is still not listening after timeout seconds is killed.
#
# A port that another process took between configure's probe and the
# server's bind is harmless: the server is stopped, its log kept beside
# as LOG.taken-N, and it is started again with the configuration that the
# setup's remake writes on fresh ports, up to attempts times in all; a line
# on standard error says so. Returns a handle for stop; the handle's setup
# is the one the server runs with, and its ports are the ones to use.
proc harness::start {prefix setup {timeout 30} {attempts 5}} {
    for {set attempt 1} {1} {incr attempt} {
        try {
            return [launch $prefix $setup $timeout]
        } trap {HARNESS PORT_TAKEN} {message options} {
            if {$attempt >= $attempts || ![dict exists $setup remake]} {
                return -options $options $message
            }
            set log [dict get $setup log]
            file rename -force $log $log.taken-$attempt
            puts stderr "harness: $message; starting it again on fresh ports (its log: $log.taken-$attempt)"
            set setup [{*}[dict get $setup remake]]
        }
    }
}

# One run of start's: starts the server and waits until it listens. Fails
# with the error code HARNESS PORT_TAKEN PORT when the server logs that
# one of its ports is in use, after stopping it.
proc harness::launch {prefix setup timeout} {
    set nsd [file join $prefix bin nsd]
    set command [serverCommand $prefix $setup]
    # In the foreground both servers log to standard error.
    set channel [open |[list {*}$command >>& [dict get $setup log]] w]
    set handle [dict create channel $channel pid [pid $channel] setup $setup]
    set deadline [expr {[clock milliseconds] + $timeout * 1000}]
    # AOLserver then stops; NaviServer runs on, not listening there.
    set taken "failed to listen on \\\[?127\\.0\\.0\\.1\\\]?:([join [dict values [dict get $setup ports]] |]): Address already in use"
    foreach {name port} [dict get $setup ports] {
        set listening "listening on \\\[?127\\.0\\.0\\.1\\\]?:$port\\M"
        while {![regexp $listening [logText $setup]] || [catch {close [socket 127.0.0.1 $port]}]} {
            # The log is read after the check of the process, so that it
            # holds all that an ended server wrote.
            set ended [expr {![running $handle]}]
            if {[regexp $taken [logText $setup] -> takenPort]} {
                catch {exec kill -KILL {*}[pid $channel]}
                endStatus $channel
                return -code error -errorcode [list HARNESS PORT_TAKEN $takenPort] \
                    "127.0.0.1:$takenPort was in use when $nsd was to listen on it"
            }
            if {$ended} {
                error "$nsd ended with status [endStatus $channel] before it listened on $port; the end of its log [dict get $setup log]:\n[logTail $setup]"
            }
            if {[clock milliseconds] > $deadline} {
                catch {exec kill -KILL {*}[pid $channel]}
                endStatus $channel
                error "$nsd did not listen on $port within $timeout s; the end of its log [dict get $setup log]:\n[logTail $setup]"
            }
            after 50
            update
        }
    }
    if {[info exists ::env(JVHTML_SERVER_PRELOAD)]} {
        checkPreloaded $handle $::env(JVHTML_SERVER_PRELOAD)
    }
    return $handle
}

# Closes the channel of a server that has ended, which reaps it, and
# returns its exit code, or the name of the signal that ended it.
proc harness::endStatus {channel} {
    if {![catch {close $channel} message options]} {
        return 0
    }
    set code [dict get $options -errorcode]
    switch -- [lindex $code 0] {
        CHILDSTATUS - CHILDKILLED {return [lindex $code 2]}
        default {return 0}
    }
}

# Fails unless every library of the list preload is mapped into the
# server's process, so that a sanitizer build never runs without its
# runtime unnoticed.
proc harness::checkPreloaded {handle preload} {
    set pid [lindex [dict get $handle pid] 0]
    set channel [open /proc/$pid/maps]
    set maps [read $channel]
    close $channel
    foreach library $preload {
        # The name without the version: libasan.so for libasan.so.8.0.0.
        regexp {^[^.]+\.so} [file tail $library] name
        if {[string first /$name $maps] < 0} {
            catch {exec kill -KILL {*}[dict get $handle pid]}
            error "$name, to be preloaded, is not in the server's process $pid"
        }
    }
}

# Whether the server's process is still running. One that has ended stays
# a zombie until its channel is closed, and kill -0 still finds that: the
# state in /proc tells them apart.
proc harness::running {handle} {
    set pid [lindex [dict get $handle pid] 0]
    if {[catch {open /proc/$pid/stat} channel]} {
        return 0
    }
    set stat [read $channel]
    close $channel
    # The state follows the command's name, in parentheses, which may hold
    # any character itself.
    set state [lindex [string range $stat [string last ) $stat]+1 end] 0]
    return [expr {$state ni {Z X}}]
}

# The server's log as it stands.
proc harness::logText {setup} {
    if {![file exists [dict get $setup log]]} {
        return ""
    }
    set channel [open [dict get $setup log]]
    set text [read $channel]
    close $channel
    return $text
}

# The last lines of the server's log, for a message.
proc harness::logTail {setup {lines 20}} {
    return [join [lrange [split [string trimright [logText $setup] \n] \n] end-[expr {$lines - 1}] end] \n]
}

# Stops the server with SIGTERM and waits for it to end. Returns a dict:
# status (exit code, or the signal's name), exited (1 when the server had
# logged that it is exiting before it ended), crashedAfterExit (1 when it
# then ended by a signal or with a failing status: the servers' own race at
# shutdown, reported but not the module's fault), badLines (error, bug and
# fatal lines of the log written before the exiting line).
proc harness::stop {handle {timeout 60}} {
    catch {exec kill -TERM {*}[dict get $handle pid]}
    # Closing the channel waits for the server without end and runs no
    # timer meanwhile: one still there after timeout seconds is killed
    # first.
    set deadline [expr {[clock milliseconds] + $timeout * 1000}]
    while {[running $handle] && [clock milliseconds] < $deadline} {
        after 50
    }
    if {[running $handle]} {
        catch {exec kill -KILL {*}[dict get $handle pid]}
    }
    set status [endStatus [dict get $handle channel]]
    return [inspectLog [dict get $handle setup] $status]
}

# Splits the log at the exiting line; see stop.
proc harness::inspectLog {setup status} {
    variable badLine
    variable sanitizerLine
    variable exitingLine
    set exited 0
    set bad {}
    set after {}
    foreach line [split [logText $setup] \n] {
        if {!$exited && [regexp $exitingLine $line]} {
            set exited 1
        }
        if {[regexp $badLine $line] || [regexp $sanitizerLine $line]} {
            if {$exited} {
                lappend after $line
            } else {
                lappend bad $line
            }
        }
    }
    set crashed [expr {$exited && $status ne "0"}]
    return [dict create status $status exited $exited crashedAfterExit $crashed \
                badLines $bad linesAfterExit $after]
}

# Fails with the log's bad lines, or when the server died without logging
# that it was exiting. Prints a line when it crashed after that point.
proc harness::checkStopped {result} {
    if {[llength [dict get $result badLines]]} {
        error "the server logged:\n[join [dict get $result badLines] \n]"
    }
    if {![dict get $result exited]} {
        error "the server ended with status [dict get $result status] before it logged that it was exiting"
    }
    if {[dict get $result crashedAfterExit]} {
        puts "note: the server ended with [dict get $result status] after it logged that it was exiting (its own shutdown race)"
    }
}

# NaviServer 5.1.0 now and then leaves a request it has read unanswered
# until another connection comes to its port, with its connection thread
# idle (under qemu-user about one request in 3000 sent one after another
# to a server of one connection thread; natively one in 20000): a request
# unanswered after wakeAfter ms gets such a connection, a HEAD request of
# its own, each second until it is answered. A request is never sent twice.
set harness::wakeAfter 2000

proc harness::answered {token} {
    variable answered
    set answered($token) 1
}

# Each second while the request of token is unanswered: a HEAD request to
# port, whose answer is read and dropped.
proc harness::wake {port token} {
    variable answered
    if {![info exists answered($token)] || $answered($token)} {
        return
    }
    if {![catch {socket -async 127.0.0.1 $port} channel]} {
        fconfigure $channel -blocking 0 -translation binary
        puts -nonewline $channel "HEAD / HTTP/1.0\r\nHost: 127.0.0.1:$port\r\n\r\n"
        catch {flush $channel}
        fileevent $channel readable [list apply {{channel} {
            if {[catch {read $channel}] || [eof $channel]} {
                close $channel
            }
        }} $channel]
    }
    after 1000 [namespace code [list wake $port $token]]
}

# Sends one request to 127.0.0.1:port and returns a dict: code, body and
# headers (lower-case names). Options: -method, -body, -type, -timeout (s).
proc harness::request {port path args} {
    variable wakeAfter
    array set opt {-method GET -body {} -type text/plain -timeout 120}
    array set opt $args
    set url http://127.0.0.1:$port$path
    set request [list -timeout [expr {$opt(-timeout) * 1000}] -method $opt(-method) -binary 1]
    if {$opt(-method) eq "POST"} {
        lappend request -query $opt(-body) -type $opt(-type)
    }
    variable answered
    set token [::http::geturl $url {*}$request -command [namespace code answered]]
    # A request that failed at once has been answered already.
    if {![info exists answered($token)]} {
        set answered($token) 0
        after $wakeAfter [namespace code [list wake $port $token]]
        vwait [namespace current]::answered($token)
    }
    unset answered($token)
    set status [::http::status $token]
    if {$status eq "error"} {
        set status [::http::error $token]
    }
    set result [dict create code [::http::ncode $token] body [::http::data $token] \
                    status $status headers {}]
    foreach {name value} [::http::meta $token] {
        dict set result headers [string tolower $name] $value
    }
    ::http::cleanup $token
    if {[dict get $result status] ne "ok"} {
        error "request to $url: [dict get $result status]"
    }
    return $result
}

# The body of a request that must answer 200.
proc harness::get {port path args} {
    set result [request $port $path {*}$args]
    if {[dict get $result code] != 200} {
        error "$path answered [dict get $result code]: [dict get $result body]"
    }
    return [dict get $result body]
}
