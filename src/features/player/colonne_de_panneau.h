#pragma once
// One column of a side panel as the screen reads it: its title and lines.
#include "features/player/ligne_de_panneau.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace quelso {

struct ColonneDePanneau
{
    Q_GADGET
    QML_VALUE_TYPE(colonneDePanneau)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QList<quelso::LigneDePanneau> lignes MEMBER lignes)

public:
    QString titre;
    QList<LigneDePanneau> lignes;
    bool operator==(const ColonneDePanneau &) const = default;
};

struct ColonnesDePanneauQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::ColonneDePanneau>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::ColonneDePanneau)
};

} // namespace quelso
