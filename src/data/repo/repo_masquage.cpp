// Hiding provider categories. `hidden_categories` is what every catalogue
// read obeys; each change is also written as a synced preference so that the
// viewer's other installations follow. Hiding changes which works are
// visible, so a batch switches the works projection off while it runs,
// rebuilds it once at the end and then brings the cross tables back by the
// cheapest correct step: a repair of one category's works, a re-stamp when
// only live categories changed, a full rebuild otherwise.
#include "core/db.h"
#include "core/erreur.h"
#include "core/horloge.h"
#include "core/isolat_ponctuel.h"
#include "core/journal.h"
#include "data/ouverture_du_catalogue.h"
#include "data/projection/croisements.h"
#include "data/projection/croisements_par_tranches.h"
#include "data/projection/projection_oeuvres.h"
#include "data/projection/reparations.h"
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

#include <QCoroFuture>
#include <QFileInfo>

namespace quelso {

using repo_outils::entierDe;
using repo_outils::texteDe;

namespace {

// Once this key exists in kv, migrerCategoriesMasquees returns at once, whatever its value.
const QString kMigration = QStringLiteral("migration_reglages_categories");

// "cat.<source fp>.<kind>.<category fp>", the tail of both preference keys.
QString suffixeDePreference(const QString &empreinteSource, const QString &kind, const QString &catId)
{
    return QStringLiteral("cat.") + empreinteSource + QLatin1Char('.') + kind + QLatin1Char('.')
           + Repo::empreinteCategorie(catId);
}

// This text is handed to the projection and cross-table rebuilds as their reason, so one batch
// bears the same label in each of them.
QString etiquetteDuLot(Genre kind, qint64 sourceId)
{
    return QStringLiteral("lot de masquage ") + texteDuGenre(kind) + QStringLiteral(" (source ")
           + QString::number(sourceId) + QLatin1Char(')');
}

} // namespace

// Absent when the source no longer exists. setCategoryHidden then still changes the table but
// writes no preference.
std::optional<QString> Repo::empreinteDeSource(qint64 sourceId)
{
    const std::optional<Source> source = sourceParId(sourceId);
    if (!source)
        return std::nullopt;
    return empreinteSource(*source);
}

// Returns whether the table really changed: hiding a category already hidden gives false. When it
// returns true, the projection may have been switched off and is not rebuilt here, so the caller
// must end its batch with assurerProjection.
bool Repo::setCategoryHidden(qint64 sourceId, Genre kind, const QString &catId, bool hidden)
{
    Connexion &c = db_.connexion();
    const bool armee = projectionArmee(c);
    const QString genre = texteDuGenre(kind);
    if (hidden)
        c.executer(QStringLiteral("INSERT OR IGNORE INTO hidden_categories(source_id, kind, cat_id) VALUES (?, ?, ?);"),
                   {sourceId, genre, catId});
    else
        c.executer(QStringLiteral("DELETE FROM hidden_categories WHERE source_id = ? AND kind = ? AND cat_id = ?;"),
                   {sourceId, genre, catId});
    // Must be read right after the statement above, since the count describes the latest write and
    // the preference writes below are writes too.
    const qint64 changees = c.changements();

    // Written again even when nothing changed: the latest choice wins on the
    // other installations.
    if (const std::optional<QString> empreinte = empreinteDeSource(sourceId)) {
        const QString suffixe = suffixeDePreference(*empreinte, genre, catId);
        db_.setKv(QStringLiteral("pref.") + suffixe, hidden ? QStringLiteral("1") : QStringLiteral("0"));
        db_.setKv(QStringLiteral("pref.at.") + suffixe, QString::number(maintenantLocal().toSecsSinceEpoch()));
    }
    if (changees == 0) {
        invalidateCatalog();
        return false;
    }
    // The first effective change of a batch switches the projection off; the following ones find
    // it off already and skip this step.
    if (armee)
        desarmerProjection(c, QStringLiteral("lot de masquage en cours"));
    invalidateCatalog();
    return true;
}

// The order matters: the cross tables are judged before any change, then the categories are
// written, then the projection is rebuilt, and only then are the cross tables followed up, since
// they need the projection. Returns the number of real changes: three ids of which one was already
// hidden give 2, and an id listed twice counts once.
int Repo::setCategoriesHidden(qint64 sourceId, Genre kind, const QStringList &catIds, bool hidden)
{
    const bool servables = croisementsServables(db_.connexion());
    QStringList changees;
    for (const QString &catId : catIds) {
        if (setCategoryHidden(sourceId, kind, catId, hidden))
            changees.append(catId);
    }
    // A batch that changed nothing skips the rebuilds, though its preferences were written again.
    if (!changees.isEmpty()) {
        assurerProjection(etiquetteDuLot(kind, sourceId));
        suivreCroisementsDuLot(sourceId, kind, changees, servables);
    }
    return int(changees.size());
}

void Repo::assurerProjection(const QString &raison)
{
    Connexion &c = db_.connexion();
    if (!projectionArmee(c))
        refaireProjection(c, raison);
}

// The last argument must be the state from before the batch. Asked now, the tables could look
// unusable merely because of the changes just made, and the cheaper steps would never be chosen.
void Repo::suivreCroisementsDuLot(qint64 sourceId, Genre kind, const QStringList &changees, bool servablesAvant)
{
    Connexion &c = db_.connexion();
    // Without the projection the cross tables cannot serve anyway.
    if (!projectionArmee(c))
        return;
    const QString etiquette = etiquetteDuLot(kind, sourceId);
    if (kind == Genre::live) {
        // Live categories change no work: the cross rows stay right.
        if (servablesAvant)
            reestampillerCroisements(c, etiquette);
        else
            refaireCroisements(c, etiquette);
        return;
    }
    // A repair builds on the existing rows, so it needs tables that were right before the batch,
    // and it handles one category. Two changed categories already lead to the full rebuild.
    if (!servablesAvant || changees.size() != 1) {
        refaireCroisements(c, etiquette);
        return;
    }
    const QString &catId = changees.front();
    const QString genre = texteDuGenre(kind);
    // The hiding is already recorded at this point, so a failed repair is logged rather than
    // passed to the caller. The cross tables are then switched off, so that half-repaired rows are
    // not served.
    try {
        const qint64 ms = reparerCroisements(c, kind, sourceId, catId);
        torvJournal(QStringLiteral("croisements: reparation (") + genre + QLatin1Char(' ') + catId
                    + QStringLiteral(") en ") + QString::number(ms) + QStringLiteral("ms"));
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("croisements: reparation IMPOSSIBLE (") + genre + QLatin1Char(' ') + catId
                    + QStringLiteral(") : ") + texteDeLErreur(e));
        desarmerCroisements(c, QStringLiteral("reparation de categorie en echec"));
    }
}

