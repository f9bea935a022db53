#include "features/browse/lecteur_de_grille_sur_le_fond.h"

namespace quelso {

RequeteGrille requeteDeGrille(const RequeteDuParcours &r)
{
    RequeteGrille g;
    g.catId = r.catId;
    g.genre = r.genre;
    g.sansGenre = r.sansGenre;
    g.qualite = r.qualite;
    g.version = r.version;
    g.tri = r.sort;
    g.limit = r.limit;
    g.offset = r.offset;
    return g;
}

} // namespace quelso
