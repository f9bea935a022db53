#include "data/import/guide_xmltv.h"

#include "core/http_client.h"
#include "core/regex_ecma.h"
#include "data/import/xml_lecteur.h"
#include "data/models.h"

#include <algorithm>
#include <limits>
#include <span>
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

// The usual names of zones, as guides write them after the time ("BST").
// Names that mean two zones (IST) are left out: such a time stays in UTC.
struct ZoneNommee {
    const char *nom;
    int minutes; // east of UTC
};
constexpr ZoneNommee kZonesNommees[] = {
    {"UTC", 0},      {"UT", 0},      {"GMT", 0},     {"Z", 0},       {"WET", 0},      {"WEST", 60},
    {"BST", 60},     {"CET", 60},    {"MET", 60},    {"CEST", 120},  {"MEST", 120},   {"EET", 120},
    {"EEST", 180},   {"MSK", 180},   {"SAST", 120},  {"AST", -240},  {"ADT", -180},   {"NST", -210},
    {"NDT", -150},   {"EST", -300},  {"EDT", -240},  {"CST", -360},  {"CDT", -300},   {"MST", -420},
    {"MDT", -360},   {"PST", -480},  {"PDT", -420},  {"AKST", -540}, {"AKDT", -480},  {"HST", -600},
    {"JST", 540},    {"KST", 540},   {"HKT", 480},   {"SGT", 480},   {"AWST", 480},   {"ACST", 570},
    {"ACDT", 630},   {"AEST", 600},  {"AEDT", 660},  {"NZST", 720},  {"NZDT", 780},
};

// The offset of a zone name, in minutes east of UTC, compared without case.
template <class C>
std::optional<int> zoneNommee(std::basic_string_view<C> nom)
{
    for (const ZoneNommee &z : kZonesNommees) {
        const std::string_view connu(z.nom);
        if (connu.size() != nom.size())
            continue;
        bool pareil = true;
        for (std::size_t i = 0; i < nom.size() && pareil; ++i) {
            const C c = nom[i];
            const C majuscule = c >= C('a') && c <= C('z') ? C(c - C('a') + C('A')) : c;
            pareil = majuscule == C(connu[i]);
        }
        if (pareil)
            return z.minutes;
    }
    return std::nullopt;
}

enum class Decalage { aucun, lu, incompris, impossible };

// The zone after the digits, trimmed: an offset "+HH", "+HHMM", "+HH:MM" (or
// "-"), or a name. `secondes` is set for what is read.
template <class C>
Decalage lireDecalage(std::basic_string_view<C> suite, qint64 &secondes)
{
    if (suite.empty())
        return Decalage::aucun;
    if (suite[0] == C('+') || suite[0] == C('-')) {
        std::basic_string<C> decalage;
        for (const C c : suite.substr(1))
            if (c != C(':'))
                decalage.push_back(c);
        const std::basic_string_view<C> d(decalage);
        // Lengths count UTF-16 code units in both forms: "+01é" has three,
        // so its minutes are absent, not the two bytes of "é".
        const std::size_t longueur = unitesUtf16(d);
        if (longueur < 2)
            return Decalage::incompris;
        const auto heures = nombre(d.substr(0, 2));
        const auto minutes = longueur >= 4 ? nombre(d.substr(2, 2)) : std::optional<qint64>(0);
        if (!heures || !minutes)
            return Decalage::incompris;
        // No zone on Earth is further than -12:00 or +14:00: such an
        // offset ("+9999", "+1500") is a fault, not a time.
        const qint64 ecart = *heures * 3600 + *minutes * 60;
        const qint64 borne = suite[0] == C('+') ? 14 * 3600 : 12 * 3600;
        if (*minutes >= 60 || ecart > borne)
            return Decalage::impossible;
        secondes = suite[0] == C('+') ? ecart : -ecart;
        return Decalage::lu;
    }
    if (const std::optional<int> minutes = zoneNommee(suite)) {
        secondes = qint64(*minutes) * 60;
        return Decalage::lu;
    }
    return Decalage::incompris;
}

