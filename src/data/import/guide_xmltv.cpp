#include "data/import/guide_xmltv.h"

#include "core/http_client.h"
#include "core/regex_ecma.h"
#include "data/import/xml_lecteur.h"
#include "data/models.h"

#include <string>

namespace quelso {

namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
qint64 joursDepuisLEpoque(qint64 annee, qint64 mois, qint64 jour)
{
    annee -= mois <= 2 ? 1 : 0;
    const qint64 ere = (annee >= 0 ? annee : annee - 399) / 400;
    const qint64 anneeDeLEre = annee - ere * 400;
    const qint64 jourDeLAnnee = (153 * (mois > 2 ? mois - 3 : mois + 9) + 2) / 5 + jour - 1;
    const qint64 jourDeLEre = anneeDeLEre * 365 + anneeDeLEre / 4 - anneeDeLEre / 100 + jourDeLAnnee;
    return ere * 146097 + jourDeLEre - 719468;
}

qint64 divisionEntiere(qint64 a, qint64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The whole of `texte` as a number of ASCII digits.
template <class C>
std::optional<qint64> nombre(std::basic_string_view<C> texte)
{
    if (texte.empty())
        return std::nullopt;
    qint64 n = 0;
    for (const C c : texte) {
        if (c < C('0') || c > C('9'))
            return std::nullopt;
        n = n * 10 + (c - C('0'));
    }
    return n;
}

std::size_t unitesUtf16(std::u16string_view v) { return v.size(); }
// Of valid UTF-8: a continuation byte adds nothing, a four-byte sequence two.
std::size_t unitesUtf16(std::string_view v)
{
    std::size_t n = 0;
    for (const char c : v) {
        const auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) != 0x80)
            n += b >= 0xF0 ? 2 : 1;
    }
    return n;
}

std::u16string_view vue16(QStringView v) { return {reinterpret_cast<const char16_t *>(v.utf16()), size_t(v.size())}; }

std::basic_string_view<char> rogner(std::basic_string_view<char> v) { return rognerUtf8(v); }
std::u16string_view rogner(std::u16string_view v)
{
    return vue16(trimEcma(QStringView(v.data(), static_cast<qsizetype>(v.size()))));
}

// `texte` is trimmed already.
template <class C>
std::optional<qint64> dateXmltv(std::basic_string_view<C> texte)
{
    if (texte.size() < 14)
        return std::nullopt;
    const auto champ = [&](std::size_t debut, std::size_t longueur) { return nombre(texte.substr(debut, longueur)); };
    const auto annee = champ(0, 4), mois = champ(4, 2), jour = champ(6, 2);
    const auto heure = champ(8, 2), minute = champ(10, 2), seconde = champ(12, 2);
    if (!annee || !mois || !jour || !heure || !minute || !seconde)
        return std::nullopt;
    // Out-of-range fields roll over: month 13 is January of the next year.
    const qint64 moisDepuisZero = *annee * 12 + (*mois - 1);
    const qint64 a = divisionEntiere(moisDepuisZero, 12);
    const qint64 m = moisDepuisZero - a * 12 + 1;
    qint64 secondes = (joursDepuisLEpoque(a, m, 1) + *jour - 1) * 86400 + *heure * 3600 + *minute * 60 + *seconde;

    const std::basic_string_view<C> suite = rogner(texte.substr(14));
    if (!suite.empty() && (suite[0] == C('+') || suite[0] == C('-'))) {
        std::basic_string<C> decalage;
        for (const C c : suite.substr(1))
            if (c != C(':'))
                decalage.push_back(c);
        const std::basic_string_view<C> d(decalage);
        // Lengths count UTF-16 code units in both forms: "+01é" has three,
        // so its minutes are absent, not the two bytes of "é".
        const std::size_t longueur = unitesUtf16(d);
        if (longueur >= 2) {
            const auto heures = nombre(d.substr(0, 2));
            const auto minutes = longueur >= 4 ? nombre(d.substr(2, 2)) : std::optional<qint64>(0);
            if (heures && minutes) {
                // No zone on Earth is further than -12:00 or +14:00: such an
                // offset ("+9999", "+1500") is a fault, not a time.
                const qint64 ecart = *heures * 3600 + *minutes * 60;
                const qint64 borne = suite[0] == C('+') ? 14 * 3600 : 12 * 3600;
                if (*minutes >= 60 || ecart > borne)
                    return std::nullopt;
                secondes += suite[0] == C('+') ? -ecart : ecart;
            }
        }
    }
    return secondes;
}

