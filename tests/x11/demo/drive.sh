#!/usr/bin/env bash
# Drives qosh83 on an X display with xdotool, as a user would: a command typed into the console,
# then the demo application, checking the state it writes after each step; then replays the
# demo's steps headless and compares the state and the frame's picture. Arguments: qosh83, the
# qotest extension, the demo script, the artifacts directory.
set -u
here=$(cd "$(dirname "$0")" && pwd)
qosh=$1
qotest=$2
script=$3
art=$4
mkdir -p "$art"
rm -f "$art"/demo* "$art"/console*
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
export OUT=$tmp/state HOME=$tmp
limit=120 # seconds any one step may take on a loaded machine

fail() {
    echo "FAIL: $*"
    echo "--- last state:"; cat "$OUT" 2>/dev/null
    echo "--- qosh83 standard error:"; cat "$tmp/stderr" 2>/dev/null
    exit 1
}

# Every step is also written to the step log, which the headless run replays.
steps=$art/demo.steps
: >"$steps"
step() { echo "$*" >>"$steps"; }

# Waits until the state file has a line matching the extended regular expression.
wait_state() {
    step state "$1"
    local end=$((SECONDS + limit))
    until grep -Eqx -- "$1" "$OUT" 2>/dev/null; do
        [ $SECONDS -lt $end ] || fail "no state line '$1'"
        kill -0 "$pid" 2>/dev/null || fail "qosh83 ended waiting for '$1'"
        sleep 0.05
    done
    echo "state '$1' after ${SECONDS}s"
}

# Captures an X window as a PNG once two captures 100 ms apart agree.
capture() { xwd -silent -id "$1" | convert xwd:- "$2"; }
settled_capture() { # window, file
    local end=$((SECONDS + limit))
    capture "$1" "$tmp/a.png"
    while :; do
        sleep 0.1
        capture "$1" "$tmp/b.png" &&
            [ "$(compare -metric AE "$tmp/a.png" "$tmp/b.png" null: 2>&1)" = 0 ] && break
        [ $SECONDS -lt $end ] || fail "the picture of window $1 does not settle"
        mv "$tmp/b.png" "$tmp/a.png"
    done
    mv "$tmp/b.png" "$2"
}
wait_exit() { # waits for qosh83 to end with status 0
    local end=$((SECONDS + limit)) status
    while kill -0 "$pid" 2>/dev/null; do
        [ $SECONDS -lt $end ] || fail "$1 did not end qosh83"
        sleep 0.05
    done
    wait "$pid"
    status=$?
    pid=
    [ $status -eq 0 ] || fail "qosh83 ended with status $status after $1"
}

# Without a script qosh83 shows its console: "puts hi" typed there shows hi and a new prompt.
# The start-up file gives a command that writes the console's text out, and says when the
# application is ready.
cat >"$HOME/qoshrc.kel" <<'KEL'
proc save {} {
    global env
    set f [open $env(OUT).tmp w]
    fconfigure $f -translation lf
    puts -nonewline $f [console eval {.console get 1.0 end-1c}]
    close $f
    file rename -force $env(OUT).tmp $env(OUT)
}
# The cursor stops blinking, for a picture that settles.
after idle {
    console eval {.console configure -insertofftime 0}
    close [open $env(OUT).ready w]
}
KEL
"$qosh" </dev/null >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!
end=$((SECONDS + limit))
until [ -e "$OUT.ready" ]; do
    [ $SECONDS -lt $end ] || fail "qosh83 without a script did not start"
    kill -0 "$pid" 2>/dev/null || fail "qosh83 without a script ended at start-up"
    sleep 0.05
done
con=$(timeout $limit xdotool search --sync --onlyvisible --name '^qosh83 Console$' | head -n 1)
[ -n "$con" ] || fail "no window titled 'qosh83 Console'"
eval "$(xdotool getwindowgeometry --shell "$con")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
xdotool type --delay 20 "puts hi"
xdotool key Return
xdotool type --delay 20 "save"
xdotool key Return
expected=$'% puts hi\nhi\n% save\n'
end=$((SECONDS + limit))
until [ "$(cat "$OUT" 2>/dev/null; echo .)" = "$expected." ]; do
    [ $SECONDS -lt $end ] || fail "the console does not show 'puts hi', hi and a new prompt"
    kill -0 "$pid" 2>/dev/null || fail "qosh83 ended in the console"
    sleep 0.05
done
echo "console: puts hi shows hi and a new prompt"
settled_capture "$con" "$art/console-x.png"
xdotool type --delay 20 "exit"
xdotool key Return
wait_exit "exit in the console"
rm -f "$OUT" "$HOME/qoshrc.kel"

"$qosh" "$script" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!
end=$((SECONDS + limit))
until [ -s "$OUT.geom" ] && [ -s "$OUT" ]; do
    [ $SECONDS -lt $end ] || fail "the demo wrote no state"
    kill -0 "$pid" 2>/dev/null || fail "qosh83 ended at start-up"
    sleep 0.05
done
win=$(timeout $limit xdotool search --sync --onlyvisible --name '^Qo demo$' | head -n 1)
[ -n "$win" ] || fail "no window titled 'Qo demo'"

# Screen positions the demo reported: name -> x y width height.
declare -A gx gy gw gh
while read -r name x y w h; do
    gx[$name]=$x; gy[$name]=$y; gw[$name]=$w; gh[$name]=$h
done <"$OUT.geom"

