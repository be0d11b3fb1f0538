#!/usr/bin/env bash
# Builds the system and runs every test. With --sanitize it builds and tests under
# AddressSanitizer (leak checking included) and UndefinedBehaviourSanitizer in a separate build tree.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/deps.sh"
kel_install_deps
build="$here/build"
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--sanitize" ]; then
  build="$here/build-sanitize"
  flags=(-DCMAKE_BUILD_TYPE=Debug -DKEL_SANITIZE=ON)
  export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi
cmake -S "$here" -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
