/*
 * Decides when the repository's memos of query results are still valid, and wraps the reads behind
 * them. A fingerprint, read here or pushed in, is turned into two stamps: the catalogue stamp
 * guards the in-memory memos, and the durable stamp tags results kept across starts. A memoised
 * query goes through `syncMemos`, which refreshes the stamps and empties the memos if the
 * catalogue stamp moved. Durable results wait in `carnetDurable_` until `viderLeCarnet` writes
 * those whose stamp still holds. `invalidateCatalog` drops both stamps, so the next query composes
 * them again.
 */
#include "data/repo/repo.h"

#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "core/journal.h"
#include "data/projection/memoire_catalogue.h"
#include "data/repo/repo_outils.h"

namespace quelso {

using repo_outils::texteParDefaut;

namespace {

const QString kCleEpoque = QStringLiteral("catalogue.epoque");

} // namespace

void MemosDuCatalogue::vider()
{
    chaines.clear();
    categories.clear();
    sansGenre.clear();
    medianes.clear();
    bayesien.clear();
    versions.clear();
    rangees.clear();
    totaux.reset();
    tendances.clear();
}

// Must test the same members as `vider` clears; a memo added to one belongs in the other.
bool MemosDuCatalogue::vides() const
{
    return chaines.isEmpty() && categories.isEmpty() && sansGenre.isEmpty() && medianes.isEmpty()
           && bayesien.isEmpty() && versions.isEmpty() && rangees.isEmpty() && !totaux
           && tendances.isEmpty();
}

const QString &Repo::numeroDeBuild()
{
    // "1.44.2+73": what follows the "+".
    static const QString numero = [] {
        const QString version = QStringLiteral(QUELSO_VERSION);
        const qsizetype plus = version.indexOf(QLatin1Char('+'));
        return plus < 0 ? version : version.mid(plus + 1);
    }();
    return numero;
}

Repo::Repo(TorvDb &db) : db_(db) {}

// Defined here because the header only forward-declares `MemoireCatalogue`, and `unique_ptr` needs
// the complete type to delete it.
Repo::~Repo() = default;

void Repo::poserKidsMode(bool enfant)
{
    // Setting the current value again must cost nothing: going on would empty the memos and raise
    // the generation.
    if (enfant == kidsMode_)
        return;
    kidsMode_ = enfant;
    invalidateCatalog();
}

std::vector<GesteDiffere> Repo::carnetEnAttente() const
{
    if (db_.gestesEnAttente().empty())
        return {};
    return db_.gestesAPoser();
}

QString Repo::seanceDuCarnet() const { return db_.seance(); }

// ---- Fingerprint -------------------------------------------------------------

EmpreinteCatalogue Repo::lireEmpreinte()
{
    const SiteSqlEnCours site(QStringLiteral("empreinte:memos"));
    // One statement, so that all the counts describe the same state of the database. COALESCE
    // turns the NULL that MAX gives on an empty table into 0, and the inner ORDER BY keeps the
    // hidden list's text stable for the same set.
    const std::vector<LigneSql> lignes = db_.connexion().lire(
        QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM live_channels), (SELECT COALESCE(MAX(rowid), 0) FROM live_channels), "
            "(SELECT COUNT(*) FROM vod), (SELECT COALESCE(MAX(rowid), 0) FROM vod), "
            "(SELECT COUNT(*) FROM series), (SELECT COALESCE(MAX(rowid), 0) FROM series), "
            "(SELECT COUNT(*) FROM categories), (SELECT COALESCE(MAX(rowid), 0) FROM categories), "
            "(SELECT COUNT(*) FROM hidden_categories), "
            "(SELECT COUNT(*) FROM tmdb_cache), (SELECT COALESCE(MAX(rowid), 0) FROM tmdb_cache), "
            "(SELECT COALESCE(group_concat(source_id || ':' || kind || ':' || cat_id, ','), '') FROM "
            "(SELECT source_id, kind, cat_id FROM hidden_categories ORDER BY source_id, kind, cat_id)), "
            "(SELECT COALESCE((SELECT value FROM kv WHERE key = ?), '0'));"),
        {kCleEpoque});
    const LigneSql &l = lignes.at(0);
    QStringList base;
    // Columns 0 to 8 are the counts and rowids of `base`; 9 and 10 make `tmdb`, 11 is the hidden
    // list and 12 the epoch. Changing the SELECT order shifts these indexes.
    for (int i = 0; i < 9; ++i)
        base.append(texteParDefaut(l[i]));
    EmpreinteCatalogue e;
    e.base = base.join(QLatin1Char(':'));
    e.tmdb = texteParDefaut(l[9]) + QLatin1Char(':') + texteParDefaut(l[10]);
    e.masquees = texteParDefaut(l[11]);
    e.surplace = texteParDefaut(l[12]);
    return e;
}

