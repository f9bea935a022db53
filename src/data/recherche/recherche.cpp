#include "data/recherche/recherche.h"

#include "data/demandes/cles_des_demandes.h"

namespace quelso {

ResultatDeRecherche rechercherDansLeCatalogue(Repo &, const QString &, int)
{
    travailAVenir("recherche du catalogue");
}

} // namespace quelso
