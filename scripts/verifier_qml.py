#!/usr/bin/env python3
"""Runs qmllint over every QML module (the all_qmllint_json target that
qt_add_qml_module makes) and fails on what it finds, less what Qt 6.4's
qmllint reports that no QML written for Qt 6.4 can avoid:

- An id of the file read from inside a component that the file declares (a
  `Component {}`, an inline `component`, a delegate): qmllint 6.4 calls it an
  unqualified access unless the file says `pragma ComponentBehavior: Bound`.
  On Qt 6.4 that pragma cannot be used here: a bound component can no longer
  be created by a Loader of another file ("Cannot instantiate bound component
  outside its creation context"), which is how our pages hand their pieces to
  the shared widgets, and delegates lose their context properties. Such a
  read is sound: the component is created in the file's context, where the id
  lives. Only ids declared in an enclosing component are let through; any
  other unqualified name still fails.
- `Qt.callLater(...)`: Qt 6.4 describes it as a QJSValue property that "may
  or may not be a method".
- A callback kept in a `property var` and called (`action()`): QML 6.4 has no
  property of function type, so qmllint cannot know it is one.
- JavaScript's array methods on an array literal (`[a, b].filter(...)`), which
  qmllint 6.4 takes for a QVariantList.
- A property of ours of a C++ type that Qt 6.4 describes to no QML tool
  (qint64, QMarginsF, QImage, QLocale), a QML `size` (real numbers) given to an
  integer size such as a texture's (QML 6.4 has no integer size), and the
  style hints read through `Qt.styleHints` (a plain QObject to Qt 6.4).

The findings the QML still has today and that need more than a local mend
(optional properties read off a Loader's item or a generic Item, C++ types of
the player not yet declared to QML, ids inside a control's deferred
contentItem) are listed in
scripts/qml_a_reprendre.txt, one a line ("file | message | the line's text").
That list only shrinks: a finding not on it fails, and so does a line of it
that no longer occurs (delete it).

    verifier_qml.py [build folder]
    verifier_qml.py --rapport REPORT.json...

--lister also prints every finding in the list's form.

Prints each finding as "file:line:column: message" with its line; exit
status 1 when there is one.
"""
import glob
import json
from collections import Counter
import os
import re
import subprocess
import sys

RACINE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
LISTE = os.path.join(RACINE, "scripts", "qml_a_reprendre.txt")

# Properties of Qt's own types that hold a component: an object written there
# is a component of its own.
PROPRIETES_COMPOSANT = {"delegate", "highlight", "header", "footer", "sourceComponent", "effect", "modal", "modeless"}

IDENTIFIANT = re.compile(r"[A-Za-z_$][\w$]*")


def blancs(texte):
    """The text with its comments, strings and regular expressions blanked, offsets kept."""
    sortie = list(texte)
    i, n = 0, len(texte)
    precedent = ""  # the last significant character, to tell a regular expression from a division

    def effacer(a, b):
        for k in range(a, b):
            if sortie[k] != "\n":
                sortie[k] = " "

    while i < n:
        c = texte[i]
        if texte.startswith("//", i):
            fin = texte.find("\n", i)
            fin = n if fin < 0 else fin
            effacer(i, fin)
            i = fin
        elif texte.startswith("/*", i):
            fin = texte.find("*/", i + 2)
            fin = n if fin < 0 else fin + 2
            effacer(i, fin)
            i = fin
        elif c in "\"'`":
            j = i + 1
            while j < n and texte[j] != c:
                j += 2 if texte[j] == "\\" else 1
            effacer(i + 1, min(j, n))
            i = j + 1
            precedent = c
        elif c == "/" and precedent in "(,=:[!&|?{};+-*%<>~^" and precedent != "":
            j = i + 1
            while j < n and texte[j] not in "/\n":
                j += 2 if texte[j] == "\\" else 1
            effacer(i + 1, min(j, n))
            i = j + 1
            precedent = "/"
        else:
            if not c.isspace():
                precedent = c
            i += 1
    return "".join(sortie)


