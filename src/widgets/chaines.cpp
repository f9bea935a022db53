#include "widgets/chaines.h"

#include "core/regex_ecma.h"
#include "data/models.h"
#include "data/naming.h"
#include "data/nom_de_rayon.h"
#include "platform/mesure_texte_gui.h"

#include <QGuiApplication>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

namespace quelso {

namespace {

struct Etalon {
    bool utilisable = false;
};

struct EtatDesNomsDeChaines {
    std::optional<Etalon> etalon; // the probe of the default font chain
    QHash<char32_t, bool> glyphes;
    bool ecouteur = false;
    GlyphesDeChaines::Couverture couverture;
};

EtatDesNomsDeChaines &etatDesNomsDeChaines()
{
    static EtatDesNomsDeChaines e;
    return e;
}

bool couvre(char32_t codePoint)
{
    const auto &couverture = etatDesNomsDeChaines().couverture;
    return couverture ? couverture(codePoint) : policesDessinent(codePoint);
}

const Etalon &etalonDe()
{
    EtatDesNomsDeChaines &e = etatDesNomsDeChaines();
    if (!e.etalon) {
        // Fonts that lack an M, or claim two noncharacters, cannot be asked.
        e.etalon = Etalon{couvre(U'M') && !couvre(0xFDD0) && !couvre(0xFDEF)};
    }
    return *e.etalon;
}

void ecouterLesPolices()
{
    EtatDesNomsDeChaines &e = etatDesNomsDeChaines();
    if (e.ecouteur)
        return;
    // Marked first: a failure to install is not retried.
    e.ecouteur = true;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] { GlyphesDeChaines::vider(); });
}

bool dansLeJeuFixe(char32_t c)
{
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0x24F) || (c >= 0x2018 && c <= 0x201D) || c == 0x2013
        || c == 0x2014 || c == 0x2022 || c == 0x2026 || c == 0x20AC;
}

const RegexEcma &motifLettreOuChiffre()
{
    static const RegexEcma lettreOuChiffre(u"[\\p{L}\\p{N}]", OptionsEcma{.unicode = true});
    return lettreOuChiffre;
}

bool porteUnMot(QStringView texte)
{
    return motifLettreOuChiffre().trouve(texte);
}

// Code points of a text; a lone surrogate stands for itself.
template <typename F>
void parCodePoints(QStringView texte, F &&f)
{
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const QChar c = texte.at(i);
        if (c.isHighSurrogate() && i + 1 < texte.size() && texte.at(i + 1).isLowSurrogate()) {
            if (!f(QChar::surrogateToUcs4(c, texte.at(i + 1))))
                return;
            ++i;
        } else if (!f(char32_t(c.unicode()))) {
            return;
        }
    }
}

} // namespace

bool policePorteLeGlyphe(char32_t codePoint)
{
    if (!etalonDe().utilisable)
        return true;
    return couvre(codePoint);
}

bool policeChargeePorte(char32_t codePoint)
{
    EtatDesNomsDeChaines &e = etatDesNomsDeChaines();
    if (const auto it = e.glyphes.constFind(codePoint); it != e.glyphes.constEnd())
        return *it;
    ecouterLesPolices();
    if (!etalonDe().utilisable)
        return dansLeJeuFixe(codePoint);
    const bool porte = policePorteLeGlyphe(codePoint);
    if (e.glyphes.size() > GlyphesDeChaines::kMemoMax)
        e.glyphes.clear();
    e.glyphes.insert(codePoint, porte);
    return porte;
}

