/*
 * Holds the text and layout rules of the watch history as functions without state, beside the
 * request that reads the entries through the repository of the worker's environment. Language
 * choices fall to French for any code other than "en".
 */
#include "features/history/regles_historique.h"

#include "core/l10n.h"
#include "data/repo/repo.h"
#include "l10n/gen/app_localizations.h"
#include "widgets/tetes.h"

namespace quelso {

std::vector<HistoryEntry> DemandeHistorique::executer(EnvironnementDeFond &env) const
{
    return env.repo.watchHistory(profileId);
}

QString cleDeLHistorique(qint64 profileId) { return QStringLiteral("historique|") + QString::number(profileId); }

QString libelleDuJour(QDate jour, QDate aujourdhui, const QString &langue)
{
    const bool francais = langue != QStringLiteral("en");
    if (jour == aujourdhui)
        return textes(francais).historyToday();
    // Calendar days, not 24 hours: the day after a clock change is 23 or 25 hours long.
    if (jour == aujourdhui.addDays(-1))
        return textes(francais).historyYesterday();
    // For 5 January 2025, a day of December 2024 takes the skeleton with the year, though it is
    // only weeks old.
    const QString squelette = jour.year() == aujourdhui.year() ? QStringLiteral("MMMMEEEEd") : QStringLiteral("yMMMMEEEEd");
    // Noon keeps the instant well inside the day, away from clock changes around midnight.
    QString texte = l10n::formaterDate(QDateTime(jour, QTime(12, 0)), squelette, langue);
    if (!texte.isEmpty())
        texte[0] = texte[0].toUpper();
    return texte;
}

QString etiquetteDEpisode(const Episode &episode)
{
    return QStringLiteral("S%1E%2").arg(episode.season, 2, 10, QChar(u'0')).arg(episode.episode, 2, 10, QChar(u'0'));
}

bool tuileLarge(double largeurContenu, bool avecEtiquette)
{
    // The fixed parts take 294, or 348 with the tag, so the wide tile starts at a content width of
    // 394, or 448 with the tag.
    const double libre = largeurContenu - 112 - 16 - 16 - 90 - 18 - 42 - (avecEtiquette ? 54 : 0);
    return libre >= 100;
}

QString texteDesLectures(qint64 n, const QString &langue)
{
    const bool francais = langue != QStringLiteral("en");
    return textes(francais).historyPlayCount(n, TorvPageHead::nombre(francais ? QStringLiteral("fr") : QStringLiteral("en"), n));
}

} // namespace quelso