def composants(texte, proprietes_composant):
    """The spans (start, end) of the components a QML file declares, the file itself first."""
    propre = blancs(texte)
    spans = [(0, len(texte), False)]  # (start, end, whether it is a `Component {}` object)
    pile = []  # each open brace: (position, whether it opens a component, the type it opens)
    for i, c in enumerate(propre):
        if c == "{":
            avant = propre[max(0, i - 200):i].rstrip()
            objet = re.search(r"(?:^|[\s;{}])(?:(?:[\w.]+\.)?(\w+)\s*:\s*)?([A-Z][\w.]*)$", avant)
            propriete, genre = (objet.group(1), objet.group(2)) if objet else (None, None)
            parent = pile[-1][2] if pile else None
            composant = bool(genre == "Component" and not re.search(r"\bcomponent\s+\w+\s*:\s*Component$", avant)
                             or re.search(r"\bcomponent\s+\w+\s*:\s*[\w.]+$", avant)
                             or propriete in proprietes_composant
                             # A Repeater's or an Instantiator's child is its delegate.
                             or (genre and not propriete and parent in ("Repeater", "Instantiator")))
            pile.append((i, composant, genre and genre.split(".")[-1]))
        elif c == "}" and pile:
            debut, composant, genre = pile.pop()
            if composant:
                spans.append((debut, i + 1, genre == "Component"))
    return propre, spans


def interieur(spans, position):
    """The innermost component span holding `position`."""
    return min((s for s in spans if s[0] <= position < s[1]), key=lambda s: s[1] - s[0])


def id_d_un_composant_englobant(propre, spans, position, nom):
    """Whether `nom` is an id declared in a component that encloses the one at `position`."""
    ici = interieur(spans, position)
    for m in re.finditer(r"\bid\s*:\s*" + re.escape(nom) + r"\b", propre):
        la = interieur(spans, m.start())
        # The id of a `Component {}` object itself belongs to the component around it.
        if la[2] and propre[la[0] + 1:m.start()].count("{") == propre[la[0] + 1:m.start()].count("}"):
            la = interieur([s for s in spans if s != la], m.start())
        if la != ici and la[0] <= ici[0] and ici[1] <= la[1]:
            return True
    return False


# JavaScript's array methods: qmllint 6.4 takes an array literal for a
# QVariantList, which has none of them.
METHODES_DES_TABLEAUX = ["filter", "map", "indexOf", "includes", "join", "some", "every", "find", "slice",
                         "concat", "forEach", "reduce"]
# C++ types that Qt 6.4 describes to none of the QML tools: a property of ours
# of one of these types is bound in QML with nothing for qmllint to check it by.
TYPES_SANS_DESCRIPTION = {"qlonglong", "qulonglong", "QMarginsF", "QImage", "QLocale"}


def types_des_proprietes(build):
    """{property name: its C++ types} over the QML modules' descriptions in the build."""
    types = {}
    for f in glob.glob(os.path.join(build, "**", "*.qmltypes"), recursive=True):
        with open(f, encoding="utf-8") as texte:
            for nom, genre in re.findall(r'Property \{\s*name: "(\w+)";?\s*type: "([^"]+)"', texte.read()):
                types.setdefault(nom, set()).add(genre)
    return types


def sans_description(message, types):
    m = re.fullmatch(r'Type "([^"]+)" of property "\w+" not found\..*', message)
    if m:
        return m.group(1) in TYPES_SANS_DESCRIPTION
    m = re.fullmatch(r'No type found for property "(\w+)"\..*', message)
    return bool(m and types.get(m.group(1), set()) & TYPES_SANS_DESCRIPTION)


def proprietes_de_composant(fichiers):
    noms = set(PROPRIETES_COMPOSANT)
    for f in fichiers:
        with open(f, encoding="utf-8") as texte:
            noms.update(re.findall(r"\bproperty\s+Component\s+(\w+)", texte.read()))
    return noms


def position(texte, ligne, colonne):
    debut = 0
    for _ in range(ligne - 1):
        debut = texte.index("\n", debut) + 1
    return debut + colonne - 1


