#!/usr/bin/env bash
# Builds in release mode and runs every benchmark program of bench/, then the
# import and start-up benchmarks of a reference commit built the same way, and
# prints their figures side by side with the load average.
#   QUELSO_BENCH_AVANT=<commit>  the reference (default: the start of the import speed work)
#   QUELSO_BENCH_AVANT=          no reference run, no table
#   --tableau                    only the table's benchmarks (and programs built), for both builds
set -euo pipefail
cd "$(dirname "$0")/.."
# The start-up benchmark opens the program's window: give it a display.
if [ -z "${DISPLAY:-}" ]; then
  scripts/deps.sh
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
scripts/deps.sh
tableau=0
if [ "${1:-}" = "--tableau" ]; then tableau=1; shift; fi
avant="${QUELSO_BENCH_AVANT-fccdd55}"
build="${QUELSO_BUILD:-build-bench}"
programmes_du_tableau="m3u_import_bench xtream_import_bench projection_bench ombre_du_carnet_bench demarrage_bench"

if [ $tableau = 1 ]; then
  [ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build "$build" --parallel "${QUELSO_JOBS:-$(nproc)}" --target $programmes_du_tableau
else
  QUELSO_BUILD="$build" QUELSO_BUILD_TYPE=Release scripts/build.sh
fi
sorties="$build/resultats"
rm -rf "$sorties" && mkdir -p "$sorties/apres" "$sorties/avant"
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  nom=$(basename "$b")
  if [ $tableau = 1 ] && [[ " $programmes_du_tableau " != *" $nom "* ]]; then continue; fi
  echo "== $nom"
  "$b" --benchmark_out="$sorties/apres/$nom.json" --benchmark_out_format=json "$@" || echo "== $nom failed"
done
[ -n "$avant" ] || exit 0

# The reference, exported whole (never checked out over this tree) and built
# in a folder of its own.
source_avant="$build-avant/source"
if [ "$(cat "$build-avant/commit" 2>/dev/null)" != "$(git rev-parse "$avant")" ]; then
  rm -rf "$build-avant" && mkdir -p "$source_avant"
  git archive "$avant" | tar -x -C "$source_avant"
  git rev-parse "$avant" > "$build-avant/commit"
fi
# Only the table's programs are built there.
if [ ! -f "$build-avant/build/build.ninja" ]; then
  cmake -S "$source_avant" -B "$build-avant/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build-avant/build" --parallel "${QUELSO_JOBS:-$(nproc)}" --target $programmes_du_tableau
for nom in $programmes_du_tableau; do
  b="$build-avant/build/bench/$nom"
  [ -x "$b" ] || continue
  echo "== $nom (before, $avant)"
  "$b" --benchmark_out="$sorties/avant/$nom.json" --benchmark_out_format=json "$@" || echo "== $nom failed"
done
echo
echo "Before: $avant; after: $(git rev-parse --short HEAD); load average: $(cat /proc/loadavg)"
python3 scripts/tableau_bench.py "$sorties/avant" "$sorties/apres"
