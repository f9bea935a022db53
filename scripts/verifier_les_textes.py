#!/usr/bin/env python3
"""Fails when a text a user sees does not come from the message tables.

Every text the program shows is a key of src/l10n/app_fr.arb and app_en.arb,
read in C++ through the generated accessor (`textes(fr).key()`,
`L10n::of().key()`) and in QML through `L10n.messages.key`. The check fails on:

  (a) an inline French/English choice in src/ (QML, JavaScript or C++): a
      condition on the language (`fr`, `page.fr`, `francais()`,
      `L10n.francais`, `langue == "fr"`, a `bool f` of the language…) that
      picks between two texts in place (`fr ? "Films" : "Movies"`), between
      the French and English members of a record (`fr ? l.titreFr :
      l.titreEn`) or two places of a list (`fr ? v[1] : v[2]`), through a
      helper given both texts (`t(fr, u"Gels", u"Freezes")`), through a
      helper of the file that picks one of its own arguments by the language
      and is called with both texts (`fr("Année", "Year")`), or by an `if` on
      the language that returns or assigns a text or whose block writes one;
  (b) a key in one table and not in the other, or a placeholder that one
      language's text and the declaration of the French table do not agree on;
  (c) a key read in QML that the tables do not have (C++ reads are checked by
      the compiler, against the generated accessor, which must be the one
      scripts/gen_l10n.py makes from the tables today), or the message set read
      in QML other than as `L10n.messages.key` (an alias hides its reads);
  (d) a key of the tables that no source of src/ reads.

Language codes ("fr", "en") chosen by the flag are not texts. Each failure is
named with its file and line.

The inline choices the code still has are listed in scripts/textes_en_ligne.txt,
one a line ("file | what", as this check names them, without the line number).
The list only shrinks: a choice not in it fails, and so does a line of it that
the code no longer has (delete it once its texts are in the tables).

    verifier_les_textes.py [--compter] [--lister]

--compter prints the number of inline choices, in QML and in C++, and exits 0
(scripts/releve_du_code.py reports it). --lister prints every inline choice in
the form of the list.
"""
import os
import re
import subprocess
import sys
import tempfile
import json
from collections import Counter

RACINE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SRC = os.path.join(RACINE, "src")
L10N = os.path.join(SRC, "l10n")
GENERE = "l10n/gen/"
LISTE = os.path.join(RACINE, "scripts", "textes_en_ligne.txt")

CHAINE = r'"(?:[^"\\\n]|\\.)*"'
CHAINE_JS = r"'(?:[^'\\\n]|\\.)*'"


def sans_commentaires(texte):
    """The text with its comments blanked (lines kept) and its string literals kept."""
    motif = re.compile(CHAINE + "|" + CHAINE_JS + r"|//[^\n]*|/\*.*?\*/", re.S)

    def blanc(m):
        g = m.group(0)
        return g if g[0] in "\"'" else "\n".join(" " * len(l) for l in g.split("\n"))
    return motif.sub(blanc, texte)


_SOURCES = []


def sources():
    """(path from src/, text without comments) of every QML, JavaScript and C++ source."""
    if not _SOURCES:
        for dossier, _, noms in os.walk(SRC):
            for nom in sorted(noms):
                if nom.endswith((".qml", ".js", ".h", ".cpp")):
                    chemin = os.path.join(dossier, nom)
                    rel = os.path.relpath(chemin, SRC).replace(os.sep, "/")
                    if not rel.startswith(GENERE):
                        _SOURCES.append((rel, sans_commentaires(open(chemin, encoding="utf-8").read())))
    return _SOURCES


def ligne(texte, position):
    return texte.count("\n", 0, position) + 1


# ---- (a) inline choices ------------------------------------------------------------

