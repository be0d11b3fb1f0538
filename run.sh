#!/usr/bin/env bash
# Builds the system and starts the console shell kelsh83 with the given arguments.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/deps.sh"
kel_install_deps
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build"
if [ -x "$here/build/bin/kelsh83" ]; then
  exec "$here/build/bin/kelsh83" "$@"
fi
echo "The console shell kelsh83 is not built yet: only the interpreter library and its tests exist so far." >&2
exit 1
