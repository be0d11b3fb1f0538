#!/usr/bin/env bash
# Builds the system and runs a windowed script with the windowing shell qosh83.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/deps.sh"
kel_install_deps
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Build messages go to standard error, so that the shell's own output can be piped.
cmake --build "$here/build" >&2
exec "$here/build/bin/qosh83" "$@"
