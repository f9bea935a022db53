#!/usr/bin/env python3
"""Figures of the program-level benchmark (scripts/banc_programme.sh).

  tableau_programme.py --lire LOG            key=value figures read from one launch's log
  tableau_programme.py BEFORE_DIR AFTER_DIR  the table of both builds' runs (<run>.txt files)
"""
import os
import re
import sys

# Write transactions whose hold the log states, and what they are.
TENUES = [
    (re.compile(r"import: tenue du verrou d ecriture au plus (\d+) ms"), "import entier"),
    (re.compile(r"import: etape \"([^\"]+)\" - verrou tenu au plus (\d+) ms"), None),
    (re.compile(r"import: chaines basculees en (\d+) ms"), "chaines"),
    (re.compile(r"import: ecriture M3U - verrou tenu (\d+) ms"), "ecriture M3U"),
    (re.compile(r"import: liste M3U en place - .* - verrou tenu (\d+) ms"), "liste M3U en place"),
    (re.compile(r"import: premier remplissage - \d+ index batis en \d+ ms, verrou tenu au plus (\d+) ms"),
     "index du premier remplissage"),
    (re.compile(r"import: confort \"(date de nouveaute|regroupement des titres sans annee)\" fait en \d+ms - verrou tenu au plus (\d+) ms"), None),
    (re.compile(r"import: confort \"(projection des (?:oeuvres|croisements))\" fait en \d+ms - verrou tenu au plus (\d+) ms"), None),
    # Before it was sliced, the whole pass was one transaction.
    (re.compile(r"import: confort \"(regroupement des titres sans annee)\" fait en (\d+)ms(?! - verrou)"), None),
]


def lire(chemin):
    try:
        texte = open(chemin, encoding="utf-8", errors="replace").read()
    except OSError:
        return {}
    f = {}

    def dernier(motif, groupe=1):
        m = re.findall(motif, texte)
        return m[-1] if m else None

    if (v := dernier(r"import: fin \((\d+)ms\)")) is not None:
        f["import_ms"] = v
    if (v := dernier(r"chargement: ecran montre (\d+)ms")) is not None:
        f["ecran_ms"] = v
    m = re.findall(r"import: films en place - (\d+) inchanges, (\d+) mis a jour, (\d+) ajoutes, (\d+) retires", texte)
    if m:
        f["films_inchanges"], f["films_mis_a_jour"], f["films_ajoutes"], f["films_retires"] = m[-1]
    # Typed searches: the last one's time to the screen, and its parts.
    m = re.findall(r"recherche: a l ecran (\d+)ms apres la derniere frappe \(attente (\d+), lecture (\d+), pose (\d+), "
                   r"image (\d+)(?: dont construction (\d+) et dessin (\d+))?\)", texte)
    if m:
        (f["recherche_ecran_ms"], f["recherche_attente_ms"], f["recherche_lecture_ms"], f["recherche_pose_ms"],
         f["recherche_image_ms"], construction, dessin) = m[-1]
        if construction:
            f["recherche_construction_ms"], f["recherche_dessin_ms"] = construction, dessin
        f["recherches_mesurees"] = str(len(m))
        f["recherche_ecran_max_ms"] = str(max(int(x[0]) for x in m))
    f["passes_sautees"] = str(len(re.findall(r"saute - entrees inchangees", texte)))
    f["echecs"] = str(len(re.findall(r"ECHEC|ERREUR", texte)))
    if "import: ECHEC" in texte or "AUCUNE ligne" in texte:
        f["import_en_echec"] = "1"
    tenue, ou = -1, ""
    for motif, libelle in TENUES:
        for m in motif.finditer(texte):
            g = m.groups()
            ms = int(g[-1])
            if ms > tenue:
                tenue, ou = ms, libelle or g[0]
    if tenue >= 0:
        f["verrou_max_ms"] = str(tenue)
        f["verrou_max_ou"] = ou
    return f


def lire_mesures(chemin):
    f = {}
    if os.path.exists(chemin):
        for ligne in open(chemin):
            if "=" in ligne:
                k, v = ligne.rstrip("\n").split("=", 1)
                f[k] = v
    return f


COURSES = [
    ("xtream_neuf", "new Xtream panel source, first launch"),
    ("xtream_relance", "same panel unchanged, next launch"),
    ("xtream_change", "1 % of films changed, next launch"),
    ("xtream_jour", "a day's changes, next launch"),
    ("m3u_neuf", "new 200,000-entry M3U source, first launch"),
    ("m3u_relance", "same M3U unchanged, next launch"),
    ("xtream_garde", "launch with nothing due (200k films)"),
]


def s(v, diviseur=1000.0, unite=" s"):
    if v is None or v == "":
        return "—"
    return "%.2f%s" % (float(v) / diviseur, unite)


def mio(v):
    if not v:
        return "—"
    return "%d MiB" % round(int(v) / 1024)


def tableau(avant_dir, apres_dir):
    print("| run | build | import (`import: fin`) | launch screen shown | films updated | passes skipped | "
          "longest lock hold | RSS gate / Home / Movies / after a search / peak | search on screen (read) | load |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for nom, libelle in COURSES:
        for cote, d in (("before", avant_dir), ("after", apres_dir)):
            f = lire_mesures(os.path.join(d, nom + ".txt"))
            if not f:
                continue
            tenue = "%s ms (%s)" % (f["verrou_max_ms"], f.get("verrou_max_ou", "")) if "verrou_max_ms" in f else "—"
            recherche = ("%s ms (%s ms)" % (f["recherche_ecran_ms"], f.get("recherche_lecture_ms", "?"))
                         if "recherche_ecran_ms" in f else "—")
            print("| %s | %s | %s | %s | %s | %s | %s | %s / %s / %s / %s / %s | %s | %s |" % (
                libelle, cote, s(f.get("import_ms")), s(f.get("ecran_ms")), f.get("films_mis_a_jour", "—"),
                f.get("passes_sautees", "—"), tenue, mio(f.get("rss_porte_kio")), mio(f.get("rss_accueil_kio")),
                mio(f.get("rss_films_kio")), mio(f.get("rss_apres_recherche_kio")), mio(f.get("pic_rss_kio")),
                recherche, f.get("charge", "")))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--lire":
        for k, v in lire(sys.argv[2]).items():
            print("%s=%s" % (k, v))
    elif len(sys.argv) == 3:
        tableau(sys.argv[1], sys.argv[2])
    else:
        sys.exit(__doc__)
