#pragma once
// The subtitle-offset band's values: whether it is open, the offset in
// seconds, the subtitle's language (empty when unknown), whether the help
// line shows (the band just opened) and whether the offset was just reset.
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelso {

struct EtatDuDecalage
{
    Q_GADGET
    QML_VALUE_TYPE(etatDuDecalage)
    Q_PROPERTY(bool ouvert MEMBER ouvert)
    Q_PROPERTY(double secondes MEMBER secondes)
    Q_PROPERTY(QString langue MEMBER langue)
    Q_PROPERTY(bool aide MEMBER aide)
    Q_PROPERTY(bool remisAZero MEMBER remisAZero)

public:
    bool ouvert = false;
    double secondes = 0;
    QString langue;
    bool aide = false;
    bool remisAZero = false;
    bool operator==(const EtatDuDecalage &) const = default;
};

} // namespace quelso
