#include "features/player/parcours_du_pupitre.h"

namespace quelso {

namespace {

QString nomDuLieu(LieuFocus lieu)
{
    switch (lieu) {
    case LieuFocus::dehors: return QStringLiteral("dehors");
    case LieuFocus::porte: return QStringLiteral("porte");
    case LieuFocus::offre: return QStringLiteral("offre");
    case LieuFocus::barre: return QStringLiteral("barre");
    case LieuFocus::commande: return QStringLiteral("commande");
    case LieuFocus::pastille: return QStringLiteral("pastille");
    case LieuFocus::panneau: return QStringLiteral("panneau");
    }
    return QStringLiteral("dehors");
}

} // namespace

ParcoursDuPupitre ParcoursDuPupitre::de(const ParcoursPupitre &parcours)
{
    return {nomDuLieu(parcours.lieu), parcours.mot, parcours.commande, parcours.colonne, parcours.ligne()};
}

} // namespace quelso