// Runs the batch on a worker with its own connection and its own Repo. Everything the worker needs
// is captured by value, and this object is not, so the worker never depends on it staying alive.
QCoro::Task<int> Repo::setCategoriesHiddenAsync(qint64 sourceId, Genre kind, QStringList catIds, bool hidden)
{
    const QString dossier = QFileInfo(cheminBaseOuLeve()).absolutePath();
    QFuture<int> travail =
        lancerIsolatPonctuel(QStringLiteral("torv-masquage"), [dossier, sourceId, kind, catIds, hidden] {
            installerJournal(dossier);
            // The connection closes with its handle, whether the batch ends or fails.
            const std::unique_ptr<TorvDb> db = ouvrirLeCatalogue(dossier);
            Repo repo(*db);
            return repo.setCategoriesHidden(sourceId, kind, catIds, hidden);
        });
    // Taken before the wait, because this Repo may be destroyed while the worker runs. Afterwards
    // no member may be touched until the token is checked. The invalidation is needed here since
    // the worker's Repo cleared its own memos, not these.
    const std::weak_ptr<bool> vivant = vivant_;
    const int n = co_await travail;
    if (!vivant.expired())
        invalidateCatalog();
    co_return n;
}

QSet<QString> Repo::hiddenCategories(qint64 sourceId, Genre kind)
{
    QSet<QString> ids;
    for (const LigneSql &l : lire(QStringLiteral("SELECT cat_id FROM hidden_categories WHERE source_id = ? AND kind = ?;"),
                                  {sourceId, texteDuGenre(kind)})) {
        if (const std::optional<QString> id = texteDe(l, QStringLiteral("cat_id")))
            ids.insert(*id);
    }
    return ids;
}

// Writes a preference for each category hidden before preferences existed for it, and returns how
// many were written. Later calls return 0.
int Repo::migrerCategoriesMasquees()
{
    if (db_.getKv(kMigration))
        return 0;
    int ecrites = 0;
    for (const LigneSql &s : lire(QStringLiteral("SELECT id, created_at FROM sources ORDER BY id;"))) {
        const std::optional<qint64> id = entierDe(s, QStringLiteral("id"));
        if (!id)
            continue;
        const std::optional<QString> empreinte = empreinteDeSource(*id);
        if (!empreinte)
            continue;
        // The preference is dated with the creation of the source, or 0 when unknown, rather than
        // with the present. A choice made since then on another installation is therefore newer
        // and wins.
        const QString creee = QString::number(entierDe(s, QStringLiteral("created_at")).value_or(0));
        // The CAST gives the category id as text even if it was stored as a number, since the
        // preference key is built from text.
        for (const LigneSql &h :
             lire(QStringLiteral("SELECT kind, CAST(cat_id AS TEXT) AS cat_id FROM hidden_categories WHERE source_id = "
                                 "? ORDER BY kind, cat_id;"),
                  {*id})) {
            const std::optional<QString> kind = texteDe(h, QStringLiteral("kind"));
            const std::optional<QString> catId = texteDe(h, QStringLiteral("cat_id"));
            if (!kind || !catId)
                continue;
            const QString suffixe = suffixeDePreference(*empreinte, *kind, *catId);
            // A preference already there is the viewer's newer choice.
            if (db_.getKv(QStringLiteral("pref.") + suffixe))
                continue;
            db_.setKv(QStringLiteral("pref.") + suffixe, QStringLiteral("1"));
            db_.setKv(QStringLiteral("pref.at.") + suffixe, creee);
            ++ecrites;
        }
    }
    // The marker is written last: if the run stops halfway, the next one starts again and the test
    // above skips the preferences already written.
    db_.setKv(kMigration, QStringLiteral("1"));
    if (ecrites > 0)
        torvJournal(QStringLiteral("reglages: ") + QString::number(ecrites)
                    + QStringLiteral(" categorie(s) deja masquee(s) reprise(s) pour la synchro"));
    return ecrites;
}

} // namespace quelso