# A condition on the language: a flag named after French, bare or read off an
# object (`page.fr`, `d_.francais()`, `L10n::instance()->francais()`), or a
# language code compared with "fr" or "en".
NOM_DE_DRAPEAU = r"(?:fr|francais|francais_|enFrancais|francaisActif|estFrancais)"
DRAPEAU = (r"(?<!\w)(?:" + NOM_DE_DRAPEAU + r"\b(?:\(\))?"
           r"|(?:langue|Langue|locale|localeName\(\))\s*(?:===?|!==?)\s*"
           r"(?:QLatin1String\(|QStringLiteral\(|QStringView\()?u?\"(?:fr|en|  )\"\)?)")
# A text: a literal with a letter in it, other than a language code.
LITTERAL = re.compile(r'(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"|\'((?:[^\'\\\n]|\\.)*)\'')
CODE_DE_LANGUE = re.compile(r"^[a-z]{2}(?:[-_][A-Za-z]{2})?$")
# The French or English member of a record (`l.titreFr`, `modelData.en`, `l->anglais`).
MEMBRE_FR = re.compile(r"(?:\.|->)(?:fr|francais|\w+Fr)\b")
MEMBRE_EN = re.compile(r"(?:\.|->)(?:en|anglais|\w+En)\b")


# An element of a list at a fixed place (`v[1]`, `modelData.noms[2]`).
ELEMENT = re.compile(r"^\s*([\w.]+)\s*\[\s*(\d+)\s*\]\s*$")


def deux_elements(oui, non):
    """Two places of one list: the texts of both languages side by side (`fr ? v[1] : v[2]`)."""
    a, b = ELEMENT.match(oui), ELEMENT.match(non)
    return bool(a and b and a.group(1) == b.group(1) and a.group(2) != b.group(2))


def a_un_mot(morceau):
    """A literal holding a word (three letters in a row): a text, not a format such as "h:mm AP"."""
    for m in LITTERAL.finditer(morceau):
        valeur = m.group(1) if m.group(1) is not None else m.group(2)
        if re.search(r"[^\W\d_]{3,}", valeur) and not CODE_DE_LANGUE.match(valeur):
            return True
    return False


def a_un_texte(morceau):
    for m in LITTERAL.finditer(morceau):
        valeur = m.group(1) if m.group(1) is not None else m.group(2)
        if re.search(r"[^\W\d_]", valeur) and not CODE_DE_LANGUE.match(valeur):
            return True
    return False


def sans_litteraux(texte):
    """The text with every literal's inside blanked (brackets in texts do not count)."""
    return re.sub(CHAINE + "|" + CHAINE_JS, lambda m: m.group(0)[0] + " " * (len(m.group(0)) - 2) + m.group(0)[-1], texte)


def fin_de_branche(neutre, debut, arret_sur_deux_points):
    """Where a branch of a conditional that starts at `debut` ends: at its `:`
    (for the first branch), or at a `;`, `,` or closing bracket of the level
    above, or at the end of a line that nothing continues."""
    profondeur = 0
    i = debut
    while i < len(neutre):
        c = neutre[i]
        if c in "([{":
            profondeur += 1
        elif c in ")]}":
            if profondeur == 0:
                return i
            profondeur -= 1
        elif profondeur == 0:
            if c == "?" and neutre[i + 1:i + 2] not in ("?", ".") and arret_sur_deux_points:
                # A nested conditional: its own `:` comes first.
                fin = fin_de_branche(neutre, i + 1, True)
                i = fin + 1
                continue
            if c == ":" and arret_sur_deux_points:
                if neutre[i + 1:i + 2] == ":" or neutre[i - 1:i] == ":":
                    i += 2 if neutre[i + 1:i + 2] == ":" else 1
                    continue
                return i
            if c in ";,":
                return i
            if c == "\n":
                avant = neutre[debut:i].rstrip()
                apres = neutre[i:].lstrip()
                if not re.search(r"(?:[+?:(,]|&&|\|\|)$", avant) and not re.match(r"(?:[+?:.]|&&|\|\|)", apres):
                    return i
        i += 1
    return i


