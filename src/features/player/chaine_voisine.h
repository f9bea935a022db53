#pragma once
// A channel beside the live one on the timeline edge of a channel without a
// programme: its label, and whether it is the one playing.
#include <QList>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace quelso {

struct ChaineVoisine
{
    Q_GADGET
    QML_VALUE_TYPE(chaineVoisine)
    Q_PROPERTY(QString libelle MEMBER libelle)
    Q_PROPERTY(bool courante MEMBER courante)

public:
    QString libelle;
    bool courante = false;
    bool operator==(const ChaineVoisine &) const = default;
};

struct ChainesVoisinesQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::ChaineVoisine>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::ChaineVoisine)
};

} // namespace quelso