// `texte` is trimmed already.
template <class C>
std::optional<HeureXmltv> dateXmltv(std::basic_string_view<C> texte)
{
    // A time may be cut after any of its fields: "200202240000 +0100" has no
    // seconds, "20020224" only the day. Fewer than four digits, or a number of
    // digits that ends inside a field, is no time.
    std::size_t chiffres = 0;
    while (chiffres < texte.size() && chiffres < 14 && texte[chiffres] >= C('0') && texte[chiffres] <= C('9'))
        ++chiffres;
    if (chiffres < 4 || chiffres % 2 != 0)
        return std::nullopt;
    const bool entiere = chiffres == 14;
    const auto champ = [&](std::size_t debut, std::optional<qint64> defaut) {
        return debut < chiffres ? nombre(texte.substr(debut, 2)) : defaut;
    };
    const auto annee = nombre(texte.substr(0, 4));
    const auto mois = champ(4, 1), jour = champ(6, 1), heure = champ(8, 0), minute = champ(10, 0),
               seconde = champ(12, 0);
    if (!annee || !mois || !jour || !heure || !minute || !seconde)
        return std::nullopt;
    // Out-of-range fields roll over: month 13 is January of the next year.
    const qint64 moisDepuisZero = *annee * 12 + (*mois - 1);
    const qint64 a = divisionEntiere(moisDepuisZero, 12);
    const qint64 m = moisDepuisZero - a * 12 + 1;
    const qint64 secondes =
        (joursDepuisLEpoque(a, m, 1) + *jour - 1) * 86400 + *heure * 3600 + *minute * 60 + *seconde;

    // A shortened time goes on with a blank or its zone, never glued to more
    // of the date ("2024-3-01120000").
    const std::basic_string_view<C> apres = texte.substr(chiffres);
    const std::basic_string_view<C> zone = rogner(apres);
    const bool blancAvant = zone.empty() || zone.data() != apres.data();
    if (!entiere && !blancAvant && apres[0] != C('+') && apres[0] != C('-'))
        return std::nullopt;
    qint64 decalage = 0;
    switch (lireDecalage(zone, decalage)) {
    case Decalage::aucun:
        return HeureXmltv{secondes, false};
    case Decalage::lu:
        return HeureXmltv{secondes - decalage, false};
    case Decalage::impossible:
        return std::nullopt;
    case Decalage::incompris:
        break;
    }
    // A rest that is no zone is read as UTC, and said so; but a shortened
    // date followed by a sign and no offset was more of the date.
    if (!entiere && (zone[0] == C('+') || zone[0] == C('-')))
        return std::nullopt;
    return HeureXmltv{secondes, true};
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

std::optional<HeureXmltv> lireHeureXmltv(QStringView texte) { return dateXmltv(vue16(trimEcma(texte))); }

std::optional<HeureXmltv> lireHeureXmltv(std::string_view texte) { return dateXmltv(rognerUtf8(texte)); }

std::optional<qint64> parseXmltvDate(QStringView texte)
{
    const std::optional<HeureXmltv> h = lireHeureXmltv(texte);
    return h ? std::optional<qint64>(h->secondes) : std::nullopt;
}

std::optional<qint64> parseXmltvDate(std::string_view texte)
{
    const std::optional<HeureXmltv> h = lireHeureXmltv(texte);
    return h ? std::optional<qint64>(h->secondes) : std::nullopt;
}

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

QString cleDeLaFinPerimee(qint64 sourceId)
{
    return kPrefixeDeLaFinPerimee + QString::number(sourceId);
}

void lireProgrammesXmltv(const QString &chemin, FenetreDuGuide fenetre, const std::function<void()> &avantLot,
                         const std::function<void(const ProgrammeXmltv &)> &garder, LectureXmltv &lecture)
{
    OptionsLecteurXml options;
    options.reprendreA = {"programme", "channel"};
    options.racine = "tv";
    LecteurXml lecteur(chemin, options);
    const auto compterLesEsperluettes = [&] { lecture.esperluettes = lecteur.esperluettes(); };

    bool dansUnProgramme = false;
    std::optional<std::string> canal;
    std::optional<HeureXmltv> debut;
    std::optional<HeureXmltv> fin;
    std::string titre;
    std::string description;
    std::string *collecte = nullptr; // the text being collected, if any

    // The window widened by the longest a programme without stop may last,
    // without overflow for a window of all time.
    const auto decaler = [](qint64 t, qint64 d) {
        qint64 r = 0;
        return __builtin_add_overflow(t, d, &r) ? (d < 0 ? std::numeric_limits<qint64>::min()
                                                         : std::numeric_limits<qint64>::max())
                                                : r;
    };
    const qint64 avantLaFenetre = decaler(fenetre.debut, -kFinSansStopAuPlusTard);
    const qint64 apresLaFenetre = decaler(fenetre.fin, kFinSansStopAuPlusTard);

    const auto finDuProgramme = [&] {
        dansUnProgramme = false;
        ++lecture.lus;
        if (!canal) {
            ++lecture.sansChaine;
            return;
        }
        if (!debut) {
            ++lecture.debutsIllisibles;
            return;
        }
        if (fin && fin->secondes < debut->secondes) {
            ++lecture.aLEnvers;
            return;
        }
        const qint64 d = debut->secondes;
        const bool dedans = fin ? fin->secondes > fenetre.debut && d < fenetre.fin
                                : d >= avantLaFenetre && d < fenetre.fin;
        const std::string_view t = rognerUtf8(titre);
        ProgrammeXmltv p{*canal, d, fin ? std::optional<qint64>(fin->secondes) : std::nullopt, t, std::nullopt, false};
        if (dedans && !t.empty()) {
            const std::string_view desc = rognerUtf8(description);
            if (!desc.empty())
                p.description = desc;
            garder(p);
            ++lecture.gardes;
            if (!fin)
                ++lecture.sansFin;
            if (debut->fuseauInconnu || (fin && fin->fuseauInconnu))
                ++lecture.fuseauxInconnus;
            return;
        }
        if (dedans) {
            ++lecture.sansTitre;
        } else if (d >= fenetre.fin) {
            ++lecture.lointains;
        } else {
            ++lecture.passes;
            const qint64 finPassee = fin ? fin->secondes : d;
            lecture.derniereFinPassee = std::max(lecture.derniereFinPassee.value_or(finPassee), finPassee);
        }
        // Its start may still end a programme without stop just before it.
        if (d >= avantLaFenetre && d < apresLaFenetre) {
            p.titre = {};
            p.fin = std::nullopt;
            p.borne = true;
            garder(p);
        }
    };

    for (;;) {
        if (avantLot)
            avantLot();
        std::span<const EvenementXml> lot;
        try {
            lot = lecteur.lotSuivant();
        } catch (...) {
            compterLesEsperluettes();
            throw;
        }
        if (lot.empty()) {
            compterLesEsperluettes();
            return;
        }
        for (const EvenementXml &e : lot) {
            switch (e.genre) {
            case EvenementXml::Genre::debut:
                if (e.nom == "tv") {
                    lecture.vu = true;
                    collecte = nullptr;
                } else if (e.nom == "programme") {
                    lecture.vu = true;
                    dansUnProgramme = true;
                    collecte = nullptr;
                    titre.clear();
                    description.clear();
                    const std::string *c = e.attribut("channel");
                    canal = c ? std::optional<std::string>(*c) : std::nullopt;
                    const std::string *d = e.attribut("start");
                    const std::string *f = e.attribut("stop");
                    debut = d ? lireHeureXmltv(std::string_view(*d)) : std::nullopt;
                    // A stop that cannot be read ("null") tells no more than none.
                    fin = f ? lireHeureXmltv(std::string_view(*f)) : std::nullopt;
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
                if (e.nom == "title" || e.nom == "desc")
                    collecte = nullptr;
                else if (e.nom == "programme" && dansUnProgramme)
                    finDuProgramme();
                break;
            case EvenementXml::Genre::faute:
                // What the fault broke is lost: the programme it was in, or
                // the one whose start tag it cut.
                ++lecture.fautes;
                if (dansUnProgramme || e.nom == "programme")
                    ++lecture.perdus;
                dansUnProgramme = false;
                collecte = nullptr;
                break;
            }
        }
    }
}

} // namespace quelso
