#!/usr/bin/env bash
# Tests of man2kel as a user runs it: its usage, input it cannot read, empty input, output it
# cannot write, and a compressed page given through a pipe or as a file.
# Arguments: man2kel.
set -u
man2kel=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

expect() { # name, expected status, expected standard error; runs the rest of the arguments
    local name=$1 status=$2 err=$3
    shift 3
    "$@" >"$tmp/out" 2>"$tmp/err"
    local got=$?
    if [ "$got" != "$status" ]; then echo "$name: status $got, expected $status"; failed=1; fi
    if [ "$(cat "$tmp/err")" != "$err" ]; then
        echo "$name: standard error"; cat "$tmp/err"; echo "expected"; echo "$err"; failed=1
    fi
    if [ -s "$tmp/out" ]; then echo "$name: wrote to standard output"; failed=1; fi
}

printf '.TH a 1\n' >"$tmp/a.man"
expect "two arguments" 1 "Usage: $man2kel ?fileName?" "$man2kel" "$tmp/a.man" "$tmp/a.man"
expect "missing file" 1 "Couldn't read \"$tmp/none.man\": No such file or directory" \
    "$man2kel" "$tmp/none.man"
expect "a directory" 1 "Couldn't read \"$tmp\": Is a directory" "$man2kel" "$tmp"
if [ "$(id -u)" != 0 ]; then
    cp "$tmp/a.man" "$tmp/locked.man" && chmod 000 "$tmp/locked.man"
    expect "unreadable file" 1 "Couldn't read \"$tmp/locked.man\": Permission denied" \
        "$man2kel" "$tmp/locked.man"
fi
expect "closed standard input" 1 "Couldn't read \"standard input\": Bad file descriptor" \
    sh -c 'exec "$0" <&-' "$man2kel"
: >"$tmp/empty.man"
expect "empty file" 0 "" "$man2kel" "$tmp/empty.man"
expect "empty standard input" 0 "" sh -c 'exec "$0" </dev/null' "$man2kel"

# A full device: the script is lost, and the program says so.
expect "full device" 1 "Couldn't write output: No space left on device" \
    sh -c 'exec "$0" "$1" >/dev/full' "$man2kel" "$tmp/a.man"
expect "full device, pipe input" 1 "Couldn't write output: No space left on device" \
    sh -c 'printf ".TH a 1\n" | "$0" >/dev/full' "$man2kel"
# An error of the page is reported without trying to write.
printf '.B "open\n' >"$tmp/bad.man"
expect "page error, full device" 1 "Unclosed quote in macro call on line 1." \
    sh -c 'exec "$0" "$1" >/dev/full' "$man2kel" "$tmp/bad.man"

# A compressed page through a pipe gives what its decompressed file gives.
page=/usr/share/man/man1/ls.1.gz
if [ -f "$page" ]; then
    zcat "$page" >"$tmp/ls.1"
    "$man2kel" "$tmp/ls.1" >"$tmp/file.kel"; s1=$?
    zcat "$page" | "$man2kel" >"$tmp/pipe.kel"; s2=${PIPESTATUS[1]}
    if [ $s1 != 0 ] || [ $s2 != 0 ] || [ ! -s "$tmp/file.kel" ] ||
        ! cmp -s "$tmp/file.kel" "$tmp/pipe.kel"; then
        echo "zcat ls.1.gz | man2kel differs from man2kel ls.1 (status $s1, $s2)"; failed=1
    fi
else
    echo "skipped the pipe test of a real page: $page is not installed"
fi
exit $failed
