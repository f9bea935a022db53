#!/usr/bin/env bash
# The program-level benchmark: the built program, started as a user starts it
# (its own data folder, a session bus and an unlocked keyring of its own, an X
# display), on a generated panel and a generated playlist served over
# loopback, with the source written into its catalogue as the welcome pages
# write it. Figures come from the program's own log and from /proc:
#   xtream_neuf     a new panel source, first launch (the launch imports it)
#   xtream_relance  the next launch, the import due again, the panel unchanged
#   xtream_change   the launch after, 1 % of the films changed on the panel
#   xtream_jour     the launch after, a day's changes on the panel (films,
#                   series and channels added, removed and renamed:
#                   jour_de_panel.py)
#   xtream_garde    a launch with nothing due: memory on Home, on Movies and
#                   after a search typed in Search, and how long after the
#                   last key its results reached the screen
#   m3u_neuf        a new playlist source (200,000 entries), first launch
#   m3u_relance     the next launch, its import due again, the playlist unchanged
# For each: the import and launch-screen times, films written, passes skipped,
# the longest write-lock hold the log reports, resident memory at the
# profile gate and on Home, and the run's peak.
#
#   scripts/banc_programme.sh <quelso> <outil_du_banc> <panel folder> <playlist> <output folder>
#   QUELSO_BANC_PERF="xtream_neuf m3u_neuf" profiles those runs (perf record, <run>.perf)
#   QUELSO_BANC_COURSES="xtream_neuf xtream_garde" makes only those runs
#   QUELSO_BANC_DONNEES=<folder> keeps the panel source's data folder there
#   QUELSO_BANC_RECHERCHE=<title> is typed in Search (default: a panel film's)
#   QUELSO_BANC_AFFICHES=1 gives the program real posters: the panel's film
#     and series pictures are asked over http (its https picture host made
#     http in the served copy, so a catalogue imported this way keeps them),
#     and the loopback server, as the program's http proxy, answers each
#     picture with one of a few 600x900 JPEG files, as the panels' hosts do
# The panel folder is what gen_xtream_panel.py wrote; it is copied, never
# changed. Figures go to <output folder>/<run>.txt (key=value) beside the
# program's logs and screenshots.
set -euo pipefail
ici="$(cd "$(dirname "$0")" && pwd)"

