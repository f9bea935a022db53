#!/usr/bin/env bash
# Builds in release mode and runs every benchmark program of bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
QUELSO_BUILD="${QUELSO_BUILD:-build-bench}" QUELSO_BUILD_TYPE=Release scripts/build.sh
build="${QUELSO_BUILD:-build-bench}"
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
