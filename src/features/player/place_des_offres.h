#pragma once
// Where the offers stand in the player's view and how they are drawn: the
// right inset, the skip button's and the card's bottoms (from the view's
// bottom), the widest an offer grows, the capsule's height, icon size, side
// inset and text size.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quelso {

struct PlaceDesOffres
{
    Q_GADGET
    QML_VALUE_TYPE(placeDesOffres)
    Q_PROPERTY(double droite MEMBER droite)
    Q_PROPERTY(double bas MEMBER bas)
    Q_PROPERTY(double basCarte MEMBER basCarte)
    Q_PROPERTY(double largeurMax MEMBER largeurMax)
    Q_PROPERTY(double hauteur MEMBER hauteur)
    Q_PROPERTY(double icone MEMBER icone)
    Q_PROPERTY(double retrait MEMBER retrait)
    Q_PROPERTY(double taille MEMBER taille)

public:
    double droite = 0;
    double bas = 0;
    double basCarte = 0;
    double largeurMax = 0;
    double hauteur = 0;
    double icone = 0;
    double retrait = 0;
    double taille = 0;
    bool operator==(const PlaceDesOffres &) const = default;
};

} // namespace quelso
