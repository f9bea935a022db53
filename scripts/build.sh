#!/usr/bin/env bash
# Configures and builds into build/ (or $QUELSO_BUILD). Used by run.sh, test.sh and bench.sh.
# QUELSO_CIBLES names the targets to build (run.sh: the program alone); every
# target when unset.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QUELSO_BUILD:-build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${QUELSO_BUILD_TYPE:-RelWithDebInfo}" "$@"
fi
# CMake's moc step does not notice a header that appeared since the last build
# (a new class then links without its meta-object): when the set of headers
# changes, every moc step scans again.
entetes="$(find src tests bench -name '*.h' 2>/dev/null | LC_ALL=C sort | sha256sum | cut -c1-64)"
if [ "$(cat "$build/.entetes" 2>/dev/null)" != "$entetes" ]; then
  find "$build" -path '*_autogen/timestamp' -delete
  echo "$entetes" >"$build/.entetes"
fi
cibles=()
for cible in ${QUELSO_CIBLES:-}; do
  cibles+=(--target "$cible")
done
cmake --build "$build" --parallel "${QUELSO_JOBS:-$(nproc)}" "${cibles[@]}"
