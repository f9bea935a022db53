/*
 * Copies a page's grid query into the request the background worker takes, and fetches Bayesian
 * notes from that worker through a callback.
 */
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

void demanderNotesBayesiennes(ExecuteurDeFond &executeur, ContexteDeFond contexte, const QString &itemType,
                              const QStringList &cles, std::function<void(std::optional<NotesBayesiennes>)> suite)
{
    // With `Launch::Sync`, `suite` runs on the thread that finishes the future, or inside this
    // call when the future is already finished.
    executeur.demander(DemandeNotesBayesiennes{itemType, cles}, std::move(contexte))
        .then(QtFuture::Launch::Sync,
              [suite = std::move(suite)](std::optional<NotesBayesiennes> notes) { suite(std::move(notes)); });
}

} // namespace quelso
