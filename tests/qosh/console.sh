#!/usr/bin/env bash
# Tests of the console of qosh83, headless, typed into through the host's keys: commands and
# their results, errors, incomplete commands, history, the prompt, output while typing, the
# editing limits, the window's commands and close box, and how the application ends.
# Arguments: qosh83, the qotest extension.
set -u
qosh=$1
qotest=$2
. "$(dirname "$0")/setup.sh"

# Procedures every script below starts with: the console shown and given the keys, typing,
# single keys with modifiers held, and the console's text.
cat >"$tmp/common.kel" <<'KEL'
if {![info exists qotestDll]} {
    set qotestDll [lindex $argv 0]
    set outFile [lindex $argv 1]
}
load $qotestDll Qotest
console eval [list load $qotestDll Qotest]
console show
update
console eval {qotest activate .}
console eval {focus -force .console}
update
proc pump {} {qotest pump; update}
proc typed {text} {qotest type $text; pump}
proc press {key args} {
    foreach m $args {qotest key $m}
    qotest key $key
    qotest key -up $key
    foreach m $args {qotest key -up $m}
    pump
}
proc ctext {{from 1.0} {to end-1c}} {console eval [list .console get $from $to]}
# The last lines of the console's text.
proc tail {n} {join [lrange [split [ctext] \n] end-[expr {$n - 1}] end] \n}
set out [open $outFile w]
proc result {args} {puts $::out [join $args]}
KEL

runcase() { # name, expected; the script is on standard input
    cat "$tmp/common.kel" - >"$tmp/case.kel"
    : >"$tmp/out"
    "$qosh" "$tmp/case.kel" "$qotest" "$tmp/out" </dev/null >"$tmp/stdout" 2>"$tmp/stderr"
    status=$?
    local before=$failed
    check "$1" "$2" "$(cat "$tmp/out")"
    if [ "$failed" != "$before" ]; then
        head -5 "$tmp/stderr"
    fi
}

runcase "commands, results, output and errors" "% set a 5
5
% puts hello
hello
% error boom
boom
% 
a 5 / error 6.0 7.0 / red red" <<'KEL'
typed "set a 5\n"
typed "puts hello\n"
typed "error boom\n"
result [ctext]
result a $a / error [console eval {.console tag ranges error}] / \
    [console eval {.console tag cget error -foreground}] \
    [console eval {.console tag cget stderr -foreground}]
exit
KEL

runcase "an incomplete command runs once it is complete" "after 1:  % proc p {} {|
% proc p {} {
return 7
}
% p
7
% " <<'KEL'
typed "proc p {} {\n"
result after 1: [info commands p] [string map {\n |} [ctext]]
typed "return 7\n"
typed "}\n"
typed "p\n"
result [ctext]
exit
KEL

runcase "Up and Down recall commands from the history" "{set y 2} {set x 1} {set x 1} {set y 2} ty ty / 4
% set y 2
2
% set y 2
2
% " <<'KEL'
typed "set x 1\n"
typed "set y 2\n"
typed "ty"
press UP
set seen [list [list [ctext limit]]]
press UP
lappend seen [list [ctext limit]]
press UP
lappend seen [list [ctext limit]]
press DOWN
lappend seen [list [ctext limit]]
press DOWN
lappend seen [list [ctext limit]]
press DOWN
lappend seen [list [ctext limit]]
press UP
press NEWLINE
result [join $seen] / [history nextid]
result [tail 5]
exit
KEL

runcase "BackSpace stops at the prompt; typing in old output goes to the end" \
    "{} {% } / ab / 1.0 1.5 abc / a {% } / abx" <<'KEL'
typed "\b"
set seen [list [list [ctext limit] [ctext 1.0]]]
typed "abc\b\b\b\b\bab"
lappend seen / [ctext limit]
console eval {.console mark set insert 1.0}
lappend seen / [console eval {.console index insert}]
typed "c"
lappend seen [console eval {.console index insert}] [ctext limit]
# A selection reaching into old output is not deleted by typing or BackSpace.
console eval {.console tag add sel 1.0 limit+1c}
typed "\b"
typed "\b"
lappend seen / [ctext limit] [list [ctext 1.0 limit]]
typed "abx"
lappend seen / [ctext limit]
result [join $seen]
exit
KEL

runcase "Home goes to the start of the command, in old output to the line start" \
    "1.2 zxy / 1.0 zxy" <<'KEL'
typed "xy"
press HOME
set seen [console eval {.console index insert}]
typed "z"
lappend seen [ctext limit]
console eval {.console mark set insert 1.1}
press HOME
lappend seen / [console eval {.console index insert}] [ctext limit]
result [join $seen]
exit
KEL

runcase "output while typing goes above the prompt line" "tick
% puts {}
tick
% puts {}

% 
typed oops
% typed" <<'KEL'
after 100 {puts tick}
qotest clock advance 0
typed "puts {}"
after 150 {set done 1}
vwait done
result [ctext]
typed "\n"
result [ctext]
typed "typed"
after 100 {puts stderr oops}
qotest clock advance 0
after 150 {set done 1}
vwait done
result [ctext limit] [ctext {end-1c linestart -1 lines} end-1c]
exit
KEL

