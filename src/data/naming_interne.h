#pragma once
// Pieces shared by the title rules (naming.cpp, naming_regles.cpp).
#include "core/regex_ecma.h"

#include <QSet>
#include <QString>
#include <QStringView>

namespace quelso::nommage {

// The compiled patterns of the title rules, built once per thread.
struct Motifs {
    // A bar, a two-letter label and an "l" typed in place of the closing bar.
    RegexEcma barreCoquille{u"^(\\s*\\|\\s*(?:FR|VO|EN|QC|BR|PT))l(?=\\s)", {.casse = true}};
    RegexEcma separateursDePrefixe{u"[|\\[\\]\\(\\)\\{\\}\\-:•#*]"};
    RegexEcma anneeApresSeparateur{u"[|\\-–:]\\s*((?:19|20)\\d{2})\\s*$"};
    RegexEcma bracketedYear{u"[\\[\\(\\{]\\s*((?:19|20)\\d{2})\\s*[\\]\\)\\}]"};
    RegexEcma tagsInBrackets{u"[\\[\\(\\{][^\\]\\)\\}]*[\\]\\)\\}]"};
    RegexEcma yearToken{u"\\b(19|20)\\d{2}\\b"};
    RegexEcma qualityTokens{
        u"\\b(4K|UHD|2160P|1080P|720P|FHD|HD|SD|HEVC|H\\.?265|H\\.?264|X265|X264|HDR(?:10)?\\+?|"
        u"DOLBY\\s*VISION|10BIT|MULTI|VO\\s*ST\\s*FR|VOSTFR|VOSTA|VOST|VFF|VFQ|VF2?|TRUEFRENCH|FRENCH|"
        u"ENG(?:LISH)?|SUBFR|SUBBED|WEB-?DL|WEB-?RIP|BLU-?RAY|BDRIP|DVDRIP|HDTV|HDLIGHT|REMUX|IMAX|"
        u"EXTENDED|UNRATED|INTEGRALE|SAISON\\s*\\d+|SEASON\\s*\\d+|S\\d{1,2}|NETFLIX|DSNP|DISNEY\\+|AMZN|"
        u"PMTP|PARAMOUNT\\+|ADN)\\b",
        {.casse = true}};
    RegexEcma trailingYear{u"\\b((?:19|20)\\d{2})\\s*$"};
    RegexEcma apostrophes{u"[''`´]"};
    // Keys of titles written in other scripts: letters, marks and digits of any script.
    RegexEcma horsDeCleToutesEcritures{u"[^\\p{L}\\p{M}\\p{N}]+", {.unicode = true}};
    RegexEcma lettre{u"\\p{L}", {.unicode = true}};

    RegexEcma groupKeyYear{u"^(.+) (?:19|20)\\d{2}$"};
    RegexEcma chiffresEtBlancs{u"^[0-9 ]+$"};
    // "\bS\d{1,3}\s*[·\-\s]?\s*E\d{1,4}\b" matches the same texts at the same
    // places, but on a long run of white space between the S and a missing E
    // its three ways of sharing the run cost time in the square of the run.
    RegexEcma marqueEpisode{u"\\bS\\d{1,3}\\s*(?:[·\\-]\\s*)?E\\d{1,4}\\b", {.casse = true}};
    RegexEcma crochetsVides{u"[\\[\\(\\{]\\s*[\\]\\)\\}]"};
    RegexEcma qualiteDeRayon{u"\\b(?:4K|UHD|FHD|HD|SDR|HDR(?:10)?\\+?|HLG|IMAX|DV)\\b", {.casse = true}};
    RegexEcma motDeRayon{u"[\\p{L}\\p{N}]+", {.unicode = true}};
    RegexEcma sepRun{u"[-–—=_★☆●○◆■▽▼▲△♦•~#>]{3,}"};
    RegexEcma vodToken{u"\\bVOD\\b|\\bFOR\\s+ADULTS\\b|\\+18\\b|\\bXXX\\b|\\bADULT\\b", {.casse = true}};
    RegexEcma hasAlphaNum{u"[A-Za-z0-9À-ÿ]"};
    RegexEcma lettreOuChiffre{u"[\\p{L}\\p{N}]", {.unicode = true}};
};

const Motifs &motifs();

// Small words kept in lower case inside a title ("de", "the", ...).
const QSet<QString> &petitsMots();
// Short words that still read as words, not acronyms ("roi", "sky", ...).
const QSet<QString> &motsCourtsDeTitre();

// The text without the runs of white space, hyphens, dashes, colons, bars,
// bullets, "#" and "*" at both ends.
QStringView sansRebutAuxBords(QStringView texte);
// The first code unit upper-cased, the rest as is.
QString premiereMajuscule(const QString &mot);
bool contientChiffreAscii(QStringView texte);
// The one lower-casing of every key (group keys, body keys, the search fold):
// the full lower-casing with the final sigma, where "İ" gives a plain "i" (its
// dot above is no letter of a key, and must not cut "Bir İz" into "bir i z").
QString minusculesDeCle(QStringView texte);
// `texte` less every character of `retires`, with each run of anything but
// [a-z0-9à-ÿ] made one blank and none at either end: in one pass, the text of
// removing them, replacing /[^a-z0-9à-ÿ]+/g by a blank, then /\s+/g by a
// blank, then trimming. `lettre`, when given, tells whether an ASCII letter
// was kept.
QString cleLatine(QStringView texte, QStringView retires = {}, bool *lettre = nullptr);

} // namespace quelso::nommage
