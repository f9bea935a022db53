#!/usr/bin/env bash
# The checks that keep the code as it should be, beside its tests:
#   - the build printed no warning (its output, as scripts/build.sh printed it:
#     the compiler cache prints again the warnings of what it did not compile);
#   - no include goes against the order of the layers (scripts/ordre_des_couches.py);
#   - qmllint finds nothing in the QML files (scripts/verifier_qml.py);
#   - every text a user sees comes from the message tables, and both tables
#     hold the same keys (scripts/verifier_les_textes.py).
# Each failure is named; the exit status is 1 if any check failed.
#   verifier_le_code.sh [build folder] [build output]
# scripts/test.sh runs it while the tests run; alone, without the build's
# output, it skips the first check.
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-${QUELSO_BUILD:-build}}"
journal="${2:-}"
statut=0

if [ -n "$journal" ]; then
  # GCC's and the linker's "file:line: warning:", CMake's "CMake Warning", and
  # the "Warning:" of Qt's code generators (moc, qmlcachegen, qmltyperegistrar).
  avertissements=$(grep -E '(^|: )([Ww]arning|WARNING): |^CMake Warning' "$journal" | LC_ALL=C sort -u)
  if [ -n "$avertissements" ]; then
    echo "verifier_le_code: the build printed $(wc -l <<<"$avertissements") warnings; a build prints none:" >&2
    echo "$avertissements" >&2
    statut=1
  else
    echo "verifier_le_code: the build printed no warning."
  fi
fi

python3 scripts/ordre_des_couches.py || statut=1

python3 scripts/verifier_qml.py "$build" || statut=1

python3 scripts/verifier_les_textes.py || statut=1
exit "$statut"
