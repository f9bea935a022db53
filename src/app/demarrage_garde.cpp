/*
 * Times the steps of start-up and ends the process when they take too long. The interface thread
 * names each step under a mutex, and the watchdog's thread sleeps on a condition variable until it
 * is cancelled or its delay runs out. In the second case it joins the published log folder, writes
 * its line, tries once more to find a folder if it has none, and ends the process.
 */
#include "app/demarrage_garde.h"

#include "core/horloge.h"
#include "core/isolat_ponctuel.h"
#include "core/journal.h"

#include <future>
#include <memory>

namespace quelso {

QString d2(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// ---- steps -----------------------------------------------------------------

void SuiviDesEtapes::pas(const QString &nom)
{
    std::lock_guard garde(verrou_);
    const qint64 maintenant = monotoneNs();
    if (!debutNs_)
        debutNs_ = maintenant;
    // Division drops the fraction, so a step of 14.9 ms counts as 14 and is not logged. On the
    // first call the difference is 0.
    const qint64 ecouleMs = (maintenant - *debutNs_) / 1'000'000;
    if (ecouleMs > kSeuilMs) {
        torvJournal(QStringLiteral("demarrage: ") + d2(commencees_) + QLatin1Char(' ') + nom_ + QLatin1Char(' ')
                    + QString::number(ecouleMs) + QStringLiteral("ms"));
    }
    // Raised after the line above is logged, so that line carries the number of the step being
    // closed.
    ++commencees_;
    nom_ = nom;
    // The clock is read again so that the time spent logging is not charged to the new step.
    debutNs_ = monotoneNs();
}

QString SuiviDesEtapes::etapeCourante() const
{
    std::lock_guard garde(verrou_);
    return nom_;
}

int SuiviDesEtapes::etapesCommencees() const
{
    std::lock_guard garde(verrou_);
    return commencees_;
}

// ---- the log's folder ------------------------------------------------------

namespace {
std::mutex g_verrouDossier;
std::optional<QString> g_dossierDuJournal;
} // namespace

void publierDossierDuJournal(const std::optional<QString> &dossier)
{
    std::lock_guard garde(g_verrouDossier);
    g_dossierDuJournal = dossier;
}

std::optional<QString> dossierDuJournalPublie()
{
    std::lock_guard garde(g_verrouDossier);
    return g_dossierDuJournal;
}

void derniereChanceJournal(const std::function<std::optional<QString>()> &dossier,
                           std::chrono::milliseconds limite)
{
    if (cheminJournal())
        return;
    try {
        // The platform is asked on a thread of its own, so that a question that
        // never comes back costs that thread and not the caller's deadline.
        auto promesse = std::make_shared<std::promise<std::optional<QString>>>();
        // The promise is shared with the worker because this function may return first; a late
        // answer then still has somewhere to go. A future obtained from a promise does not block
        // when destroyed.
        auto reponse = promesse->get_future();
        lancerIsolatPonctuel(QStringLiteral("torv-journal"), [promesse, dossier] {
            try {
                promesse->set_value(dossier());
            } catch (...) {
                // A failed question is answered as no folder, which spares the caller the rest of
                // the wait.
                promesse->set_value(std::nullopt);
            }
        });
        if (reponse.wait_for(limite) != std::future_status::ready)
            return;
        if (const auto chemin = reponse.get(); chemin && !chemin->isEmpty())
            installerJournal(*chemin);
    } catch (...) {
    }
}

// ---- watchdog --------------------------------------------------------------

ChienDeGarde::ChienDeGarde(SurveillanceDuDemarrage &surveillance, std::chrono::milliseconds delai)
    : surveillance_(surveillance), delai_(delai)
{
    fil_ = std::thread([this] { veiller(); });
}

ChienDeGarde::~ChienDeGarde()
{
    // Cancelling before the join wakes the thread at once instead of leaving the destructor to
    // wait out the delay.
    annuler();
    if (fil_.joinable())
        fil_.join();
}

void ChienDeGarde::annuler()
{
    {
        std::lock_guard garde(verrou_);
        annule_ = true;
    }
    reveil_.notify_all();
}

void ChienDeGarde::veiller()
{
    nommerLeFil(QStringLiteral("torv-chien"));
    {
        std::unique_lock garde(verrou_);
        // The predicate is checked before sleeping, so a cancellation that comes before this wait
        // is not lost. Once the delay has run out the flag is not read again, and a later
        // cancellation changes nothing.
        if (reveil_.wait_for(garde, delai_, [this] { return annule_; }))
            return;
    }
    // This thread has its own log writer: it joins the file where the
    // interface thread's log already is, so that its line follows the others.
    if (const auto dossier = dossierDuJournalPublie())
        installerJournal(*dossier);
    torvJournal(QStringLiteral("DEMARRAGE BLOQUE a l etape \"") + surveillance_.etape()
                    + QStringLiteral("\" - arret force"),
                true);
    // Without a published folder the line above is still waiting in memory; this gives it a file,
    // at the cost of up to 3 s more.
    derniereChanceJournal([surveillance = &surveillance_] { return surveillance->dossierPlateforme(); });
    surveillance_.terminer(kCodeDeSortie);
}

} // namespace quelso