move() { xdotool mousemove "$1" "$2"; step pointer "$1" "$2" 0; }
click() { xdotool mousemove "$1" "$2" click 1; step pointer "$1" "$2" 0; step pointer "$1" "$2" 1; step pointer "$1" "$2" 0; }
drag() { # x0 y0 x1 y1: button 1 down, moved in steps, up
    local i x y
    xdotool mousemove "$1" "$2" mousedown 1
    step pointer "$1" "$2" 0; step pointer "$1" "$2" 1
    for i in 1 2 3 4 5 6 7 8; do
        x=$(($1 + ($3 - $1) * i / 8)) y=$(($2 + ($4 - $2) * i / 8))
        xdotool mousemove $x $y
        step pointer $x $y 1
    done
    xdotool mouseup 1
    step pointer $x $y 0
}
key() { xdotool key "$@"; step key "$@"; }
typein() { xdotool type --delay 20 "$1"; step type "$1"; }
popup_now() { # a visible window besides the frame and the root: its x y width height
    local w g WIDTH X Y HEIGHT
    for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        [ "$w" = "$win" ] && continue
        g=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
        eval "$g"
        [ "$WIDTH" -lt 1024 ] && { echo "$X $Y $WIDTH $HEIGHT"; return 0; }
    done
    return 1
}
wait_popup() { # waits for a menu to show: its x y width height
    local end=$((SECONDS + limit))
    step menu
    until popup_now; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.05
    done
}
no_popup() { # waits until no menu shows
    local end=$((SECONDS + limit))
    step nomenu
    while read -r _ < <(popup_now); do
        [ $SECONDS -lt $end ] || fail "a menu stays open"
        sleep 0.05
    done
}
centre() { # widget -> its centre
    echo $((gx[$1] + gw[$1] / 2)) $((gy[$1] + gh[$1] / 2))
}

for n in 1 2 3; do
    click $(centre .count)
    wait_state "label \{Count: $n\}"
done

click $(centre .check)
wait_state "check 1 radio one"
click $(centre .r2)
wait_state "check 1 radio two"

click $(centre .entry)
typein "hello world"
wait_state "entry \{hello world\}"

click $(centre .text)
typein typed
wait_state "text typed"

# The demo reports item 2's box relative to the listbox.
read -r _ ix iy iw ih < <(grep '^item2 ' "$OUT.geom")
click $((gx[.lf.list] + ix + iw / 2)) $((gy[.lf.list] + iy + ih / 2))
wait_state "selection 2"

# The scrollbar's slider sits just below the top arrow: drag it to the bottom.
sx=$((gx[.lf.sb] + gw[.lf.sb] / 2))
drag $sx $((gy[.lf.sb] + gw[.lf.sb] + 4)) $sx $((gy[.lf.sb] + gh[.lf.sb] + 40))
wait_state "top 25"

read -r _ kx ky < <(grep '^slider ' "$OUT.geom")
drag $((gx[.scale] + kx)) $((gy[.scale] + ky)) $((gx[.scale] + gw[.scale] + 40)) $((gy[.scale] + ky))
wait_state "scale 100"

cx=${gx[.canvas]}; cy=${gy[.canvas]}
drag $((cx + 20)) $((cy + 20)) $((cx + 120)) $((cy + 70))
wait_state "canvas 1"

# F10 opens the menubar's first cascade with its first entry active; Return invokes it.
no_popup
# The pointer waits away from where the menu opens, over the canvas.
move $(centre .canvas)
key F10
read -r _ < <(wait_popup) || fail "F10 opened no menu"
key Return
wait_state "items 31 last \{added 30\}"

# The same entry picked with the mouse: File clicked in the menubar (just above the client), then
# the entry in the cascade (two entries of equal height).
no_popup
click $((gx[.] + 10)) $((gy[.] - 10))
read -r px py pw ph < <(wait_popup) || fail "a click on File opened no menu"
echo "menu at $px $py $pw $ph"
click $((px + pw / 2)) $((py + ph / 4))
wait_state "items 32 last \{added 31\}"

# The picture of the frame, once two captures 100 ms apart agree; the headless run captures it
# at the same step.
no_popup
settled_capture "$win" "$art/demo-x.png"
cp "$OUT" "$art/demo-x.state"
step capture

# File -> Quit, clicked, ends the application with status 0.
no_popup
click $((gx[.] + 10)) $((gy[.] - 10))
read -r px py pw ph < <(wait_popup) || fail "a click on File opened no menu"
click $((px + pw / 2)) $((py + ph * 3 / 4))
wait_exit "File -> Quit"
step exit
echo "demo driven to the end"

# The same steps headless, through the host's test interface: the same state at the capture,
# and the same picture of the frame.
rm -f "$OUT" "$OUT.geom" "$OUT.fail"
env -u DISPLAY OS2PM_HEADLESS=1 "$qosh" "$here/replay.kel" "$qotest" "$script" "$steps" \
    "$art/demo-headless.png" >"$tmp/stdout" 2>"$tmp/stderr"
status=$?
[ -s "$OUT.fail" ] && fail "headless: $(cat "$OUT.fail")"
[ $status -eq 0 ] || fail "headless: qosh83 ended with status $status"

cmp -s "$art/demo-x.state" "$art/demo-headless.state" ||
    fail "the state differs headless: $(diff "$art/demo-x.state" "$art/demo-headless.state")"
echo "headless: the same state"
# The X window is the frame itself (no window manager decorates it: the host draws the title
# bar, menu bar and borders), so every pel must be equal.
diff=$(compare -metric AE "$art/demo-x.png" "$art/demo-headless.png" "$art/demo-diff.png" 2>&1)
[ "$diff" = 0 ] || fail "pels differing from the headless picture (see $art/demo-diff.png): $diff"
echo "headless: the same picture of the frame"
