#!/usr/bin/env bash
# Installs what is missing, builds and starts Quelso.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
build="${QUELSO_BUILD:-build}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting under Xvfb." >&2
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$build/src/quelso" "$@"
fi
exec "$build/src/quelso" "$@"
