/*
 * Runs source deletions one by one from a queue of ids. `ajouter` starts the `derouler` loop when
 * nothing is running; otherwise the running loop picks the new id up on a later turn. After a
 * successful deletion the loop raises the filter and catalogue versions, and a failed one is
 * logged without stopping the ids behind it.
 */
#include "features/settings/file_des_suppressions.h"

#include "app/router.h"

#include "core/erreur.h"
#include "core/journal.h"
#include "data/etat/entrees.h"
#include "data/repo/repo.h"

#include <QPointer>

namespace quelso {

const Fournisseur<FileDesSuppressions> fileDesSuppressionsProvider{
    "fileDesSuppressionsProvider", [](Creation &c) {
        auto file = std::make_shared<FileDesSuppressions>(c.conteneur());
        c.aLaDisposition([f = file.get()] { f->disposer(); });
        return file;
    }};

FileDesSuppressions::FileDesSuppressions(Conteneur &conteneur) : conteneur_(conteneur) {}

void FileDesSuppressions::ajouter(qint64 id)
{
    if (dispose_ || enCours_ == id || file_.contains(id))
        return;
    file_.append(id);
    if (enCours_) {
        torvJournal(QStringLiteral("source %1: suppression en attente de celle de la source %2").arg(id).arg(*enCours_));
        emit change();
        return;
    }
    // Dropping the task does not cancel it: a QCoro coroutine starts at once and runs on without
    // its handle.
    auto tache = derouler();
}

void FileDesSuppressions::disposer()
{
    dispose_ = true;
    file_.clear();
}

QCoro::Task<> FileDesSuppressions::derouler()
{
    const QPointer<FileDesSuppressions> vivant(this);
    while (vivant && !dispose_ && !file_.isEmpty()) {
        // The id leaves the queue as it becomes the running one, so it is never both. With 4
        // running and 7 then 9 queued, 7 goes next and only 9 still waits.
        const qint64 id = file_.takeFirst();
        enCours_ = id;
        emit change();
        bool ok = false;
        try {
            co_await conteneur_.lire(repoProvider).deleteSourceAsync(id);
            ok = true;
        } catch (const std::exception &e) {
            // Logged as the program-wide handler would; nothing else is raised.
            torvJournal(QStringLiteral("ERREUR hors interface ") + texteDeLErreur(e));
        } catch (...) {
            torvJournal(QStringLiteral("ERREUR hors interface (echec sans texte)"));
        }
        // The object may have been destroyed during the await, so the pointer is tested before any
        // member is read.
        if (!vivant || dispose_)
            co_return;
        enCours_.reset();
        if (ok) {
            Repo &repo = conteneur_.lire(repoProvider);
            // Both tests count: with deletions still queued, the move to the source form is left
            // to a later turn.
            const bool aucune = file_.isEmpty() && repo.sources().empty();
            if (aucune)
                repo.poserDerniereSourceSupprimee(true);
            conteneur_.monter(filtreVersionProvider);
            conteneur_.monter(catalogVersionProvider);
            // Nothing left to browse: straight to the source form, which says
            // why and leads back to the settings.
            if (aucune)
                TorvRouteur::instance()->go(QStringLiteral("/onboarding"));
        }
        emit change();
    }
}

} // namespace quelso
