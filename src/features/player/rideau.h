#pragma once
// The opening curtain's line and the top of the flash pill.
#include <QSizeF>
#include <QString>

#include <optional>

namespace quelso {

class AppLocalizations;
struct PlayLoad;

// The curtain's line for the page's initial load: the programme on air for a
// live load; the subtitle when there is no start or one under a minute; else
// the subtitle (when any), "Reprendre" and the whole minutes of the start.
std::optional<QString> ligneDuRideau(const PlayLoad &initiale, const std::optional<QString> &programme,
                                     const AppLocalizations &textes);

// The flash pill's top: 24 × k, or below the window-buttons corner `coin`
// when a pill at its widest would reach under it in a view `largeurEcran` wide.
double hautDeLOsdCentre(QSizeF coin, double largeurEcran, double k);

// A backdrop or logo address the player may load: an absolute http or https
// address with a host; anything else (a file, a relative path, another
// scheme) is empty, which the screen treats as a failed load.
QString adresseDImageWeb(const std::optional<QString> &adresse);

} // namespace quelso
