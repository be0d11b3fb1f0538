#!/usr/bin/env bash
# Round trip of one installed manual page: man2kel converts a decompressed copy, kelsh83 sources
# the script and rebuilds the page's lines from the calls, which must match the page. A page
# expected to fail must give the unclosed-quote message for its line and no script. A page
# that is not installed is skipped with a message (status 77).
# Arguments: man2kel, kelsh83, the page (e.g. man1/ls.1), "ok" or the line of the expected error.
set -u
man2kel=$1 kelsh=$2 page=$3 expect=$4
here=$(cd "$(dirname "$0")" && pwd)
source=
for f in "/usr/share/man/$page" "/usr/share/man/$page.gz"; do
    [ -f "$f" ] && source=$f && break
done
if [ -z "$source" ]; then
    echo "skipped: the manual page $page is not installed"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
case $source in
    *.gz) zcat "$source" >"$tmp/page" ;;
    *) cp "$source" "$tmp/page" ;;
esac

"$man2kel" "$tmp/page" >"$tmp/script" 2>"$tmp/err"
status=$?
if [ "$expect" != ok ]; then
    first=$(head -n 1 "$tmp/err")
    if [ $status != 1 ] || [ -s "$tmp/script" ] ||
        [ "$first" != "Unclosed quote in macro call on line $expect." ]; then
        echo "$page: expected the unclosed quote on line $expect and no script;"
        echo "got status $status, $(wc -c <"$tmp/script") bytes, and:"; cat "$tmp/err"
        exit 1
    fi
    echo "$page: $first"
    exit 0
fi
if [ $status != 0 ] || [ -s "$tmp/err" ]; then
    echo "$page: man2kel failed with status $status:"; cat "$tmp/err"
    exit 1
fi
"$kelsh" "$here/roundtrip.kel" "$tmp/script" "$tmp/page"