if [ "${1:-}" = "--dans-la-session" ]; then
  # One launch, inside its session: unlock the keyring, run the tool's
  # writes, start the program and drive it through the gate to Home.
  shift
  sortie="$1" nom="$2" programme="$3" outil="$4" ecritures="$5" recherche="$6"
  XDG_DATA_HOME="$QUELSO_BANC_TROUSSEAU" gnome-keyring-daemon --unlock --components=secrets \
    <"$QUELSO_BANC_TROUSSEAU/mot-de-passe" >/dev/null 2>&1
  # The program's folder: "<organisation>/<application>" under XDG_DATA_HOME.
  dossier="$XDG_DATA_HOME/Quelso/Quelso"
  mkdir -p "$dossier"
  if [ -n "$ecritures" ]; then
    while IFS= read -r ordre; do
      [ -n "$ordre" ] || continue
      # shellcheck disable=SC2086
      "$outil" $ordre >/dev/null
    done <<<"$ecritures"
  fi
  [ -f "$dossier/quelso.log" ] && mv "$dossier/quelso.log" "$dossier/quelso.log.avant-$nom"
  journal="$dossier/quelso.log"
  debut=$(date +%s%N)
  "$programme" >"$sortie/$nom.sortie" 2>&1 &
  pid=$!
  rss() { awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0; }
  hwm() { awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0; }
  # The resident part of Mesa's software renderer's libraries (LLVM and the
  # DRI driver), which a hardware driver does not load.
  rss_mesa() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / {lib = ($6 ~ /libLLVM|_dri\.so|libgallium|swrast/)} lib && /^Rss:/ {s += $2} END {print s + 0}' \
      "/proc/$pid/smaps" 2>/dev/null || echo 0
  }
  attendre_ligne() { # pattern, seconds
    local limite=$((SECONDS + $2))
    while [ $SECONDS -lt $limite ]; do
      grep -q -- "$1" "$journal" 2>/dev/null && return 0
      kill -0 $pid 2>/dev/null || return 1
      sleep 0.2
    done
    return 1
  }
  # QUELSO_BANC_PERF=<runs>: these runs are profiled (perf, call graphs)
  # from the start to the launch screen's end.
  profil=""
  if [[ " ${QUELSO_BANC_PERF:-} " == *" $nom "* ]] && command -v perf >/dev/null; then
    perf record -F 499 -g -p $pid -o "$sortie/$nom.perf" >/dev/null 2>&1 &
    profil=$!
  fi
  {
    echo "programme=$programme"
    if attendre_ligne "chargement: ecran montre [0-9]*ms" 900; then
      [ -z "$profil" ] || { kill -INT $profil; wait $profil 2>/dev/null || true; }
      echo "lancement_mur_ms=$((($(date +%s%N) - debut) / 1000000))"
      sleep 3
      echo "rss_porte_kio=$(rss)"
      import -window root "$sortie/$nom-porte.png" 2>/dev/null || true
      # The gate's focus is on the first profile: Return enters Home.
      xdotool key Return
      sleep 6
      echo "rss_accueil_kio=$(rss)"
      echo "rss_mesa_kio=$(rss_mesa)"
      import -window root "$sortie/$nom-accueil.png" 2>/dev/null || true
      if [ -n "$recherche" ]; then
        # Browsing as a user does, with the mouse on the top bar (English,
        # the window at its first size 1180x740): Movies, then Search, where
        # the title is typed at a brisk typist's pace; the program logs when
        # each typed search's results reach the screen.
        fenetre=$(xdotool search --onlyvisible --name '^Quelso$' | head -n1)
        cliquer() { xdotool mousemove --window "$fenetre" "$1" "$2" click 1; }
        cliquer 575 51
        sleep 8
        echo "rss_films_kio=$(rss)"
        import -window root "$sortie/$nom-films.png" 2>/dev/null || true
        cliquer 731 51
        sleep 3
        xdotool mousemove --window "$fenetre" 1100 700
        xdotool type --delay 90 "$recherche"
        sleep 4
        import -window root "$sortie/$nom-recherche.png" 2>/dev/null || true
        echo "rss_apres_recherche_kio=$(rss)"
      fi
      echo "pic_rss_kio=$(hwm)"
    else
      echo "echec=pas d ecran montre"
    fi
    # An import under way ends first (its comfort passes may outlast the
    # launch screen): closing the window earlier would stop it half-way, and
    # the next run would start from a catalogue this one did not finish.
    if grep -q "import: debut" "$journal" 2>/dev/null; then
      attendre_ligne "import: fin\|import: ARRET\|import: ECHEC" 900 || echo "import=pas de fin"
    fi
    # Closed as a window manager closes it, so that the program ends its run.
    python3 "$ici/fermer_fenetre.py" Quelso || true
    for _ in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then
      echo "fermeture=forcee"
      kill $pid 2>/dev/null || true
      sleep 1
    fi
  } >"$sortie/$nom.mesures"
  wait $pid 2>/dev/null || true
  cp "$journal" "$sortie/$nom.log"
  exit 0
fi

programme="$(realpath "$1")" outil="$(realpath "$2")" panel="$(realpath "$3")" liste="$(realpath "$4")"
sortie="$(mkdir -p "$5" && realpath "$5")"
travail=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$travail"' EXIT
cp -r "$panel" "$travail/panel"
affiches=()
if [ -n "${QUELSO_BANC_AFFICHES:-}" ]; then
  sed -i 's#https:\\/\\/image\.tmdb\.org#http:\\/\\/image.tmdb.org#g; s#https://image\.tmdb\.org#http://image.tmdb.org#g' \
    "$travail/panel/vod_streams.json" "$travail/panel/series.json"
  mkdir -p "$travail/affiches"
  for i in $(seq 8); do
    convert -size 600x900 -seed "$i" plasma:fractal -blur 0x2 -quality 85 "$travail/affiches/$i.jpg"
  done
  affiches=("$travail/affiches")
fi
python3 "$ici/panel_de_banc.py" "$travail/panel" "$liste" "$travail/port" "${affiches[@]}" &
for _ in $(seq 100); do [ -s "$travail/port" ] && break; sleep 0.1; done
port=$(cat "$travail/port")
adresse="http://127.0.0.1:$port"
if [ -n "${QUELSO_BANC_AFFICHES:-}" ]; then
  export http_proxy="$adresse" no_proxy="127.0.0.1,localhost"
fi
utilisateur=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["username"])' "$panel/meta.json")
mot_de_passe=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["password"])' "$panel/meta.json")

