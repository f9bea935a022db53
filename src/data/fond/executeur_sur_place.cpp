/*
 * Runs background requests one at a time on the calling thread, through its event loop. A request
 * enters the queue, the best one moves to `enCours_`, and a queued task executes it, completes its
 * future and schedules the next. `occupe_` covers the span from that choice to the end of the run,
 * so at most one task is scheduled. Closing empties the queue, but a request already chosen is
 * completed by its task or by the destructor.
 */
#include "data/fond/executeur_sur_place.h"

#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "core/journal.h"
#include "data/ouverture_du_catalogue.h"
#include "data/fond/carnet_et_miroir.h"

#include <QFileInfo>

namespace quelso {

namespace {

// The interface's handle gets a second handle on the same file; any other
// handle serves as it is.
std::unique_ptr<TorvDb> connexionDuBanc(TorvDb &db)
{
    const bool duFil = dynamic_cast<PorteDuFil *>(&db.connexion()) != nullptr || db.miroir() != nullptr;
    if (!duFil || !db.chemin())
        return nullptr;
    std::unique_ptr<TorvDb> banc = ouvrirLeCatalogue(QFileInfo(*db.chemin()).absolutePath());
    banc->armerLeCompteDuMiroir();
    return banc;
}

} // namespace

ExecuteurSurPlace::ExecuteurSurPlace(TorvDb &db) : db_(db), banc_(connexionDuBanc(db))
{
    env_ = std::make_unique<EnvironnementDeFond>(banc_ ? *banc_ : db_);
}

ExecuteurSurPlace::~ExecuteurSurPlace()
{
    // Closing leaves `enCours_` alone, and its scheduled task is dropped with `contexte_`, so its
    // caller is answered here.
    fermer();
    if (enCours_) {
        std::unique_ptr<detail::Attente> attente = std::move(enCours_);
        attente->completerAvecRien();
    }
}

void ExecuteurSurPlace::accepter(std::unique_ptr<detail::Attente> attente)
{
    if (ferme_) {
        attente->completerAvecRien();
        return;
    }
    std::unique_ptr<detail::Attente> remplacee = demandes_.ajouter(std::move(attente));
    if (remplacee)
        remplacee->completerAvecRien();
    servirSiLibre();
}

void ExecuteurSurPlace::servirSiLibre()
{
    if (occupe_ || ferme_ || demandes_.vide())
        return;
    occupe_ = true;
    enCours_ = demandes_.choisir();
    // Queued even on the same thread: `demander` returns its future before the request runs.
    QMetaObject::invokeMethod(&contexte_, [this] { executer(); }, Qt::QueuedConnection);
}

void ExecuteurSurPlace::executer()
{
    std::unique_ptr<detail::Attente> attente = std::move(enCours_);
    if (!attente)
        return;
    bool ok = false;
    if (!ferme_) {
        try {
            generationPrecedente_ = appliquerContexte(env_->repo, attente->travail->contexte, generationPrecedente_);
            // Read before the run, so the snapshot is applied with the clock as it stood when the
            // request started.
            const qint64 horloge = horlogeDuMiroir(db_);
            attente->travail->executer(*env_);
            if (banc_) {
                if (const auto instantane = banc_->pousseeDuMiroir())
                    appliquerAuMiroir(db_, *instantane, horloge);
            }
            ok = true;
        } catch (const std::exception &e) {
            torvJournal(QStringLiteral("fond: ECHEC sur place (") + typeDeLErreur(e) + QStringLiteral(" : ")
                        + texteDeLErreur(e) + QLatin1Char(')'));
        }
    }
    // Cleared before completing, since the caller's continuation may send a new request, which can
    // then be scheduled at once; the last call here then finds the executor busy and returns.
    occupe_ = false;
    if (ok)
        attente->completer(*attente->travail);
    else
        attente->completerAvecRien();
    servirSiLibre();
}

void ExecuteurSurPlace::fermer()
{
    if (ferme_)
        return;
    ferme_ = true;
    std::vector<std::unique_ptr<detail::Attente>> abandonnees = demandes_.toutPrendre();
    // Without a second handle, the environment stays on the given one, which this class does not
    // own.
    if (banc_) {
        // The repository and the metadata client go before their connection.
        env_.reset();
        banc_.reset();
    }
    detail::completerAvecRien(abandonnees);
}

} // namespace quelso
