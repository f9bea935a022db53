#pragma once
// The split bar's row when it carries the back button: the pills' inner
// margin, the side gaps and the row's width.
#include <QtQml/qqml.h>

namespace quelso {

struct RangeeAvecRetour
{
    Q_GADGET
    QML_VALUE_TYPE(rangeeAvecRetour)
    Q_PROPERTY(double marge MEMBER marge)
    Q_PROPERTY(double cote MEMBER cote)
    Q_PROPERTY(double largeur MEMBER largeur)

public:
    double marge = 0; // the pills' inner margin
    double cote = 0;  // the side gaps
    double largeur = 0;
    bool operator==(const RangeeAvecRetour &) const = default;
};

} // namespace quelso
