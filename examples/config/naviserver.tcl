# NaviServer configuration lines that load jvhtml into a virtual server:
# append them to nsd.tcl (or nsd-config.tcl), or put them anywhere after its
# ns/servers section. They add jvhtml to that server's own modules section,
# ns/server/NAME/modules, which may already hold other modules: a second
# ns_section of one name adds to the first. Never put it in the global
# ns/modules section: there the module gets no server to give its commands
# to, its load fails, and the server stops.
#
# NAME is the configuration's own: its variable server where it sets one,
# as the stock nsd-config.tcl does (default), or else the one virtual
# server it declares, as simple-config.tcl does (default). Where neither
# names a server of ns/servers, these lines stop the server with a message
# instead of loading the module into no server, which would leave every
# page to fail with invalid command name.
#
# In a configuration edited by hand, the ns_param line alone can go into the
# server's own modules section instead. The module file is looked up in the
# server's bin directory; an absolute path works too, such as
# /usr/lib/x86_64-linux-gnu/jvhtml/jvhtml.so from the Debian package.
set jvhtmlServers [ns_configsection ns/servers]
if {![info exists server]} {
    if {$jvhtmlServers eq "" || [ns_set size $jvhtmlServers] != 1} {
        error "jvhtml: set server to the virtual server that loads the module"
    }
    set server [ns_set key $jvhtmlServers 0]
}
if {$jvhtmlServers eq "" || [ns_set find $jvhtmlServers $server] < 0} {
    error "jvhtml: ns/servers declares no virtual server \"$server\""
}

ns_section ns/server/$server/modules {
    ns_param jvhtml jvhtml.so
}
