#pragma once
// A section of the settings catalogue as the hub and the side column list it:
// its title, its subtitle and the route that opens it (none: the diagnostics
// page, which opens above the settings rather than as a route).
#include <QList>
#include <QString>
#include <QtQml/qqml.h>

#include <optional>

namespace quelso {

struct RubriqueDesReglages
{
    Q_GADGET
    QML_VALUE_TYPE(rubriqueDesReglages)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString sousTitre MEMBER sousTitre)
    // "" for the diagnostics page.
    Q_PROPERTY(QString route READ routeOuRien)

public:
    QString titre;
    QString sousTitre;
    std::optional<QString> route; // none: the diagnostics page
    QString routeOuRien() const { return route.value_or(QString()); }
    bool operator==(const RubriqueDesReglages &) const = default;
};

struct RubriquesDesReglagesQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::RubriqueDesReglages>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::RubriqueDesReglages)
};

} // namespace quelso
