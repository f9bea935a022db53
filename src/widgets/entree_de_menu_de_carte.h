#pragma once
// An entry of a poster card's menu as the page lists it: its icon and its
// label; the page runs the entry by its index in the list.
#include <QList>
#include <QString>
#include <QtQml/qqml.h>

namespace quelso {

struct EntreeDeMenuDeCarte
{
    Q_GADGET
    QML_VALUE_TYPE(entreeDeMenuDeCarte)
    Q_PROPERTY(QString icone MEMBER icone)
    Q_PROPERTY(QString libelle MEMBER libelle)

public:
    QString icone;
    QString libelle;
    bool operator==(const EntreeDeMenuDeCarte &) const = default;
};

struct EntreesDeMenuDeCarteQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::EntreeDeMenuDeCarte>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::EntreeDeMenuDeCarte)
};

} // namespace quelso