ecran_fichier="$travail/ecran"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$ecran_fichier" >/dev/null 2>&1 &
for _ in $(seq 100); do [ -s "$ecran_fichier" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$ecran_fichier")" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=

# One launch on `donnees`: a private runtime folder and session bus each
# time; the keyring of `donnees` lasts across its launches, as a user's does.
lancer() { # donnees nom ecritures recherche
  local donnees="$1" nom="$2" ecritures="${3:-}" recherche="${4:-}"
  local trousseau="$donnees/trousseau"
  mkdir -p "$trousseau" && chmod 0700 "$trousseau"
  [ -s "$trousseau/mot-de-passe" ] || head -c 32 /dev/urandom | base64 >"$trousseau/mot-de-passe"
  local runtime
  runtime=$(mktemp -d -p "$travail") && chmod 0700 "$runtime"
  echo "== $nom ($(cat /proc/loadavg))" >&2
  XDG_DATA_HOME="$donnees/xdg" XDG_RUNTIME_DIR="$runtime" QUELSO_BANC_TROUSSEAU="$trousseau" \
    dbus-run-session -- "$0" --dans-la-session "$sortie" "$nom" "$programme" "$outil" "$ecritures" "$recherche"
  echo "charge=$(cut -d' ' -f1-3 /proc/loadavg)" >>"$sortie/$nom.mesures"
  python3 "$ici/tableau_programme.py" --lire "$sortie/$nom.log" >>"$sortie/$nom.mesures"
  cp "$sortie/$nom.mesures" "$sortie/$nom.txt"
}

# The next launch finds the source's import due, as a day later.
import_du() { # donnees
  python3 - "$1/xdg/Quelso/Quelso/torv.sqlite" <<'EOF'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("UPDATE sources SET last_import_at = strftime('%s', 'now') - 2 * 86400 WHERE last_import_at IS NOT NULL")
c.commit()
EOF
}

# 1 % of the films change on the panel: a new rating and added date for
# every 200th film, a new title for every 200th other one.
changer_un_pour_cent() {
  python3 - "$travail/panel/vod_streams.json" <<'EOF'
import json, sys
chemin = sys.argv[1]
films = json.load(open(chemin))
for i, f in enumerate(films):
    if i % 200 == 0:
        f["rating_5based"] = 1.5 if f.get("rating_5based") != 1.5 else 2.5
        f["added"] = str(int(f.get("added") or 0) + 86400)
    elif i % 200 == 100:
        f["name"] = f["name"] + " (Version longue)"
s = json.dumps(films, separators=(",", ":"), ensure_ascii=True).replace("/", "\\/")
open(chemin, "w").write(s)
EOF
}

# A day's additions, removals and renames on the served copy of the panel.
changer_un_jour() {
  python3 "$ici/jour_de_panel.py" "$travail/panel" >/dev/null
}

dossier_dir() { local d="$travail/$1"; mkdir -p "$d/xdg/Quelso/Quelso"; echo "$d"; }
quelso_de() { echo "$1/xdg/Quelso/Quelso"; }
# QUELSO_BANC_COURSES: the runs to make (default all, in this order).
courses=" ${QUELSO_BANC_COURSES:-xtream_neuf xtream_relance xtream_change xtream_jour xtream_garde m3u_neuf m3u_relance} "
faire() { [[ "$courses" == *" $1 "* ]]; }

# The title typed in Search: a film of the panel, without its provider
# mark, year or quality tags, as a viewer remembers it.
titre="${QUELSO_BANC_RECHERCHE:-$(python3 "$ici/titre_de_banc.py" "$panel/vod_streams.json")}"

# QUELSO_BANC_DONNEES: the panel source's data folder lives there and is
# kept (a later run with QUELSO_BANC_COURSES=xtream_garde reuses its
# catalogue); by default it is a temporary one.
if [ -n "${QUELSO_BANC_DONNEES:-}" ]; then
  x="$(mkdir -p "$QUELSO_BANC_DONNEES/xdg/Quelso/Quelso" && realpath "$QUELSO_BANC_DONNEES")"
else
  x=$(dossier_dir xtream)
fi
if faire xtream_neuf; then
  lancer "$x" xtream_neuf "source-xtream $(quelso_de "$x") $adresse $utilisateur $mot_de_passe
profil $(quelso_de "$x") Banc"
fi
if faire xtream_relance; then
  import_du "$x"
  lancer "$x" xtream_relance
fi
if faire xtream_change; then
  import_du "$x"
  changer_un_pour_cent
  lancer "$x" xtream_change
fi
if faire xtream_jour; then
  import_du "$x"
  changer_un_jour
  lancer "$x" xtream_jour
fi
faire xtream_garde && lancer "$x" xtream_garde "" "$titre"

if faire m3u_neuf; then
  m=$(dossier_dir m3u)
  lancer "$m" m3u_neuf "source-m3u $(quelso_de "$m") $adresse/liste.m3u
profil $(quelso_de "$m") Banc"
fi
if faire m3u_relance; then
  m=$(dossier_dir m3u)
  import_du "$m"
  lancer "$m" m3u_relance
fi
