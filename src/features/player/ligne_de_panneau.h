#pragma once
// One line of a side panel's column as the screen reads it.
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace quelso {

// `detail` (a second, smaller line) and `aDroite` (a short value at the right
// end) are empty when the line has none; `action` is what a tap runs
// (ReglesDuPanneau.lancer), none on a word only measured.
struct LigneDePanneau
{
    Q_GADGET
    QML_VALUE_TYPE(ligneDePanneau)
    Q_PROPERTY(QString libelle MEMBER libelle)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(QString aDroite MEMBER aDroite)
    Q_PROPERTY(bool choisie MEMBER choisie)
    Q_PROPERTY(bool aPart MEMBER aPart)
    Q_PROPERTY(QObject *action MEMBER action)

public:
    QString libelle;
    QString detail;
    QString aDroite;
    bool choisie = false;
    bool aPart = false;
    QObject *action = nullptr;
    bool operator==(const LigneDePanneau &) const = default;
};

struct LignesDePanneauQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::LigneDePanneau>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::LigneDePanneau)
};

} // namespace quelso
