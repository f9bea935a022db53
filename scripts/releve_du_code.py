#!/usr/bin/env python3
"""Prints the figures that tell how easy the code of src/ is to follow.

- hook registries: the process-wide stores of callbacks that a lower layer
  calls into a higher one (the Crochets* types), and the single process-wide
  callbacks kept in a static std::function;
- door structs: the structs and classes that hold two or more std::function
  members, through which a screen reaches its services, and their members;
- includes against the layer order (scripts/ordre_des_couches.py);
- inline French/English choices: a condition on the language picking between
  two texts in place (`fr ? "Films" : "Movies"`) or through a helper handed
  both texts (`fr("Année", "Year")`), in QML and in C++, as
  scripts/verifier_les_textes.py finds them;
- untyped records at the C++/QML boundary: the QVariant, QVariantMap and
  QVariantList properties, and the QVariantMap literals built for the screens.

    releve_du_code.py [--detail]

--detail also names what each figure counts. The figures are found by
patterns, not by a compiler: they measure, they do not judge one line.
"""
import os
import re
import sys
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ordre_des_couches  # noqa: E402
import verifier_les_textes  # noqa: E402

SRC = ordre_des_couches.SRC


def fichiers(*extensions):
    for dossier, _, noms in os.walk(SRC):
        for nom in sorted(noms):
            if nom.endswith(extensions):
                chemin = os.path.join(dossier, nom)
                yield os.path.relpath(chemin, SRC).replace(os.sep, "/"), open(chemin, encoding="utf-8").read()


CHAINE = r'"(?:[^"\\\n]|\\.)*"'


def sans_commentaires(texte):
    """The text with its comments blanked and its string literals kept."""
    motif = re.compile(CHAINE + r"|'(?:[^'\\\n]|\\.)*'|//[^\n]*|/\*.*?\*/", re.S)
    return motif.sub(lambda m: m.group(0) if m.group(0)[0] in "\"'" else re.sub(r"[^\n]", " ", m.group(0)), texte)


def sans_chaines(texte):
    return re.sub(CHAINE, '""', texte)


def corps(texte, debut):
    """The text between the brace at `debut` and its match."""
    profondeur = 0
    for i in range(debut, len(texte)):
        if texte[i] == "{":
            profondeur += 1
        elif texte[i] == "}":
            profondeur -= 1
            if profondeur == 0:
                return texte[debut + 1:i]
    return texte[debut + 1:]


def a_plat(texte):
    """The text with every nested brace block removed (a class body's own level)."""
    sortie, profondeur = [], 0
    for c in texte:
        if c == "{":
            profondeur += 1
        elif c == "}":
            profondeur -= 1
        elif profondeur == 0:
            sortie.append(c)
    return "".join(sortie)


def registres():
    types, statiques = [], []
    for chemin, texte in fichiers(".h", ".cpp"):
        texte = sans_commentaires(texte)
        for m in re.finditer(r"^\s*(?:struct|class)\s+(Crochets\w*)\b[^;{]*\{", texte, re.M):
            types.append(f"{m.group(1)} ({chemin})")
        # A static one, or one at namespace level (a line of its own, not indented);
        # not a function that returns one.
        for m in re.finditer(r"\bstatic\s+std::function<|^std::function<[^;]*>\s+\w+\s*(?:=[^;]*)?;", texte, re.M):
            declaration = sans_gabarits(texte[m.start():texte.find(";", m.start())])
            if re.match(r"(?:static\s+)?std::function\s+[\w:]+\s*\(", declaration):
                continue
            ligne = texte.count("\n", 0, m.start()) + 1
            statiques.append(f"{chemin}:{ligne}")
    return types, statiques


def sans_gabarits(texte):
    """The text with its template arguments removed (`std::function<void(int)> f` -> `std::function f`)."""
    avant = None
    while avant != texte:
        avant, texte = texte, re.sub(r"<[^<>]*>", "", texte)
    return texte


