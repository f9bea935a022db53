/*
 * Words the curtain's line, places the flash pill and filters image addresses, each from its
 * arguments alone. An absent line is a null optional, while a refused address is an empty string.
 */
#include "features/player/rideau.h"

#include "app/window_chrome.h"
#include "data/models.h"
#include "l10n/gen/app_localizations.h"

#include <QUrl>

namespace quelso {

std::optional<QString> ligneDuRideau(const PlayLoad &initiale, const std::optional<QString> &programme,
                                     const AppLocalizations &textes)
{
    if (initiale.isLive)
        return programme;
    // Truncated to whole minutes: a count of 59,999 gives 0 and the plain subtitle, 90,000 gives
    // 1.
    const qint64 minutes = initiale.startAt ? initiale.startAt->count() / 60'000 : 0;
    if (minutes < 1)
        return initiale.subtitle;
    QString ligne;
    if (initiale.subtitle && !initiale.subtitle->isEmpty())
        ligne = *initiale.subtitle + QStringLiteral(" · ");
    return ligne + textes.playerResume() + QStringLiteral(" · ") + QString::number(minutes) + QStringLiteral(" min");
}

double hautDeLOsdCentre(QSizeF coin, double largeurEcran, double k)
{
    const double haut = 24 * k;
    const double r = TorvCoinFenetre::retraitPour(coin, 8, haut);
    if (r == 0)
        return haut;
    // The centred pill's right edge is half the sum of both widths: with k = 1 and a view of 1000
    // it is 741, so the pill moves down once r exceeds 259.
    if ((480 * k + 2 + largeurEcran) / 2 > largeurEcran - r)
        return TorvCoinFenetre::hautDessous(coin, haut);
    return haut;
}

QString adresseDImageWeb(const std::optional<QString> &adresse)
{
    if (!adresse)
        return {};
    const QUrl url(*adresse, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return {};
    const QString schema = url.scheme().toLower();
    if (schema != QLatin1String("http") && schema != QLatin1String("https"))
        return {};
    return *adresse;
}

} // namespace quelso