namespace {

// The text less what no installed font draws, blanks made single.
QString ceQuiSeDessine(const QString &texte)
{
    // One pass: a list of thousands of names goes through here at once.
    QString garde;
    garde.reserve(texte.size());
    bool blanc = false;
    parCodePoints(texte, [&](char32_t c) {
        if (estBlancEcma(c)) {
            blanc = true;
        } else if (policeChargeePorte(c)) {
            if (blanc && !garde.isEmpty())
                garde += QLatin1Char(' ');
            blanc = false;
            if (QChar::requiresSurrogates(c)) {
                garde += QChar(QChar::highSurrogate(c));
                garde += QChar(QChar::lowSurrogate(c));
            } else {
                garde += QChar(char16_t(c));
            }
        }
        return true;
    });
    return garde;
}

// Whether every word of `texte` is a tag (a known acronym or a learned
// provider label): what follows a bar then only qualifies what precedes it
// ("TF1 HD | FR"), and the head is the channel.
bool queDesEtiquettes(QStringView texte)
{
    static const RegexEcma mot(u"[\\p{L}\\p{N}]+", OptionsEcma{.unicode = true});
    const auto mots = mot.toutes(texte);
    if (mots.empty())
        return false;
    for (const CorrespondanceEcma &m : mots) {
        if (!estSigleConnu(m.texte().toUpper()))
            return false;
    }
    return true;
}

// A short code in capitals written before a bar: a country, region, league or
// feed ("USA", "PS AZ", "REG: D.C.", "24/7", "ST-TV", "3PM"). No lower-case
// letter, at most six letters and digits.
bool estCodeCourt(QStringView texte)
{
    const QStringView t = trimEcma(texte);
    if (t.isEmpty() || t.size() > 10)
        return false;
    int signes = 0;
    for (const QChar c : t) {
        if (c.isLetter()) {
            if (!c.isUpper())
                return false;
            ++signes;
        } else if (c.isDigit()) {
            ++signes;
        } else if (!QStringView(u" .:/-+&").contains(c)) {
            return false;
        }
    }
    return signes >= 1 && signes <= 6;
}

// A rest worth showing on its own: it names something besides tags.
bool resteQuiNomme(QStringView reste)
{
    return porteUnMot(reste) && !queDesEtiquettes(reste);
}

// The bars of a name as " | ", none at either end.
QString barresPosees(QStringView texte)
{
    static const RegexEcma barres(u"\\s*\\|[\\s|]*");
    QString t = barres.remplacerTout(texte, u" | ");
    qsizetype a = 0, b = t.size();
    while (a < b && (t[a] == u'|' || estBlancEcma(t[a].unicode())))
        ++a;
    while (b > a && (t[b - 1] == u'|' || estBlancEcma(t[b - 1].unicode())))
        --b;
    return t.sliced(a, b - a);
}

// The part of a name with bars that names the channel: the leading tags go,
// one after another, while what follows them still names something; then the
// tags that close it.
QString sansEtiquettesDeTete(const QString &nom)
{
    QString t = nom;
    for (;;) {
        if (const auto fin = providerPrefix(t); fin && *fin > 0 && resteQuiNomme(QStringView(t).sliced(*fin))) {
            t = t.sliced(*fin);
            continue;
        }
        const qsizetype barre = t.indexOf(u'|');
        if (barre < 0)
            break;
        const QStringView tete = QStringView(t).first(barre);
        const QStringView reste = QStringView(t).sliced(barre + 1);
        if ((trimEcma(tete).isEmpty() || estCodeCourt(tete)) && resteQuiNomme(reste)) {
            t = reste.toString();
            continue;
        }
        break;
    }
    // Trailing tags go too ("TF1 | FR", "|FR| TF1 |HD|"), while what is left
    // still names something.
    for (;;) {
        const qsizetype barre = t.lastIndexOf(u'|');
        if (barre < 0)
            break;
        const QStringView avant = QStringView(t).first(barre);
        const QStringView apres = QStringView(t).sliced(barre + 1);
        if ((trimEcma(apres).isEmpty() || queDesEtiquettes(apres)) && porteUnMot(avant)) {
            t.truncate(barre);
            continue;
        }
        break;
    }
    return t;
}

// The labels of a list of names: each its own label (`seul`), except that
// labels alike (case aside) are replaced by their whole form (`entier`) when
// their names differ, and whole forms still alike are numbered, from the
// second on. `identiques(i, j)` tells names that are one and the same.
template <typename Seul, typename Entier, typename Identiques>
QStringList libellesDistincts(const QStringList &noms, Seul &&seul, Entier &&entier, Identiques &&identiques)
{
    // By runs of labels alike in a sorted order rather than by sets: a list of
    // thousands of channels goes through here whenever it changes.
    const qsizetype n = noms.size();
    QStringList libelles;
    libelles.reserve(n);
    std::vector<QString> cles;
    cles.reserve(std::size_t(n));
    for (const QString &nom : noms) {
        libelles.append(seul(nom));
        cles.push_back(libelles.back().toCaseFolded());
    }
    std::vector<qsizetype> ordre(static_cast<std::size_t>(n));
    std::iota(ordre.begin(), ordre.end(), qsizetype(0));
    const auto trier = [&] {
        std::sort(ordre.begin(), ordre.end(), [&](qsizetype a, qsizetype b) {
            const int c = cles[std::size_t(a)].compare(cles[std::size_t(b)]);
            return c != 0 ? c < 0 : a < b;
        });
    };
    // Each run of labels alike, with its first entry in list order first.
    const auto parSuites = [&](const auto &faire) {
        for (qsizetype d = 0; d < n;) {
            qsizetype f = d + 1;
            while (f < n && cles[std::size_t(ordre[std::size_t(f)])] == cles[std::size_t(ordre[std::size_t(d)])])
                ++f;
            if (f - d > 1)
                faire(d, f);
            d = f;
        }
    };
    const auto differentes = [&](qsizetype d, qsizetype f) {
        for (qsizetype k = d + 1; k < f; ++k)
            if (!identiques(ordre[std::size_t(d)], ordre[std::size_t(k)]))
                return true;
        return false;
    };
    trier();
    bool remplaces = false;
    parSuites([&](qsizetype d, qsizetype f) {
        if (!differentes(d, f))
            return;
        for (qsizetype k = d; k < f; ++k) {
            const qsizetype i = ordre[std::size_t(k)];
            if (const QString e = entier(i); !e.isEmpty()) {
                libelles[i] = e;
                cles[std::size_t(i)] = e.toCaseFolded();
                remplaces = true;
            }
        }
    });
    if (!remplaces)
        return libelles;
    // Whole forms still alike: the later ones are numbered.
    trier();
    QSet<QString> pris;
    parSuites([&](qsizetype d, qsizetype f) {
        if (!differentes(d, f))
            return;
        if (pris.isEmpty())
            pris = QSet<QString>(cles.cbegin(), cles.cend());
        for (qsizetype k = d + 1; k < f; ++k) {
            const qsizetype i = ordre[std::size_t(k)];
            if (identiques(ordre[std::size_t(d)], i))
                continue;
            for (int numero = 2;; ++numero) {
                const QString numerote = libelles[i] + QStringLiteral(" (%1)").arg(numero);
                const QString cle = numerote.toCaseFolded();
                if (!pris.contains(cle)) {
                    pris.insert(cle);
                    libelles[i] = numerote;
                    break;
                }
            }
        }
    });
    return libelles;
}

} // namespace

