#!/usr/bin/env python3
"""Prints every case of a test run from the GoogleTest reports of its programs.

Each test program runs as one CTest test and writes its cases to
<rapports>/<layer>_<name>.xml. This prints one line per case under the names
CTest would give ("ui.Suite.Case"), then a count, and merges the reports into
one JUnit file for tools that read it. A program that left no report (it
crashed, was killed or never started) is named with the case it was running
when the CTest log shows it.

    cas_des_tests.py <rapports> <ctest log> <merged junit file> <CTest test>...

The CTest tests named last are those of the run ("ui.fiche_film_test"); each
should have left its report, except the seed replays ("fuzz.m3u"), which are
one case each and read from the CTest log.

Exit status 1 when a case was skipped or not run, or when a program that
CTest counts as passed left no report (it ended before running its cases).
"""
import os
import re
import sys
import xml.etree.ElementTree as ET


def couche_du_programme(nom):
    return nom.split("_", 1)[0]


def cas_en_cours(journal, programme):
    """The case a program was running when its output stopped, from the CTest log."""
    couche, _, reste = programme.partition("_")
    test = f"{couche}.{reste}"
    try:
        texte = open(journal, encoding="utf-8", errors="replace").read()
    except OSError:
        return None
    # --output-on-failure prints the program's output after its result line.
    debut = texte.rfind(f" {test} ")
    if debut < 0:
        return None
    dernier = None
    for ligne in texte[debut:].splitlines()[1:]:
        if re.match(r"^\s*\d+/\d+ Test\s+#", ligne) or ligne.startswith("The following tests"):
            break
        m = re.match(r"^\[ RUN      \] (\S+)", ligne)
        if m:
            dernier = m.group(1)
        elif re.match(r"^\[ +(OK|FAILED|SKIPPED) +\] ", ligne):
            dernier = None
    return dernier


def issues_du_journal(journal):
    """Each CTest test's result and time in the log: {"fuzz.m3u": ("Passed", 0.4)}."""
    try:
        texte = open(journal, encoding="utf-8", errors="replace").read()
    except OSError:
        return {}
    issues = {}
    for m in re.finditer(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) \.*\s*(.*?)\s+([\d.]+) sec$", texte, re.M):
        issues[m.group(1)] = ("Passed" if m.group(2) == "Passed" else "Failed", float(m.group(3)))
    return issues


def echecs_du_journal(journal):
    """The CTest tests of the log's list of failures."""
    try:
        texte = open(journal, encoding="utf-8", errors="replace").read()
    except OSError:
        return set()
    liste = texte.partition("The following tests FAILED:")[2]
    return set(re.findall(r"^\s+\d+ - (\S+) \(", liste, re.M))


def main():
    rapports, journal, sortie = sys.argv[1:4]
    rejeux = [t for t in sys.argv[4:] if t.startswith("fuzz.")]
    attendus = [t.replace(".", "_", 1) for t in sys.argv[4:] if not t.startswith("fuzz.")]
    racine = ET.Element("testsuites")
    compte = {"Passed": 0, "Failed": 0, "Skipped": 0, "Not run": 0}
    lignes = []
    presents = set()
    for fichier in sorted(os.listdir(rapports)) if os.path.isdir(rapports) else []:
        if not fichier.endswith(".xml"):
            continue
        programme = fichier[: -len(".xml")]
        presents.add(programme)
        couche = couche_du_programme(programme)
        try:
            arbre = ET.parse(os.path.join(rapports, fichier))
        except ET.ParseError as e:
            lignes.append((f"{couche}.{programme}", "Unreadable report", 0.0))
            compte["Failed"] += 1
            continue
        for suite in arbre.getroot().iter("testsuite"):
            suite.set("name", f"{couche}.{suite.get('name')}")
            racine.append(suite)
            for cas in suite.iter("testcase"):
                nom = f"{suite.get('name')}.{cas.get('name')}"
                duree = float(cas.get("time", "0") or 0)
                if cas.get("status") == "notrun":
                    etat = "Not run"
                elif cas.find("failure") is not None or cas.find("error") is not None:
                    etat = "Failed"
                elif cas.get("result") == "skipped" or cas.find("skipped") is not None:
                    etat = "Skipped"
                else:
                    etat = "Passed"
                compte[etat] += 1
                lignes.append((nom, etat, duree))
    issues = issues_du_journal(journal)
    if rejeux:
        suite = ET.SubElement(racine, "testsuite", name="fuzz")
        for test in rejeux:
            etat, duree = issues.get(test, ("Not run", 0.0))
            cas = ET.SubElement(suite, "testcase", name=test.partition(".")[2], time=f"{duree:.3f}")
            if etat == "Failed":
                ET.SubElement(cas, "failure", message="the replay of its seeds failed (CTest log)")
            elif etat == "Not run":
                cas.set("status", "notrun")
            compte[etat] += 1
            lignes.append((test, etat, duree))
    ET.ElementTree(racine).write(sortie, encoding="utf-8", xml_declaration=True)

    largeur = max((len(n) for n, _, _ in lignes), default=0) + 2
    for nom, etat, duree in lignes:
        print(f"  {nom.ljust(largeur, '.')} {etat:<8} {duree:8.2f} s")
    total = sum(compte.values())
    print(f"\n{total} cases in {len(presents)} programs: {compte['Passed']} passed, {compte['Failed']} failed, "
          f"{compte['Skipped']} skipped, {compte['Not run']} not run.")

    statut = 0
    echoues = {t.replace(".", "_", 1) for t in echecs_du_journal(journal)}
    for programme in [p for p in attendus if p not in presents]:
        if programme in echoues:
            en_cours = cas_en_cours(journal, programme)
            ou = f" while running {couche_du_programme(programme)}.{en_cours}" if en_cours else ""
            print(f"cas_des_tests: {programme} ended before writing its report{ou}.", file=sys.stderr)
        else:
            print(f"cas_des_tests: {programme} passed but left no report: its cases did not run.",
                  file=sys.stderr)
            statut = 1
    for nom, etat, _ in lignes:
        if etat in ("Skipped", "Not run"):
            print(f"cas_des_tests: {nom} was {etat.lower()}.", file=sys.stderr)
            statut = 1
    return statut


if __name__ == "__main__":
    sys.exit(main())
