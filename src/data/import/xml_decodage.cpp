/*
 * Turns a document's raw bytes, block by block, into UTF-8 that an XML parser can take.
 * codageAnnonce picks the encoding from the first bytes, DecodeurXml converts each block, and
 * EsperluettesNues then escapes the ampersands that open no reference. The two stages treat a
 * block's cut end differently: the decoder reports how much it used and the caller gives the rest
 * again, while the ampersand filter keeps the rest itself. Blocks must therefore come in document
 * order, with fin set on the last, or the bytes held back would never come out.
 */
#include "data/import/xml_decodage.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace quelso {

namespace {

constexpr unsigned char kRemplacement[3] = {0xEF, 0xBF, 0xBD}; // U+FFFD

// The labels that the WHATWG encoding standard reads as windows-1252.
bool estEtiquette1252(const QByteArray &etiquette)
{
    // All in lower case: the caller must trim and lower the label before asking.
    static const std::array<const char *, 17> etiquettes{
        "ansi_x3.4-1968", "ascii",      "cp1252",     "cp819",           "csisolatin1", "ibm819",
        "iso-8859-1",     "iso-ir-100", "iso8859-1",  "iso88591",        "iso_8859-1",  "iso_8859-1:1987",
        "l1",             "latin1",     "us-ascii",   "windows-1252",    "x-cp1252"};
    for (const char *e : etiquettes)
        if (etiquette == e)
            return true;
    return false;
}

// The characters of windows-1252 from 0x80 to 0x9F; the five unassigned ones
// stay the C1 controls, as browsers read them.
constexpr std::array<char16_t, 32> k1252{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Characters below 0x20 that XML allows: tab, line feed, carriage return.
inline bool controleAdmis(unsigned char c) { return c == 0x09 || c == 0x0A || c == 0x0D; }

// Eight ASCII bytes none of which is a control character: copied as they are.
inline bool motSimple(const unsigned char *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    constexpr std::uint64_t haut = 0x8080808080808080ULL;
    constexpr std::uint64_t espace = 0x2020202020202020ULL;
    // A byte with its high bit, or one below 0x20 (its subtraction borrows).
    return ((v & haut) | ((v - espace) & ~v & haut)) == 0;
}

} // namespace

CodageXml codageAnnonce(QByteArrayView debut)
{
    if (debut.startsWith("\xEF\xBB\xBF"))
        return CodageXml::utf8;
    if (!debut.startsWith("<?xml"))
        return CodageXml::utf8;
    // When the excerpt stops before the end of the declaration, all of it is searched.
    const qsizetype finDecl = debut.indexOf("?>");
    const QByteArrayView decl = finDecl < 0 ? debut : debut.first(finDecl);
    qsizetype i = decl.indexOf("encoding");
    if (i < 0)
        return CodageXml::utf8;
    i += 8;
    auto blancs = [&] {
        while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n'))
            ++i;
    };
    blancs();
    if (i >= decl.size() || decl[i] != '=')
        return CodageXml::utf8;
    ++i;
    blancs();
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\''))
        return CodageXml::utf8;
    const char guillemet = decl[i++];
    const qsizetype fin = decl.indexOf(guillemet, i);
    if (fin < 0)
        return CodageXml::utf8;
    // The closing quote had to match the opening one, so encoding='ISO-8859-1' gives iso-8859-1
    // here, hence windows1252.
    const QByteArray etiquette = decl.sliced(i, fin - i).toByteArray().trimmed().toLower();
    return estEtiquette1252(etiquette) ? CodageXml::windows1252 : CodageXml::utf8;
}

std::size_t DecodeurXml::decoder(QByteArrayView entree, char *sortie, bool fin, std::size_t &consommes)
{
    if (codage_ == CodageXml::windows1252) {
        // Each byte is a whole character in this encoding, so nothing is left over and fin plays
        // no part.
        consommes = static_cast<std::size_t>(entree.size());
        return decoder1252(entree, sortie);
    }
    return decoderUtf8(entree, sortie, fin, consommes);
}

