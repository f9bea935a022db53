#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite headless:
# a virtual X display for screens and video, a private D-Bus session with an
# unlocked keyring for the secure store. Fails when any test was skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
build="$(cd "${QUELSO_BUILD:-build}" && pwd)"

runtime=$(mktemp -d)
chmod 0700 "$runtime"
donnees=$(mktemp -d)
export XDG_RUNTIME_DIR="$runtime" XDG_DATA_HOME="$donnees" QT_QPA_PLATFORM=xcb
export LANG=C.UTF-8 LC_ALL=
log="$build/ctest.log"

# Our own X server on a display number it picks itself (-displayfd), so that
# runs started side by side never share or steal each other's display.
ecran=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$ecran" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$runtime" "$donnees" "$ecran"' EXIT
for _ in $(seq 100); do [ -s "$ecran" ] && break; sleep 0.1; done
[ -s "$ecran" ] || { echo "test.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$ecran")"

# Runs ctest inside a private D-Bus session with an unlocked keyring.
ctest_en_session() {
  dbus-run-session -- bash -c '
    head -c 32 /dev/urandom | base64 | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    cd "'"$build"'" && ctest --output-on-failure --timeout 900 "$@"
  ' ctest "$@"
}

set +e
ctest_en_session -j "${QUELSO_TEST_JOBS:-4}" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e

# A test that fails only when the machine is crowded gets one more run, alone
# and after the others; it is named at the end either way, so it gets mended.
echecs=$(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' || true)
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

# A full run (no ctest arguments, as in CI) ends with the ThreadSanitizer build
# of the background-worker tests, in a build folder of its own.
if [ $# -eq 0 ]; then
  scripts/test-tsan.sh || status=$?
  scripts/test-fuzz.sh || status=$?
fi

if [ -n "$echecs" ]; then
  echo "test.sh: these tests failed on the first run:" >&2
  echo "$echecs" >&2
  if [ "$status" -eq 0 ]; then
    echo "test.sh: each passed when run again alone." >&2
  else
    echo "test.sh: run again alone:" >&2
    sed -n '/The following tests FAILED:/,$p' "$build/ctest-rerun.log" >&2 || true
  fi
fi
exit "$status"