// The code point that starts at `i` of valid UTF-8, and its length.
char32_t pointDeCode(std::string_view s, std::size_t i, std::size_t &longueur)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80 || i + 1 >= s.size()) {
        longueur = 1;
        return b;
    }
    const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (i + n > s.size()) {
        longueur = 1;
        return b;
    }
    char32_t c = b & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    longueur = n;
    return c;
}

} // namespace

std::string_view rognerUtf8(std::string_view texte)
{
    std::size_t a = 0;
    std::size_t b = texte.size();
    while (a < b) {
        std::size_t n = 0;
        if (!estBlancEcma(pointDeCode(texte, a, n)))
            break;
        a += n;
    }
    while (b > a) {
        std::size_t debut = b - 1;
        while (debut > a && (static_cast<unsigned char>(texte[debut]) & 0xC0) == 0x80)
            --debut;
        std::size_t n = 0;
        if (!estBlancEcma(pointDeCode(texte, debut, n)))
            break;
        b = debut;
    }
    return texte.substr(a, b - a);
}

std::optional<qint64> parseXmltvDate(QStringView texte) { return dateXmltv(vue16(trimEcma(texte))); }

std::optional<qint64> parseXmltvDate(std::string_view texte) { return dateXmltv(rognerUtf8(texte)); }

std::optional<QString> adresseDuGuide(const Source &source)
{
    if (source.kind == SourceKind::m3u) {
        if (!source.epgUrl || source.epgUrl->isEmpty())
            return std::nullopt;
        return *source.epgUrl;
    }
    if (!source.server || source.server->isEmpty())
        return std::nullopt;
    // Each credential is encoded: a "&" or "#" in a password must not end it.
    return *source.server + QStringLiteral("/xmltv.php?username=") + encoderComposante(source.username.value_or(QString()))
        + QStringLiteral("&password=") + encoderComposante(source.password.value_or(QString()));
}

void lireProgrammesXmltv(const QString &chemin, FenetreDuGuide fenetre, const std::function<void()> &avantLot,
                         const std::function<void(const ProgrammeXmltv &)> &garder, LectureXmltv &lecture)
{
    LecteurXml lecteur(chemin);

    std::optional<std::string> canal;
    std::optional<qint64> debut;
    std::optional<qint64> fin;
    bool heuresPresentes = false;
    std::string titre;
    std::string description;
    std::string *collecte = nullptr; // the text being collected, if any

    for (;;) {
        if (avantLot)
            avantLot();
        const std::span<const EvenementXml> lot = lecteur.lotSuivant();
        if (lot.empty())
            return;
        for (const EvenementXml &e : lot) {
            switch (e.genre) {
            case EvenementXml::Genre::debut:
                if (e.nom == "tv") {
                    lecture.vu = true;
                    collecte = nullptr;
                } else if (e.nom == "programme") {
                    lecture.vu = true;
                    collecte = nullptr;
                    titre.clear();
                    description.clear();
                    const std::string *c = e.attribut("channel");
                    canal = c ? std::optional<std::string>(*c) : std::nullopt;
                    const std::string *d = e.attribut("start");
                    const std::string *f = e.attribut("stop");
                    heuresPresentes = d && f;
                    debut = d ? parseXmltvDate(std::string_view(*d)) : std::nullopt;
                    fin = f ? parseXmltvDate(std::string_view(*f)) : std::nullopt;
                } else if (e.nom == "title") {
                    // A programme keeps its first non-empty title.
                    collecte = titre.empty() ? &titre : nullptr;
                } else if (e.nom == "desc") {
                    collecte = description.empty() ? &description : nullptr;
                } else {
                    collecte = nullptr;
                }
                break;
            case EvenementXml::Genre::texte:
                if (collecte)
                    collecte->append(e.texte);
                break;
            case EvenementXml::Genre::fin:
                if (e.nom == "title" || e.nom == "desc") {
                    collecte = nullptr;
                } else if (e.nom == "programme") {
                    if (!canal)
                        break;
                    if (!debut || !fin) {
                        if (heuresPresentes)
                            ++lecture.heuresIllisibles;
                        break;
                    }
                    if (*fin < *debut) {
                        ++lecture.aLEnvers;
                        break;
                    }
                    if (*fin <= fenetre.debut || *debut >= fenetre.fin)
                        break;
                    const std::string_view t = rognerUtf8(titre);
                    if (t.empty())
                        break;
                    const std::string_view d = rognerUtf8(description);
                    garder(ProgrammeXmltv{*canal, *debut, *fin, t,
                                          d.empty() ? std::nullopt : std::optional<std::string_view>(d)});
                    ++lecture.gardes;
                }
                break;
            }
        }
    }
}

} // namespace quelso
