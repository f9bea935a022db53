// Reviewing the visuals of records chosen by older rules: the batches read
// after the cursor, the images request and the rewrite of the chosen paths.
#include "core/db.h"
#include "core/journal.h"
#include "data/fond/executeur_de_fond.h"
#include "data/metadata/demandes_tmdb.h"
#include "data/metadata/json_tmdb.h"
#include "data/metadata/tmdb_champs.h"
#include "data/metadata/tmdb_client.h"
#include "data/metadata/tmdb_visuels.h"

#include <QCoroFuture>
#include <QJsonDocument>

namespace quelso {

namespace {

// A NULL or a value of another SQL type gives none; nothing is converted to text.
std::optional<QString> texteDe(const ValeurSql &v)
{
    return v.type() == ValeurSql::Type::Texte ? std::optional<QString>(v.texte()) : std::nullopt;
}

// The extras with "vis" set to 1, in their own key order; none when they are
// not a JSON object.
std::optional<QString> extrasRevus(const std::optional<QString> &extraJson)
{
    // Absent or empty extras count as an empty object, so such a record ends up as {"vis":1}.
    const QString texte = extraJson && !extraJson->isEmpty() ? *extraJson : QStringLiteral("{}");
    std::optional<QList<std::pair<QString, QString>>> membres = jsonTmdb::membresOrdonnes(texte);
    if (!membres)
        return std::nullopt;
    bool pose = false;
    // Values are raw JSON texts, written back unparsed through brut, so members this code does not
    // know survive as they were: {"a":2.50,"vis":0} becomes {"a":2.50,"vis":1}. A record without
    // "vis" gets it as its last member.
    for (auto &[cle, valeur] : *membres)
        if (cle == u"vis") {
            valeur = QStringLiteral("1");
            pose = true;
        }
    if (!pose)
        membres->append({QStringLiteral("vis"), QStringLiteral("1")});
    jsonTmdb::EcrivainJson e;
    e.debutObjet();
    for (const auto &[cle, valeur] : *membres)
        e.cle(cle).brut(valeur);
    e.finObjet();
    return e.texte();
}

} // namespace

// True means the title needs no further request: its answer was applied, or TMDB answered 404.
// False covers any other failure and a client that went away or closed meanwhile. The record is
// taken by value because the coroutine reads it again after suspending.
QCoro::Task<bool> TmdbClient::revoirVisuels(AfficheARevoir affiche)
{
    // This copy of the flag stays readable after a co_await even if the client is gone by then, so
    // it must be tested before any member is touched.
    const std::shared_ptr<bool> vivant = vivant_;
    QJsonObject corps;
    try {
        // Any type other than "movie" is asked for as a series. The language list takes in images
        // marked French or English and, through "null", those without a language, which
        // scoreVisuel rates separately.
        QCoro::Task<QJsonValue> envoi =
            obtenir((affiche.itemType == u"movie" ? QStringLiteral("/movie/") : QStringLiteral("/tv/"))
                        + QString::number(affiche.tmdbId) + QStringLiteral("/images"),
                    {{QStringLiteral("include_image_language"), QStringLiteral("fr,en,null")}});
        const QJsonValue reponse = co_await envoi;
        // An answer that is not an object becomes an empty one, in which appliquerVisuels finds no
        // list and so leaves the row alone.
        corps = reponse.toObject();
    } catch (const ErreurHttp &erreur) {
        // TMDB has no such title any more: nothing to review.
        co_return erreur.genre() == GenreErreurHttp::badResponse && erreur.statut() == 404;
    } catch (const std::exception &) {
        co_return false;
    }
    // The order matters: ferme_ is a member and may be read only once the flag says the client
    // still exists.
    if (!*vivant || ferme_)
        co_return false;
    const QString cle = affiche.itemType + QLatin1Char(' ') + affiche.groupKey;
    if (executeur_ && contexte_) {
        // Stays empty when the job throws or yields nothing, which makes the review count as
        // failed. Only the presence of a result is looked at, not the bool in it.
        std::optional<bool> applique;
        try {
            QFuture<std::optional<bool>> envoi = executeur_->demander(DemandeAppliquerVisuels{affiche, corps}, contexte_());
            applique = co_await envoi;
        } catch (const std::exception &) {
        }
        // The client may have gone during this second wait too, and memo_ belongs to it.
        if (!*vivant)
            co_return false;
        memo_.remove(cle);
        co_return applique.has_value();
    }
    try {
        // Without an executor the same rewrite runs here, on this client's own connection, and
        // drops the memo entry itself.
        appliquerVisuels(affiche, corps);
    } catch (const std::exception &erreur) {
        torvJournal(QStringLiteral("tmdb: visuels de %1 %2 non ecrits (%3 : %4)")
                        .arg(affiche.itemType, affiche.groupKey, typeDeLErreur(erreur), texteDeLErreur(erreur)));
        co_return false;
    }
    co_return true;
}

// Works from the row as it stands now, not from what the batch saw, since the row may have changed
// or disappeared during the request.
void TmdbClient::appliquerVisuels(const AfficheARevoir &affiche, const QJsonObject &corps)
{
    const std::vector<LigneSql> lignes = db_.connexion().lire(
        QStringLiteral("SELECT poster, backdrop, extra_json FROM tmdb_cache WHERE item_type = ? AND group_key = ?;"),
        {affiche.itemType, affiche.groupKey});
    if (lignes.empty())
        return;
    const QJsonValue affiches = corps.value(u"posters");
    const QJsonValue fonds = corps.value(u"backdrops");
    // One list is enough: the other then reads as empty and its stored path is kept. With neither,
    // nothing is written, so "vis" is not raised on the strength of a useless answer.
    if (!affiches.isArray() && !fonds.isArray())
        return;
    const LigneSql &ligne = lignes.front();
    const std::optional<QString> extraJson = texteDe(ligne[2]);
    const std::optional<QString> revus = extrasRevus(extraJson);

    std::optional<QString> langue;
    if (revus) {
        const QJsonObject extras =
            QJsonDocument::fromJson((extraJson && !extraJson->isEmpty() ? *extraJson : QStringLiteral("{}")).toUtf8())
                .object();
        // The original language steers only the poster choice. Without readable extras it stays
        // none, and no poster earns the bonus for it.
        langue = champsTmdb::codeLangue(jsonTmdb::texteSiTexte(extras.value(u"orig_lang")));
    }
    // The stored paths go in as fallbacks, so a list with no usable entry keeps the present image
    // instead of clearing it.
    const std::optional<QString> poster = visuelsTmdb::choisirAffiche(affiches.toArray(), texteDe(ligne[0]), langue);
    const std::optional<QString> fond = visuelsTmdb::choisirFond(fonds.toArray(), texteDe(ligne[1]));
    // Paths and version change in one statement, so a record cannot be marked as reviewed while
    // still holding its old paths.
    if (revus)
        db_.connexion().executer(QStringLiteral("UPDATE tmdb_cache SET poster = ?, backdrop = ?, extra_json = ? "
                                                "WHERE item_type = ? AND group_key = ?;"),
                                 {poster, fond, *revus, affiche.itemType, affiche.groupKey});
    else
        // Unreadable extras: the paths still change, the version stays below 1.
        db_.connexion().executer(
            QStringLiteral("UPDATE tmdb_cache SET poster = ?, backdrop = ? WHERE item_type = ? AND group_key = ?;"),
            {poster, fond, affiche.itemType, affiche.groupKey});
    // Dropped only after the write, so that the memo does not go on holding the old paths.
    memo_.remove(affiche.itemType + QLatin1Char(' ') + affiche.groupKey);
}

TrancheARevoir TmdbClient::prochainesAffichesARevoir(int taille)
{
    bool ok = false;
    // A cursor that is missing or not a number restarts the review from the first row.
    qint64 curseur = db_.getKv(kCleCurseurDeRevue).value_or(QString()).toLongLong(&ok);
    if (!ok)
        curseur = 0;
    // The limit counts rows read, before reviewed ones are dropped. With a size of 20 and 20 rows
    // already at version 1, the batch comes back empty but not finished, so the end must be told
    // from `fini`, not from an empty list.
    const std::vector<LigneSql> lignes = db_.connexion().lire(
        QStringLiteral("SELECT rowid, item_type, group_key, tmdb_id, extra_json FROM tmdb_cache "
                       "WHERE rowid > ? AND tmdb_id IS NOT NULL ORDER BY rowid LIMIT ?;"),
        {curseur, taille});
    TrancheARevoir tranche;
    if (lignes.empty()) {
        // Rows without a TMDB id may remain past the cursor. Moving it to the highest rowid steps
        // over them: with the cursor at 40 and such rows at 41 to 45, it goes to 45.
        const std::optional<ValeurSql> fin =
            db_.connexion().valeur(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM tmdb_cache;"));
        db_.setKv(kCleCurseurDeRevue, QString::number(fin ? fin->entierOuRien().value_or(0) : 0));
        tranche.fini = true;
        return tranche;
    }
    for (const LigneSql &l : lignes) {
        // Advances for skipped rows as well; otherwise a run of reviewed rows would be read again
        // on each call.
        curseur = l[0].entier();
        if (visuelsTmdb::versionVisuels(texteDe(l[4])) >= 1)
            continue;
        tranche.aFaire.append(AfficheARevoir{texteDe(l[2]).value_or(QString()), texteDe(l[1]).value_or(QString()),
                                             curseur, l[3].entierOuRien().value_or(0)});
    }
    // Saved before any title of the batch has been reviewed, so the cursor tells what was handed
    // out, not what succeeded.
    db_.setKv(kCleCurseurDeRevue, QString::number(curseur));
    return tranche;
}

} // namespace quelso