QString nettoyerNomDeChaine(const QString &nom)
{
    QString texte = trimEcma(nom).toString();
    if (texte.isEmpty())
        return {};
    if (texte.contains(QLatin1Char('|')))
        texte = barresPosees(sansEtiquettesDeTete(texte));
    return ceQuiSeDessine(texte);
}

QStringList nomsDeChaines(const QStringList &noms)
{
    return libellesDistincts(
        noms, nettoyerNomDeChaine, [&](qsizetype i) { return ceQuiSeDessine(barresPosees(trimEcma(noms[i]))); },
        [&](qsizetype i, qsizetype j) { return trimEcma(noms[i]) == trimEcma(noms[j]); });
}

QStringList nomsDeChaines(const std::vector<Channel> &chaines)
{
    QStringList noms;
    noms.reserve(qsizetype(chaines.size()));
    for (const Channel &c : chaines)
        noms.append(c.name);
    return nomsDeChaines(noms);
}

QString libelleDeCategorie(const QString &nom)
{
    const QString libelle = ceQuiSeDessine(libelleDeRayon(nom));
    return libelle.isEmpty() ? ceQuiSeDessine(nom) : libelle;
}

QStringList libellesDeCategories(const QStringList &noms)
{
    // Labels alike are told apart by the whole names, prefix included.
    return libellesDistincts(
        noms, libelleDeCategorie, [&](qsizetype i) { return ceQuiSeDessine(nomEntierDeRayon(noms[i])); },
        [](qsizetype, qsizetype) { return false; });
}