void Repo::composerEmpreintes(const EmpreinteCatalogue &e)
{
    empreinteCourante_ = e;
    // The metadata cache is left out, so a new `tmdb_cache` row moves the durable stamp but keeps
    // the in-memory memos. Kids mode is the reverse: it counts here and not in the durable stamp.
    const QString stamp = e.base + QStringLiteral("|surplace:") + e.surplace + QStringLiteral("|enfant:")
                          + (kidsMode_ ? QStringLiteral("true") : QStringLiteral("false"));
    // Without a previous stamp nothing is counted: either this is the first composition, or
    // `invalidateCatalog` has already raised the generation.
    if (catalogStamp_ && *catalogStamp_ != stamp)
        ++generation_;
    catalogStamp_ = stamp;
    durableStamp_ = e.base + QStringLiteral("|tmdb:") + e.tmdb + QStringLiteral("|masquees:") + e.masquees
                    + QStringLiteral("|surplace:") + e.surplace + QStringLiteral("|build:") + numeroDeBuild();
    chronoEmpreintes_.emplace();
}

void Repo::rafraichirEmpreintes()
{
    // With a stamp in place, a pushed repository keeps it until the next push, and another one
    // keeps it for 500 ms: at 499 ms it is reused, at 500 ms the fingerprint is read again.
    if (catalogStamp_) {
        if (empreintesPoussees_)
            return;
        if (chronoEmpreintes_ && chronoEmpreintes_->ecouleMs() < kRelectureEmpreinteMs)
            return;
    }
    // A pushed repository that has received nothing yet still reads the fingerprint once, since
    // its callers dereference the stamps.
    if (empreintesPoussees_ && empreinteRecue_)
        composerEmpreintes(*empreinteRecue_);
    else
        composerEmpreintes(lireEmpreinte());
}

bool Repo::poserEmpreinte(const EmpreinteCatalogue &e)
{
    empreinteRecue_ = e;
    // Compared before `composerEmpreintes` replaces the current fingerprint. The first push
    // answers false, and so does one where only the metadata cache or the hidden list differs.
    const bool change = empreinteCourante_ && !empreinteCourante_->memeSession(e);
    if (catalogStamp_ && empreinteCourante_ == e)
        return change;
    composerEmpreintes(e);
    return change;
}

QString Repo::empreinteDurable()
{
    rafraichirEmpreintes();
    return *durableStamp_;
}

QString Repo::catalogStamp()
{
    rafraichirEmpreintes();
    return *catalogStamp_;
}

QString Repo::syncMemos()
{
    const QString stamp = catalogStamp();
    if (stampDesMemos_ != stamp) {
        stampDesMemos_ = stamp;
        memos_.vider();
    }
    return stamp;
}

void Repo::invalidateCatalog()
{
    // `empreinteCourante_` and `empreinteRecue_` are kept, so a pushed repository can compose its
    // stamps again without SQL.
    ++generation_;
    memos_.vider();
    carnetDurable_.clear();
    memoImagesEpisodes_.clear();
    catalogStamp_.reset();
    durableStamp_.reset();
    stampDesMemos_.reset();
    stampDesDurees_.reset();
    stampEnfants_.reset();
    stampTableEnfants_.reset();
    chronoEmpreintes_.reset();
}

// ---- Durable memo ---------------------------------------------------------------

