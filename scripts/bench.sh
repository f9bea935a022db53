#!/usr/bin/env bash
# Builds in release mode and runs every benchmark program of bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
# The start-up benchmark opens the program's window: give it a display.
if [ -z "${DISPLAY:-}" ]; then
  scripts/deps.sh
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
scripts/deps.sh
QUELSO_BUILD="${QUELSO_BUILD:-build-bench}" QUELSO_BUILD_TYPE=Release scripts/build.sh
build="${QUELSO_BUILD:-build-bench}"
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
