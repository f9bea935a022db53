#include "features/detail/gestes_de_fiche.h"

#include "data/etat/entrees.h"
#include "widgets/ouverture_des_fiches.h"

namespace quelso {

namespace {

constexpr qint64 kAgeMaxDesMetadonneesS = 2'591'999;

} // namespace

bool metadonneesCourantes(const FicheTmdb &tmdb, qint64 maintenantS)
{
    return tmdb.existe && maintenantS - tmdb.fetchedAt <= kAgeMaxDesMetadonneesS
           && (!tmdb.info || tmdb.info->versionDetails >= 1);
}

void ouvrirBandeAnnonce(QQuickItem *contexte, const QString &cleVideo)
{
    // The opener catches its own failures and shows its own message.
    ouvrirLienExterne(contexte, lienDeBandeAnnonce(cleVideo));
}

bool ecrituresEnAttente(Conteneur &conteneur)
{
    return !conteneur.lire(torvDbProvider).gestesEnAttente().empty();
}

} // namespace quelso
