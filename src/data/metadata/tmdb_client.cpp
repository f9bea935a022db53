/*
 * Finds the TMDB record of a title through the relay of the account service and keeps it in the
 * tmdb_cache table, with a memo in front. enrich leads: lirePourEnrichir gives the cached row, and
 * unless that is fresh enough fetch searches, picks a match and reads its details, then ecrire
 * stores the outcome. Once an executor is set, these reads and writes go through it, and vider
 * sends queued records in batches; without one the database is used directly. Coroutines can
 * outlive the client, so they copy the shared flag vivant_ and test it after waiting, before they
 * touch a member again.
 */
#include "data/metadata/tmdb_client.h"

#include "core/db.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/service_de_compte.h"
#include "data/fond/executeur_de_fond.h"
#include "data/metadata/demandes_tmdb.h"
#include "data/metadata/json_tmdb.h"
#include "data/metadata/service_injoignable.h"
#include "data/metadata/tmdb_champs.h"
#include "data/metadata/tmdb_correspondance.h"

#include <QCoroFuture>
#include <QSet>

namespace quelso {

namespace {

// The item type is part of the key, so a film and a series with the same group key have separate
// entries.
QString cleDeMemo(const QString &itemType, const QString &groupKey) { return itemType + QLatin1Char(' ') + groupKey; }

OptionsHttp optionsDuRelais(const QString &hote)
{
    OptionsHttp options;
    // The paths given to obtenir, such as "/search/movie", are relative to this base.
    options.adresseDeBase = hote + TmdbClient::kCheminDuRelais;
    options.budgetConnexion = TmdbClient::kBudgetConnexion;
    options.delaiReception = TmdbClient::kDelaiReception;
    // A redirection never leaves https (or the loopback of a test).
    options.redirectionPermise = [](const QString &adresse) { return adresseDeServiceSure(adresse); };
    return options;
}

} // namespace

TmdbClient::TmdbClient(TorvDb &db, const QString &serviceDeCompte)
    : db_(db),
      reseau_(optionsDuRelais(hoteDuServiceDeCompte(serviceDeCompte.isEmpty() ? adresseDuServiceDeCompte()
                                                                              : serviceDeCompte)))
{
    const QString adresse = serviceDeCompte.isEmpty() ? adresseDuServiceDeCompte() : serviceDeCompte;
    hoteDuRelais_ = hoteDe(adresse);
    // Worked out once here; obtenir reads it before each request and refuses to send anything when
    // it is false.
    relaisAccepte_ = adresseDeServiceSure(adresse) && !hoteDuServiceDeCompte(adresse).isEmpty();
}

namespace {

// The clients that found the service unreachable; a client leaves the set
// when it is destroyed. Interface thread only, as every request is.
QSet<const TmdbClient *> &injoignables()
{
    static QSet<const TmdbClient *> clients;
    return clients;
}

} // namespace

bool serviceInjoignable(const TmdbClient &client)
{
    return injoignables().contains(&client);
}

TmdbClient::~TmdbClient()
{
    // The set holds bare addresses. Left in place, this one could match a later client created at
    // the same address, which would then refuse its requests from the start.
    injoignables().remove(this);
    *vivant_ = false;
    // Releases whoever waits on ecrituresFaites, since a flush that resumes after this point
    // returns without signalling anything.
    terminerLesEcritures();
}

// Both the executor and the context source are needed for background work; as long as either is
// missing, reads and writes use the database directly.
void TmdbClient::poserExecuteur(ExecuteurDeFond *executeur, FournisseurDeContexte contexte)
{
    executeur_ = executeur;
    contexte_ = std::move(contexte);
}

void TmdbClient::fermer()
{
    // Stops new writes and drops those still queued. A batch already sent is left to finish, and
    // vider then signals the end itself; with no flush running, that has to be done here.
    ferme_ = true;
    enAttente_.clear();
    if (!vidageEnCours_)
        terminerLesEcritures();
}

bool TmdbClient::aEnMemo(const QString &itemType, const QString &groupKey) const
{
    return memo_.contains(cleDeMemo(itemType, groupKey));
}

void TmdbClient::memoriser(const QString &cle, const std::optional<CacheRow> &ligne)
{
    // A full memo is emptied as a whole rather than entry by entry. The memo is a shortcut, and
    // what is missing from it is read again from the cache.
    if (memo_.size() >= kMemoMax)
        memo_.clear();
    memo_.insert(cle, ligne);
}

// ---- Cached reads ---------------------------------------------------------------------

std::optional<CacheRow> TmdbClient::readRaw(const QString &itemType, const QString &groupKey)
{
    // Goes straight to the table without reading or filling the memo.
    const std::vector<LigneSql> lignes = db_.connexion().lire(
        QStringLiteral("SELECT * FROM tmdb_cache WHERE item_type = ? AND group_key = ?;"), {itemType, groupKey});
    if (lignes.empty())
        return std::nullopt;
    return lireLigneDeCache(lignes.front());
}

std::optional<CacheRow> TmdbClient::read(const QString &itemType, const QString &groupKey)
{
    const QString cle = cleDeMemo(itemType, groupKey);
    if (const auto it = memo_.constFind(cle); it != memo_.constEnd())
        return *it;
    std::optional<CacheRow> ligne = readRaw(itemType, groupKey);
    // An absent row is remembered too, as an empty optional, so a title that is not in the cache
    // costs one query and not one per call.
    memoriser(cle, ligne);
    return ligne;
}

std::optional<TmdbInfo> TmdbClient::cached(const QString &itemType, const QString &groupKey)
{
    const std::optional<CacheRow> ligne = read(itemType, groupKey);
    // Nothing comes back in two cases: there is no row, or the row records a search that found no
    // match.
    return ligne ? ligne->info : std::nullopt;
}

std::optional<CacheRow> TmdbClient::ficheEnCache(const QString &itemType, const QString &groupKey)
{
    return readRaw(itemType, groupKey);
}

void TmdbClient::prendreEnMemo(const QString &itemType, const QString &groupKey, bool existe, qint64 fetchedAt,
                               const std::optional<TmdbInfo> &info)
{
    // An absent row is not noted: the memo stays as it was and a later read will look for itself.
    if (!existe)
        return;
    const QString cle = cleDeMemo(itemType, groupKey);
    const auto it = memo_.constFind(cle);
    // A row already in the memo is kept, since it can be newer than the one handed in. Only an
    // unknown key or a remembered absence is replaced.
    if (it == memo_.constEnd() || !it->has_value())
        memoriser(cle, CacheRow{info, fetchedAt});
}

bool TmdbClient::detailsManquants(const std::optional<TmdbInfo> &info, const QString &itemType)
{
    // A row without a record means that the search found no match; there are no details to
    // complete, so it waits for its normal expiry.
    if (!info)
        return false;
    if (info->versionDetails < 1)
        return true;
    // A series without a season count is taken as incomplete even when its version is current.
    return itemType == u"tv" && !info->nombreDeSaisons;
}

// Looks in the memo, then in the background, then directly in the database. The arguments are
// taken by value because the coroutine still needs them after it has been suspended.
QCoro::Task<std::optional<CacheRow>> TmdbClient::lirePourEnrichir(QString itemType, QString groupKey)
{
    const QString cle = cleDeMemo(itemType, groupKey);
    if (const auto it = memo_.constFind(cle); it != memo_.constEnd())
        co_return *it;
    if (ferme_)
        co_return std::nullopt;
    if (executeur_ && contexte_) {
        const std::shared_ptr<bool> vivant = vivant_;
        QFuture<std::optional<FicheLue>> reponse =
            executeur_->demander(DemandeLireFiche{itemType, groupKey}, contexte_());
        const std::optional<FicheLue> lue = co_await reponse;
        // Replaced or unanswered: no cached state, and nothing remembered.
        if (!*vivant || !lue)
            co_return std::nullopt;
        std::optional<CacheRow> ligne;
        if (lue->existe)
            ligne = CacheRow{lue->info, lue->fetchedAt};
        // As in read, an absent row is remembered as well. This differs from the unanswered case
        // above, where nothing is known about the row.
        memoriser(cle, ligne);
        co_return ligne;
    }
    co_return read(itemType, groupKey);
}

// ---- Enrichment -----------------------------------------------------------------------

QCoro::Task<std::optional<TmdbInfo>> TmdbClient::enrich(QString itemType, QString groupKey, QString cleanName,
                                                        std::optional<qint64> year, bool details)
{
    const std::shared_ptr<bool> vivant = vivant_;
    QCoro::Task<std::optional<CacheRow>> lecture = lirePourEnrichir(itemType, groupKey);
    const std::optional<CacheRow> enCache = co_await lecture;
    // The client is gone, so only locals may be used: what was read is returned and no request is
    // made.
    if (!*vivant)
        co_return enCache ? enCache->info : std::nullopt;
    // Taken before the requests, so a stored record is dated from the start of the search and not
    // from its end.
    const qint64 now = maintenantEnS();
    const std::optional<TmdbInfo> info = enCache ? enCache->info : std::nullopt;
    if (enCache && now - enCache->fetchedAt < kFraicheurS) {
        // A fresh row normally ends the call. It goes on only if the caller wants details and the
        // record lacks them.
        if (!details || !detailsManquants(info, itemType))
            co_return info;
    }
    try {
        std::optional<qint64> connu;
        // An incomplete record already knows its TMDB id, so fetch can skip the search and cannot
        // land on another title. A complete record that has merely expired is searched again by
        // name.
        if (details && info && detailsManquants(info, itemType))
            connu = info->tmdbId;
        QCoro::Task<std::optional<TmdbInfo>> recherche = fetch(itemType, cleanName, year, connu);
        const std::optional<TmdbInfo> trouve = co_await recherche;
        // The result is still good for the caller, but it can no longer be stored.
        if (!*vivant)
            co_return trouve ? trouve : info;
        if (trouve) {
            ecrire(itemType, groupKey, trouve, now);
            co_return trouve;
        }
        // No match: the old record (or a no-match row) dated now, so that the
        // title is not searched again for 30 days.
        ecrire(itemType, groupKey, info, now);
        co_return info;
    } catch (const std::exception &erreur) {
        // An unreachable service was said once, not once per title.
        if (*vivant && !serviceInjoignable(*this))
            torvJournal(QStringLiteral("tmdb: %1 %2 non enrichi (%3 : %4)")
                            .arg(itemType, groupKey, typeDeLErreur(erreur), texteDeLErreur(erreur)));
        // A failure writes nothing, so the old date stands and the next call tries again; the
        // caller gets the old record, if there was one.
        co_return info;
    }
}

// The single way out to the network: both searches and details pass here. Refusals are thrown as
// ErreurHttp before anything is sent, and enrich catches them like a real network error.
QCoro::Task<QJsonValue> TmdbClient::obtenir(QString chemin, ParametresHttp parametres)
{
    if (!relaisAccepte_)
        throw ErreurHttp(GenreErreurHttp::unknown, hoteDuRelais_,
                         QStringLiteral("service de compte refuse (https exige) : %1")
                             .arg(hoteDuRelais_.isEmpty() ? QStringLiteral("?") : hoteDuRelais_));
    if (serviceInjoignable(*this))
        throw ErreurHttp(GenreErreurHttp::connectionError, hoteDuRelais_,
                         QStringLiteral("service injoignable depuis le debut du lancement : %1").arg(hoteDuRelais_));
    // Added to each request, so titles and summaries are asked for in French.
    parametres.prepend({QStringLiteral("language"), QStringLiteral("fr-FR")});
    const std::shared_ptr<bool> vivant = vivant_;
    QFuture<ReponseHttp> envoi = reseau_.lancer(RequeteHttp::get(std::move(chemin), std::move(parametres)));
    std::optional<ReponseHttp> recue;
    try {
        recue = co_await envoi;
    } catch (const ErreurHttp &erreur) {
        // Other kinds of error, such as an error status, leave the client usable: they concern one
        // request and not the service as a whole.
        const bool connexion = erreur.genre() == GenreErreurHttp::connectionError
                               || erreur.genre() == GenreErreurHttp::connectionTimeout;
        // A cut in the middle of an answer says nothing of the next request.
        if (*vivant && connexion && !erreur.corpsCommence() && !serviceInjoignable(*this)) {
            // Marked before the error is thrown on, so enrich finds the mark and does not add a
            // line of its own for this title. Requests that fail together also produce a single
            // line, as the mark is tested above.
            injoignables().insert(this);
            torvJournal(QStringLiteral("tmdb: service injoignable (%1 : %2), plus aucune demande avant le prochain "
                                       "lancement")
                            .arg(erreur.nom(), erreur.texte()));
        }
        throw;
    }
    const ReponseHttp reponse = std::move(*recue);
    // An undefined value turns into an empty object when it is read as one, so for a search this
    // amounts to no result.
    if (reponse.forme != ReponseHttp::Forme::json)
        co_return QJsonValue(QJsonValue::Undefined);
    // What is read from the answer is what the cache will give back.
    co_return jsonTmdb::sansSurrogatSeul(reponse.json);
}

QCoro::Task<QJsonArray> TmdbClient::chercher(bool film, QString requete, std::optional<qint64> annee)
{
    ParametresHttp parametres{{QStringLiteral("query"), requete}, {QStringLiteral("include_adult"), QStringLiteral("false")}};
    // The two search services name the year filter differently; without a year no filter is sent.
    if (annee)
        parametres.append({film ? QStringLiteral("year") : QStringLiteral("first_air_date_year"), QString::number(*annee)});
    QCoro::Task<QJsonValue> envoi = obtenir(film ? QStringLiteral("/search/movie") : QStringLiteral("/search/tv"),
                                            std::move(parametres));
    const QJsonValue corps = co_await envoi;
    // Only the first page is read; any other shape finds nothing.
    co_return corps.toObject().value(u"results").toArray();
}

// Makes up to three searches, each one only if the previous found nothing: name with year, name
// alone, then a shortened name if requeteCourte offers one. With a known id it goes straight to
// the details.
QCoro::Task<std::optional<TmdbInfo>> TmdbClient::fetch(QString itemType, QString cleanName,
                                                       std::optional<qint64> year, std::optional<qint64> knownId)
{
    const std::shared_ptr<bool> vivant = vivant_;
    const bool film = itemType == u"movie";
    std::optional<qint64> id = knownId;
    if (!id) {
        QCoro::Task<QJsonArray> premiere = chercher(film, cleanName, year);
        QJsonArray resultats = co_await premiere;
        if (!*vivant)
            co_return std::nullopt;
        // Without a year the first search was already the unfiltered one, and repeating it would
        // give the same answer.
        if (resultats.isEmpty() && year) {
            QCoro::Task<QJsonArray> sansAnnee = chercher(film, cleanName, std::nullopt);
            resultats = co_await sansAnnee;
            if (!*vivant)
                co_return std::nullopt;
        }
        if (resultats.isEmpty())
            if (const std::optional<QString> courte = correspondanceTmdb::requeteCourte(cleanName)) {
                QCoro::Task<QJsonArray> raccourcie = chercher(film, *courte, std::nullopt);
                resultats = co_await raccourcie;
                if (!*vivant)
                    co_return std::nullopt;
            }
        // The wanted year is still passed on when the results come from a search without it, so
        // the choice can take it into account.
        const std::optional<QJsonObject> choisi = correspondanceTmdb::pickBest(resultats, cleanName, film, year);
        if (!choisi)
            co_return std::nullopt;
        id = choisi->value(u"id").toInteger();
    }
    // One request brings everything that construireInfo reads. The names differ because age
    // ratings are under release_dates for films and content_ratings for series.
    const QString ajouts = film ? QStringLiteral("credits,videos,release_dates,images")
                                : QStringLiteral("credits,videos,images,content_ratings");
    // The image languages are listed because the French language setting would otherwise narrow
    // the images too; "null" admits those that carry no language, which pickLogo can fall back on.
    QCoro::Task<QJsonValue> details =
        obtenir((film ? QStringLiteral("/movie/") : QStringLiteral("/tv/")) + QString::number(*id),
                {{QStringLiteral("append_to_response"), ajouts},
                 {QStringLiteral("include_image_language"), QStringLiteral("fr,en,null")}});
    const QJsonValue corps = co_await details;
    co_return champsTmdb::construireInfo(corps.toObject(), *id, film);
}

// ---- Queued writes ----------------------------------------------------------------------

void TmdbClient::ecrire(const QString &itemType, const QString &groupKey, const std::optional<TmdbInfo> &info,
                        qint64 now)
{
    if (ferme_)
        return;
    if (!executeur_ || !contexte_) {
        write(itemType, groupKey, info, now);
        return;
    }
    // The memo is filled before the record is sent, so a read made in the meantime sees the new
    // record and not the old row.
    memoriser(cleDeMemo(itemType, groupKey), CacheRow{info, now});
    enAttente_.push_back(EcritureDeFiche{groupKey, info, itemType, now});
    // The flush starts at once and runs to its first wait. Dropping the task object does not stop
    // it; the coroutine goes on by itself.
    QCoro::Task<> vidage = vider();
    Q_UNUSED(vidage);
}

QCoro::Task<> TmdbClient::vider()
{
    // One flush at a time. Records queued while it waits are taken by its next turn: if A is being
    // sent when B and C arrive, they leave together in the second batch.
    if (vidageEnCours_)
        co_return;
    vidageEnCours_ = true;
    const std::shared_ptr<bool> vivant = vivant_;
    try {
        while (!ferme_ && !enAttente_.empty()) {
            std::vector<EcritureDeFiche> lot = std::move(enAttente_);
            // A moved-from vector is valid but its content is unspecified, so it is emptied
            // explicitly before new records are added.
            enAttente_.clear();
            // Read before the batch is moved into the request, since the message below still needs
            // the number.
            const qsizetype taille = static_cast<qsizetype>(lot.size());
            QFuture<std::optional<int>> envoi = executeur_->demander(DemandeEcrireFiches{std::move(lot)}, contexte_());
            const std::optional<int> ecrites = co_await envoi;
            if (!*vivant)
                co_return;
            if (!ecrites)
                torvJournal(QStringLiteral("tmdb: %1 fiche(s) non ecrite(s), l isolat de fond n a pas repondu "
                                           "(elles restent en memoire pour la seance)")
                                .arg(taille));
        }
    } catch (const std::exception &erreur) {
        // The batch being sent is lost (its records stay in the memo); later
        // writes start a new flush.
        if (!*vivant)
            co_return;
        torvJournal(QStringLiteral("tmdb: envoi des fiches IMPOSSIBLE (%1 : %2)")
                        .arg(typeDeLErreur(erreur), texteDeLErreur(erreur)));
    }
    // Lowered before the end is signalled, so code that runs on the signal can queue a record and
    // start a new flush.
    vidageEnCours_ = false;
    terminerLesEcritures();
}

void TmdbClient::terminerLesEcritures()
{
    if (!finDesEcritures_)
        return;
    // The promise is taken out of the member before it is finished, because finishing can run
    // continuations at once and one of them may call ecrituresFaites again.
    const std::shared_ptr<QPromise<void>> promesse = std::move(finDesEcritures_);
    finDesEcritures_.reset();
    promesse->finish();
}

QFuture<void> TmdbClient::ecrituresFaites()
{
    if (!vidageEnCours_ && enAttente_.empty())
        return QtFuture::makeReadyFuture();
    // Created on the first request and shared, so several callers wait for the same end. It is
    // finished by vider, by fermer or by the destructor, and can therefore also mean that writes
    // were given up.
    if (!finDesEcritures_) {
        finDesEcritures_ = std::make_shared<QPromise<void>>();
        finDesEcritures_->start();
    }
    return finDesEcritures_->future();
}

QCoro::Task<std::optional<QSet<QString>>> TmdbClient::clesEnCacheAuFond(QMap<QString, QStringList> cles)
{
    if (executeur_ && contexte_) {
        QFuture<std::optional<QSet<QString>>> reponse = executeur_->demander(DemandeClesEnCache{std::move(cles)}, contexte_());
        // An empty optional is passed on as it came, so the caller can tell a question without
        // answer from a set that holds no key.
        co_return co_await reponse;
    }
    co_return clesEnCache(cles);
}

} // namespace quelso
