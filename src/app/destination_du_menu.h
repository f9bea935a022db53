#pragma once
// A destination of the menu as the bar and the rail draw it: its route, its
// icon (SVG text, drawn tinted) and its label in the active language.
#include <QList>
#include <QString>
#include <QtQml/qqml.h>

namespace quelso {

struct DestinationDuMenu
{
    Q_GADGET
    QML_VALUE_TYPE(destinationDuMenu)
    Q_PROPERTY(QString route MEMBER route)
    Q_PROPERTY(QString icone MEMBER icone)
    Q_PROPERTY(QString label MEMBER label)

public:
    QString route;
    QString icone;
    QString label;
    bool operator==(const DestinationDuMenu &) const = default;
};

struct DestinationsDuMenuQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::DestinationDuMenu>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::DestinationDuMenu)
};

} // namespace quelso
