/*
 * Forwards one query to the caller's repository and returns its answer on the same thread.
 */
#include "data/recherche/recherche.h"

#include "data/repo/repo.h"

namespace quelso {

ResultatDeRecherche rechercherDansLeCatalogue(Repo &repo, const QString &texte, int limite)
{
    return repo.rechercher(texte, limite);
}

} // namespace quelso
