#!/usr/bin/env bash
# Runs man2kel on one fixture, cases/NAME.man, from the file and again through a pipe: both must
# give NAME.out, NAME.err (empty when absent) and NAME.status (0 when absent). A script it writes
# is then sourced by kelsh83 with consumers of exact arity, whose calls must be NAME.calls.
# Arguments: man2kel, kelsh83, the fixture's name.
set -u
man2kel=$1 kelsh=$2 name=$3
here=$(cd "$(dirname "$0")" && pwd)
case=$here/cases/$name
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

expectStatus=0
[ -f "$case.status" ] && expectStatus=$(cat "$case.status")
expectErr=/dev/null
[ -f "$case.err" ] && expectErr=$case.err

check() { # how: the output, error and status of one run
    if ! cmp -s "$case.out" "$tmp/out"; then
        echo "$1: standard output differs:"; diff -a "$case.out" "$tmp/out" | head -20; failed=1
    fi
    if ! cmp -s "$expectErr" "$tmp/err"; then
        echo "$1: standard error differs:"; diff -a "$expectErr" "$tmp/err" | head -20; failed=1
    fi
    if [ "$2" != "$expectStatus" ]; then
        echo "$1: exit status $2, expected $expectStatus"; failed=1
    fi
}

"$man2kel" "$case.man" >"$tmp/out" 2>"$tmp/err"
check "from the file" $?
cat "$case.man" | "$man2kel" >"$tmp/out" 2>"$tmp/err"
check "through a pipe" "${PIPESTATUS[1]}"

if [ "$expectStatus" = 0 ]; then
    "$kelsh" "$here/calls.kel" "$case.out" >"$tmp/calls" 2>"$tmp/callerr"
    status=$?
    if [ $status != 0 ] || [ -s "$tmp/callerr" ]; then
        echo "kelsh83 could not run the script (status $status):"; cat "$tmp/callerr"; failed=1
    fi
    if ! cmp -s "$case.calls" "$tmp/calls"; then
        echo "the script's calls differ:"; diff -a "$case.calls" "$tmp/calls" | head -20; failed=1
    fi
fi
exit $failed
