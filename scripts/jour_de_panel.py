#!/usr/bin/env python3
"""A day in the life of a generated Xtream panel: what a provider changes overnight, applied in place.

Usage: jour_de_panel.py PANEL_DIR [SEED]

PANEL_DIR is what gen_xtream_panel.py wrote (or a copy of it). In its lists, with SEED (default 1) making the
day repeatable:
  films     2,000 added (half new versions of works already listed, half new works; new stream ids, added
            today), 1,000 removed, 300 renamed (a tag added or taken off, a title corrected)
  series    150 added, 100 removed
  channels  20 added, 10 removed
New entries go in at random places, as a panel lists by category rather than by date; every other entry keeps
its bytes. Lists are written back as gen_xtream_panel.py writes them (PHP's json_encode form).
"""
import json
import os
import random
import sys
import time

PANEL = sys.argv[1]
SEED = int(sys.argv[2]) if len(sys.argv) > 2 else 1
rnd = random.Random(SEED)
AUJOURDHUI = int(time.time())

FILMS_AJOUTES, FILMS_RETIRES, FILMS_RENOMMES = 2000, 1000, 300
SERIES_AJOUTEES, SERIES_RETIREES = 150, 100
CHAINES_AJOUTEES, CHAINES_RETIREES = 20, 10

ADJ = ["Velvet", "Hollow", "Scarlet", "Distant", "Shattered", "Restless", "Gilded", "Pale", "Unseen", "Radiant"]
NOUN = ["Orchard", "Lighthouse", "Archive", "Meridian", "Canyon", "Verdict", "Pilgrim", "Embers", "Tunnel", "Atlas"]
PLACE = ["Lyon", "Porto", "Glasgow", "Kyoto", "Quebec", "Tunis", "Riga", "Malta", "Denver", "Seville"]
PRE = ["EN - ", "FR - ", "|NF| ", "4K-", "DE: ", "|EN| ", "", "AMZ - ", "IT: ", "ES - "]
SUF = ["", "", " [MULTI-SUB]", " (4K)", " [VOSTFR]", " HDR", " [Dolby Vision]"]


def lire(nom):
    with open(os.path.join(PANEL, nom)) as f:
        return json.load(f)


def ecrire(nom, liste):
    s = json.dumps(liste, separators=(",", ":"), ensure_ascii=True).replace("/", "\\/")
    with open(os.path.join(PANEL, nom), "w") as f:
        f.write(s)


def titre_neuf():
    forme = rnd.randrange(4)
    a, n, p = rnd.choice(ADJ), rnd.choice(NOUN), rnd.choice(PLACE)
    return ["The %s %s" % (a, n), "%s of %s" % (n, p), "%s %s" % (a, n), "Night in %s" % p][forme]


def inserer_au_hasard(liste, neuves):
    for e in neuves:
        liste.insert(rnd.randrange(len(liste) + 1), e)


def retirer_au_hasard(liste, n):
    for i in sorted(rnd.sample(range(len(liste)), n), reverse=True):
        del liste[i]


def renumeroter(liste):
    for i, e in enumerate(liste):
        if "num" in e:
            e["num"] = i + 1


# ---------------------------------------------------------------- films
films = lire("vod_streams.json")
retirer_au_hasard(films, FILMS_RETIRES)
for i in rnd.sample(range(len(films)), FILMS_RENOMMES):
    f = films[i]
    nom = f["name"]
    for s in SUF[2:]:
        if nom.endswith(s):
            f["name"] = nom[: -len(s)]
            break
    else:
        f["name"] = nom + rnd.choice([" [MULTI-SUB]", " (Director's Cut)", " HDR", " [VOSTFR]"])
prochain = max(int(f["stream_id"]) for f in films) + 1
neufs = []
for k in range(FILMS_AJOUTES):
    modele = rnd.choice(films)
    e = dict(modele)
    if k % 2 == 0:
        # Another version of a listed work: the same title, another prefix or tag.
        nom = modele["name"]
        for p in PRE:
            if p and nom.startswith(p):
                nom = nom[len(p):]
                break
        for s in SUF:
            if s and nom.endswith(s):
                nom = nom[: -len(s)]
                break
        e["name"] = rnd.choice(PRE) + nom + rnd.choice(SUF)
    else:
        # A new work, mostly with its year, as panels name films.
        titre = titre_neuf()
        if rnd.random() < 0.85:
            titre = "%s (%d)" % (titre, rnd.randint(2000, 2025))
        e["name"] = rnd.choice(PRE) + titre + rnd.choice(SUF)
    e["stream_id"] = prochain
    prochain += rnd.randint(1, 3)
    e["added"] = str(AUJOURDHUI - rnd.randint(0, 86400))
    neufs.append(e)
inserer_au_hasard(films, neufs)
renumeroter(films)
ecrire("vod_streams.json", films)

# ---------------------------------------------------------------- series
series = lire("series.json")
retirer_au_hasard(series, SERIES_RETIREES)
prochain = max(int(s["series_id"]) for s in series) + 1
neuves = []
for _ in range(SERIES_AJOUTEES):
    e = dict(rnd.choice(series))
    e["name"] = rnd.choice(["EN - ", "FR - ", "|NF| ", ""]) + titre_neuf() + rnd.choice(["", " (%d)" % rnd.randint(2020, 2025)])
    e["series_id"] = prochain
    prochain += rnd.randint(1, 3)
    e["last_modified"] = str(AUJOURDHUI - rnd.randint(0, 86400))
    neuves.append(e)
inserer_au_hasard(series, neuves)
renumeroter(series)
ecrire("series.json", series)

# ---------------------------------------------------------------- channels
chaines = lire("live_streams.json")
retirer_au_hasard(chaines, CHAINES_RETIREES)
prochain = max(int(c["stream_id"]) for c in chaines) + 1
neuves = []
for k in range(CHAINES_AJOUTEES):
    e = dict(rnd.choice(chaines))
    e["name"] = "EVENT %d: %s %s" % (k + 1, rnd.choice(ADJ).upper(), rnd.choice(NOUN).upper())
    e["stream_id"] = prochain
    prochain += rnd.randint(1, 3)
    e["added"] = str(AUJOURDHUI)
    neuves.append(e)
inserer_au_hasard(chaines, neuves)
renumeroter(chaines)
ecrire("live_streams.json", chaines)

print("jour de panel %d: films +%d -%d ~%d, series +%d -%d, chaines +%d -%d" % (
    SEED, FILMS_AJOUTES, FILMS_RETIRES, FILMS_RENOMMES, SERIES_AJOUTEES, SERIES_RETIREES, CHAINES_AJOUTEES,
    CHAINES_RETIREES))
