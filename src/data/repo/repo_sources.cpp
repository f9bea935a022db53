// Sources as a whole: deletion (here and on a one-shot worker) and the
// per-source counts.
#include "core/db.h"
#include "core/isolat_ponctuel.h"
#include "core/journal.h"
#include "data/projection/projection_oeuvres.h"
#include "data/repo/crochets_du_depot.h"
#include "data/repo/repo.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>

namespace quelso {

ComptesDeSource Repo::catalogCounts(qint64 sourceId)
{
    const std::vector<LigneSql> lignes =
        lire(QStringLiteral("SELECT (SELECT COUNT(*) FROM live_channels WHERE source_id = ?1) AS l, "
                            "(SELECT COUNT(*) FROM vod WHERE source_id = ?1) AS v, "
                            "(SELECT COUNT(*) FROM series WHERE source_id = ?1) AS s;"),
             {sourceId});
    const LigneSql &l = lignes.at(0);
    return ComptesDeSource{l[QStringLiteral("l")].entier(), l[QStringLiteral("s")].entier(),
                           l[QStringLiteral("v")].entier()};
}

bool Repo::comptesFiables()
{
    if (kidsMode_ || frenchOnly_)
        return false;
    for (const QString &genre : {QStringLiteral("vod"), QStringLiteral("series")}) {
        if (!lire(QStringLiteral("SELECT 1 FROM hidden_categories WHERE kind = ? LIMIT 1;"), {genre}).empty())
            return false;
    }
    return true;
}

void Repo::deleteSource(qint64 id)
{
    const ComptesDeSource comptes = catalogCounts(id);
    Connexion &c = db_.connexion();
    // The schema's cascades take the source's categories, channels, films,
    // series, episodes and guide. Its hidden categories have no cascade: left
    // behind, they would keep the works counts untrusted for good (a re-added
    // source gets its choices back from the synced preferences).
    const auto supprimer = [&] {
        c.executer(QStringLiteral("DELETE FROM hidden_categories WHERE source_id = ?;"), {id});
        c.executer(QStringLiteral("DELETE FROM sources WHERE id = ?;"), {id});
    };
    if (c.autocommit())
        db_.transaction(supprimer);
    else
        supprimer();
    if (comptes.vod > 0 || comptes.series > 0) {
        const QString raison = QStringLiteral("source ") + QString::number(id) + QStringLiteral(" supprimee");
        refaireProjection(c, raison);
        crochetsDuDepot().refaireCroisements(c, raison);
    }
}

QString Repo::cheminBaseOuLeve() const
{
    const std::optional<QString> chemin = cheminBase_ ? cheminBase_() : std::nullopt;
    if (!chemin || chemin->isEmpty())
        throw ErreurEtat(QStringLiteral("Repo.cheminBase n a pas ete pose : les travaux en isolat ne peuvent pas "
                                        "ouvrir de connexion. Voir app/providers."));
    return *chemin;
}

QCoro::Task<qint64> Repo::deleteSourceAsync(qint64 id)
{
    const QString dossier = QFileInfo(cheminBaseOuLeve()).absolutePath();
    QFuture<qint64> travail = lancerIsolatPonctuel(QStringLiteral("torv-suppression"), [dossier, id] {
        const Chrono chrono;
        installerJournal(dossier);
        std::unique_ptr<TorvDb> db = TorvDb::open(dossier);
        Repo(*db).deleteSource(id);
        return chrono.ecouleMs();
    });
    const std::weak_ptr<bool> vivant = vivant_;
    const qint64 ms = co_await travail;
    if (vivant.expired())
        co_return ms;
    invalidateCatalog();
    crochetsDuDepot().retirerSourceDuMiroir(db_, id);
    torvJournal(QStringLiteral("source ") + QString::number(id) + QStringLiteral(" supprimee hors du fil en ")
                + QString::number(ms) + QStringLiteral("ms"));
    co_return ms;
}

} // namespace quelso