MemoireCatalogue &Repo::memoDurable()
{
    if (!memoDurable_)
        memoDurable_ = std::make_unique<MemoireCatalogue>(db_.connexion());
    return *memoDurable_;
}

void Repo::mettreAuCarnet(const QString &cle, const QString &empreinte, const QString &signature, QJsonValue valeur)
{
    carnetDurable_.insert(cle, EntreeDuCarnet{empreinte, signature, std::move(valeur)});
}

int Repo::viderLeCarnet()
{
    if (carnetDurable_.isEmpty())
        return 0;
    // Refreshed before sorting the entries: one computed under an older fingerprint would
    // otherwise be stored as if it described the present catalogue.
    const QString empreinte = empreinteDurable();
    QMap<QString, MemoireCatalogue::Entree> gardees;
    qsizetype jetees = 0;
    for (auto it = carnetDurable_.cbegin(); it != carnetDurable_.cend(); ++it) {
        if (it->empreinte == empreinte)
            gardees.insert(it.key(), MemoireCatalogue::Entree{it->signature, it->valeur});
        else
            ++jetees;
    }
    // Emptied before the write, so if `ecrireEnLot` throws, these entries are not tried again.
    carnetDurable_.clear();
    if (jetees > 0)
        torvJournal(QStringLiteral("memoire catalogue: ") + QString::number(jetees)
                    + QStringLiteral(" entrees jetees, le catalogue a bouge pendant leur calcul"));
    if (gardees.isEmpty())
        return 0;
    memoDurable().ecrireEnLot(empreinte, gardees);
    return static_cast<int>(gardees.size());
}

QString Repo::siteDeMemo(const QString &cle)
{
    const qsizetype premier = cle.indexOf(QLatin1Char(':'));
    if (premier < 0)
        return cle;
    // "a:b:c" gives "a:b", while "a:b" and "a" come back whole.
    const qsizetype second = cle.indexOf(QLatin1Char(':'), premier + 1);
    return second < 0 ? cle : cle.left(second);
}

QString Repo::watchStamp(std::optional<qint64> profileId)
{
    if (!profileId)
        return QStringLiteral("anon");
    // An aggregate without GROUP BY gives one row even for a profile with no progress, so `at(0)`
    // holds; TOTAL then gives 0.0 where SUM would give NULL.
    const std::vector<LigneSql> lignes = lire(
        QStringLiteral("SELECT COUNT(*), COALESCE(MAX(updated_at), 0), TOTAL(watched), TOTAL(position_s), "
                       "TOTAL(duration_s), (SELECT COUNT(*) || '.' || TOTAL(added_at) || '.' || "
                       "TOTAL(length(item_key)) FROM favorites WHERE profile_id = ?1) FROM watch WHERE "
                       "profile_id = ?1;"),
        {*profileId});
    QString stamp = QString::number(*profileId);
    for (int i = 0; i < 6; ++i)
        stamp += QLatin1Char('.') + texteParDefaut(lignes.at(0)[i]);
    return stamp;
}

// ---- Reading ----------------------------------------------------------------------

std::vector<LigneSql> Repo::lire(const QString &sql, const Parametres &args)
{
    const Chrono chrono;
    std::vector<LigneSql> lignes;
    try {
        lignes = db_.connexion().lire(sql, args);
    } catch (const ErreurSql &e) {
        // 11 is SQLITE_CORRUPT. The error is thrown on in every case, so the caller still sees the
        // failure.
        if (e.codePrimaire() == 11)
            db_.marquerSuspecte(e.messageSqlite());
        throw;
    }
    // The interface connection times every statement itself.
    if (!estLeFilDInterface()) {
        const qint64 ms = chrono.ecouleMs();
        if (ms >= kLectureLenteMs) {
            const QString court = sql.size() > 90 ? sql.left(90) + QStringLiteral("…") : sql;
            torvJournal(QStringLiteral("LENT lecture ") + QString::number(ms) + QStringLiteral("ms : ") + court
                        + suffixeLieuSql());
        }
    }
    return lignes;
}

void Repo::notifyWatch()
{
    if (onWatchChanged_)
        onWatchChanged_();
}

} // namespace quelso
