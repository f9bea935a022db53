#!/usr/bin/env python3
"""Fails when a source of src/ includes a file against the order of the layers.

The layers, from the bottom: core (with l10n/gen, the message tables'
generated accessor, which every layer reads its texts from), platform (its
files not named *_gui), data, player, then the interface: platform's *_gui
files, design and l10n, app, widgets, features. A file may include its own layer's files and those of the
layers below it. The composition root (main.cpp and the files that build the
services and hand them to the screens) stands above all of them, since wiring
is its job. A screen folder (features/<name>) includes no other screen
folder's files: what two screens share goes down to widgets or below.

The includes that break these rules today are listed in
scripts/inclusions_a_rebours.txt, one a line ("app/x.cpp -> widgets/y.h").
That list only shrinks: an include not on it fails the check, and so does a
line of it that no longer occurs (delete it, so that it cannot come back).

    ordre_des_couches.py [--resume]

--resume prints the counts only. Exit status 1 on a new include against the
order or a stale line of the list.
"""
import os
import re
import sys
from collections import Counter

RACINE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SRC = os.path.join(RACINE, "src")
LISTE = os.path.join(RACINE, "scripts", "inclusions_a_rebours.txt")

# Rank of each layer: a file may include a file of the same or a lower rank.
RANGS = {
    "core": 0,
    "platform": 1,
    "data": 2,
    "player": 3,
    "platform_gui": 4,
    "design": 5,
    "l10n": 5,
    "app": 6,
    "widgets": 7,
    "features": 8,
    "racine": 9,
}
# The composition root: it builds every service and screen and wires them.
RACINE_DE_COMPOSITION = {"main.cpp", "app/programme.cpp", "app/conteneur_de_l_application.cpp"}

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">]+)[">]', re.M)


def couche(chemin):
    """The layer of a file of src/ (a path relative to src/)."""
    if chemin in RACINE_DE_COMPOSITION:
        return "racine"
    if chemin.startswith("l10n/gen/"):
        return "core"
    tete = chemin.split("/", 1)[0]
    if tete == "platform":
        return "platform_gui" if re.search(r"_gui\.(h|cpp)$", chemin) else "platform"
    return tete


def ecran(chemin):
    """The screen folder of a file ("features/live"), or None."""
    parties = chemin.split("/")
    return "/".join(parties[:2]) if parties[0] == "features" and len(parties) > 2 else None


def sources():
    fichiers = []
    for dossier, _, noms in os.walk(SRC):
        for nom in noms:
            if nom.endswith((".h", ".cpp")):
                fichiers.append(os.path.relpath(os.path.join(dossier, nom), SRC).replace(os.sep, "/"))
    return sorted(fichiers)


def inclusions(fichiers):
    """Each include of a project file: (includer, included), paths relative to src/."""
    connus = set(fichiers)
    par_nom = {}
    for f in fichiers:
        par_nom.setdefault(os.path.basename(f), []).append(f)
    for f in fichiers:
        with open(os.path.join(SRC, f), encoding="utf-8") as texte:
            contenu = texte.read()
        for m in INCLUDE.finditer(contenu):
            guillemets, nom = m.group(1) == '"', m.group(2)
            if nom in connus:
                yield f, nom
                continue
            if not guillemets:
                continue
            voisin = os.path.normpath(os.path.join(os.path.dirname(f), nom)).replace(os.sep, "/")
            if voisin in connus:
                yield f, voisin
            elif "/" not in nom and len(par_nom.get(nom, [])) == 1:
                # The interface's folders are all on its include path.
                yield f, par_nom[nom][0]


def a_rebours(fichiers=None):
    """The includes against the order: ([(includer, included)] upward, [...] between screens)."""
    montantes, entre_ecrans = [], []
    for de, vers in inclusions(fichiers if fichiers is not None else sources()):
        if RANGS[couche(vers)] > RANGS[couche(de)]:
            montantes.append((de, vers))
        elif ecran(de) and ecran(vers) and ecran(de) != ecran(vers):
            entre_ecrans.append((de, vers))
    return montantes, entre_ecrans


def liste_toleree():
    lignes = set()
    with open(LISTE, encoding="utf-8") as texte:
        for ligne in texte:
            ligne = ligne.split("#", 1)[0].strip()
            if ligne:
                de, _, vers = ligne.partition("->")
                lignes.add((de.strip(), vers.strip()))
    return lignes


def resume(montantes, entre_ecrans):
    par_sens = Counter(f"{couche(de)} -> {couche(vers)}" for de, vers in montantes)
    paires = Counter(f"{ecran(de)} -> {ecran(vers)}" for de, vers in entre_ecrans)
    sens = ", ".join(f"{s} {n}" for s, n in sorted(par_sens.items()))
    print(f"upward includes: {len(montantes)}" + (f" ({sens})" if sens else ""))
    print(f"includes between screen folders: {len(entre_ecrans)} over {len(paires)} pairs")


def main():
    montantes, entre_ecrans = a_rebours()
    toleree = liste_toleree()
    trouvees = set(montantes) | set(entre_ecrans)
    resume(montantes, entre_ecrans)
    print(f"listed exceptions (scripts/inclusions_a_rebours.txt): {len(toleree)}")
    if "--resume" in sys.argv[1:]:
        return 0
    nouvelles = sorted(trouvees - toleree)
    perimees = sorted(toleree - trouvees)
    for de, vers in nouvelles:
        if (de, vers) in set(montantes):
            raison = f"{couche(de)} may not include {couche(vers)}, a layer above it"
        else:
            raison = f"{ecran(de)} may not include a file of {ecran(vers)}, another screen"
        print(f"ordre_des_couches: src/{de} includes {vers}: {raison}", file=sys.stderr)
    for de, vers in perimees:
        print(f"ordre_des_couches: '{de} -> {vers}' no longer occurs: delete its line from "
              "scripts/inclusions_a_rebours.txt", file=sys.stderr)
    if nouvelles:
        print("ordre_des_couches: move what both sides need down to a layer they may both include "
              "(see the layers in scripts/ordre_des_couches.py).", file=sys.stderr)
    return 1 if nouvelles or perimees else 0


if __name__ == "__main__":
    sys.exit(main())
