#!/usr/bin/python3
"""Prepares the shipped "Outfit" font files from the npm package @fontsource/outfit.

The package's static files name each weight as its own family ("Outfit Medium",
"Outfit SemiBold"...), so Qt would register nine families and fake the weights.
This script rewrites the name table so that every weight belongs to the one
family "Outfit" (style names per weight), and writes them to src/design/fonts/.
The glyphs are untouched; the files stay under the SIL Open Font License 1.1
(the font declares no reserved name).

One kerning pair is opened: the font pulls "t" under the overhang of "f",
so that at the interface's small sizes the two crossbars run into one and
"left" reads "lefl". The "f" + "t" pair (and the glyphs of their kerning
classes) is set so that the t's ink starts a little after the f's ends.

Usage: scripts/polices_outfit.py <extracted package folder>
  (npm pack @fontsource/outfit && tar xzf fontsource-outfit-*.tgz)
       scripts/polices_outfit.py --sur-place   (the kerning step alone, on the shipped files)
Needs python3-fonttools.
"""
import pathlib
import shutil
import sys

from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont

STYLES = {100: "Thin", 200: "ExtraLight", 300: "Light", 400: "Regular", 500: "Medium",
          600: "SemiBold", 700: "Bold", 800: "ExtraBold", 900: "Black"}


# Air between the f's ink and the t's, in font units (the em is 1000).
AIR_F_T = 20


def ouvrir_f_t(police: TTFont) -> None:
    """Sets the kerning of "f" then "t" so that the t's ink starts AIR_F_T after the f's ink ends."""
    glyphes = police.getGlyphSet()

    def encre(nom):
        stylo = BoundsPen(glyphes)
        glyphes[nom].draw(stylo)
        return stylo.bounds

    avance_f = police["hmtx"]["f"][0]
    droite_f = encre("f")[2]
    gauche_t = encre("t")[0]
    voulu = int(round(droite_f - avance_f - gauche_t + AIR_F_T))
    for recherche in police["GPOS"].table.LookupList.Lookup:
        if recherche.LookupType != 2:
            continue
        for table in recherche.SubTable:
            if "f" not in table.Coverage.glyphs:
                continue
            if table.Format == 1:
                for paire in table.PairSet[table.Coverage.glyphs.index("f")].PairValueRecord:
                    if paire.SecondGlyph == "t" and paire.Value1 is not None:
                        paire.Value1.XAdvance = max(getattr(paire.Value1, "XAdvance", 0) or 0, voulu)
            elif table.Format == 2:
                classe_f = table.ClassDef1.classDefs.get("f", 0)
                classe_t = table.ClassDef2.classDefs.get("t", 0)
                if classe_f == 0 or classe_t == 0:  # class 0 holds every other glyph
                    continue
                valeur = table.Class1Record[classe_f].Class2Record[classe_t].Value1
                if valeur is not None and hasattr(valeur, "XAdvance"):
                    valeur.XAdvance = max(valeur.XAdvance or 0, voulu)


def main() -> None:
    sortie = pathlib.Path(__file__).resolve().parent.parent / "src" / "design" / "fonts"
    if sys.argv[1] == "--sur-place":
        for poids in STYLES:
            chemin = sortie / f"outfit-latin-{poids}-normal.woff"
            police = TTFont(chemin)
            ouvrir_f_t(police)
            police.flavor = "woff"
            police.save(chemin)
        return
    paquet = pathlib.Path(sys.argv[1])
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
        ouvrir_f_t(police)
        police.flavor = "woff"
        police.save(sortie / f"outfit-latin-{poids}-normal.woff")
    shutil.copy(paquet / "LICENSE", sortie / "OFL.txt")


if __name__ == "__main__":
    main()
