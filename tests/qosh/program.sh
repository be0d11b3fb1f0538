#!/usr/bin/env bash
# Tests of qosh83 as a user runs it, headless: the command-line forms, the start-up file, the
# toolkit's -name, failures at start-up, panics, a failing console script, standard input,
# the console channels and commands, and the library found in the build tree and an install.
# Arguments: qosh83, the qotest extension, the build tree.
set -u
qosh=$1
qotest=$2
build=$3
. "$(dirname "$0")/setup.sh"

run() { # runs qosh83 with the arguments, standard input from /dev/null; sets status, err
    "$qosh" "$@" </dev/null >"$tmp/stdout" 2>"$tmp/stderr"
    status=$?
    err=$(cat "$tmp/stderr")
}

cat >"$tmp/see.kel" <<'KEL'
set f [open [lindex $argv 0] w]
puts $f [list [lrange $argv 1 end] $argc $argv0 $kel_interactive]
close $f
exit
KEL

run -f "$tmp/see.kel" "$tmp/o1" a b
check "-f script args" "{a b} 3 $tmp/see.kel 0 / 0" "$(cat "$tmp/o1" 2>&1) / $status"
run -file "$tmp/see.kel" "$tmp/o2"
check "-file script" "{} 1 $tmp/see.kel 0 / 0" "$(cat "$tmp/o2" 2>&1) / $status"
run "$tmp/see.kel" "$tmp/o3" -name bob x
check "script with -name" "x 2 $tmp/see.kel 0" "$(cat "$tmp/o3" 2>&1)"

# Without a script the start-up file runs; it reports and ends the process.
cat >"$HOME/qoshrc.kel" <<KEL
set f [open $tmp/rc w]
puts \$f [list \$argv \$argc [file tail \$argv0] \$kel_interactive]
close \$f
exit 4
KEL
run -x
check "-x: no script, start-up file" "-x 1 qosh83 1 / 4" "$(cat "$tmp/rc" 2>&1) / $status"
rm -f "$tmp/rc"
run
check "no arguments" "{} 0 qosh83 1 / 4" "$(cat "$tmp/rc" 2>&1) / $status"
rm -f "$tmp/rc"
run "$tmp/see.kel" "$tmp/o4"
check "start-up file only without a script" "absent" "$( [ -e "$tmp/rc" ] && echo present || echo absent)"
rm -f "$HOME/qoshrc.kel"

cat >"$tmp/name.kel" <<KEL
load $qotest Qotest
set f [open [lindex \$argv 0] w]
puts \$f [list \$argv [lrange [qotest info .] 9 12]]
close \$f
exit 0
KEL
run "$tmp/name.kel" "$tmp/o5" -name bob
check "-name names the application" "$tmp/o5 {class Bob name bob}" "$(cat "$tmp/o5" 2>&1)"

printf 'exit 6\n' >"$tmp/six.kel"
run "$tmp/six.kel" -geometry
check "failing toolkit start-up is shown and start-up goes on" \
    "6 Application initialization failed: \"-geometry\" option requires an additional argument" \
    "$status $err"

printf 'set x 1\nerror boom\n' >"$tmp/fail.kel"
run "$tmp/fail.kel"
check "start-up error: status" 1 "$status"
check "start-up error: box" "Error in startup script: boom" "$(head -1 "$tmp/stderr")"

printf 'load %s Qotest\nqotest panic "it broke"\n' "$qotest" >"$tmp/panic.kel"
run "$tmp/panic.kel"
check "panic" "1 Fatal Error in QOSH: it broke" "$status $err"

mkdir -p "$tmp/badlib"
cp "$build/library/qo/"*.kel "$tmp/badlib/"
printf 'error "console script broken"\n' >"$tmp/badlib/console.kel"
printf 'exit 0\n' >"$tmp/empty.kel"
QO_LIBRARY="$tmp/badlib" run "$tmp/empty.kel"
check "failing console script" "0 Eval error: console script broken" "$status $(cat "$tmp/stdout")"

cat >"$tmp/console.kel" <<'KEL'
set f [open [lindex $argv 0] w]
set n [gets stdin line]
puts $f [list gets $n [eof stdin]]
puts hello
puts stderr oops
puts -nonewline partial
flush stdout
puts $f [list lines [console eval {.console get 1.0 end-1c}] \
    [console eval {.console tag ranges stdout}] [console eval {.console tag ranges stderr}]]
