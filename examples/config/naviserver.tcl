# NaviServer configuration lines (nsd.tcl) that load jvhtml into the
# virtual server "server1": the same module file as for AOLserver. It is
# looked up in the server's bin directory; an absolute path works too, such
# as /usr/lib/x86_64-linux-gnu/jvhtml/jvhtml.so from the Debian package.
set server server1

ns_section ns/server/$server/modules {
    ns_param jvhtml jvhtml.so
}
