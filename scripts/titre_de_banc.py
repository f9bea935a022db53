#!/usr/bin/env python3
"""The title the program-level benchmark types in Search: the first film of
the panel from the 1000th on whose name, without its provider mark, year and
quality tags, is two to four plain words.

  titre_de_banc.py vod_streams.json
"""
import json
import re
import sys

films = json.load(open(sys.argv[1]))
for f in films[1000:]:
    nom = re.sub(r"^(\|[A-Z]+\| |[A-Z]{2,3}: |[A-Z]{2,3} - )", "", f.get("name") or "")
    nom = re.split(r" [(\[]| - ", nom)[0].strip()
    if re.fullmatch(r"[A-Za-z]+( [A-Za-z]+){1,3}", nom) and len(nom) >= 10:
        print(nom.lower())
        break
