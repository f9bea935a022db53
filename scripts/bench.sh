#!/usr/bin/env bash
# Builds in release mode and runs every benchmark program of bench/, then
# prints the import and start-up figures of this build beside those of a
# reference commit built the same way, with the load average. The table's
# programs run in turns (this build, then the reference), so that both see
# about the same load on a shared machine.
#   QUELSO_BENCH_AVANT=<commit>  the reference (default: the start of the import speed work)
#   QUELSO_BENCH_AVANT=          no reference run, no table
#   --tableau                    only the table's programs, built and run for both builds
#   --direct                     live starts of the program by way of starting (the
#                                end-to-end road "Direct"): min/median/max from its log
#   --programme                  the program itself on a generated panel and playlist (see
#                                scripts/banc_programme.sh), this build then the reference
#                                (default 538114d), with the table of both
set -euo pipefail
cd "$(dirname "$0")/.."

# The reference commit $avant exported whole into <folder>/source (never
# checked out over this tree), again only when the commit changed.
exporter_la_reference() {
  local dossier="$1"
  if [ "$(cat "$dossier/commit" 2>/dev/null)" != "$(git rev-parse "$avant")" ]; then
    rm -rf "$dossier" && mkdir -p "$dossier/source"
    git archive "$avant" | tar -x -C "$dossier/source"
    git rev-parse "$avant" >"$dossier/commit"
  fi
}

if [ "${1:-}" = "--direct" ]; then
  # Live TV as it is used: the end-to-end road "Direct" starts channels of its
  # loopback panel (sliding-window HLS, then endless MPEG-TS) from the live
  # list, the guide and Home twenty times each and zaps with the arrows, in
  # the program's real window. The program logs every start with the time from
  # the click or key to its first picture ("direct: image en <ms>ms (<way>,
  # <stream>, <key>)"); the table gives min, median and max of each way and
  # kind of stream, from those lines, with the load average. Built as the tests
  # are (test.sh).
  figures=$(mktemp)
  trap 'rm -f "$figures"' EXIT
  QUELSO_BANC_DIRECT="$figures" QUELSO_DIRECT_FOIS=20 QUELSO_TEST_JOBS=1 scripts/test.sh -R '^programme\.Direct$' >/dev/null ||
    echo "the road failed: see ${QUELSO_BUILD:-build}/ctest.log" >&2
  echo "Live starts, $(git rev-parse --short HEAD), load average: $(cat /proc/loadavg)"
  cat "$figures"
  exit 0
fi
if [ "${1:-}" = "--programme" ]; then
  # The program as a user runs it. Both builds are release builds with their
  # debug information (RelWithDebInfo, as the program is shipped and profiled);
  # QUELSO_BUILD_TYPE=Release changes that. The reference is built from its
  # own exported tree; the benchmark's tool and scripts are this tree's.
  # QUELSO_GEN_PANEL: the panel generator (default ../shared/bench beside the
  # repository); QUELSO_PANEL_GRAINE: its seed (7).
  scripts/deps.sh
  avant="${QUELSO_BENCH_AVANT-538114d}"
  build="${QUELSO_BUILD:-build-bench-programme}"
  type="${QUELSO_BUILD_TYPE:-RelWithDebInfo}"
  jobs="${QUELSO_JOBS:-$(nproc)}"
  generateur="${QUELSO_GEN_PANEL:-$(cd .. && pwd)/shared/bench/gen_xtream_panel.py}"
  [ -f "$generateur" ] || { echo "panel generator not found: set QUELSO_GEN_PANEL" >&2; exit 2; }
  # The benchmark's tool is a bench target: the build needs the benchmarks on.
  [ -f "$build/build.ninja" ] ||
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DQUELSO_BENCH=ON ${QUELSO_CMAKE_ARGS:-}
  grep -q '^QUELSO_BENCH:BOOL=ON$' "$build/CMakeCache.txt" || cmake -S . -B "$build" -DQUELSO_BENCH=ON
  cmake --build "$build" --parallel "$jobs" --target quelso outil_du_banc
  donnees="$build/programme"
  mkdir -p "$donnees"
  graine="${QUELSO_PANEL_GRAINE:-7}"
  [ -s "$donnees/panel-$graine/meta.json" ] || python3 "$generateur" "$donnees/panel-$graine" "$graine"
  [ -s "$donnees/liste.m3u" ] || "$build/bench/outil_du_banc" liste-m3u "$donnees/liste.m3u" 40000 120000 40000
  cotes=(apres)
  if [ -n "$avant" ]; then
    source_avant="$build-avant/source"
    exporter_la_reference "$build-avant"
    # Built one level under its tree, as this one is, so that a shared
    # compiler cache serves both.
    [ -f "$source_avant/build/build.ninja" ] ||
      cmake -S "$source_avant" -B "$source_avant/build" -G Ninja -DCMAKE_BUILD_TYPE="$type" ${QUELSO_CMAKE_ARGS:-}
    cmake --build "$source_avant/build" --parallel "$jobs" --target quelso
    cotes+=(avant)
  fi
  for cote in "${cotes[@]}"; do
    if [ "$cote" = apres ]; then programme="$build/src/quelso"; else programme="$source_avant/build/src/quelso"; fi
    rm -rf "$donnees/$cote"
    scripts/banc_programme.sh "$programme" "$build/bench/outil_du_banc" "$donnees/panel-$graine" \
      "$donnees/liste.m3u" "$donnees/$cote"
  done
  echo
  echo "Before: ${avant:-none}; after: $(git rev-parse --short HEAD); load average: $(cat /proc/loadavg)"
  [ -z "$avant" ] || python3 scripts/tableau_programme.py "$donnees/avant" "$donnees/apres"
  exit 0
