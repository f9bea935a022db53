#!/usr/bin/env bash
# Configures and builds into build/ (or $QUELSO_BUILD). Used by run.sh, test.sh and bench.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QUELSO_BUILD:-build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${QUELSO_BUILD_TYPE:-RelWithDebInfo}" "$@"
fi
cmake --build "$build" --parallel "${QUELSO_JOBS:-$(nproc)}"
