#!/usr/bin/env bash
# Installs what is missing, builds and starts Quelso.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# The program alone: the test programs are test.sh's to build.
QUELSO_CIBLES=quelso scripts/build.sh
build="$(cd "${QUELSO_BUILD:-build}" && pwd)"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/src/quelso" "$@"
fi

# A bare machine: a virtual display, and a private session bus with an unlocked
# keyring, so that the secret store answers at once and no prompt waits for
# somebody who cannot see it. The keyring is this script's own (never the
# user's login keyring) and lasts from run to run, so that the key sealing the
# credentials is found again; its password sits beside it, readable by the
# owner only.
echo "No display: starting under Xvfb with a private session bus and keyring." >&2
trousseau="${XDG_DATA_HOME:-$HOME/.local/share}/Quelso/trousseau-sans-ecran"
mkdir -p "$trousseau"
chmod 0700 "$trousseau"
if [ ! -s "$trousseau/mot-de-passe" ]; then
  (umask 077 && head -c 32 /dev/urandom | base64 >"$trousseau/mot-de-passe")
fi
runtime=$(mktemp -d)
chmod 0700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime" QUELSO_TROUSSEAU="$trousseau"
xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash -c '
  XDG_DATA_HOME="$QUELSO_TROUSSEAU" gnome-keyring-daemon --unlock --components=secrets \
    <"$QUELSO_TROUSSEAU/mot-de-passe" >/dev/null 2>&1
  unset QUELSO_TROUSSEAU
  exec "$0" "$@"
' "$build/src/quelso" "$@"
