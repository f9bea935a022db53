#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: does nothing when all packages are already present.
set -euo pipefail

paquets=(
  # build
  cmake ninja-build ccache g++ lld pkg-config git
  # libraries
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-5compat-dev qt6-svg-dev
  qt6-shadertools-dev qt6-tools-dev-tools qcoro-qt6-dev libmpv-dev libcurl4-openssl-dev libexpat1-dev
  libsimdjson-dev libicu-dev libsqlite3-dev qtkeychain-qt6-dev libssl-dev libgl-dev
  # tests and benchmarks; clang's libFuzzer and sanitizers for the fuzz targets
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev sqlite3 clang libclang-rt-14-dev xdotool
  # QML modules the pages import
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
  qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qt5compat-graphicaleffects
  qml6-module-qtqml-workerscript qml6-module-qtqml qml6-module-qtquick-shapes
  # ListModel's description, for qmllint (the program has the type from the library)
  qml6-module-qtqml-models
  qt6-qpa-plugins qt6-wayland
  # run time: fonts, display, keyring, media
  fonts-noto-color-emoji fonts-roboto xvfb xauth x11-utils dbus dbus-x11 libsecret-1-0 gnome-keyring
  ffmpeg imagemagick locales
)

manquants=()
for p in "${paquets[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || manquants+=("$p")
done

if [ ${#manquants[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${manquants[@]}" >/dev/null
fi

# The tests run libmpv under a real French locale (it must not break number parsing).
if ! locale -a 2>/dev/null | grep -qi '^fr_FR.utf8$'; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd sed -i 's/^# *fr_FR.UTF-8 UTF-8/fr_FR.UTF-8 UTF-8/' /etc/locale.gen
  $sudo_cmd locale-gen >/dev/null
fi
