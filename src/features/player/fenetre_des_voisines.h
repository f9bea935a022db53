#pragma once
// The neighbouring channels a live channel without a programme shows under
// its title, and the window of them that fits the view.
#include "features/player/chaine_voisine.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace quelso {

// The neighbouring channels shown: [debut, debut + nombre) of the list.
struct FenetreDesVoisines
{
    Q_GADGET
    QML_VALUE_TYPE(fenetreDesVoisines)
    Q_PROPERTY(int debut MEMBER debut)
    Q_PROPERTY(int nombre MEMBER nombre)

public:
    int debut = 0;
    int nombre = 0;
    bool operator==(const FenetreDesVoisines &) const = default;
};
// Five channels around the one playing (three in a view under 500 wide).
FenetreDesVoisines fenetreDesVoisines(const std::vector<ChaineVoisine> &chaines, double largeurDeLaVue);
// The same for `nombre` channels, the one playing at `courante` (−1: none).
FenetreDesVoisines fenetreDesVoisines(int nombre, int courante, double largeurDeLaVue);

} // namespace quelso
