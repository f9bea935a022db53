#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite headless: each
# GUI test program starts a virtual X display of its own, and all run in a
# private D-Bus session with an unlocked keyring for the secure store. Fails
# when any case was skipped, and when a program crashed or hung, even if it
# passed when run again.
#   QUELSO_TEST_JOBS  test programs run at once (default: one per core, half as
#                     many again below four cores)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# The tests need no debug information (their programs drop it when they
# link): without it a first build takes a quarter less, for the same code.
# Its output is kept for scripts/verifier_le_code.sh, which fails on a warning.
mkdir -p "${QUELSO_BUILD:-build}"
scripts/build.sh -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  2>&1 | tee "${QUELSO_BUILD:-build}/construction.log"
build="$(cd "${QUELSO_BUILD:-build}" && pwd)"
# The window and player tests leave a quarter of the processors idle (they
# wait for frames, timers and loopback replies): on a small machine, one more
# program at a time fills that.
coeurs=$(nproc)
jobs="${QUELSO_TEST_JOBS:-$(( coeurs < 4 ? coeurs + (coeurs + 1) / 2 : coeurs ))}"

runtime=$(mktemp -d)
chmod 0700 "$runtime"
donnees=$(mktemp -d)
journal_tsan=$(mktemp)
journal_seules=$(mktemp)
tsan=
journal_verifications=$(mktemp)
verifications=
# One keyring password for the whole run: the re-run below opens the keyring
# that the first run created in the same data folder.
motdepasse=$(head -c 32 /dev/urandom | base64)
export QUELSO_TEST_TROUSSEAU="$motdepasse"
trap '[ -z "$tsan" ] || kill -- -"$tsan" 2>/dev/null; [ -z "$verifications" ] || kill -- -"$verifications" 2>/dev/null
      rm -rf "$runtime" "$donnees" "$journal_tsan" "$journal_seules" "$journal_verifications"' EXIT
export XDG_RUNTIME_DIR="$runtime" XDG_DATA_HOME="$donnees" QT_QPA_PLATFORM=xcb
export LANG=C.UTF-8 LC_ALL=
# No shared display: a window on one would take the keyboard focus from the
# windows of the programs running beside it.
unset DISPLAY WAYLAND_DISPLAY
log="$build/ctest.log"
rapports="$build/tests/rapports"

# Runs ctest inside a private D-Bus session with an unlocked keyring.
ctest_en_session() {
  dbus-run-session -- bash -c '
    printf %s "$QUELSO_TEST_TROUSSEAU" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    cd "'"$build"'" && ctest --output-on-failure --timeout 900 "$@"
  ' ctest "$@"
}

rm -rf "$rapports"
mkdir -p "$rapports"
# A full run (no ctest arguments, as in CI) ends with the ThreadSanitizer build
# of the background-worker tests (below). It is compiled while the other tests
# run, in the idle scheduling class: those tests leave the processors idle much
# of the time (waiting for frames, timers and loopback replies), and a compiler
# in that class only gets the time they leave, so their timing is untouched.
# In a session of its own, so that it can be stopped whole; at the lowest
# priority where the system refuses that class.
en_retrait=(nice -n 19)
if chrt --idle 0 true 2>/dev/null; then
  en_retrait=(chrt --idle 0)
fi
# The checks of the code (warnings, layers, qmllint) run the same way, in
# every run: they take a few seconds of what the tests leave.
setsid "${en_retrait[@]}" scripts/verifier_le_code.sh "$build" "$build/construction.log" >"$journal_verifications" 2>&1 &
verifications=$!
# After the ThreadSanitizer build, in the same class, each batched source of
# src/ is compiled alone for syntax only (scripts/sources_seules.py): the
# batches hide a source that uses what only a batch-mate included. That check
# costs about twice the batched build of the libraries; below four cores it
# would not fit in the time the tests leave idle, and is left to the larger
# machines.
seules=0
if [ $# -eq 0 ] && [ "$(nproc)" -ge 4 ]; then
  seules=1
elif [ $# -eq 0 ]; then
  echo "test.sh: below four cores, the batched sources are not compiled alone in this run."
fi
if [ $# -eq 0 ]; then
  setsid "${en_retrait[@]}" bash -c '
    scripts/test-tsan.sh --construire >"$1" 2>&1 || exit $?
    [ "$3" -eq 0 ] || python3 scripts/sources_seules.py "$2" >"$4" 2>&1 || exit 100
  ' fond "$journal_tsan" "$build" "$seules" "$journal_seules" &
  tsan=$!
fi
set +e
ctest_en_session -j "$jobs" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e

# Each program ran its cases together: print them one by one; a skipped case,
# or a passed program whose cases did not run, fails the run.
mapfile -t programmes < <(cd "$build" && ctest -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p')
cas=0
python3 scripts/cas_des_tests.py "$rapports" "$log" "$build/cas-des-tests.xml" "${programmes[@]}" || cas=1

# A program that fails only when the machine is crowded gets one more run,
# alone and after the others, and is named at the end either way. A crash or
# a hang fails the run even when the second run passes: it is the program
# crashing now and then.
echecs=$(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' || true)
plantages=$(grep -v -E '\(Failed\)[[:space:]]*$' <<<"$echecs" || true)
if [ "$status" -ne 0 ] && [ -n "$echecs" ]; then
  set +e
  ctest_en_session --rerun-failed 2>&1 | tee "$build/ctest-rerun.log"
  status=${PIPESTATUS[0]}
  set -e
fi

if grep -E -q '\(Skipped\)|\*\*\*Not Run|No tests were found' "$log"; then
  echo "test.sh: some tests were skipped or not run; a suite lacked its display, D-Bus or keyring." >&2
  exit 1
fi

# A full run ends with the ThreadSanitizer tests, built above in a build
# folder of their own. The fuzz targets' seeds were replayed above (the fuzz.*
# tests); fuzzing itself, with clang and the sanitizers, is
# scripts/test-fuzz.sh, run apart.
if [ $# -eq 0 ]; then
  construit=0
  wait "$tsan" || construit=$?
  tsan=
  cat "$journal_tsan"
  [ "$seules" -eq 0 ] || cat "$journal_seules"
  if [ "$construit" -eq 100 ]; then
    echo "test.sh: some sources compile only inside their batch (listed above)." >&2
    status=1
    construit=0
  fi
  if [ "$construit" -eq 0 ]; then
    scripts/test-tsan.sh || status=$?
  else
    echo "test.sh: the ThreadSanitizer build failed." >&2
    status=$construit
  fi
fi

if [ -n "$echecs" ]; then
  echo "test.sh: these tests failed on the first run:" >&2
  echo "$echecs" >&2
  if [ "$status" -eq 0 ] && [ -z "$plantages" ]; then
    echo "test.sh: each passed when run again alone." >&2
  else
    echo "test.sh: run again alone:" >&2
    sed -n '/The following tests FAILED:/,$p' "$build/ctest-rerun.log" >&2 || true
  fi
fi
verifie=0
wait "$verifications" || verifie=$?
verifications=
cat "$journal_verifications"
if [ "$verifie" -ne 0 ]; then
  echo "test.sh: the checks of the code failed (above)." >&2
  status=1
fi
if [ "$cas" -ne 0 ]; then
  echo "test.sh: some cases were skipped or did not run (listed above the count)." >&2
  status=1
fi
if [ -n "$plantages" ]; then
  echo "test.sh: these programs crashed or hung; that fails the run whatever the second run gave:" >&2
  echo "$plantages" >&2
  status=1
fi
exit "$status"