def main():
    arguments = [a for a in sys.argv[1:] if a != "--lister"]
    build = os.path.abspath(os.path.join(RACINE, os.environ.get("QUELSO_BUILD", "build")))
    if arguments[:1] == ["--rapport"]:
        # A report qmllint already wrote (qmllint --json FILE ...).
        rapports = arguments[1:]
    else:
        if arguments:
            build = os.path.abspath(os.path.join(RACINE, arguments[0]))
        for ancien in glob.glob(os.path.join(build, "*_qmllint.json")):
            os.remove(ancien)
        # The target fails when qmllint warns; what it wrote is read below.
        lancement = subprocess.run(["cmake", "--build", build, "--target", "all_qmllint_json"],
                                   capture_output=True, text=True)
        rapports = sorted(glob.glob(os.path.join(build, "*_qmllint.json")))
        if not rapports:
            sys.stdout.write(lancement.stdout + lancement.stderr)
            print("verifier_qml: qmllint wrote no report.", file=sys.stderr)
            return 1

    fichiers = []
    for rapport in rapports:
        with open(rapport, encoding="utf-8") as f:
            fichiers.extend(json.load(f)["files"])
    proprietes = proprietes_de_composant([f["filename"] for f in fichiers])
    types = types_des_proprietes(build)
    restes, ids_englobants, excuses = [], 0, 0
    for f in fichiers:
        nom = f["filename"]
        with open(nom, encoding="utf-8") as source:
            texte = source.read()
        lignes = texte.split("\n")
        analyse = None
        for a in f.get("warnings", []):
            if a.get("type") != "warning":
                continue
            message = a["message"]
            if message == "Unqualified access":
                if analyse is None:
                    analyse = composants(texte, proprietes)
                p = position(texte, a["line"], a["column"])
                lu = IDENTIFIANT.match(texte, p)
                if lu and id_d_un_composant_englobant(analyse[0], analyse[1], p, lu.group(0)):
                    ids_englobants += 1
                    continue
            elif (re.fullmatch(r'Property "callLater" is a QJSValue property\..*', message)
                  or re.fullmatch(r'Property "\w+" is a variant property\. It may or may not be a method\..*', message)
                  or re.fullmatch(r'Property "(?:%s)" not found on type "QVariantList"' % "|".join(METHODES_DES_TABLEAUX),
                                  message)):
                excuses += 1
                continue
            elif (sans_description(message, types) or message == "Cannot assign binding of type QSizeF to QSize"
                  or ("Qt.styleHints." in lignes[a["line"] - 1] and message.endswith('not found on type "QObject"'))):
                excuses += 1
                continue
            chemin = os.path.relpath(nom, RACINE)
            ligne = lignes[a["line"] - 1].strip() if 0 < a.get("line", 0) <= len(lignes) else ""
            restes.append((f"{chemin} | {message} | {ligne}", f"{chemin}:{a.get('line', 0)}:{a.get('column', 0)}"))
    a_typer = Counter()
    if os.path.exists(LISTE):
        with open(LISTE, encoding="utf-8") as texte:
            a_typer.update(l.rstrip("\n") for l in texte if l.strip() and not l.startswith("#"))
    trouves = Counter(cle for cle, _ in restes)
    nouveaux = [(cle, ou) for cle, ou in restes if trouves[cle] > a_typer[cle]]
    perimes = a_typer - trouves
    print(f"verifier_qml: {len(fichiers)} QML files; let through: {ids_englobants} reads of an enclosing "
          f"component's id, {excuses} other findings of Qt 6.4's own limits (see this script); "
          f"findings still listed in scripts/qml_a_reprendre.txt: {sum(a_typer.values())}")
    for cle, ou in nouveaux:
        fichier, message, ligne = cle.split(" | ", 2)
        print(f"{ou}: {message}\n    {ligne}", file=sys.stderr)
    for cle in sorted(perimes.elements()):
        print(f"verifier_qml: no longer found, delete its line from scripts/qml_a_reprendre.txt: {cle}", file=sys.stderr)
    if nouveaux:
        print(f"verifier_qml: qmllint found {len(nouveaux)} faults in the QML files.", file=sys.stderr)
    if "--lister" in sys.argv[1:]:
        for cle, _ in sorted(restes):
            print(cle)
    return 1 if nouveaux or perimes else 0


if __name__ == "__main__":
    sys.exit(main())
