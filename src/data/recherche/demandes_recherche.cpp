/*
 * Answers the search screen's two requests through the repository of the worker that runs them,
 * one by searching, one by looking up photographs.
 */
#include "data/recherche/demandes_recherche.h"

#include "core/journal.h"
#include "data/recherche/lecture_isolee.h"

namespace quelso {

ResultatDeRecherche DemandeRechercheDeSecours::executer(EnvironnementDeFond &env) const
{
    return torvChrono(
        QStringLiteral("recherche"), [&] { return rechercherDansLeCatalogue(env.repo, requete, kLimiteDeRecherche); },
        LectureIsolee::kSeuilLentMs, false);
}

QHash<QString, std::optional<QString>> DemandePortraits::executer(EnvironnementDeFond &env) const
{
    QHash<QString, std::optional<QString>> portraits;
    // A name listed twice is looked up twice but keeps one entry.
    for (const QString &nom : noms)
        portraits.insert(nom, env.repo.personPhoto(nom));
    return portraits;
}

} // namespace quelso
