/*
 * Sorts a version label into class bits by searching it for fixed lists of marks. The lists are
 * built once as strings for the accessors and copied once more as bytes into one static table, so
 * classifying a label converts no mark. classesDeVersion folds the label to ASCII capitals, then
 * runs unDes over the lists, as plain substrings or as whole words. Only the label is folded, so
 * the marks themselves have to be written in capitals.
 */
#include "core/marques_de_version.h"

#include <QByteArray>

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace quelso::marques {

namespace {

QStringList liste(std::initializer_list<const char *> mots)
{
    QStringList l;
    for (const char *m : mots)
        l << QString::fromLatin1(m);
    return l;
}

// The same lists as byte strings, for the per-label test.
std::vector<QByteArray> octetsDe(const QStringList &l)
{
    std::vector<QByteArray> v;
    for (const QString &m : l)
        v.push_back(m.toLatin1());
    return v;
}

// Small letters are left out because the text was folded beforehand. The bytes of an accented
// UTF-8 letter count as a boundary.
bool alnumAscii(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool contient(std::string_view texte, const QByteArray &m)
{
    return texte.find(std::string_view(m.constData(), static_cast<size_t>(m.size()))) != std::string_view::npos;
}

// `m` somewhere in `texte` (already in capitals) with no capital letter or
// digit right before or after it.
bool contientLeMot(std::string_view texte, const QByteArray &m)
{
    const std::string_view mot(m.constData(), static_cast<size_t>(m.size()));
    // A rejected occurrence moves the search on by one byte. In "SUBS.SUB" the mark SUB fails at
    // 0, where an S follows, and succeeds at 5.
    for (size_t p = texte.find(mot); p != std::string_view::npos; p = texte.find(mot, p + 1)) {
        const bool avant = p == 0 || !alnumAscii(texte[p - 1]);
        const size_t fin = p + mot.size();
        const bool apres = fin == texte.size() || !alnumAscii(texte[fin]);
        if (avant && apres)
            return true;
    }
    return false;
}

// An empty list matches nothing, so callers pass {} for the kind of test they don't want.
bool unDes(std::string_view texte, const std::vector<QByteArray> &sousChaines, const std::vector<QByteArray> &mots)
{
    for (const QByteArray &m : sousChaines) {
        if (contient(texte, m))
            return true;
    }
    for (const QByteArray &m : mots) {
        if (contientLeMot(texte, m))
            return true;
    }
    return false;
}

struct Octets {
    std::vector<QByteArray> stSous = octetsDe(sousTitresSousChaines());
    std::vector<QByteArray> stMots = octetsDe(sousTitresMots());
    std::vector<QByteArray> vo = octetsDe(versionOriginaleMots());
    std::vector<QByteArray> doublee = octetsDe(doubleeMots());
    std::vector<QByteArray> k4 = octetsDe(quatreK());
    std::vector<QByteArray> dv = octetsDe(dolbyVision());
};

// Built on the first call, through accessors that build their own lists the same way, so the order
// in which static objects start up doesn't matter.
const Octets &octets()
{
    static const Octets o;
    return o;
}

} // namespace

const QStringList &sousTitresSousChaines()
{
    static const QStringList l =
        liste({"VOST", "STFR", "VOSF", "SUBFR", "SUBTIT", "SUBBED", "VOSE", "LEG.", "LEGENDAD"});
    return l;
}

// These marks are short enough to sit inside ordinary words, as LEG does in COLLEGE, hence the
// test on whole words.
const QStringList &sousTitresMots()
{
    static const QStringList l = liste({"LEG", "VOS", "SUB", "SUBS", "OMU"});
    return l;
}

const QStringList &versionOriginaleMots()
{
    static const QStringList l = liste({"VO", "V.O", "OV"});
    return l;
}

const QStringList &doubleeMots()
{
    static const QStringList l = liste({"MULTI", "DUAL", "VF", "VFF", "VFQ", "VFI", "VF2", "FRENCH", "TRUEFRENCH",
                                        "DUB", "DUBBED", "DUBLADO", "DUBLADA", "DOBLADO", "DOBLADA"});
    return l;
}

const QStringList &quatreK()
{
    static const QStringList l = liste({"4K", "UHD", "2160"});
    return l;
}

const QStringList &dolbyVision()
{
    static const QStringList l = liste({"DV", "DOLBY"});
    return l;
}

int classesDeVersion(const char *brut, std::size_t taille)
{
    if (!brut)
        return kBitDoublee;
    taille = ::strnlen(brut, taille);
    // ASCII capitals only, as SQLite's LIKE and UPPER fold.
    std::array<char, 256> pile{};
    // Declared outside the branch because `texte` points into it until the end of the function.
    std::vector<char> tas;
    char *maj = pile.data();
    if (taille > pile.size()) {
        tas.resize(taille);
        maj = tas.data();
    }
    for (size_t i = 0; i < taille; ++i) {
        const char c = brut[i];
        maj[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const std::string_view texte(maj, taille);
    const Octets &o = octets();
    int bits = 0;
    // Tested as substrings, so that "2160P" counts although a letter follows the number.
    if (unDes(texte, o.k4, {}))
        bits |= kBitQuatreK;
    if (unDes(texte, o.dv, {}))
        bits |= kBitDolbyVision;
    const bool sousTitres = unDes(texte, o.stSous, o.stMots);
    // Subtitles win over any dubbing mark. Otherwise a label is dubbed unless it has an
    // original-version mark and no dubbing mark: "VO" gives 0, "MULTI VO 4K" gives 8 + 1 = 9, and
    // a label without marks gives 8.
    if (sousTitres)
        bits |= kBitSousTitree;
    else if (!unDes(texte, {}, o.vo) || unDes(texte, {}, o.doublee))
        bits |= kBitDoublee;
    return bits;
}

} // namespace quelso::marques