namespace {

// What follows the tag that opens a cleaned name, when one does and something
// that names the channel follows it; the whole name otherwise. Providers file
// hundreds of channels under one such tag ("UK: Quest TV", "DK : TV 3",
// "24/7 Peppa Pig", "FR - BFM_SPORT", "ca DISNEY"), and an initial taken from
// the tag would be the same on every tile of the list.
QStringView sansEtiquetteDOuverture(QStringView nom)
{
    const auto apres = [nom](qsizetype fin) -> std::optional<QStringView> {
        const QStringView reste = trimEcma(nom.sliced(fin));
        if (porteUnMot(reste))
            return reste;
        return std::nullopt;
    };
    const auto estBlanc = [](QChar c) { return estBlancEcma(c.unicode()); };
    // "24/7" or "24x7", then a blank or a colon.
    for (const QStringView marque : {QStringView(u"24/7"), QStringView(u"24x7")}) {
        if (nom.startsWith(marque, Qt::CaseInsensitive) && nom.size() > marque.size()
            && (estBlanc(nom[marque.size()]) || nom[marque.size()] == u':'))
            if (const auto r = apres(marque.size() + 1))
                return *r;
    }
    // A short code in capitals closed by a colon: "UK:", "EX-YU:", "VIP AR :".
    if (const qsizetype deuxPoints = nom.indexOf(u':'); deuxPoints > 0 && estCodeCourt(nom.first(deuxPoints)))
        if (const auto r = apres(deuxPoints + 1))
            return *r;
    // Two capitals set apart by a dash: "FR - ", "UK - ".
    if (nom.size() > 5 && nom[0].isUpper() && nom[1].isUpper() && nom[0].unicode() < 0x80
        && nom[1].unicode() < 0x80 && nom.sliced(2).startsWith(u" - "))
        if (const auto r = apres(5))
            return *r;
    // Two lower-case letters before a name in capitals: "ca DISNEY".
    if (nom.size() > 3 && nom[0].isLower() && nom[1].isLower() && nom[0].unicode() < 0x80
        && nom[1].unicode() < 0x80 && estBlanc(nom[2]) && (nom[3].isUpper() || nom[3].isDigit()))
        if (const auto r = apres(3))
            return *r;
    return nom;
}

} // namespace

QString initialeDeChaine(const QString &nom)
{
    QString initiale;
    const QString nettoye = nettoyerNomDeChaine(nom);
    parCodePoints(sansEtiquetteDOuverture(nettoye), [&initiale](char32_t c) {
        if (QChar::isLetterOrNumber(c)) {
            initiale = QString::fromUcs4(&c, 1).toUpper();
            return false;
        }
        return true;
    });
    return initiale.isEmpty() ? QStringLiteral("\u00B7") : initiale;
}

namespace GlyphesDeChaines {

void definirCouverture(Couverture couverture)
{
    etatDesNomsDeChaines().couverture = std::move(couverture);
    vider();
}

void vider()
{
    etatDesNomsDeChaines().etalon.reset();
    etatDesNomsDeChaines().glyphes.clear();
}

int tailleDuMemo()
{
    return int(etatDesNomsDeChaines().glyphes.size());
}

bool sondeUtilisable()
{
    return etalonDe().utilisable;
}

bool ecouteurInstalle()
{
    return etatDesNomsDeChaines().ecouteur;
}

} // namespace GlyphesDeChaines

} // namespace quelso
