#pragma once
// Where the deck focus is, as the timeline edge reads it: the place
// ("dehors", "porte", "offre", "barre", "commande", "pastille", "panneau"),
// the word, the command, and the open panel's column and that column's line.
#include "features/player/pupitre_lecteur.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelso {

struct ParcoursDuPupitre
{
    Q_GADGET
    QML_VALUE_TYPE(parcoursDuPupitre)
    Q_PROPERTY(QString lieu MEMBER lieu)
    Q_PROPERTY(int mot MEMBER mot)
    Q_PROPERTY(int commande MEMBER commande)
    Q_PROPERTY(int colonne MEMBER colonne)
    Q_PROPERTY(int ligne MEMBER ligne)

public:
    QString lieu = QStringLiteral("dehors");
    int mot = -1;
    int commande = -1;
    int colonne = 0;
    int ligne = 0;

    static ParcoursDuPupitre de(const ParcoursPupitre &parcours);
    bool operator==(const ParcoursDuPupitre &) const = default;
};

} // namespace quelso