def choix_en_ligne(chemin, texte):
    """[(line, what)] for every inline choice of a text by the language (comments blanked)."""
    neutre = sans_litteraux(texte)
    drapeau = DRAPEAU
    # A bool `f` that a function of the file takes, or sets from a flag of the language.
    if re.search(r"\bbool\s+f\s*(?:=\s*[^;]*\b" + NOM_DE_DRAPEAU + r"\b|[,)])", neutre):
        drapeau = r"(?:" + DRAPEAU + r"|(?<![\w.>])f\b)"
    trouves = []
    # Each `?` of the code (a handful per file) preceded by a flag of the language.
    avant_un_point = re.compile(r"(?:" + drapeau + r")\s*\Z")
    for q in re.finditer(r"(?<![?])\?(?![?.])", neutre):
        m = avant_un_point.search(neutre, max(0, q.start() - 160), q.start())
        if not m:
            continue
        debut = q.end()
        deux_points = fin_de_branche(neutre, debut, True)
        if deux_points >= len(neutre) or neutre[deux_points] != ":":
            continue
        fin = fin_de_branche(neutre, deux_points + 1, False)
        oui, non = texte[debut:deux_points], texte[deux_points + 1:fin]
        if (a_un_texte(oui) or a_un_texte(non)
                or (MEMBRE_FR.search(oui) and MEMBRE_EN.search(non))
                or (MEMBRE_EN.search(oui) and MEMBRE_FR.search(non))
                or deux_elements(oui, non)):
            trouves.append((ligne(texte, m.start()), "choice: " + " ".join(texte[m.start():fin].split())[:90]))
    # A helper handed the flag and both texts: t(fr, u"Gels", u"Freezes").
    litteral = r'(?:QStringLiteral\(\s*)?(?:u8|u)?(?:"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\')\)?(?:_qs|_s)?'
    for m in re.finditer(r"\(\s*" + drapeau + r"\s*,\s*(" + litteral + r")\s*,\s*(" + litteral + r")\s*\)", texte):
        if re.search(r"\w\s*\Z", texte[max(0, m.start() - 40):m.start()]) and a_un_texte(m.group(1)) and a_un_texte(m.group(2)):
            trouves.append((ligne(texte, m.start()), "helper: " + " ".join(m.group(0).split())[:90]))
    # An `if` on the language that returns or sets a text.
    for m in re.finditer(r"if\s*\(\s*!?\s*" + drapeau + r"\s*\)\s*\{?\s*(?:return\b|[\w.]+\s*\+?=(?!=))([^;]*);", texte):
        if a_un_texte(m.group(1)):
            trouves.append((ligne(texte, m.start()), "if: " + " ".join(m.group(0).split())[:90]))
    # An `if` on the language whose block writes a text in any other way (`parties << " vus sur "`).
    for m in re.finditer(r"if\s*\(\s*!?\s*" + drapeau + r"\s*\)\s*\{", neutre):
        bloc = texte[m.end():fin_du_bloc(neutre, m.end() - 1)]
        if a_un_mot(bloc):
            trouves.append((ligne(texte, m.start()), "if block: " + " ".join(texte[m.start():m.end()].split())[:90]))
    # A helper of the file that picks one of its own arguments by the language,
    # called with both texts: fr("Année", "Year"), texte(u"Haute", u"High").
    for nom in aides_de_langue(neutre, drapeau):
        for m in re.finditer(r"(?<![\w.>:])" + re.escape(nom) + r"\s*\(\s*(" + litteral + r")\s*,\s*(" + litteral + r")\s*[,)]",
                             texte):
            if a_un_texte(m.group(1)) and a_un_texte(m.group(2)):
                trouves.append((ligne(texte, m.start()), "helper: " + " ".join(m.group(0).split())[:90]))
    return sorted(set(trouves))


def fin_du_bloc(neutre, accolade):
    """The position of the brace that closes the one at `accolade`."""
    profondeur = 0
    for i in range(accolade, len(neutre)):
        if neutre[i] == "{":
            profondeur += 1
        elif neutre[i] == "}":
            profondeur -= 1
            if profondeur == 0:
                return i
    return len(neutre)


