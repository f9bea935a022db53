#!/usr/bin/env bash
# Builds the fuzz targets of the readers of network input (fuzz/) with clang's
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, in a folder of
# their own (build-fuzz/, or $QUELSO_BUILD_FUZZ), and runs each one briefly on
# its seeds only: fuzz/corpus/<target> and the samples of tests/samples. Inputs
# the run finds go to a temporary folder; nothing is fetched. Any finding (a
# sanitizer report, a crash, a disagreement between two readers, a slow input)
# fails the script and leaves the input in build-fuzz/trouvailles/.
#
#   QUELSO_FUZZ_SECONDES  seconds per target (default 8)
#   scripts/test-fuzz.sh liste_xtream xmltv   only these targets
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QUELSO_BUILD_FUZZ:-build-fuzz}"
secondes="${QUELSO_FUZZ_SECONDES:-8}"
cibles=("$@")
[ ${#cibles[@]} -gt 0 ] || cibles=(m3u xmltv liste_xtream reponse_tmdb resonde titres)
declare -A echantillons=([m3u]=m3u [xmltv]=xmltv [liste_xtream]=xtream [reponse_tmdb]=tmdb [resonde]=xtream [titres]=)

if ! command -v clang++ >/dev/null; then
  echo "test-fuzz.sh: clang++ is missing (scripts/deps.sh installs it)" >&2
  exit 1
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELSO_FUZZ=ON -DQUELSO_TESTS=OFF -DQUELSO_BENCH=OFF
fi
cmake --build "$build" --parallel "${QUELSO_JOBS:-$(nproc)}" --target "${cibles[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1 ${UBSAN_OPTIONS:-}"
export LANG=C.UTF-8 LC_ALL= QT_QPA_PLATFORM=offscreen
trouvailles="$build/trouvailles"
mkdir -p "$trouvailles"
statut=0
for cible in "${cibles[@]}"; do
  echo "== fuzz_$cible (${secondes} s on its seeds)"
  nouveaux=$(mktemp -d)
  graines=(fuzz/corpus/"$cible")
  [ -n "${echantillons[$cible]}" ] && graines+=(tests/samples/"${echantillons[$cible]}")
  journal="$trouvailles/$cible.log"
  if "$build/fuzz/fuzz_$cible" -max_total_time="$secondes" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$trouvailles/$cible-" "$nouveaux" "${graines[@]}" >"$journal" 2>&1; then
    grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::number_of_executed_units)' "$journal" || true
  else
    statut=1
    tail -n 40 "$journal" >&2
    echo "test-fuzz.sh: fuzz_$cible found something (input and log in $trouvailles)" >&2
  fi
  rm -rf "$nouveaux"
done
exit "$statut"
