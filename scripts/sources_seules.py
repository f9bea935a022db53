#!/usr/bin/env python3
"""Compiles each source of src/ alone, as if no batch held it.

The build compiles the libraries' sources by batches (one translation unit
includes several of them), which hides a source that uses what only an earlier
source of its batch included. This check takes each source of a batch and
compiles it on its own, with its batch's own command, for syntax only (no code
is made). Any source that does not compile alone fails the check, with the
compiler's first lines.

    sources_seules.py BUILD [--jobs N]

BUILD is a configured build folder (its compile_commands.json). Sources that
the build already compiles alone are not compiled again.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys


def sources_des_lots(build, racine):
    """(source, command) for each source of src/ that a batch includes."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entrees = json.load(f)
    src = os.path.join(racine, "src") + os.sep
    include = re.compile(r'^#include "(.+)"$')
    travaux = []
    for e in entrees:
        lot = e["file"]
        if "/Unity/unity_" not in lot:
            continue
        with open(lot, encoding="utf-8") as f:
            sources = [m.group(1) for m in map(include.match, f.read().splitlines()) if m]
        for source in sources:
            if source.startswith(src) and source.endswith(".cpp"):
                travaux.append((source, e["command"], e["directory"]))
    return travaux


def commande_seule(commande, lot_source):
    """The batch's command for `source` alone, syntax only."""
    mots = shlex.split(commande)
    sortie = []
    i = 0
    while i < len(mots):
        m = mots[i]
        if m in ("-o", "-c", "-MF", "-MT", "-MQ"):
            i += 2
            continue
        if m in ("-MD", "-MMD", "-g") or m.startswith("-g"):
            i += 1
            continue
        sortie.append(m)
        i += 1
    return sortie + ["-fsyntax-only", lot_source]


def compiler(travail):
    source, commande, dossier = travail
    resultat = subprocess.run(commande_seule(commande, source), cwd=dossier, capture_output=True, text=True)
    return source, resultat.returncode, resultat.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    args = parser.parse_args()
    racine = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    travaux = sources_des_lots(os.path.abspath(args.build), racine)
    if not travaux:
        print("sources_seules.py: no batched source found (was the build configured?)", file=sys.stderr)
        return 1
    echecs = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for source, code, erreurs in pool.map(compiler, travaux):
            if code != 0:
                echecs.append(source)
                print(f"== {os.path.relpath(source, racine)} does not compile alone", file=sys.stderr)
                print("\n".join(erreurs.splitlines()[:20]), file=sys.stderr, flush=True)
    print(f"sources_seules.py: {len(travaux) - len(echecs)} of {len(travaux)} batched sources compile alone")
    return 1 if echecs else 0


if __name__ == "__main__":
    sys.exit(main())