std::size_t DecodeurXml::decoderUtf8(QByteArrayView entree, char *sortie, bool fin, std::size_t &consommes)
{
    const auto *in = reinterpret_cast<const unsigned char *>(entree.data());
    const auto n = static_cast<std::size_t>(entree.size());
    auto *out = reinterpret_cast<unsigned char *>(sortie);
    std::size_t i = 0;
    std::size_t o = 0;
    // Writes three bytes for at least one byte read, which keeps the output within kExpansion.
    auto remplacer = [&] {
        std::memcpy(out + o, kRemplacement, 3);
        o += 3;
        ++remplacements_;
    };

    while (i < n) {
        // Whole words go first; at the first one that is not simple, a single character is handled
        // below, then words are tried again from there.
        while (i + 8 <= n && motSimple(in + i)) {
            std::memcpy(out + o, in + i, 8);
            i += 8;
            o += 8;
        }
        if (i >= n)
            break;
        const unsigned char b = in[i];
        if (b < 0x80) {
            if (b >= 0x20 || controleAdmis(b))
                out[o++] = b;
            else
                remplacer();
            ++i;
            continue;
        }
        // The length of the sequence and the range of its second byte
        // (well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF).
        std::size_t longueur = 0;
        // The narrowed bounds reject bad sequences at their second byte: ED A0 80 would be the
        // surrogate U+D800, and A0 is above the 0x9F allowed after ED.
        unsigned char bas = 0x80;
        unsigned char haut = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            longueur = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            longueur = 3;
            if (b == 0xE0)
                bas = 0xA0;
            else if (b == 0xED)
                haut = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            longueur = 4;
            if (b == 0xF0)
                bas = 0x90;
            else if (b == 0xF4)
                haut = 0x8F;
        } else {
            // A continuation byte without a start, C0, C1, or F5 and above: one replacement per
            // byte.
            remplacer();
            ++i;
            continue;
        }
        // Ends as the number of valid bytes, the first included. Below longueur, either a byte
        // broke the sequence (then i + j < n) or the input ran out (i + j == n). E2 82 41 stops at
        // j = 2: one replacement, then 41 is read as "A". E2 82 at the end of a block waits for
        // more, unless fin is set.
        std::size_t j = 1;
        for (; j < longueur && i + j < n; ++j) {
            const unsigned char c = in[i + j];
            if (c < (j == 1 ? bas : 0x80) || c > (j == 1 ? haut : 0xBF))
                break;
        }
        if (j < longueur) {
            if (i + j == n && !fin) {
                // Cut by the end of this block: it may be completed by the next.
                consommes = i;
                return o;
            }
            // One replacement for the longest valid start, as the Unicode
            // standard recommends; the byte that broke it is read again.
            remplacer();
            i += j;
            continue;
        }
        // U+FFFE and U+FFFF are not characters XML allows.
        if (longueur == 3 && b == 0xEF && in[i + 1] == 0xBF && in[i + 2] >= 0xBE) {
            remplacer();
        } else {
            std::memcpy(out + o, in + i, longueur);
            o += longueur;
        }
        i += longueur;
    }
    consommes = n;
    return o;
}

