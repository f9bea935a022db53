#!/usr/bin/env bash
# Builds the background-worker tests with ThreadSanitizer in a folder of their
# own (build-tsan/, or $QUELSO_BUILD_TSAN) and runs them; any report fails.
# Only the targets below are built there, so the run stays short.
#   --construire   build them only (scripts/test.sh builds them while the other
#                  tests run, then calls this script again to run them)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${QUELSO_BUILD_TSAN:-build-tsan}"
cibles=(data_isolat_de_fond_stress_test data_isolat_de_fond_test data_lecture_isolee_test data_base_endommagee_test
        data_pose_des_gestes_test core_pose_du_carnet_test)

# No debug information: the test programs drop it when they link (the
# sanitizer's reports name functions from the symbols, which they keep), and
# compiling it costs a quarter of this build. -O1 rather than -O2: the
# sanitizer sees the same accesses, and the build, which is most of this
# script's cost (its programs wait more than they compute), takes a third
# less.
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELSO_TSAN=ON -DQUELSO_INTERFACE=OFF \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG"
fi
cmake --build "$build" --parallel "${QUELSO_JOBS:-$(nproc)}" --target "${cibles[@]}"
if [ "${1:-}" = "--construire" ]; then
  exit 0
fi

export TSAN_OPTIONS="second_deadlock_stack=1 history_size=4 suppressions=$PWD/tests/tsan.supp ${TSAN_OPTIONS:-}"
export LANG=C.UTF-8 LC_ALL= QT_QPA_PLATFORM=offscreen
# The sanitizer needs a memory layout that some kernels' address randomisation
# breaks; turn it off for these runs when the system lets us.
lanceur=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  lanceur=(setarch "$(uname -m)" -R)
fi
# The programs run side by side, all at once: they spend most of their time
# waiting (on the workers' delays, on the database lock), not computing, so
# even two cores run them together in the time of the longest. Each one's
# output is printed whole once it ends.
jobs="${QUELSO_TEST_JOBS:-${#cibles[@]}}"
journaux=$(mktemp -d)
trap 'rm -rf "$journaux"' EXIT
for cible in "${cibles[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  ( set +e; "${lanceur[@]}" "$build/tests/$cible" >"$journaux/$cible.log" 2>&1; echo $? >"$journaux/$cible.statut" ) &
done
wait
statut=0
for cible in "${cibles[@]}"; do
  echo "== $cible (ThreadSanitizer)"
  cat "$journaux/$cible.log"
  s=$(cat "$journaux/$cible.statut" 2>/dev/null || echo 1)
  [ "$s" -eq 0 ] || statut=$s
done
exit "$statut"
