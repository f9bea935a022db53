#!/usr/bin/env python3
"""Prints the import and start-up figures of two benchmark runs side by side.

Usage: tableau_bench.py AVANT_DIR APRES_DIR
Each folder holds the Google Benchmark JSON files (<program>.json) of one build.
A figure a run lacks (a benchmark that did not exist or failed) reads "-".
"""
import json
import os
import sys


def charger(dossier):
    out = {}
    if not os.path.isdir(dossier):
        return out
    for f in sorted(os.listdir(dossier)):
        if not f.endswith(".json"):
            continue
        try:
            with open(os.path.join(dossier, f)) as h:
                doc = json.load(h)
        except (OSError, ValueError):
            continue
        for b in doc.get("benchmarks", []):
            if b.get("run_type") == "aggregate" or b.get("error_occurred"):
                continue
            out[b["name"].split("/iterations:")[0].split("/min_time:")[0]] = b
    return out


def ms(b):
    """Wall time per iteration in ms (real time), CPU time alongside."""
    unite = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b["real_time"] * unite, b["cpu_time"] * unite


def chercher(runs, prefixe):
    for nom, b in runs.items():
        if nom == prefixe or nom.startswith(prefixe + "/"):
            return b
    return None


def figure(runs, ligne):
    genre, noms = ligne[1], ligne[2]
    bs = [chercher(runs, n) for n in noms]
    if any(b is None for b in bs):
        return "-"
    if genre == "temps":
        r, c = ms(bs[0])
        return f"{r / 1000:.2f} s (CPU {c / 1000:.2f} s)"
    if genre == "temps_ms":
        r, c = ms(bs[0])
        return f"{r:.1f} ms (CPU {c:.1f} ms)"
    if genre == "tenue":
        return " + ".join(f"{b.get('tenue_max_ms', 0):.0f} ms" for b in bs)
    if genre == "difference":
        (r1, _), (r2, _) = ms(bs[0]), ms(bs[1])
        return f"{(r1 - r2) / 1000:.2f} s"
    if genre == "somme":
        total = sum(ms(b)[0] for b in bs)
        cpu = sum(ms(b)[1] for b in bs)
        return f"{total / 1000:.2f} s (CPU {cpu / 1000:.2f} s)"
    if genre == "debit":
        return f"{bs[0].get('bytes_per_second', 0) / 1e6:.0f} MB/s"
    if genre == "memoire":
        # The import runs on the program's own worker threads: the benchmark
        # thread's CPU time says nothing of it, so only wall time is shown.
        r, _ = ms(bs[0])
        return f"{r / 1000:.2f} s, RSS +{bs[0].get('memoire_croissance_Mio', 0):.0f} MiB"
    if genre == "premiere_image":
        # The program writes the instant of its first frame; the run's own
        # time goes on to the end of its start-up steps.
        return f"{bs[0].get('premiere_image_ms', 0):.0f} ms (start-up steps done: {ms(bs[0])[0]:.0f} ms)"
    return "-"


LIGNES = [
    ("M3U import, 200,000 entries, fresh, whole", "memoire", ["BM_ImportM3uNeuf"]),
    ("same, comfort passes alone", "difference", ["BM_ImportM3uNeuf", "BM_ImportM3uNeufSansConfort"]),
    ("M3U reader alone", "debit", ["BM_LectureM3u"]),
    ("whole program, new 200,000-entry M3U source", None, []),
    ("longest write-lock hold, sliced projection + sliced cross tables", "tenue",
     ["BM_ProjectionParTranches", "BM_CroisementsParTranches"]),
    ("Xtream import, 200k films / 30k series / 10k channels, fresh", "memoire", ["BM_ImportXtreamNeuf"]),
    ("Xtream re-import, nothing changed", "memoire", ["BM_ReimportXtreamInchange"]),
    ("whole program, new realistic panel", None, []),
    ("same, launched again with nothing changed", None, []),
    ("cross tables, one go, 200k films", "temps", ["BM_CroisementsSeuls"]),
    ("sliced projection + sliced cross tables", "somme", ["BM_ProjectionParTranches", "BM_CroisementsParTranches"]),
    ("sliced cross tables over empty tables (fresh catalogue)", "temps", ["BM_CroisementsParTranchesTablesVides"]),
    ("  its longest write-lock hold", "tenue", ["BM_CroisementsParTranchesTablesVides"]),
    ("read under the journal, one pending write, 50,000 watch rows", "temps_ms", ["BM_LectureSousLeCarnet/en_attente:1"]),
    ("start-up, first frame, empty catalogue", "premiere_image", ["BM_DemarrageCatalogueVide"]),
    ("start-up, first frame, 200k films", "premiere_image", ["BM_Demarrage200000Films"]),
]


def main():
    avant, apres = charger(sys.argv[1]), charger(sys.argv[2])
    largeur = max(len(l[0]) for l in LIGNES)
    print(f"{'work':<{largeur}} | {'before':<52} | after")
    print(f"{'-' * largeur}-|-{'-' * 52}-|-{'-' * 52}")
    for l in LIGNES:
        if l[1] is None:
            print(f"{l[0]:<{largeur}} | {'(no benchmark: measured by hand)':<52} |")
            continue
        print(f"{l[0]:<{largeur}} | {figure(avant, l):<52} | {figure(apres, l)}")


if __name__ == "__main__":
    main()
