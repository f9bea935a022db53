#pragma once
// One row of the player's channel panel.
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace quelso {

// `numero`: the channel's own number, else its place in the list from 1;
// `nom`: the cleaned name; `logo`: an http/https address or empty.
struct ChaineDuPanneau
{
    Q_GADGET
    QML_VALUE_TYPE(chaineDuPanneau)
    Q_PROPERTY(double id MEMBER id)
    Q_PROPERTY(QString numero MEMBER numero)
    Q_PROPERTY(QString nom MEMBER nom)
    Q_PROPERTY(QString logo MEMBER logo)

public:
    double id = 0;
    QString numero;
    QString nom;
    QString logo;
    bool operator==(const ChaineDuPanneau &) const = default;
};

struct ChainesDuPanneauQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::ChaineDuPanneau>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::ChaineDuPanneau)
};

} // namespace quelso
