# sandbox.tcl -- where the tests run as root: nsd, changed to the user
# nobody, in a mount namespace of its own that lets nobody reach what the
# server reads. Sourced by harness.tcl.
#
# Both servers refuse to run as root; run by root, nsd changes to nobody
# (-u nobody -g nogroup), who must then be able to reach everything the
# server reads itself. A clone inside a folder that only root may enter,
# such as root's own home or what mktemp -d makes, is out of nobody's reach,
# and nsd would die at its chdir into its home. Then nsd runs in a mount
# namespace of its own, in which each such folder is covered by an empty one
# that anyone may search, holding only the files and folders the server
# needs, bound at their own paths: the server sees the paths it is given,
# and the ordinary permissions below them, and nothing on disk changes.
# (Letting nobody read past permissions with cap_dac_read_search is not
# enough: Tcl's file exists and file readable ask access(2), which looks
# past capabilities for any user but root: tcltest then finds that its
# working folder does not exist, and NaviServer warns that its own Tcl
# library is not readable.)

# The words that run command, nsd for the setup of configure changed to
# nobody, where nobody reaches the project's source, every path of the
# setup's reads and the libraries of the list preload that exist: command
# itself, or command in a mount namespace of its own. Where nobody cannot
# be let through, fails at once with one line that says why and what to do.
proc harness::asNobody {setup command preload} {
    variable source
    # What is missing is the server's to report.
    set needed {}
    foreach path [lsort -unique [list $source {*}[dict get $setup reads] {*}$preload]] {
        if {[file exists $path]} {
            lappend needed $path
        }
    }
    set stage [file join [file dirname [dict get $setup config]] view]
    # Each round covers the outermost folders still in the way, seen through
    # the covers so far: a closed folder inside a bound one, such as a
    # private work folder in a private clone, is covered in the next round.
    set view {}
    set plan {}
    set covered {}
    while 1 {
        if {$view eq ""} {
            set blocked [unreachable {} $needed]
            set first [lindex [dict values $blocked] 0]
        } elseif {[catch {unreachable $view $needed} blocked]} {
            error "the server runs as nobody, who cannot search $first (mode [mode $first]), and this process cannot make the mount namespace that would let it through ([lindex [split $blocked \n] 0]): run the tests as a user other than root, or from a clone that others may search"
        }
        if {![dict size $blocked]} {
            return [list {*}$view {*}$command]
        }
        set covers {}
        dict for {path folder} $blocked {
            if {$folder eq $path} {
                error "the server runs as nobody, who cannot read $path (mode [mode $path]): run the tests as a user other than root, or let others read it"
            }
            if {$folder in $covered} {
                error "the server runs as nobody, who cannot reach $path even with $folder covered: run the tests as a user other than root, or from a clone that others may search"
            }
            # A path inside another one bound at the same cover comes with it.
            set inside 0
            dict for {other otherFolder} $blocked {
                if {$otherFolder eq $folder && [string first $other/ $path] == 0} {
                    set inside 1
                }
            }
            if {!$inside} {
                dict lappend covers $folder $path
            }
        }
        dict for {folder paths} $covers {
            lappend plan $folder [llength $paths] {*}$paths
            lappend covered $folder
        }
        set view [view $stage $plan]
    }
}

# The permission bits of a file or folder, in octal, for a message.
proc harness::mode {path} {
    file stat $path status
    return [format %04o [expr {$status(mode) & 0o7777}]]
}

# The words that run a command in a mount namespace of its own in which
# each folder that plan names is covered by an empty file system that
# anyone may search, into which the paths below it that plan lists are
# bound at their own places. plan holds, for each such folder in turn, the
# folder, the number of its paths and the paths. stage is an empty folder
# in which each cover is put together before it is moved over its folder.
proc harness::view {stage plan} {
    file mkdir $stage
    set script {
        set -e
        umask 022
        stage=$1
        shift
        while [ "$1" != -- ]; do
            folder=$1 count=$2
            shift 2
            mount -t tmpfs -o mode=0755 jvhtml-view "$stage"
            while [ "$count" -gt 0 ]; do
                place=$stage${1#"$folder"}
                if [ -d "$1" ]; then
                    mkdir -p "$place"
                else
                    mkdir -p "${place%/*}"
                    : > "$place"
                fi
                mount --bind "$1" "$place"
                shift
                count=$((count - 1))
            done
            mount --move "$stage" "$folder"
        done
        shift
        exec "$@"
    }
    return [list unshare --mount sh -c $script sh $stage {*}$plan --]
}

# Which of the list paths the user nobody cannot reach, through the words
# view (none: as things are): a dict of each such path and the outermost
# folder on its way that nobody cannot search, or the path itself when only
# the path is closed to nobody.
proc harness::unreachable {view paths} {
    set script {
        for path; do
            blocked=
            folder=$path
            while [ "$folder" != / ]; do
                folder=${folder%/*}
                folder=${folder:-/}
                [ -x "$folder" ] || blocked=$folder
            done
            [ -n "$blocked" ] || [ -r "$path" ] || blocked=$path
            [ -z "$blocked" ] || printf '%s\n%s\n' "$path" "$blocked"
        done
    }
    # The walk up each path ends at /: only an absolute path gets there.
    set absolute {}
    foreach path $paths {
        lappend absolute [file normalize $path]
    }
    return [split [string trimright [exec {*}$view setpriv --reuid nobody --regid nogroup \
        --clear-groups sh -c $script sh {*}$absolute] \n] \n]
}