runcase "the prompt script, a failing one, results of other codes" "% set b 1
1
app> return -code 5 five
five
app> set kel_prompt1 {error nope}
error nope
nope
%  / result" <<'KEL'
set kel_prompt1 {puts -nonewline "app> "}
typed "set b 1\n"
typed "return -code 5 five\n"
typed "set kel_prompt1 {error nope}\n"
result [ctext] / [console eval {.console tag names {end-1c linestart -4 lines}}]
exit
KEL

runcase "paste and copy; the console's own errors stay in it" \
    "{% one} / {% one} {% } / {% } one / two / twooops {% } /  / {consolefault
}" <<'KEL'
proc bgerror {msg} {lappend ::mainErrors $msg}
set mainErrors {}
qotest clipboard one
console eval {.console mark set insert 1.0}
press v CTRL
set seen [list [list [ctext]]]
# Cutting old output only copies it; cutting in the command cuts.
console eval {.console tag add sel 1.0 1.2}
press x CTRL
lappend seen / [list [ctext]] [list [qotest clipboard]]
console eval {.console tag remove sel 1.0 end; .console tag add sel 1.2 1.5}
press x CTRL
lappend seen / [list [ctext]] [qotest clipboard]
typed "two"
lappend seen / [ctext limit]
console eval {.console tag add sel 1.0 1.2; .console mark set insert 1.0}
qotest clipboard x
press c CTRL
typed "oops"
lappend seen / [ctext limit] [list [qotest clipboard]]
console eval {bind .console <F5> {error consolefault}}
press F5
lappend seen / $mainErrors / [list [console eval {.console get {limit linestart -1 lines} {limit linestart}}]]
result [join $seen]
exit
KEL

runcase "the view follows the end only while it is at the end; the menus" \
    "1 1 / 0 / 1 / {File Edit} {Source... Hide Exit} {Cut Copy Paste Clear} / {Courier 10}" <<'KEL'
for {set i 0} {$i < 200} {incr i} {puts "line $i"}
update
set seen [list [lindex [console eval {.console yview}] 1] \
    [expr {[lindex [console eval {.sb get}] 1] == 1.0}]]
console eval {.console yview moveto 0}
update
for {set i 0} {$i < 20} {incr i} {puts "more $i"}
update
lappend seen / [lindex [console eval {.console yview}] 0]
console eval {.console yview moveto 1}
update
puts last
update
lappend seen / [lindex [console eval {.console yview}] 1]
proc labels {m} {
    set l {}
    for {set i 0} {$i <= [console eval [list $m index last]]} {incr i} {
        lappend l [console eval [list $m entrycget $i -label]]
    }
    return [list $l]
}
lappend seen / [labels .menubar] [labels .menubar.file] [labels .menubar.edit] / \
    [list [console eval {.console cget -font}]]
result [join $seen]
exit
KEL

runcase "the window: title, hide, show, the close box, File Hide" \
    "{case Console} {Typed here} / withdrawn normal / withdrawn 0 / withdrawn" <<'KEL'
set seen [list [list [console eval {wm title .}]]]
console title "Typed here"
lappend seen [list [console eval {wm title .}]]
console hide
update
lappend seen / [console eval {wm state .}]
console show
update
lappend seen [console eval {wm state .}]
console eval {qotest activate .}
pump
qotest key ALT
press F4
qotest key -up ALT
pump
lappend seen / [console eval {wm state .}] [console eval {winfo ismapped .}]
console show
update
console eval {.menubar.file invoke Hide}
update
lappend seen / [console eval {wm state .}]
result [join $seen]
exit
KEL
check "the close box keeps the application" "0" "$status"

runcase "destroy . typed in the console ends the application" "" <<'KEL'
# Typed once the script is done: the script itself would fail on its next update.
after idle {qotest type "destroy .\n"; qotest pump}
after 2000 {result still running}
KEL
check "destroy .: status" "0" "$status"

runcase "File Exit ends the application" "" <<'KEL'
console eval {.menubar.file invoke Exit}
result still running
KEL
check "File Exit: status" "0" "$status"

# Without a script the console is shown, the main program's prompt comes first, and the
# start-up file's output is above it.
cat >"$HOME/qoshrc.kel" <<KEL
set qotestDll $qotest
set outFile $tmp/out
source $tmp/common.kel
puts "from the start-up file"
after idle {
    result [console eval {wm state .}] [console eval {winfo ismapped .}]
    typed "puts hi\n"
    result [ctext]
    typed "destroy .\n"
}
KEL
: >"$tmp/out"
"$qosh" </dev/null >"$tmp/stdout" 2>"$tmp/stderr"
check "interactive: status" "0" "$?"
check "interactive: shown, the first prompt" "normal 1
from the start-up file
% puts hi
hi
% " "$(cat "$tmp/out")"
rm -f "$HOME/qoshrc.kel"

exit $failed
