/*
 * Prepares and runs a request on a worker's own handle. The settings and pending writes are first
 * copied from the interface side into a context, then applied to the worker's repository, and the
 * read runs with those writes in view. The pending key-value writes stay on the handle only while
 * the read runs.
 */
#include "data/fond/demande_de_fond.h"

#include "core/db.h"
#include "core/erreur.h"
#include "core/ombre_du_carnet.h"
#include "data/telechargements/download_manager.h"

namespace quelso {

EnvironnementDeFond::EnvironnementDeFond(TorvDb &base) : db(base), repo(base), tmdb(base)
{
    // The lambda holds `base` by reference, so the handle must outlive this environment.
    repo.poserFichierLocal([&base](const QString &type, const QString &cle) {
        return DownloadManager::fichierLocalEnBase(base.connexion(), type, cle);
    });
}

ContexteDeFond contexteDeFond(const DepotDuFil &repo, int generation, std::optional<bool> enfant)
{
    ContexteDeFond contexte;
    contexte.enfant = enfant.value_or(repo.kidsMode());
    contexte.frenchOnly = repo.frenchOnly();
    contexte.generation = generation;
    contexte.enAttente = repo.carnetEnAttente();
    contexte.seance = repo.seanceDuCarnet();
    return contexte;
}

int appliquerContexte(Repo &repo, const ContexteDeFond &contexte, std::optional<int> generationPrecedente)
{
    // A change of kids mode empties the memos by itself.
    repo.poserKidsMode(contexte.enfant);
    const bool francaisChange = contexte.frenchOnly != repo.frenchOnly();
    if (francaisChange)
        repo.poserFrenchOnly(contexte.frenchOnly);
    // An empty `generationPrecedente` differs from every number, even 0, so a first request
    // empties the catalogue memos too.
    if (francaisChange || generationPrecedente != contexte.generation)
        repo.invalidateCatalog();
    return contexte.generation;
}

namespace detail {

QString nomDeType(const std::type_info &type)
{
    // The bare class name, as the log lines name requests ("DemandeFicheFilm").
    QString nom = nomDeTypeCpp(type);
    const qsizetype chevron = nom.indexOf(QLatin1Char('<'));
    // The search goes backwards from the first "<", so a "::" inside template arguments is not
    // taken: "quelso::Lecture<quelso::Film>" gives "Lecture<quelso::Film>".
    const qsizetype espace = nom.lastIndexOf(QStringLiteral("::"), chevron < 0 ? -1 : chevron);
    return espace < 0 ? nom : nom.mid(espace + 2);
}

void executerAvecLeCarnet(EnvironnementDeFond &env, const ContexteDeFond &contexte, const QString &file,
                          bool sousLeCarnet, const std::function<void()> &lecture)
{
    // `getKv` folds in the pending key-value writes of the request first.
    std::vector<GesteDiffere> gestesKv;
    for (const GesteDiffere &geste : contexte.enAttente) {
        if (geste.kv)
            gestesKv.push_back(geste);
    }
    env.db.poserGestesDuContexte(std::move(gestesKv));
    try {
        if (sousLeCarnet)
            lireSousLeCarnet(env.db.connexion(), contexte.enAttente, contexte.seance, lecture, file);
        else
            lecture();
    } catch (...) {
        // Cleared on failure too, or the next request on this handle would read key-value writes
        // that belong to this one.
        env.db.poserGestesDuContexte({});
        throw;
    }
    env.db.poserGestesDuContexte({});
}

} // namespace detail

} // namespace quelso
