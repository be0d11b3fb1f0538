#!/usr/bin/env bash
# An extension built as an extension writer builds it, against an installed tree only: the
# public headers and the two table bindings. It must link neither library and must run in the
# installed windowing shell. Arguments: the build tree, the extension's source, the compiler
# and any flags the build's own code was compiled with (the sanitizers).
set -u
build=$1
source=$2
cxx=$3
extra=${4:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home"
mkdir -p "$HOME"
unset DISPLAY QO_LIBRARY
fail() { echo "$*"; exit 1; }

cmake --install "$build" --prefix "$tmp/inst" >/dev/null || fail "install failed"
for f in qo.h qoOS2.h qoDecls.h qoPlatDecls.h kel.h kelDecls.h; do
    [ -f "$tmp/inst/include/$f" ] || fail "not installed: include/$f"
done
for f in libqostub83.a libkelstub83.a; do
    [ -f "$tmp/inst/lib/$f" ] || fail "not installed: lib/$f"
done
x11=$(dirname "$(dirname "$(echo '#include <X11/Xlib.h>' | "$cxx" -xc++ -E - 2>/dev/null |
      sed -n 's|^# [0-9]* "\(/[^"]*X11/Xlib.h\)".*|\1|p' | head -1)")")
"$cxx" -std=c++17 -Wall -Wextra -Werror -shared -fPIC -DKEL_USE_STUBS -DQO_USE_STUBS $extra \
    -I"$tmp/inst/include" -I"$x11" "$source" -o "$tmp/qopublic.dll" \
    "$tmp/inst/lib/libqostub83.a" "$tmp/inst/lib/libkelstub83.a" -Wl,-z,defs ||
    fail "the extension does not build from the installed tree"
if readelf -d "$tmp/qopublic.dll" | grep -E 'NEEDED.*(kel83|qo83|os2host)'; then
    fail "the extension links a library"
fi
cat >"$tmp/use.kel" <<KEL
load $tmp/qopublic.dll Qopublic
set f [open [lindex \$argv 0] w]
puts \$f [list [qopublic .] [package present Qopublic]]
close \$f
exit
KEL
"$tmp/inst/bin/qosh83" "$tmp/use.kel" "$tmp/out" </dev/null >"$tmp/stdout" 2>&1 ||
    fail "qosh83 failed: $(cat "$tmp/stdout")"
[ "$(tr -d '\r' <"$tmp/out")" = ". 1.0" ] || fail "unexpected: $(cat "$tmp/out") $(cat "$tmp/stdout")"
