#!/usr/bin/env python3
"""Runs qmllint over every QML file of src/ (the QML module Quelso, read with
the types that the build describes in build/src/qml) and fails on what it
finds, less what Qt 6.4's qmllint reports that no QML written for Qt 6.4 can
avoid.

Each file is linted as if it began with `pragma ComponentBehavior: Bound`:
its components (a `Component {}`, an inline `component`, a delegate) are
created in the file's context, so that they may read the file's ids, and
qmllint checks those reads instead of calling each one an unqualified access
and looking no further into the binding. The program itself cannot say so on
Qt 6.4: a bound component can no longer be created by a Loader of another
file ("Cannot instantiate bound component outside its creation context"),
which is how our pages hand their pieces to the shared widgets.

What qmllint 6.4 reports that the QML cannot avoid, and is let through:
- `Qt.callLater(...)`: Qt 6.4 describes it as a QJSValue property that "may
  or may not be a method".
- A callback kept in a `property var` and called (`action()`): QML 6.4 has no
  property of function type, so qmllint cannot know it is one.
- JavaScript's array methods on an array (`[a, b].filter(...)`), which
  qmllint 6.4 takes for a QVariantList or a QStringList.
- A property of ours of a C++ type that Qt 6.4 describes to no QML tool
  (qint64, QMarginsF, QImage, QLocale), a QML `size` (real numbers) given to an
  integer size such as a texture's (QML 6.4 has no integer size), and the
  style hints read through `Qt.styleHints` (a plain QObject to Qt 6.4).

The findings the QML still has today and that need more than a local mend
(optional properties read off a Loader's item or a generic Item, records read
by key off a QVariantMap, C++ types of the player not yet declared to QML, ids
inside a control's deferred contentItem) are listed in
scripts/qml_a_reprendre.txt, one a line ("file | message | the line's text").
That list only shrinks: a finding not on it fails, and so does a line of it
that no longer occurs (delete it).

    verifier_qml.py [build folder] [--lister]

--lister also prints every finding in the list's form. Prints each finding
as "file:line:column: message" with its line; exit status 1 when there is one
or when a line of the list is stale.
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from collections import Counter

RACINE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
LISTE = os.path.join(RACINE, "scripts", "qml_a_reprendre.txt")
PRAGMA = "pragma ComponentBehavior: Bound\n"

# JavaScript's array methods, which qmllint 6.4 does not know on the lists it
# takes arrays for.
METHODES_DES_TABLEAUX = ["filter", "map", "indexOf", "includes", "join", "some", "every", "find", "slice",
                         "concat", "forEach", "reduce"]
# C++ types that Qt 6.4 describes to none of the QML tools.
TYPES_SANS_DESCRIPTION = {"qlonglong", "qulonglong", "QMarginsF", "QImage", "QLocale"}


def outil(nom):
    for chemin in (shutil.which(nom + "6"), shutil.which(nom), f"/usr/lib/qt6/bin/{nom}"):
        if chemin and os.path.exists(chemin):
            return chemin
    raise SystemExit(f"verifier_qml: {nom} not found (scripts/deps.sh installs it)")


def types_des_proprietes(build):
    """{property name: its C++ types} over the QML modules' descriptions in the build."""
    types = {}
    for f in glob.glob(os.path.join(build, "src", "qml", "**", "*.qmltypes"), recursive=True):
        with open(f, encoding="utf-8") as texte:
            for nom, genre in re.findall(r'Property \{\s*name: "(\w+)";?\s*type: "([^"]+)"', texte.read()):
                types.setdefault(nom, set()).add(genre)
    return types


def limite_de_qt(message, ligne, types):
    """Whether the finding is one of Qt 6.4's own limits (see above)."""
    if re.fullmatch(r'Property "callLater" is a QJSValue property\..*', message):
        return True
    if re.fullmatch(r'Property "\w+" is a variant property\. It may or may not be a method\..*', message):
        return True
    if re.fullmatch(r'Property "(?:%s)" not found on type "(?:QVariantList|QStringList)"'
                    % "|".join(METHODES_DES_TABLEAUX), message):
        return True
    if message == "Cannot assign binding of type QSizeF to QSize":
        return True
    if "Qt.styleHints." in ligne and message.endswith('not found on type "QObject"'):
        return True
    m = re.fullmatch(r'Type "([^"]+)" of property "\w+" not found\..*', message)
    if m:
        return m.group(1) in TYPES_SANS_DESCRIPTION
    m = re.fullmatch(r'No type found for property "(\w+)"\..*', message)
    return bool(m and types.get(m.group(1), set()) & TYPES_SANS_DESCRIPTION)