# What a branch may wrap an argument in and still be that argument.
ENVELOPPE = re.compile(r"^(?:QString::fromUtf8|QString::fromUtf16|QString::fromLatin1|QString|QStringLiteral|"
                       r"QLatin1String|QStringView|qsTr|String|tr)?\s*\(\s*(.*?)\s*\)$", re.S)


def nu(branche):
    """A branch without its wrappers and brackets: `QString::fromUtf8(f)` -> `f`."""
    branche = branche.strip()
    while True:
        m = ENVELOPPE.match(branche)
        if not m:
            return branche
        branche = m.group(1).strip()


def aides_de_langue(neutre, drapeau):
    """The names of the functions, lambdas and QML functions of a file that
    answer one of two of their own arguments by a condition on the language."""
    definition = re.compile(
        r"(?:\bfunction\s+(\w+)\s*\(([^()]*)\)"                     # QML / JavaScript
        r"|\b(\w+)\s*=\s*\[[^\]]*\]\s*\(([^()]*)\)[^{;]*"           # a named lambda
        r"|\b(\w+)\s*\(([^()]*)\)\s*(?:const\s*)?(?:noexcept\s*)?(?:->\s*[\w:<>]+\s*)?)\{")
    choix = re.compile(r"(?:" + drapeau + r")\s*\?(?![?.])")
    noms = set()
    for d in definition.finditer(neutre):
        nom = d.group(1) or d.group(3) or d.group(5)
        parametres = d.group(2) if d.group(1) else d.group(4) if d.group(3) else d.group(6)
        if nom in ("if", "for", "while", "switch", "catch", "return") or not parametres.strip():
            continue
        noms_des_parametres = set()
        for p in parametres.split(","):
            m = re.search(r"(\w+)\s*(?:=[^,]*)?$", p.strip())
            if m:
                noms_des_parametres.add(m.group(1))
        corps = neutre[d.end() - 1:fin_du_bloc(neutre, d.end() - 1) + 1]
        for q in choix.finditer(corps):
            deux_points = fin_de_branche(corps, q.end(), True)
            if deux_points >= len(corps) or corps[deux_points] != ":":
                continue
            fin = fin_de_branche(corps, deux_points + 1, False)
            oui, non = nu(corps[q.end():deux_points]), nu(corps[deux_points + 1:fin])
            if oui != non and oui in noms_des_parametres and non in noms_des_parametres:
                noms.add(nom)
    return noms


def tous_les_choix():
    resultat = []
    for chemin, texte in sources():
        for numero, quoi in choix_en_ligne(chemin, texte):
            resultat.append((chemin, numero, quoi))
    return resultat


# ---- (b) (c) (d) the tables --------------------------------------------------------

def table(langue):
    with open(os.path.join(L10N, f"app_{langue}.arb"), encoding="utf-8") as f:
        return json.load(f)


def messages(t):
    return {k: v for k, v in t.items() if not k.startswith("@")}


MOTS_DU_PLURIEL = ("zero", "one", "two", "few", "many", "other")


def places(motif):
    """The argument names an ICU pattern reads ({amount}, {count, plural, …})."""
    noms = set()
    for m in re.finditer(r"\{\s*([A-Za-z_]\w*)\s*[,}]", motif):
        avant = motif[:m.start()].rstrip()
        if avant.endswith(MOTS_DU_PLURIEL) or re.search(r"=\d+$", avant):
            continue  # a branch of a plural or select, not an argument
        noms.add(m.group(1))
    return noms


def verifier_les_tables(fr, en):
    erreurs = []
    mf, me = messages(fr), messages(en)
    for cle in sorted(set(mf) - set(me)):
        erreurs.append(f"app_en.arb has no key {cle} (app_fr.arb has it)")
    for cle in sorted(set(me) - set(mf)):
        erreurs.append(f"app_fr.arb has no key {cle} (app_en.arb has it)")
    for cle in sorted(set(mf) & set(me)):
        declarees = set(fr.get("@" + cle, {}).get("placeholders", {}))
        for langue, motif in (("fr", mf[cle]), ("en", me[cle])):
            lues = places(motif)
            if lues != declarees:
                erreurs.append(f"app_{langue}.arb: {cle} reads {sorted(lues) or 'no argument'}, "
                               f"app_fr.arb declares {sorted(declarees) or 'none'}")
    return erreurs