puts $f [list eval [console e {expr {6 * 7}}]]
puts $f [list bad [catch {console frob} msg] $msg]
puts $f [list args [catch {console} msg] $msg]
puts $f [list evalargs [catch {console eval} msg] $msg]
puts $f [list error [catch {console eval {error inner}} msg] $msg]
set n 1
console eval {consoleinterp record {incr n}}
puts $f [list record $n [history event 1]]
puts $f [list back [console eval {consoleinterp eval {set n}}]]
puts $f [list cibad [console eval {list [catch {consoleinterp frob} msg] $msg}]]
close $f
exit
KEL
run "$tmp/console.kel" "$tmp/o6"
check "console" "gets -1 1
lines {hello
oops
partial% } {1.0 2.0 3.0 3.7} {2.0 3.0}
eval 42
bad 1 {bad option \"frob\": should be hide, show, or title}
args 1 {wrong # args: should be \"console option ?arg arg ...?\"}
evalargs 1 {wrong # args: should be \"console eval command\"}
error 1 inner
record 1 {incr n}
back 1
cibad {1 {bad option \"frob\": should be eval or record}}" "$(cat "$tmp/o6" 2>&1)"

cat >"$tmp/destroy.kel" <<KEL
load $qotest Qotest
set f [open $tmp/after w]
puts \$f [console eval {winfo exists .}]
qotest destroy .
puts \$f [catch {console eval {winfo exists .}} msg]:\$msg
close \$f
KEL
run "$tmp/destroy.kel"
check "destroying . runs the console's exit, which ends the application" "0 1 1:can't invoke \"winfo\" command:  application has been destroyed" \
    "$status $(tr '\n' ' ' <"$tmp/after" | sed 's/ $//')"

# The console's "." is withdrawn while a script runs; console show, hide and title act on it.
cat >"$tmp/cons.kel" <<'KEL'
set f [open [lindex $argv 0] w]
update
set state [console eval {wm state .}]
console show
update
lappend state [console eval {wm state .}] [console eval {winfo ismapped .}]
console hide
update
lappend state [console eval {wm state .}] [console eval {winfo ismapped .}]
console title "Typed here"
lappend state [console eval {wm title .}]
puts $f $state
puts $f [list [wm geometry .] [winfo rootx .] [winfo rooty .] [winfo width .] [winfo height .]]
close $f
exit
KEL
run "$tmp/cons.kel" "$tmp/o9" -geometry 300x200+10+20
check "console show, hide, title; -geometry places ." \
    "withdrawn normal 1 withdrawn 0 {Typed here}
300x200+10+20 14 44 300 200" "$(cat "$tmp/o9" 2>&1)"

# Without a script the console is shown (the start-up file sees it).
cat >"$HOME/qoshrc.kel" <<KEL
update
set f [open $tmp/rc2 w]
puts \$f [list [console eval {wm state .}] [console eval {winfo ismapped .}]]
close \$f
exit 0
KEL
run
check "the console shows without a script" "normal 1" "$(cat "$tmp/rc2" 2>&1)"
rm -f "$HOME/qoshrc.kel"

printf 'set f [open [lindex $argv 0] w]\nputs $f $qo_library\nclose $f\nexit\n' >"$tmp/lib.kel"
run "$tmp/lib.kel" "$tmp/o7"
check "library from the build tree" "$(realpath "$build/library/qo")" \
    "$(realpath "$(tr -d '\r' <"$tmp/o7" | sed 's|^C:||')")"
cmake --install "$build" --prefix "$tmp/inst" >/dev/null
"$tmp/inst/bin/qosh83" "$tmp/lib.kel" "$tmp/o8" </dev/null >/dev/null 2>&1
check "library from an install" "C:$tmp/inst/lib/qo8.3" "$(cat "$tmp/o8" 2>&1)"

# Widgets still alive when the program ends are torn down without a panic.
cat >"$tmp/alive.kel" <<'KEL'
listbox .l -yscrollcommand {.s set}
scrollbar .s -command {.l yview}
pack .l .s
.l insert end a b c
.l selection set 1
update
exit 0
KEL
run "$tmp/alive.kel"
check "listbox and scrollbar alive at exit" "0 " "$status $err"

# Each kind of widget alone, so that none has preserved a record before the windows' exit
# handler was made; and the test extension loaded first.
for widget in "entry .w" "text .w" "canvas .w" "button .w" "scale .w" "menubutton .w" \
    "menu .w" "message .w" "frame .w" "load $qotest Qotest; entry .w"; do
    printf '%s\ncatch {pack .w}\nupdate\nexit 0\n' "$widget" >"$tmp/alive1.kel"
    run "$tmp/alive1.kel"
    check "$widget alive at exit" "0 " "$status $err"
done

exit $failed