def main():
    arguments = [a for a in sys.argv[1:] if a != "--lister"]
    build = os.path.abspath(os.path.join(RACINE, arguments[0] if arguments else os.environ.get("QUELSO_BUILD", "build")))
    modules = os.path.join(build, "src", "qml")
    if not os.path.exists(os.path.join(modules, "Quelso", "qmldir")):
        print(f"verifier_qml: no QML module in {modules}: build first.", file=sys.stderr)
        return 1
    sources = sorted(glob.glob(os.path.join(RACINE, "src", "**", "*.qml"), recursive=True))

    with tempfile.TemporaryDirectory() as copie:
        decalage = {}
        for source in sources:
            relatif = os.path.relpath(source, RACINE)
            cible = os.path.join(copie, relatif)
            os.makedirs(os.path.dirname(cible), exist_ok=True)
            with open(source, encoding="utf-8") as texte:
                contenu = texte.read()
            avec = "pragma ComponentBehavior" not in contenu
            decalage[relatif] = 1 if avec else 0
            with open(cible, "w", encoding="utf-8") as texte:
                texte.write((PRAGMA if avec else "") + contenu)
        rapport = os.path.join(copie, "rapport.json")
        qml = subprocess.run([outil("qtpaths"), "--query", "QT_INSTALL_QML"], capture_output=True, text=True).stdout.strip()
        lint = subprocess.run([outil("qmllint"), "--bare", "-I", qml, "-I", modules, "--json", rapport]
                              + [os.path.join(copie, os.path.relpath(s, RACINE)) for s in sources],
                              capture_output=True, text=True)
        if not os.path.exists(rapport):
            sys.stdout.write(lint.stdout + lint.stderr)
            print("verifier_qml: qmllint wrote no report.", file=sys.stderr)
            return 1
        with open(rapport, encoding="utf-8") as f:
            fichiers = json.load(f)["files"]

    types = types_des_proprietes(build)
    restes, limites = [], 0
    for f in fichiers:
        relatif = os.path.relpath(os.path.realpath(f["filename"]), os.path.realpath(copie))
        with open(os.path.join(RACINE, relatif), encoding="utf-8") as source:
            lignes = source.read().split("\n")
        for a in f.get("warnings", []):
            if a.get("type") != "warning":
                continue
            numero = a.get("line", 0) - decalage.get(relatif, 0)
            ligne = lignes[numero - 1].strip() if 0 < numero <= len(lignes) else ""
            if limite_de_qt(a["message"], ligne, types):
                limites += 1
                continue
            restes.append((f"{relatif} | {a['message']} | {ligne}", f"{relatif}:{numero}:{a.get('column', 0)}"))

    a_reprendre = Counter()
    if os.path.exists(LISTE):
        with open(LISTE, encoding="utf-8") as texte:
            a_reprendre.update(l.rstrip("\n") for l in texte if l.strip() and not l.startswith("#"))
    trouves = Counter(cle for cle, _ in restes)
    nouveaux = [(cle, ou) for cle, ou in restes if trouves[cle] > a_reprendre[cle]]
    perimes = a_reprendre - trouves
    print(f"verifier_qml: {len(fichiers)} QML files; let through {limites} findings of Qt 6.4's own limits "
          f"(see this script); still listed in scripts/qml_a_reprendre.txt: {sum(a_reprendre.values())}")
    for cle, ou in nouveaux:
        _, message, ligne = cle.split(" | ", 2)
        print(f"{ou}: {message}\n    {ligne}", file=sys.stderr)
    for cle in sorted(perimes.elements()):
        print(f"verifier_qml: no longer found, delete its line from scripts/qml_a_reprendre.txt: {cle}",
              file=sys.stderr)
    if nouveaux:
        print(f"verifier_qml: qmllint found {len(nouveaux)} faults in the QML files.", file=sys.stderr)
    if "--lister" in sys.argv[1:]:
        for cle, _ in sorted(restes):
            print(cle)
    return 1 if nouveaux or perimes else 0


if __name__ == "__main__":
    sys.exit(main())
