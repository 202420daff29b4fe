# Defines sanitizeAnswers, which returns what jvhtml::sanitize, as the
# interpreter has it, makes of every comment of the shared table and of
# random comments, with and without the options of the sites group: one
# line per call, the result in base64 of UTF-8. The real servers' test
# compares a page's answers with jvhost's byte for byte. It never sources
# the library itself. Source it at global level.

source [file join [file dirname [info script]] cases.tcl]

proc sanitizeAnswers {} {
    global sanitizeCases
    set lines {}
    set calls {}
    foreach {group options cases} $sanitizeCases {
        foreach {comment expected} $cases {
            lappend calls $comment $options
        }
    }
    foreach comment [sanitizeRandomComments 20270105 500] {
        lappend calls $comment {} $comment {-hosts {mysite.example www.mysite.example} -mailto yes}
    }
    foreach {comment options} $calls {
        set answer [jvhtml::sanitize $comment {*}$options]
        lappend lines [binary encode base64 [encoding convertto utf-8 $answer]]
    }
    return [join $lines \n]\n
}
