#include "features/player/fenetre_des_voisines.h"

#include <algorithm>

namespace quelso {

FenetreDesVoisines fenetreDesVoisines(const std::vector<ChaineVoisine> &chaines, double largeurDeLaVue)
{
    const auto courante = std::find_if(chaines.begin(), chaines.end(), [](const ChaineVoisine &c) { return c.courante; });
    return fenetreDesVoisines(static_cast<int>(chaines.size()),
                              courante == chaines.end() ? -1 : static_cast<int>(courante - chaines.begin()),
                              largeurDeLaVue);
}

FenetreDesVoisines fenetreDesVoisines(int nombre, int courante, double largeurDeLaVue)
{
    const int n = largeurDeLaVue >= 500 ? 5 : 3;
    if (nombre <= n)
        return {0, std::max(nombre, 0)};
    int debut = std::max(std::max(courante, 0) - n / 2, 0);
    if (debut + n > nombre)
        debut = nombre - n;
    return {debut, n};
}

} // namespace quelso
