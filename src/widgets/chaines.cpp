#include "widgets/chaines.h"

#include "core/regex_ecma.h"
#include "data/naming.h"
#include "data/nom_de_rayon.h"

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QTextLayout>

#include <cmath>
#include <optional>

namespace quelso {

namespace {

struct Etalon {
    bool utilisable = false;
    double chasseManquante = 0;
};

struct EtatDesNomsDeChaines {
    std::optional<Etalon> etalon; // the probe of the default style
    QHash<char32_t, bool> glyphes;
    bool ecouteur = false;
    GlyphesDeChaines::Chasse chasse;
};

EtatDesNomsDeChaines &etatDesNomsDeChaines()
{
    static EtatDesNomsDeChaines e;
    return e;
}

const QImage &appareilDesNoms()
{
    static const QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    return image;
}

double chasseReelle(char32_t codePoint)
{
    QFont police;
    police.setPixelSize(100);
    const QString texte = QString::fromUcs4(&codePoint, 1);
    QTextLayout mise(texte, police, const_cast<QImage *>(&appareilDesNoms()));
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    mise.setTextOption(option);
    mise.beginLayout();
    QTextLine ligne = mise.createLine();
    double largeur = 0;
    if (ligne.isValid()) {
        ligne.setLineWidth(1e9);
        largeur = ligne.naturalTextWidth();
    }
    mise.endLayout();
    return largeur;
}

double chasseDe(char32_t codePoint)
{
    const auto &chasse = etatDesNomsDeChaines().chasse;
    return chasse ? chasse(codePoint) : chasseReelle(codePoint);
}

const Etalon &etalonDe()
{
    EtatDesNomsDeChaines &e = etatDesNomsDeChaines();
    if (!e.etalon) {
        const double a = chasseDe(0xFDD0);
        const double b = chasseDe(0xFDEF);
        const double m = chasseDe(U'M');
        e.etalon = Etalon{std::abs(a - b) < 0.01 && std::abs(a - m) > 0.01, a};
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

bool porteUnMot(const QString &texte)
{
    static const RegexEcma lettreOuChiffre(u"[\\p{L}\\p{N}]", OptionsEcma{.unicode = true});
    return lettreOuChiffre.trouve(texte);
}

// Code points of a text; a lone surrogate stands for itself.
template <typename F>
void parCodePoints(const QString &texte, F &&f)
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
    const Etalon &etalon = etalonDe();
    if (!etalon.utilisable)
        return true;
    return std::abs(chasseDe(codePoint) - etalon.chasseManquante) > 0.01;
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
    if (e.glyphes.size() > 400)
        e.glyphes.clear();
    e.glyphes.insert(codePoint, porte);
    return porte;
}

namespace {

// The text less what no installed font draws, blanks made single.
QString ceQuiSeDessine(const QString &texte)
{
    QString garde;
    garde.reserve(texte.size());
    parCodePoints(texte, [&garde](char32_t c) {
        if (policeChargeePorte(c))
            garde += QString::fromUcs4(&c, 1);
        return true;
    });
    return trimEcma(reduireBlancsEcma(garde)).toString();
}

} // namespace

QString nettoyerNomDeChaine(const QString &nom)
{
    QString texte = trimEcma(nom).toString();
    if (texte.isEmpty())
        return {};
    if (texte.contains(QLatin1Char('|'))) {
        QString pairs, impairs;
        const QStringList parts = texte.split(QLatin1Char('|'));
        for (qsizetype i = 0; i < parts.size(); ++i)
            (i % 2 == 0 ? pairs : impairs) += QLatin1Char(' ') + parts.at(i);
        if (porteUnMot(pairs))
            texte = pairs;
        else if (porteUnMot(impairs))
            texte = impairs;
    }
    return ceQuiSeDessine(texte);
}

QString libelleDeCategorie(const QString &nom)
{
    const QString libelle = ceQuiSeDessine(libelleDeRayon(nom));
    return libelle.isEmpty() ? ceQuiSeDessine(nom) : libelle;
}

QStringList libellesDeCategories(const QStringList &noms)
{
    QStringList libelles;
    libelles.reserve(noms.size());
    for (const QString &nom : noms)
        libelles.append(libelleDeCategorie(nom));
    // Labels alike are told apart by the whole names, prefix included.
    const auto compter = [](const QStringList &liste) {
        QHash<QString, int> n;
        for (const QString &l : liste)
            ++n[l.toCaseFolded()];
        return n;
    };
    const QHash<QString, int> parLibelle = compter(libelles);
    for (qsizetype i = 0; i < libelles.size(); ++i)
        if (parLibelle.value(libelles[i].toCaseFolded()) > 1) {
            const QString entier = ceQuiSeDessine(nomEntierDeRayon(noms[i]));
            if (!entier.isEmpty())
                libelles[i] = entier;
        }
    // Whole names alike too: the later ones are numbered.
    QSet<QString> pris;
    for (const QString &l : libelles)
        pris.insert(l.toCaseFolded());
    QSet<QString> vus;
    for (QString &l : libelles) {
        if (!vus.contains(l.toCaseFolded())) {
            vus.insert(l.toCaseFolded());
            continue;
        }
        for (int n = 2;; ++n) {
            const QString numerote = l + QStringLiteral(" (%1)").arg(n);
            if (!pris.contains(numerote.toCaseFolded())) {
                pris.insert(numerote.toCaseFolded());
                vus.insert(numerote.toCaseFolded());
                l = numerote;
                break;
            }
        }
    }
    return libelles;
}

QString initialeDeChaine(const QString &nom)
{
    QString initiale;
    parCodePoints(nettoyerNomDeChaine(nom), [&initiale](char32_t c) {
        if (QChar::isLetterOrNumber(c)) {
            initiale = QString::fromUcs4(&c, 1).toUpper();
            return false;
        }
        return true;
    });
    return initiale.isEmpty() ? QStringLiteral("\u00B7") : initiale;
}

namespace GlyphesDeChaines {

void definirChasse(Chasse chasse)
{
    etatDesNomsDeChaines().chasse = std::move(chasse);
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