std::size_t DecodeurXml::decoder1252(QByteArrayView entree, char *sortie)
{
    const auto *in = reinterpret_cast<const unsigned char *>(entree.data());
    const auto n = static_cast<std::size_t>(entree.size());
    auto *out = reinterpret_cast<unsigned char *>(sortie);
    std::size_t o = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = in[i];
        if (b < 0x80) {
            if (b >= 0x20 || controleAdmis(b)) {
                out[o++] = b;
            } else {
                std::memcpy(out + o, kRemplacement, 3);
                o += 3;
                ++remplacements_;
            }
            continue;
        }
        const char16_t c = b < 0xA0 ? k1252[b - 0x80] : char16_t(b);
        // Two bytes below U+0800: 0xE9 gives C3 A9.
        if (c < 0x800) {
            out[o++] = static_cast<unsigned char>(0xC0 | (c >> 6));
            out[o++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes are enough, since the table holds nothing past U+FFFF: 0x80 becomes
            // U+20AC, written E2 82 AC.
            out[o++] = static_cast<unsigned char>(0xE0 | (c >> 12));
            out[o++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            out[o++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    return o;
}

namespace {

bool debutDeNom(unsigned char c)
{
    // Bytes from 0x80 belong to longer UTF-8 characters; they are accepted without checking that
    // XML allows the character in a name.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool suiteDeNom(unsigned char c)
{
    return debutDeNom(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool chiffreHexa(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

enum class Reference { oui, non, incomplete };

// Whether `t` (starting at an "&") opens a reference: "&name;", "&#123;" or
// "&#x1F;". Incomplete when `t` ends before that can be told.
Reference reference(std::string_view t)
{
    std::size_t i = 1;
    const auto fini = [&] { return i >= t.size(); };
    if (fini())
        return Reference::incomplete;
    // Settles a reference once its name or digits are read: "&amp;" has its ";" and is one, "&#;"
    // has no digit and is not, "&am" at the end of the text cannot be told yet.
    const auto fermee = [&](std::size_t chiffres) {
        if (fini())
            return Reference::incomplete;
        return chiffres > 0 && t[i] == ';' ? Reference::oui : Reference::non;
    };
    if (t[i] == '#') {
        ++i;
        if (fini())
            return Reference::incomplete;
        // XML knows only the lower-case "x", so "&#X26;" finds no digit and counts as bare.
        const bool hexa = t[i] == 'x';
        if (hexa)
            ++i;
        std::size_t chiffres = 0;
        // Counts to one past the limit, which tells a reference of exactly kReferenceMax digits
        // from a longer one. It also bounds what filtrer holds back for an undecided "&".
        while (!fini() && chiffres <= EsperluettesNues::kReferenceMax
               && (hexa ? chiffreHexa(static_cast<unsigned char>(t[i])) : (t[i] >= '0' && t[i] <= '9'))) {
            ++i;
            ++chiffres;
        }
        return chiffres > EsperluettesNues::kReferenceMax ? Reference::non : fermee(chiffres);
    }
    if (!debutDeNom(static_cast<unsigned char>(t[i])))
        return Reference::non;
    std::size_t longueur = 0;
    while (!fini() && longueur <= EsperluettesNues::kReferenceMax && suiteDeNom(static_cast<unsigned char>(t[i]))) {
        ++i;
        ++longueur;
    }
    return longueur > EsperluettesNues::kReferenceMax ? Reference::non : fermee(longueur);
}

constexpr std::string_view kDebutCdata = "<![CDATA[";
constexpr std::string_view kFinCdata = "]]>";

} // namespace

void EsperluettesNues::filtrer(std::string_view entree, bool fin, std::string &sortie)
{
    std::string texte;
    std::string_view t = entree;
    if (!attente_.empty()) {
        // The joined text has storage of its own, so attente_ can be assigned again below while t
        // is still being read.
        texte = std::exchange(attente_, {});
        texte.append(entree);
        t = texte;
    }
    sortie.reserve(sortie.size() + t.size() + 16);
    // Where `motif` starts from `i`, or npos: memmem goes through a block far
    // faster than a loop over its "<" would.
    const auto chercher = [&t](std::size_t i, std::string_view motif) {
        const void *p = memmem(t.data() + i, t.size() - i, motif.data(), motif.size());
        return p ? std::size_t(static_cast<const char *>(p) - t.data()) : std::string_view::npos;
    };
    // How many of the last bytes of `t` may begin `motif` cut by the end of
    // the block.
    const auto debutCoupe = [&t](std::string_view motif) {
        // Longest first: for a block ending in "]]", stopping at one "]" would let the other out
        // and miss the "]]>" finished by the next block. A whole motif is not looked for, the
        // search having already failed.
        for (std::size_t k = std::min(t.size(), motif.size() - 1); k > 0; --k)
            if (t.substr(t.size() - k) == motif.substr(0, k))
                return k;
        return std::size_t(0);
    };
    std::size_t i = 0;
    // Kept between turns of the loop, so that a block full of ampersands is not searched again for
    // each of them.
    std::size_t cdata = std::string_view::npos; // the next opening of a section, once looked for
    bool cdataCherche = false;
    while (i < t.size()) {
        // This state outlives the call, as a section may span several blocks.
        if (dansCdata_) {
            const std::size_t f = chercher(i, kFinCdata);
            if (f == std::string_view::npos) {
                // Never before i, whose preceding bytes are already out.
                const std::size_t garde = fin ? t.size() : std::max(i, t.size() - debutCoupe(kFinCdata));
                sortie.append(t.substr(i, garde - i));
                attente_.assign(t.substr(garde));
                return;
            }
            sortie.append(t.substr(i, f + kFinCdata.size() - i));
            i = f + kFinCdata.size();
            dansCdata_ = false;
            cdataCherche = false;
            continue;
        }
        if (!cdataCherche || (cdata != std::string_view::npos && cdata < i)) {
            cdata = chercher(i, kDebutCdata);
            cdataCherche = true;
        }
        // Ampersands are sought only before the next section, whose content must pass untouched.
        const std::size_t borne = cdata == std::string_view::npos ? t.size() : cdata;
        const void *e = std::memchr(t.data() + i, '&', borne - i);
        if (e) {
            const std::size_t a = std::size_t(static_cast<const char *>(e) - t.data());
            sortie.append(t.substr(i, a - i));
            i = a;
            const Reference r = reference(t.substr(a));
            // With fin nothing can complete it any more, so "&amp" at the very end is text and
            // becomes "&amp;amp".
            if (r == Reference::incomplete && !fin) {
                attente_.assign(t.substr(a));
                return;
            }
            if (r == Reference::oui) {
                sortie.push_back('&');
            } else {
                sortie.append("&amp;");
                ++reparees_;
            }
            // Only the "&" is passed; what follows is copied as ordinary text on the next turn, so
            // "AT&T " becomes "AT&amp;T ".
            ++i;
            continue;
        }
        // No ampersand is left before the section: everything goes out as it is, its opening
        // included.
        if (cdata != std::string_view::npos) {
            sortie.append(t.substr(i, cdata + kDebutCdata.size() - i));
            i = cdata + kDebutCdata.size();
            dansCdata_ = true;
            continue;
        }
        // The end may open a section that the next block finishes.
        const std::size_t garde = fin ? t.size() : std::max(i, t.size() - debutCoupe(kDebutCdata));
        // For a block ending in "<![CD", those five bytes wait in attente_ for the next call.
        sortie.append(t.substr(i, garde - i));
        attente_.assign(t.substr(garde));
        return;
    }
}

} // namespace quelso