def portes():
    """{struct: number of std::function members} for the doors: the structs and
    classes whose data members are std::function callbacks, two or more and at
    least half of them."""
    textes = [(c, sans_chaines(sans_commentaires(t))) for c, t in fichiers(".h", ".cpp")]
    alias = set()
    for _, texte in textes:
        alias.update(re.findall(r"\busing\s+(\w+)\s*=\s*std::function<", texte))
    rappel = re.compile(r"^(?:mutable\s+)?(?:std::function|" + "|".join(sorted(alias) or ["std::function"]) + r")\s+\w+$")
    resultat = {}
    for chemin, texte in textes:
        for m in re.finditer(r"\b(?:struct|class)\s+(\w+)\b(?:\s+final)?\s*(?::[^;{()]*)?\{", texte):
            if m.group(1).startswith("Crochets"):
                continue
            donnees = rappels = 0
            for instruction in a_plat(corps(texte, m.end() - 1)).split(";"):
                instruction = re.sub(r"^\s*(?:(?:public|private|protected|signals|Q_SIGNALS)\s*:\s*)*", "",
                                     instruction).strip()
                # Its type and name alone: no initializer, no template arguments.
                declaration = sans_gabarits(re.split(r"\s*=", instruction, maxsplit=1)[0]).strip()
                if (not declaration or "(" in declaration or "~" in declaration
                        or re.match(r"(?:using|typedef|friend|enum|static_assert|static|template)\b", declaration)):
                    continue
                donnees += 1
                rappels += bool(rappel.match(declaration))
            if rappels >= 2 and 2 * rappels >= donnees:
                resultat[f"{m.group(1)} ({chemin})"] = rappels
    return resultat


def choix_de_langue():
    """The inline French/English choices, as scripts/verifier_les_textes.py finds them."""
    comptes = Counter()
    detail = []
    for chemin, numero, _ in verifier_les_textes.tous_les_choix():
        comptes["QML" if chemin.endswith((".qml", ".js")) else "C++"] += 1
        detail.append(f"{chemin}:{numero}")
    return comptes, detail


def bordure():
    proprietes = Counter()
    detail = []
    litteraux = 0
    for chemin, texte in fichiers(".h", ".cpp"):
        texte = sans_commentaires(texte)
        for m in re.finditer(r"\bQ_PROPERTY\(\s*(QVariant|QVariantMap|QVariantList|QVariantHash)\s", texte):
            proprietes[m.group(1)] += 1
            detail.append(f"{chemin}:{texte.count(chr(10), 0, m.start()) + 1}")
        litteraux += len(re.findall(r"\bQVariantMap\s*\{", texte))
    return proprietes, litteraux, detail


def main():
    detail = "--detail" in sys.argv[1:]
    types, statiques = registres()
    print(f"hook registries: {len(types)} (and {len(statiques)} process-wide callbacks in a static std::function)")
    if detail:
        for t in types + statiques:
            print(f"    {t}")
    p = portes()
    print(f"std::function members of door structs: {sum(p.values())} in {len(p)} structs "
          f"(largest: {', '.join(f'{k.split()[0]} {v}' for k, v in sorted(p.items(), key=lambda e: -e[1])[:3])})")
    if detail:
        for k, v in sorted(p.items(), key=lambda e: -e[1]):
            print(f"    {v:3} {k}")
    ordre_des_couches.resume(*ordre_des_couches.a_rebours())
    comptes, lignes = choix_de_langue()
    print(f"inline French/English choices: {comptes['QML']} in QML, {comptes['C++']} in C++")
    if detail:
        for ligne in lignes:
            print(f"    {ligne}")
    proprietes, litteraux, lignes = bordure()
    print(f"untyped properties: {sum(proprietes.values())} ("
          + ", ".join(f"{t} {n}" for t, n in sorted(proprietes.items())) + f"); QVariantMap literals: {litteraux}")
    if detail:
        for ligne in lignes:
            print(f"    {ligne}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
