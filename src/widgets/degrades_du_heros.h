#pragma once
// The gradients of the page colour that a record page lays over its
// full-frame hero: one along the width behind the text column when the column
// leaves room for it, and one down the height under the title block. Pure
// values, shared by the record pages and the warm-up that draws them ahead.
#include <QList>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace quelso {

// One linear gradient of the page colour: along the width or the height, the
// colour's opacity at each stop.
struct Degrade
{
    Q_GADGET
    QML_VALUE_TYPE(degrade)
    Q_PROPERTY(bool vertical MEMBER vertical)
    Q_PROPERTY(QList<double> arrets MEMBER arrets)
    Q_PROPERTY(QList<double> opacites MEMBER opacites)

public:
    bool vertical = false;
    QList<double> arrets;
    QList<double> opacites;
    bool operator==(const Degrade &) const = default;
};

struct DegradesQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::Degrade>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::Degrade)
};

// What the gradients read of the page's metrics and of its hero's plan.
struct MesuresDesDegrades
{
    double echelle = 1;
    double largeur = 0;  // the page's width
    double marge = 0;    // the side margin
    double colonne = 0;  // the text column's width
    double hauteurDuHeros = 0;
    double ligneDePartage = 0;
    double finDuBloc = 0;
};

// The width gradient (when the column leaves room for it), then the height one.
QList<Degrade> degradesDuHeros(const MesuresDesDegrades &m);
Degrade degradeDeGauche(const MesuresDesDegrades &m);
Degrade degradeDuBas(const MesuresDesDegrades &m);
// Where the title block's text begins, from the hero's top.
double hautDuTexteDuHeros(const MesuresDesDegrades &m);

} // namespace quelso