fi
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
jobs="${QUELSO_JOBS:-$(nproc)}"
# The table's programs and the benchmarks of each that the table reads.
declare -A filtres=(
  [m3u_import_bench]='BM_ImportM3u|BM_LectureM3u'
  [xtream_import_bench]='BM_ImportXtream|BM_ReimportXtream'
  [projection_bench]='BM_ProjectionSeule|BM_CroisementsSeuls|ParTranches'
  [ombre_du_carnet_bench]='BM_LectureSousLeCarnet'
  [demarrage_bench]='BM_Demarrage'
)
programmes_du_tableau="${!filtres[*]}"
# The start-up benchmark launches the program itself, built beside it.
cibles_du_tableau="$programmes_du_tableau quelso"

# The benchmarks are off in the other builds: turn them on in this one, also
# in a folder configured before they were.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^QUELSO_BENCH:BOOL=ON$' "$build/CMakeCache.txt"; then
  cmake -S . -B "$build" -DQUELSO_BENCH=ON
fi
if [ $tableau = 1 ]; then
  [ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELSO_BENCH=ON
  cmake --build "$build" --parallel "$jobs" --target $cibles_du_tableau
else
  QUELSO_BUILD="$build" QUELSO_BUILD_TYPE=Release scripts/build.sh -DQUELSO_BENCH=ON
  for b in "$build"/bench/*_bench; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" "$@" || echo "== $(basename "$b") failed"
  done
fi
[ -n "$avant" ] || exit 0

# Only the table's programs are built from the reference, in a folder of its own.
source_avant="$build-avant/source"
exporter_la_reference "$build-avant"
[ -f "$build-avant/build/build.ninja" ] ||
  cmake -S "$source_avant" -B "$build-avant/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELSO_BENCH=ON
cmake --build "$build-avant/build" --parallel "$jobs" --target $cibles_du_tableau

sorties="$build/resultats"
rm -rf "$sorties" && mkdir -p "$sorties/apres" "$sorties/avant"
for nom in $programmes_du_tableau; do
  for cote in apres avant; do
    if [ $cote = apres ]; then b="$build/bench/$nom"; else b="$build-avant/build/bench/$nom"; fi
    [ -x "$b" ] || continue
    echo "== $nom ($cote)"
    "$b" --benchmark_filter="${filtres[$nom]}" --benchmark_out="$sorties/$cote/$nom.json" \
      --benchmark_out_format=json || echo "== $nom ($cote) failed"
  done
done
echo
echo "Before: $avant; after: $(git rev-parse --short HEAD); load average: $(cat /proc/loadavg)"
python3 scripts/tableau_bench.py "$sorties/avant" "$sorties/apres"
