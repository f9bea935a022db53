#pragma once
// The opening curtain's line and the top of the flash pill.
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelso {

class AppLocalizations;
struct PlayLoad;

// The live channel the curtain names once the player data has it.
struct ChaineDuRideau
{
    Q_GADGET
    QML_VALUE_TYPE(chaineDuRideau)
    Q_PROPERTY(bool presente MEMBER presente)
    Q_PROPERTY(QString nom MEMBER nom)
    Q_PROPERTY(QString logo MEMBER logo)

public:
    bool presente = false;
    QString nom;
    // An http or https address, else empty.
    QString logo;
    bool operator==(const ChaineDuRideau &) const = default;
};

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
