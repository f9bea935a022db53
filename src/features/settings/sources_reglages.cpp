/*
 * Builds the short texts of the sources page and works out how many columns its add tiles take.
 * The functions are independent and keep no state; the QML singleton merely forwards to two of
 * them.
 */
#include "features/settings/sources_reglages.h"

#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"

#include <QJSEngine>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace quelso {

QString monogrammeDeSource(const QString &nom)
{
    const QStringList mots = nom.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // Blank names end here, so the word accesses below are in range.
    if (mots.isEmpty())
        return {};
    if (mots.size() == 1)
        return mots[0].left(2).toUpper();
    return (mots[0].left(1) + mots[1].left(1)).toUpper();
}

QString texteDImport(const QDateTime &quand, bool francais)
{
    const QDateTime local = quand.toLocalTime();
    const QString jour = local.toString(QStringLiteral("dd/MM"));
    const QString heure = local.toString(QStringLiteral("HH:mm"));
    return textes(francais).settingsSourcesImportedOn(jour, heure);
}

// Zero counts are left out, so a source with no content gives an empty string, whereas
// comptesDeSource() writes all three counts.
QString perteDeSource(const ComptesDeSource &c, bool francais)
{
    const AppLocalizations &m = lookupAppLocalizations(francais ? QStringLiteral("fr") : QStringLiteral("en"));
    QStringList parts;
    if (c.vod > 0)
        parts << m.settingsSourcesMovieCount(c.vod);
    if (c.series > 0)
        parts << m.settingsSourcesSeriesCount(c.series);
    if (c.live > 0)
        parts << m.settingsSourcesChannelCount(c.live);
    return parts.join(QStringLiteral(", "));
}

QString comptesDeSource(const ComptesDeSource &c, bool francais)
{
    const AppLocalizations &m = lookupAppLocalizations(francais ? QStringLiteral("fr") : QStringLiteral("en"));
    return m.settingsSourcesChannelCount(c.live) + QStringLiteral(" · ") + m.settingsSourcesMovieCount(c.vod)
           + QStringLiteral(" · ") + m.settingsSourcesSeriesCount(c.series);
}

QString texteDAttente(const QString &libelleEtape, const QString &codeEtape, int compte)
{
    const bool avecCompte = compte >= 1 && codeEtape != QLatin1String("confort");
    // The blank stays at the end even when no count follows.
    return libelleEtape + QLatin1Char(' ') + (avecCompte ? QString::number(compte) : QString());
}

int colonnesDesTuiles(double largeur, int tuiles)
{
    // n columns need 192n - 12 px, as the last has no gap after it. A width of 600 gives 612 /
    // 192, so 3 columns, or 2 with two tiles; a width of 100 still gives 1.
    return std::max(1, std::min(tuiles, int(std::floor((largeur + 12) / 192))));
}

ReglesDesSources *ReglesDesSources::create(QQmlEngine *, QJSEngine *)
{
    // The engine that asks owns the new object; separate instances do no harm, as they hold no
    // data.
    return new ReglesDesSources;
}

} // namespace quelso
