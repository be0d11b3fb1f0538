# setup.sh: sourced by the qosh83 tests: a temporary directory as home, no display, the
# library found from the program, and check, which compares a result and records a failure.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
export HOME="$tmp/home"
mkdir -p "$HOME"
unset DISPLAY QO_LIBRARY

check() { # name, expected, actual (carriage returns of the text convention dropped)
    local actual
    actual=$(printf '%s' "$3" | tr -d '\r')
    if [ "$2" != "$actual" ]; then
        echo "$1:"; echo "  expected: $2"; echo "  got:      $actual"; failed=1
    fi
}
