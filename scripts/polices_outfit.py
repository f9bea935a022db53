#!/usr/bin/python3
"""Prepares the shipped "Outfit" font files from the npm package @fontsource/outfit.

The package's static files name each weight as its own family ("Outfit Medium",
"Outfit SemiBold"...), so Qt would register nine families and fake the weights.
This script rewrites the name table so that every weight belongs to the one
family "Outfit" (style names per weight), and writes them to src/design/fonts/.
The glyphs are untouched; the files stay under the SIL Open Font License 1.1
(the font declares no reserved name).

Usage: scripts/polices_outfit.py <extracted package folder>
  (npm pack @fontsource/outfit && tar xzf fontsource-outfit-*.tgz)
Needs python3-fonttools.
"""
import pathlib
import shutil
import sys

from fontTools.ttLib import TTFont

STYLES = {100: "Thin", 200: "ExtraLight", 300: "Light", 400: "Regular", 500: "Medium",
          600: "SemiBold", 700: "Bold", 800: "ExtraBold", 900: "Black"}


def main() -> None:
    paquet = pathlib.Path(sys.argv[1])
    sortie = pathlib.Path(__file__).resolve().parent.parent / "src" / "design" / "fonts"
    sortie.mkdir(parents=True, exist_ok=True)
    for poids, style in STYLES.items():
        source = paquet / "files" / f"outfit-latin-{poids}-normal.woff"
        police = TTFont(source)
        noms = police["name"]
        for plateforme, encodage, langue in ((3, 1, 0x409), (1, 0, 0)):
            if plateforme == 1 and not any(r.platformID == 1 for r in noms.names):
                continue
            noms.setName("Outfit", 1, plateforme, encodage, langue)
            noms.setName(style, 2, plateforme, encodage, langue)
            noms.setName("Outfit", 16, plateforme, encodage, langue)
            noms.setName(style, 17, plateforme, encodage, langue)
        police.flavor = "woff"
        police.save(sortie / f"outfit-latin-{poids}-normal.woff")
    shutil.copy(paquet / "LICENSE", sortie / "OFL.txt")


if __name__ == "__main__":
    main()
