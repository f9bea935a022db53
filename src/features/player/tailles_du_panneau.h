#pragma once
// The text sizes of the deck's side panel, for a profile and the salon factor.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelso {

// The line size s, the column title size, and the gap between columns (also
// the row's side inset).
struct TaillesDuPanneau
{
    Q_GADGET
    QML_VALUE_TYPE(taillesDuPanneau)
    Q_PROPERTY(double ligne MEMBER ligne)
    Q_PROPERTY(double titre MEMBER titre)
    Q_PROPERTY(double ecart MEMBER ecart)

public:
    double ligne = 14;
    double titre = 11;
    double ecart = 14;
    bool operator==(const TaillesDuPanneau &) const = default;
};
TaillesDuPanneau taillesDuPanneau(bool salon, const QString &profil, double k);

} // namespace quelso