def verifier_le_code_genere():
    """The committed accessor is the one the generator makes from the tables."""
    with tempfile.TemporaryDirectory() as dossier:
        r = subprocess.run([sys.executable, os.path.join(RACINE, "scripts", "gen_l10n.py"), "--sortie", dossier],
                           capture_output=True, text=True)
        if r.returncode != 0:
            return [f"scripts/gen_l10n.py failed: {r.stderr.strip() or r.stdout.strip()}"]
        erreurs = []
        for nom in sorted(os.listdir(dossier)):
            attendu = open(os.path.join(dossier, nom), encoding="utf-8").read()
            chemin = os.path.join(L10N, "gen", nom)
            actuel = open(chemin, encoding="utf-8").read() if os.path.exists(chemin) else None
            if actuel != attendu:
                erreurs.append(f"src/l10n/gen/{nom} is not what the tables give: run scripts/gen_l10n.py")
        return erreurs


def verifier_les_lectures(cles):
    erreurs = []
    connues = set(cles) | {"localeName"}
    lues = set()
    for chemin, texte in sources():
        if chemin.endswith((".qml", ".js")):
            for m in re.finditer(r"\bL10n\s*\.\s*messages\b(\s*\.\s*(\w+))?", texte):
                if not m.group(2):
                    erreurs.append(f"src/{chemin}:{ligne(texte, m.start())}: the message set read other than as "
                                   "L10n.messages.key")
                elif m.group(2) not in connues:
                    erreurs.append(f"src/{chemin}:{ligne(texte, m.start())}: L10n.messages.{m.group(2)} is no key "
                                   "of the tables")
        lues.update(re.findall(r"\w+", sans_litteraux(texte)))
    for cle in sorted(set(cles) - lues):
        erreurs.append(f"key {cle} of the tables is read nowhere in src/")
    return erreurs


def main():
    choix = tous_les_choix()
    if "--compter" in sys.argv[1:]:
        qml = sum(1 for c in choix if c[0].endswith((".qml", ".js")))
        print(f"{qml} {len(choix) - qml}")
        return 0
    if "--lister" in sys.argv[1:]:
        for c, _, q in choix:
            print(f"src/{c} | {q}")
        return 0
    tolerees = Counter()
    if os.path.exists(LISTE):
        with open(LISTE, encoding="utf-8") as texte:
            tolerees.update(l.rstrip("\n") for l in texte if l.strip() and not l.startswith("#"))
    trouvees = Counter(f"src/{c} | {q}" for c, _, q in choix)
    erreurs = [f"src/{c}:{n}: inline French/English {q}" for c, n, q in choix
               if trouvees[f"src/{c} | {q}"] > tolerees[f"src/{c} | {q}"]]
    erreurs += [f"no longer found, delete its line from scripts/textes_en_ligne.txt: {l}"
                for l in sorted((tolerees - trouvees).elements())]
    fr, en = table("fr"), table("en")
    erreurs += verifier_les_tables(fr, en)
    erreurs += verifier_le_code_genere()
    erreurs += verifier_les_lectures(sorted(set(messages(fr)) & set(messages(en))))
    reste = sum((tolerees & trouvees).values())
    if erreurs:
        print(f"verifier_les_textes: {len(erreurs)} texts outside the tables or keys amiss:", file=sys.stderr)
        for e in erreurs:
            print("    " + e, file=sys.stderr)
        return 1
    print(f"verifier_les_textes: {len(messages(fr))} keys in both tables, all read; no new inline text "
          f"({reste} still listed in scripts/textes_en_ligne.txt).")
    return 0


if __name__ == "__main__":
    sys.exit(main())
