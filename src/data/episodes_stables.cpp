/*
 * Turns a series-info answer into episode rows and writes only the differences with the stored
 * rows. The answer is first parsed into fixed-position rows; a preparation then reads the stored
 * ones and sorts the result into updates, inserts and deletions without changing anything. The
 * locked write checks by a fingerprint of the row ids that the preparation still fits, prepares
 * again if not, and applies the statements. Field positions in a row are shared by the parser, the
 * comparison and the statements, so they must change together.
 */
#include "data/episodes_stables.h"

#include "core/journal.h"

#include "core/db.h"
#include "data/import/xtream_client.h"
#include "data/nombres_plausibles.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <deque>

namespace quelso {

namespace {

// Indexes of the received row compared with the stored columns, in the order
// of the stored columns read below (season, episode, title, container, plot,
// still, duration_s, added_ts).
constexpr int kComparees[] = {2, 3, 4, 6, 7, 8, 9, 10};

ValeurSql texte(const QJsonValue &v) { return ValeurSql(XtreamClient::asStr(v)); }
ValeurSql entier(const QJsonValue &v) { return ValeurSql(XtreamClient::asInt(v)); }

// An episode without an id is dropped, since the stream id is what later matches it to a stored
// row. A missing or implausible season becomes 1 and such an episode number 0; an info that is not
// an object leaves plot, still and duration absent.
void lireEpisode(const QJsonObject &o, qint64 seriesPk, qint64 sourceId, std::vector<LigneDEpisode> &lignes)
{
    const std::optional<QString> flux = XtreamClient::asStr(o.value(u"id"));
    if (!flux)
        return;
    const QJsonValue infoBrute = o.value(u"info");
    const QJsonObject info = infoBrute.isObject() ? infoBrute.toObject() : QJsonObject();
    lignes.push_back(LigneDEpisode{
        ValeurSql(sourceId),
        ValeurSql(seriesPk),
        // A number no season or episode can have counts as absent.
        ValeurSql(plausible::numero(XtreamClient::asInt(o.value(u"season"))).value_or(1)),
        ValeurSql(plausible::numero(XtreamClient::asInt(o.value(u"episode_num"))).value_or(0)),
        texte(o.value(u"title")),
        ValeurSql(*flux),
        texte(o.value(u"container_extension")),
        texte(info.value(u"plot")),
        texte(info.value(u"movie_image")),
        entier(info.value(u"duration_secs")),
        entier(o.value(u"added")),
    });
}

void lireSaison(const QJsonValue &saison, qint64 seriesPk, qint64 sourceId, std::vector<LigneDEpisode> &lignes)
{
    if (!saison.isArray())
        return;
    for (const QJsonValue &e : saison.toArray()) {
        if (e.isObject())
            lireEpisode(e.toObject(), seriesPk, sourceId, lignes);
    }
}

} // namespace

// The flag avecEpisodes turns true when the key is there, even with an empty or unusable value,
// which lets the caller tell an empty episode list from an answer that says nothing about
// episodes. Without the key, the plot and backdrop are not read either.
AnalyseEpisodes analyserEpisodes(const QJsonValue &reponse, qint64 seriesPk, qint64 sourceId)
{
    AnalyseEpisodes a;
    if (!reponse.isObject())
        return a;
    const QJsonObject racine = reponse.toObject();
    const auto episodes = racine.constFind(u"episodes");
    if (episodes == racine.constEnd())
        return a;
    // The seasons come as a map from season to list, or as a list of lists.
    if (episodes->isObject()) {
        const QJsonObject saisons = episodes->toObject();
        for (auto it = saisons.constBegin(); it != saisons.constEnd(); ++it)
            lireSaison(it.value(), seriesPk, sourceId, a.lignes);
    } else if (episodes->isArray()) {
        for (const QJsonValue &saison : episodes->toArray())
            lireSaison(saison, seriesPk, sourceId, a.lignes);
    }
    const QJsonValue info = racine.value(u"info");
    if (info.isObject()) {
        const QJsonObject o = info.toObject();
        a.plot = XtreamClient::asStr(o.value(u"plot"));
        const QJsonValue fonds = o.value(u"backdrop_path");
        if (fonds.isArray() && !fonds.toArray().isEmpty())
            a.backdrop = XtreamClient::asStr(fonds.toArray().first());
    }
    a.avecEpisodes = true;
    return a;
}

EcriturePreparee ecritureEpisodesPreparee(Connexion &connexion, const QString &groupKey,
                                          std::vector<LigneDEpisode> recues, qint64 seriesPk)
{
    EcriturePreparee p;
    p.seriesPk = seriesPk;
    p.groupKey = groupKey;

    struct Stockee {
        qint64 id = 0;
        std::array<ValeurSql, 8> valeurs;
        bool prise = false;
    };
    std::vector<Stockee> stockees;
    // Positions in stockees by stream id, lowest row id first. Positions are used rather than
    // pointers because the vector may move its elements as it grows.
    QHash<QString, std::deque<std::size_t>> parFlux;
    qint64 maxId = 0;
    qint64 sommeIds = 0;
    Instruction lecture =
        connexion.preparer(QStringLiteral("SELECT id, stream_id, season, episode, title, container, plot, still, "
                                          "duration_s, added_ts FROM episodes WHERE series_pk = ? ORDER BY id;"));
    lecture.lier(1, seriesPk);
    while (lecture.pas()) {
        Stockee s;
        s.id = lecture.colonne(0).entier();
        for (int i = 0; i < 8; ++i)
            s.valeurs[i] = lecture.colonne(2 + i);
        // A stream id stored as an integer is compared by its text, so 4512 meets a received
        // "4512".
        const ValeurSql flux = lecture.colonne(1);
        parFlux[flux.type() == ValeurSql::Type::Texte ? flux.texte() : QString::number(flux.entierOuRien().value_or(0))]
            .push_back(stockees.size());
        maxId = std::max(maxId, s.id);
        sommeIds += s.id;
        stockees.push_back(std::move(s));
    }

    // With stored ids 7 and 9 under one stream id and three received rows for it, the first two
    // pair with 7 and 9 and the third becomes an insert.
    for (LigneDEpisode &recue : recues) {
        auto it = parFlux.find(recue[5].texte());
        if (it == parFlux.end() || it->empty()) {
            p.ajouts.push_back(recue);
            continue;
        }
        Stockee &s = stockees[it->front()];
        it->pop_front();
        s.prise = true;
        bool pareil = true;
        // Position 5, the stream id, is not in kComparees because it has already matched: i = 3
        // compares received position 6, the container, with the fourth stored value.
        for (int i = 0; i < 8 && pareil; ++i)
            pareil = recue[kComparees[i]] == s.valeurs[i];
        if (pareil)
            ++p.inchanges;
        else
            p.modifications.emplace_back(s.id, recue);
    }
    // Whatever no received row claimed is to be deleted, so an empty received list marks all
    // stored rows of the series.
    for (const Stockee &s : stockees) {
        if (!s.prise)
            p.suppressions.push_back(s.id);
    }
    p.avant = qint64(stockees.size());
    p.etat = {qint64(stockees.size()), maxId, sommeIds};
    // Moved only after the loop has copied from it, and kept whole so that the write can be
    // prepared again under the lock.
    p.recues = std::move(recues);
    return p;
}

EcritureEpisodes appliquerEcritureEpisodes(TorvDb &db, const EcriturePreparee &p)
{
    Connexion &c = db.connexion();
    // The series (its source) deleted while its episodes were fetched: there
    // is nothing left to write them to.
    if (c.lire(QStringLiteral("SELECT 1 FROM series WHERE id = ?;"), {p.seriesPk}).empty()) {
        torvJournal(QStringLiteral("episodes: serie ") + QString::number(p.seriesPk)
                    + QStringLiteral(" supprimee pendant la sonde - rien d ecrit"));
        return EcritureEpisodes{p.avant, 0, 0, 0};
    }
    if (!p.suppressions.empty()) {
        Instruction effacer = c.preparer(QStringLiteral("DELETE FROM episodes WHERE id = ?;"));
        for (qint64 id : p.suppressions)
            effacer.executer({id});
    }
    if (!p.modifications.empty()) {
        Instruction modifier = c.preparer(
            QStringLiteral("UPDATE episodes SET season = ?, episode = ?, title = ?, container = ?, plot = ?, "
                           "still = ?, duration_s = ?, added_ts = ? WHERE id = ?;"));
        for (const auto &[id, r] : p.modifications)
            modifier.executer({r[2], r[3], r[4], r[6], r[7], r[8], r[9], r[10], id});
    }
    if (!p.ajouts.empty()) {
        Instruction ajouter = c.preparer(QStringLiteral(
            "INSERT INTO episodes(source_id, series_pk, season, episode, title, stream_id, container, plot, still, "
            "duration_s, added_ts) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"));
        for (const LigneDEpisode &r : p.ajouts)
            ajouter.executer(Parametres(r.begin(), r.end()));
    }
    // Progress recorded before the episode list was known gets its series now.
    c.executer(QStringLiteral("UPDATE watch SET series_group = ?1 WHERE item_type = 'episode' AND series_group IS NULL "
                              "AND item_key IN (SELECT 'e:' || x.stream_id FROM episodes x WHERE x.series_pk = ?2);"),
               {p.groupKey, p.seriesPk});
    // Counts the rows of the UPDATE just above, so no other statement may come between them.
    if (c.changements() > 0)
        db.setKv(QStringLiteral("sync_full_ts"), QStringLiteral("0"));
    return EcritureEpisodes{p.avant, qint64(p.modifications.size()), qint64(p.ajouts.size()),
                            qint64(p.suppressions.size())};
}

// Applies the preparation without checking the fingerprint, so the caller must already be inside
// the write transaction.
EcritureEpisodes enregistrerEpisodesStables(TorvDb &db, const QString &groupKey, std::vector<LigneDEpisode> rows,
                                            qint64 seriesPk)
{
    return appliquerEcritureEpisodes(db, ecritureEpisodesPreparee(db.connexion(), groupKey, std::move(rows), seriesPk));
}

// A series without rows gives (0, 0, 0), the same as a preparation made against none. Ids 3, 5 and
// 8 give (3, 8, 16); if 8 is replaced by 9, the triple becomes (3, 9, 17) and the preparation no
// longer fits.
bool ecritureToujoursValable(Connexion &connexion, const EcriturePreparee &p)
{
    const std::vector<LigneSql> lignes = connexion.lire(
        QStringLiteral("SELECT COUNT(*) AS n, COALESCE(MAX(id), 0) AS m, COALESCE(SUM(id), 0) AS s FROM episodes "
                       "WHERE series_pk = ?;"),
        {p.seriesPk});
    if (lignes.empty())
        return false;
    const LigneSql &l = lignes.front();
    return std::tuple(l[0].entier(), l[1].entier(), l[2].entier()) == p.etat;
}

// An exception from ensuite also rolls back the episode statements, since both belong to one
// transaction. The second preparation reads under the lock, so its result needs no further check.
EcritureEpisodes ecrireEpisodesSousVerrou(TorvDb &db, const EcriturePreparee &p, const std::function<void()> &ensuite)
{
    Connexion &c = db.connexion();
    return ecrireSousVerrou(c, [&] {
        EcritureEpisodes resultat;
        if (ecritureToujoursValable(c, p))
            resultat = appliquerEcritureEpisodes(db, p);
        else
            resultat = appliquerEcritureEpisodes(db, ecritureEpisodesPreparee(c, p.groupKey, p.recues, p.seriesPk));
        if (ensuite)
            ensuite();
        return resultat;
    });
}

namespace detail {

// IMMEDIATE takes the write lock at the start, so no other connection can change the rows between
// the check and the statements; a plain BEGIN would take it only at the first write.
void commencerSousVerrou(Connexion &connexion) { connexion.executer(QStringLiteral("BEGIN IMMEDIATE;")); }
void validerSousVerrou(Connexion &connexion) { connexion.executer(QStringLiteral("COMMIT;")); }
void annulerSousVerrou(Connexion &connexion) { annulerSansMasquer(connexion, QStringLiteral("episodes")); }

} // namespace detail

} // namespace quelso
