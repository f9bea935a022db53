// The client's own connection: writing records and their people, key
// look-ups and the small cached reads of grids and showcases.
#include "core/db.h"
#include "core/regex_ecma.h"
#include "data/metadata/demandes_tmdb.h"
#include "data/metadata/tmdb_client.h"
#include "data/naming.h"

namespace quelso {

// The statements shared by all the writes of one batch. avecVotes records which form of the record
// statement was prepared, so that the values bound later match its marks.
struct TmdbClient::InstructionsDEcriture {
    Instruction effacerGens;
    Instruction insererPersonne;
    Instruction ecrireFiche;
    bool avecVotes;
};

TmdbClient::InstructionsDEcriture TmdbClient::preparerLesEcritures()
{
    Connexion &c = db_.connexion();
    const bool avecVotes = colonneVotes();
    // The column order here is a contract with ecrireFiche, which binds by position: 14 marks with
    // the votes column, 13 without. A column added here needs its value at the same place there.
    return InstructionsDEcriture{
        c.preparer(QStringLiteral("DELETE FROM people WHERE item_type = ? AND group_key = ?;")),
        c.preparer(QStringLiteral("INSERT OR REPLACE INTO people(item_type, group_key, role, name, name_fold, ord) "
                                  "VALUES (?, ?, ?, ?, ?, ?);")),
        c.preparer(avecVotes ? QStringLiteral("INSERT OR REPLACE INTO tmdb_cache(item_type, group_key, tmdb_id, title, "
                                              "poster, backdrop, overview, rating, genres, cast_json, trailer_key, "
                                              "extra_json, vote_count, fetched_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                              "?, ?, ?, ?);")
                             : QStringLiteral("INSERT OR REPLACE INTO tmdb_cache(item_type, group_key, tmdb_id, title, "
                                              "poster, backdrop, overview, rating, genres, cast_json, trailer_key, "
                                              "extra_json, fetched_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);")),
        avecVotes};
}

int TmdbClient::ecrireFiches(const std::vector<EcritureDeFiche> &lot)
{
    return db_.transaction([&] {
        // Prepared once for the whole batch, then run again for each record. The count answered is
        // the size of the batch, no-match records included.
        InstructionsDEcriture instructions = preparerLesEcritures();
        for (const EcritureDeFiche &e : lot)
            ecrireAvec(instructions, e.itemType, e.groupKey, e.info, e.now);
        return static_cast<int>(lot.size());
    });
}

void TmdbClient::write(const QString &itemType, const QString &groupKey, const std::optional<TmdbInfo> &info,
                       qint64 now)
{
    // Opens no transaction itself: the deletion, the people and the record are separate statements
    // unless the caller has one open.
    InstructionsDEcriture instructions = preparerLesEcritures();
    ecrireAvec(instructions, itemType, groupKey, info, now);
}

void TmdbClient::ecrireAvec(InstructionsDEcriture &instructions, const QString &itemType, const QString &groupKey,
                            const std::optional<TmdbInfo> &info, qint64 now)
{
    // The remembered entry goes before the row changes, so that a later read does not answer with
    // the old record. The key is joined by a space here, not by the colon of the "movie:" keys.
    memo_.remove(itemType + QLatin1Char(' ') + groupKey);
    writePeople(instructions, itemType, groupKey, info);
    ecrireFiche(instructions, itemType, groupKey, info, now);
}

void TmdbClient::writePeople(InstructionsDEcriture &instructions, const QString &itemType, const QString &groupKey,
                             const std::optional<TmdbInfo> &info)
{
    // Old people go first, even for a no-match. Otherwise a cast of 3 replacing one of 10 could
    // leave the former actors in places 3 to 9.
    instructions.effacerGens.executer({itemType, groupKey});
    if (!info)
        return;
    // Ten actors at most, in places 0 to 9: a cast of 14 is cut to 10, one of 4 stays whole.
    const qsizetype acteurs = std::min<qsizetype>(info->cast.size(), 10);
    // A blank name takes no row but keeps its place in the order.
    for (qsizetype i = 0; i < acteurs; ++i)
        insertPerson(instructions, itemType, groupKey, QStringLiteral("cast"), info->cast.at(i).name,
                     static_cast<int>(i));
    if (info->director)
        insertPerson(instructions, itemType, groupKey, QStringLiteral("director"), *info->director, 0);
}

void TmdbClient::insertPerson(InstructionsDEcriture &instructions, const QString &itemType, const QString &groupKey,
                              const QString &role, const QString &name, int ordre)
{
    // The stored name and its search form both come from the trimmed name, so stray blanks cannot
    // make them disagree.
    const QString nom = trimEcma(name).toString();
    if (nom.isEmpty())
        return;
    instructions.insererPersonne.executer({itemType, groupKey, role, nom, foldForSearch(nom), ordre});
}

void TmdbClient::ecrireFiche(InstructionsDEcriture &instructions, const QString &itemType, const QString &groupKey,
                             const std::optional<TmdbInfo> &info, qint64 now)
{
    // Values follow the column order of the prepared statement, starting with the two key columns.
    Parametres p{itemType, groupKey};
    if (info) {
        p.insert(p.end(), {info->tmdbId, info->title, info->poster, info->backdrop, info->overview, info->rating,
                           info->genresToJson(), info->castToJson(), info->trailerKey, info->extraToJson()});
        // The votes column sits between extra_json and fetched_at, so its value must be added
        // before the date.
        if (instructions.avecVotes)
            p.push_back(info->voteCount);
    } else {
        // A no-match row: every record column empty.
        p.insert(p.end(), instructions.avecVotes ? 11 : 10, ValeurSql());
    }
    // The date closes both forms, and a no-match keeps it too, so the row still tells when it was
    // written. The sums match the marks: 2 keys, 11 empty values and the date make 14 with votes;
    // 2, 10 and 1 make 13 without.
    p.push_back(now);
    instructions.ecrireFiche.executer(p);
}

bool TmdbClient::colonneVotes()
{
    // The schema is read once and either answer is kept, so a column added afterwards goes
    // unnoticed by this client.
    if (!colonneVotes_)
        colonneVotes_ = colonnesDe(db_.connexion(), QStringLiteral("tmdb_cache")).contains(QStringLiteral("vote_count"));
    return *colonneVotes_;
}

FicheLue TmdbClient::lireFichePourLeFond(const QString &itemType, const QString &groupKey)
{
    const std::optional<CacheRow> ligne = readRaw(itemType, groupKey);
    // A default FicheLue means no row; the leading true below tells that one was found.
    if (!ligne)
        return {};
    return FicheLue{true, ligne->fetchedAt, ligne->info};
}

QSet<QString> TmdbClient::cachedKeys(const QString &itemType, const QStringList &keys)
{
    QSet<QString> trouvees;
    // Keys go in slices so that a statement binds at most kClesParInstruction values plus the item
    // type, as SQLite limits bound parameters. An empty list runs no query, so the IN list is
    // never empty.
    for (qsizetype debut = 0; debut < keys.size(); debut += kClesParInstruction) {
        const QStringList tranche = keys.mid(debut, kClesParInstruction);
        Parametres p{itemType};
        QString marques;
        for (const QString &cle : tranche) {
            p.push_back(cle);
            marques += marques.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
        }
        // No-match rows have a null tmdb_id and are left out. Only question marks are joined into
        // the statement; the keys themselves are bound.
        for (const LigneSql &l : db_.connexion().lire(
                 QStringLiteral("SELECT group_key FROM tmdb_cache WHERE item_type = ? AND tmdb_id IS NOT NULL "
                                "AND group_key IN (")
                     + marques + QStringLiteral(");"),
                 p))
            if (const std::optional<QString> cle = l[0].texteOuRien())
                trouvees.insert(*cle);
    }
    return trouvees;
}

QSet<QString> TmdbClient::clesEnCache(const QMap<QString, QStringList> &cles)
{
    QSet<QString> trouvees;
    // The item type in front keeps a film and a series with the same group key apart in the one
    // set.
    for (auto it = cles.begin(); it != cles.end(); ++it)
        for (const QString &cle : cachedKeys(it.key(), it.value()))
            trouvees.insert(it.key() + QLatin1Char(':') + cle);
    return trouvees;
}

std::optional<VisuelsEnCache> TmdbClient::cachedVisuals(const QString &itemType, const QString &groupKey)
{
    const std::vector<LigneSql> lignes = db_.connexion().lire(
        QStringLiteral("SELECT poster, backdrop, rating FROM tmdb_cache WHERE item_type = ? AND group_key = ? "
                       "AND tmdb_id IS NOT NULL;"),
        {itemType, groupKey});
    if (lignes.empty())
        return std::nullopt;
    const LigneSql &l = lignes.front();
    // A column that holds anything but text, null included, counts as absent.
    const auto texte = [](const ValeurSql &v) {
        return v.type() == ValeurSql::Type::Texte ? std::optional<QString>(v.texte()) : std::nullopt;
    };
    std::optional<double> note;
    // SQLite may hand a number back as an integer or a real: 7 and 7.5 both end as a double, and
    // other types leave no rating.
    if (l[2].type() == ValeurSql::Type::Reel)
        note = l[2].reel();
    else if (l[2].type() == ValeurSql::Type::Entier)
        note = static_cast<double>(l[2].entier());
    // The backdrop comes first in the answer but second in the query, hence l[1] before l[0].
    return VisuelsEnCache{tmdbImageUrl(texte(l[1]), u"w1280"), tmdbImageUrl(texte(l[0]), u"w500"), note};
}

FichesVitrine DemandeFichesVitrine::executer(EnvironnementDeFond &env) const
{
    FichesVitrine vitrine;
    // The two maps are filled independently: a title may have a record without hero facts, as
    // happens while the default hook is in force.
    vitrine.fiches = fichesHeros(env.repo, groupKeys, itemType);
    for (const QString &cle : groupKeys)
        if (std::optional<TmdbInfo> info = env.tmdb.cached(itemType, cle))
            vitrine.infos.insert(cle, std::move(*info));
    return vitrine;
}

} // namespace quelso
