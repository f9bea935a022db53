/*
 * Replaces the credentials in addresses with a mask and leaves the rest of the text as written.
 * masquerIdentifiants finds the addresses in free text, sets their closing punctuation aside and
 * hands each one to masquerUneUrl. That function cuts the address by position into authority,
 * path, query and fragment, masks the first three separately and joins the pieces in the same
 * order.
 */
#include "core/masquage_identifiants.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace quelso {
namespace {

const QString masque = QStringLiteral("***");

const QRegularExpression &urlDansLeTexte()
{
    // Unicode white space ends an address, as in the rest of the program's patterns.
    static const QRegularExpression re(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>]+)"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Digits, alone or with an extension of one to six letters or digits: "12", "12.ts" and "12.m3u8"
// match, "index.html" does not.
const QRegularExpression &segmentDeFlux()
{
    static const QRegularExpression re(QStringLiteral(R"(^[0-9]+(\.[A-Za-z0-9]{1,6})?$)"));
    return re;
}

bool estMotCleDeChemin(const QString &segment)
{
    const QString s = segment.toLower();
    return s == QLatin1String("movie") || s == QLatin1String("series") || s == QLatin1String("live");
}

bool estCleDIdentifiant(const QString &nom)
{
    const QString n = nom.toLower();
    return n == QLatin1String("username") || n == QLatin1String("password") || n == QLatin1String("user")
        || n == QLatin1String("pass");
}

QString masquerChemin(const QString &chemin)
{
    QStringList segments = chemin.split(QLatin1Char('/'));
    bool applique = false;
    for (int i = 0; i < segments.size(); ++i) {
        if (estMotCleDeChemin(segments[i]) && segments.size() - 1 - i >= 3) {
            segments[i + 1] = masque;
            segments[i + 2] = masque;
            applique = true;
            break;
        }
    }
    if (!applique) {
        QList<int> pleins;
        for (int i = 0; i < segments.size(); ++i)
            if (!segments[i].isEmpty())
                pleins.append(i);
        if (pleins.size() == 3 && segmentDeFlux().match(segments[pleins[2]]).hasMatch()) {
            segments[pleins[0]] = masque;
            segments[pleins[1]] = masque;
            applique = true;
        }
    }
    return applique ? segments.join(QLatin1Char('/')) : chemin;
}

QString masquerRequete(const QString &requete)
{
    QStringList parties = requete.split(QLatin1Char('&'));
    for (QString &partie : parties) {
        const qsizetype egal = partie.indexOf(QLatin1Char('='));
        // A part without "=", or with nothing before it, stays as it is. The value runs from the
        // first "=" to the end of the part, so "pass=a=b" becomes "pass=***".
        if (egal >= 1 && estCleDIdentifiant(partie.left(egal)))
            partie = partie.left(egal + 1) + masque;
    }
    return parties.join(QLatin1Char('&'));
}

} // namespace

QString masquerUneUrl(const QString &adresse)
{
    if (!QUrl(adresse, QUrl::StrictMode).isValid())
        return adresse;
    // The parts are cut from the address as written, so that everything that is
    // not a credential comes back byte for byte.
    const qsizetype schema = adresse.indexOf(QStringLiteral("://"));
    if (schema < 1)
        return adresse;
    const qsizetype debutAutorite = schema + 3;
    qsizetype finAutorite = adresse.size();
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype i = adresse.indexOf(c, debutAutorite);
        if (i >= 0 && i < finAutorite)
            finAutorite = i;
    }
    qsizetype finChemin = adresse.size();
    for (const QChar c : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype i = adresse.indexOf(c, finAutorite);
        if (i >= 0 && i < finChemin)
            finChemin = i;
    }
    qsizetype finRequete = finChemin;
    if (finChemin < adresse.size() && adresse[finChemin] == QLatin1Char('?')) {
        const qsizetype diese = adresse.indexOf(QLatin1Char('#'), finChemin);
        finRequete = diese >= 0 ? diese : adresse.size();
    }

    QString autorite = adresse.mid(debutAutorite, finAutorite - debutAutorite);
    const qsizetype arobase = autorite.lastIndexOf(QLatin1Char('@'));
    // Name and password go under a single mask; the "@" and the host stay.
    if (arobase >= 1)
        autorite = masque + autorite.mid(arobase);

    const QString chemin = masquerChemin(adresse.mid(finAutorite, finChemin - finAutorite));

    QString requete;
    if (finRequete > finChemin) {
        const QString brute = adresse.mid(finChemin + 1, finRequete - finChemin - 1);
        // An empty query keeps its lone "?".
        requete = QLatin1Char('?') + (brute.isEmpty() ? brute : masquerRequete(brute));
    }
    return adresse.left(debutAutorite) + autorite + chemin + requete + adresse.mid(finRequete);
}

QString masquerIdentifiants(const QString &texte)
{
    if (texte.isEmpty() || !texte.contains(QStringLiteral("://")))
        return texte;
    static const QString finales = QStringLiteral(".,;:!?)]}");
    QString resultat;
    resultat.reserve(texte.size());
    qsizetype dernier = 0;
    auto it = urlDansLeTexte().globalMatch(texte);
    while (it.hasNext()) {
        const auto m = it.next();
        QString url = m.captured(0);
        qsizetype coupe = url.size();
        // The pattern takes closing punctuation along with the address. Left on, it would make
        // "12.ts)." fail the stream segment test, and the two segments before it would stay
        // readable.
        while (coupe > 0 && finales.contains(url[coupe - 1]))
            --coupe;
        resultat += QStringView(texte).mid(dernier, m.capturedStart(0) - dernier);
        resultat += masquerUneUrl(url.left(coupe));
        resultat += QStringView(url).mid(coupe);
        // Moves past the whole match, since the punctuation set aside has already been copied from
        // `url`.
        dernier = m.capturedEnd(0);
    }
    resultat += QStringView(texte).mid(dernier);
    return resultat;
}

} // namespace quelso
