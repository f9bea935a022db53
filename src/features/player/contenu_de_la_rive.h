#pragma once
// The texts of the timeline edge as the screen reads them: the title, the
// overline, the live word, the time played, the length and the time left.
// An empty text is one the edge does not show.
#include "features/player/rive_lecteur.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelso {

struct ContenuDeLaRive
{
    Q_GADGET
    QML_VALUE_TYPE(contenuDeLaRive)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString surtitre MEMBER surtitre)
    Q_PROPERTY(QString direct MEMBER direct)
    Q_PROPERTY(QString temps MEMBER temps)
    Q_PROPERTY(QString duree MEMBER duree)
    Q_PROPERTY(QString reste MEMBER reste)

public:
    QString titre;
    QString surtitre;
    QString direct;
    QString temps;
    QString duree;
    QString reste;

    static ContenuDeLaRive de(const ContenuRive &c)
    {
        return {c.titre.value_or(QString()), c.surtitre.value_or(QString()), c.direct.value_or(QString()),
                c.temps.value_or(QString()), c.duree.value_or(QString()),    c.reste.value_or(QString())};
    }
    bool operator==(const ContenuDeLaRive &) const = default;
};

} // namespace quelso
