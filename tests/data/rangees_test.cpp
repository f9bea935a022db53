// labels: db
// Rail rows: the rail statement, its memo for the catalogue stamp, the durable
// memo that lets a rail shared by every viewer survive a restart, and the
// overlay of cached artwork. Real catalogue files; the second repository runs
// on its own connection, its statements seen through the instrumented
// connection's observer.
#include "core/connexion_instrumentee.h"
#include "data/projection/memoire_catalogue.h"
#include "data/repo/repo.h"
#include "support/depot_observe.h"
#include "support/oeuvres_de_test.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

const QString kGemmes = QStringLiteral(
    "t.rating >= 7.2 AND CAST(json_extract(t.extra_json, '$.vote_count') AS INTEGER) BETWEEN 120 AND 1500");
const QString kCleGemmes = QStringLiteral("gems:movie:anon");
const OptionsDeRangee kOptionsGemmes{.parNote = true, .cleDurable = QStringLiteral("rangee.gems.movie")};

class Rangees : public AvecDepot {
protected:
    // n films that the "gems" rail takes, best rated first by id, and as many
    // little-voted works of the cache without a film, which keep the vote
    // floor below every one of them.
    std::vector<qint64> ajouterGemmes(int n, const QString &prefixe = QStringLiteral("g"))
    {
        std::vector<qint64> ids;
        for (int i = 0; i < n; ++i) {
            const QString cle = prefixe + QString::number(i);
            ids.push_back(ajouterFilm(c(), {.groupKey = cle, .addedTs = i, .cleanName = QStringLiteral("Titre ") + cle}));
            ajouterFiche(c(), {.groupKey = cle, .tmdbId = ids.back(), .rating = 9.0 - i / 100.0,
                               .voteCount = 200 + i});
            ajouterFiche(c(), {.groupKey = QStringLiteral("sans film ") + cle, .tmdbId = 100000 + ids.back(),
                               .rating = 5.0, .voteCount = 1});
        }
        return ids;
    }

    std::vector<VodItem> gemmes(Repo &repo) { return repo.movieRail(kCleGemmes, kGemmes, {}, kOptionsGemmes); }

    static std::vector<qint64> ids(const std::vector<VodItem> &films)
    {
        std::vector<qint64> r;
        for (const VodItem &f : films)
            r.push_back(f.id);
        return r;
    }

};

} // namespace

TEST_F(Rangees, GemmesGardeesPourLeProchainDemarrage)
{
    const std::vector<qint64> listes = ajouterGemmes(30);
    // A gap in the ids lets a row vanish later without moving the fingerprint.
    c().executer(QStringLiteral("INSERT INTO vod(id, source_id, stream_id, name, clean_name, group_key) VALUES "
                                "(900, 1, 'z', 'Z', 'Z', 'z');"));
    const std::vector<VodItem> premiers = gemmes(*repo_);
    ASSERT_EQ(premiers.size(), 20u);
    EXPECT_EQ(ids(premiers), std::vector<qint64>(listes.begin(), listes.begin() + 20));
    EXPECT_GE(repo_->viderLeCarnet(), 1);

    const QStringList cles = clesDurables(QStringLiteral("rangee.gems.movie"));
    ASSERT_EQ(cles.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^memo\\.catalogue\\.rangee\\.gems\\.movie#[0-9a-f]{12}$"))
                    .match(cles[0])
                    .hasMatch())
        << cles[0].toStdString();
    const QJsonObject entree = QJsonDocument::fromJson(kv(c(), cles[0])->toUtf8()).object();
    EXPECT_EQ(entree.keys(), QStringList({"e", "q", "v"}));
    EXPECT_EQ(entree.value(u"e").toString(), repo_->empreinteDurable());
    // The ids of every row the statement returned, before de-duplication.
    EXPECT_EQ(entree.value(u"v").toArray().size(), 30);

    // Another repository on a new connection: the same rows, without the rail statement.
    {
        DepotObserve autre(chemin());
        EXPECT_EQ(ids(gemmes(autre.repo())), ids(premiers));
        EXPECT_EQ(autre.combien(QStringLiteral("gems:movie")), 0);
        EXPECT_EQ(autre.combien(QStringLiteral("SELECT * FROM vod WHERE id IN ("), true), 1);
        EXPECT_EQ(autre.repo().tailleDuCarnet(), 0);
    }

    // A listed film deleted (the fingerprint unchanged): the rail runs again
    // and its fresh ids wait for the next flush.
    c().executer(QStringLiteral("DELETE FROM vod WHERE id = ?;"), {listes[3]});
    c().executer(QStringLiteral("INSERT INTO vod(id, source_id, stream_id, name, clean_name, group_key) VALUES "
                                "(850, 1, 'y', 'Y', 'Y', 'y');"));
    {
        DepotObserve autre(chemin());
        EXPECT_EQ(autre.repo().empreinteDurable(), entree.value(u"e").toString());
        const std::vector<VodItem> apres = gemmes(autre.repo());
        EXPECT_EQ(apres.size(), 20u);
        EXPECT_EQ(apres[3].id, listes[4]);
        EXPECT_EQ(autre.combien(QStringLiteral("gems:movie")), 1);
        EXPECT_EQ(autre.repo().tailleDuCarnet(), 1);
    }
}

TEST_F(Rangees, ModeEnfantEtFrancaisSeulementOntLeursPropresCles)
{
    ajouterCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("1"), QStringLiteral("Enfants"));
    ajouterGemmes(8);
    QSet<QString> cles;
    const auto calculer = [&] {
        gemmes(*repo_);
        EXPECT_GE(repo_->viderLeCarnet(), 1);
        const QStringList presentes = clesDurables(QStringLiteral("rangee.gems.movie"));
        cles.unite(QSet<QString>(presentes.begin(), presentes.end()));
    };
    calculer();
    EXPECT_EQ(repo_->contexteVariante(), QString());

    repo_->poserKidsMode(true);
    calculer();
    EXPECT_EQ(repo_->contexteVariante(), u"jeunesse=vod:1:1");
    EXPECT_EQ(cles.size(), 2);

    // Another kids category: another key again.
    ajouterCategorie(c(), 1, QStringLiteral("series"), QStringLiteral("2"), QStringLiteral("Dessins animés"));
    repo_->invalidateCatalog();
    calculer();
    EXPECT_EQ(repo_->contexteVariante(), u"jeunesse=series:1:2,vod:1:1");
    EXPECT_EQ(cles.size(), 3);

    // French-only changes the statement, and so the key.
    repo_->poserKidsMode(false);
    repo_->poserFrenchOnly(true);
    calculer();
    EXPECT_EQ(cles.size(), 4);
}

TEST_F(Rangees, RangeeDeProfilJamaisPartagee)
{
    ajouterGemmes(3);
    const QString sql = QStringLiteral("SELECT v.* FROM vod v WHERE NOT EXISTS (SELECT 1 FROM watch w WHERE "
                                       "w.profile_id = ? AND w.item_key = 'v:' || v.stream_id) LIMIT ?;");
    const QString refus = QStringLiteral("memoire catalogue: rangee REFUSEE, son SQL porte \"profile_id\" - une rangee "
                                         "de profil ne se partage pas");
    EXPECT_EQ(repo_->railRows(QStringLiteral("vus:movie:1"), sql, {1, 10}, QStringLiteral("rangee.vus"), Genre::vod)
                  .size(),
              3u);
    EXPECT_EQ(repo_->railRows(QStringLiteral("vus:movie:1"), sql, {1, 10}, QStringLiteral("rangee.vus"), Genre::vod)
                  .size(),
              3u);
    EXPECT_TRUE(repo_->memos().rangees.contains(QStringLiteral("vus:movie:1")));
    EXPECT_EQ(repo_->tailleDuCarnet(), 0);
    EXPECT_EQ(journalDuTest().filter(refus).size(), 1);
    // Each fresh read logs the refusal again.
    repo_->invalidateCatalog();
    repo_->railRows(QStringLiteral("vus:movie:1"), sql, {1, 10}, QStringLiteral("rangee.vus"), Genre::vod);
    EXPECT_EQ(journalDuTest().filter(refus).size(), 2);
    EXPECT_EQ(repo_->tailleDuCarnet(), 0);

    // The marks of viewer data, looked for in order.
    const std::vector<std::pair<QString, QString>> marques{
        {QStringLiteral("SELECT 1 FROM favorites f, watch w WHERE w.profile_id = 1"), QStringLiteral("profile_id")},
        {QStringLiteral("SELECT 1 FROM watch"), QStringLiteral("FROM watch")},
        {QStringLiteral("SELECT 1 FROM favorites"), QStringLiteral("FROM favorites")},
        {QStringLiteral("SELECT 1 FROM people"), QStringLiteral("FROM people")},
        {QStringLiteral("SELECT 1 FROM downloads"), QStringLiteral("FROM downloads")}};
    for (const auto &[texte, marque] : marques) {
        EXPECT_FALSE(Repo::sansProfil(texte)) << texte.toStdString();
        EXPECT_TRUE(journalDuTest().last().contains(QStringLiteral("porte \"") + marque + u'"')) << texte.toStdString();
    }
    EXPECT_TRUE(Repo::sansProfil(QStringLiteral("SELECT v.* FROM vod v JOIN tmdb_cache t ON 1")));
}

TEST(Signature, TexteEtEmpreinte)
{
    const std::vector<std::tuple<QString, Parametres, QString, QString>> cas{
        {QStringLiteral("mediane.v1"), {QStringLiteral("movie")}, QString(),
         QStringLiteral("mediane.v1\n-- 1 argument(s)\n-- movie")},
        {QStringLiteral("mediane.v1"), {ValeurSql()}, QString(), QStringLiteral("mediane.v1\n-- 1 argument(s)\n-- null")},
        {QStringLiteral("SELECT ?"), {42, 7.0, 7.25, QStringLiteral("é")}, QStringLiteral("jeunesse=vod:1:2"),
         QStringLiteral("SELECT ?\n-- 4 argument(s)\n-- 42\n-- 7.0\n-- 7.25\n-- é\n-- contexte jeunesse=vod:1:2")},
        {QStringLiteral("SELECT 1"), {}, QString(), QStringLiteral("SELECT 1\n-- 0 argument(s)")},
    };
    for (const auto &[sql, args, contexte, texte] : cas) {
        EXPECT_EQ(Repo::signatureTexte(sql, args, contexte), texte);
        const QString sig = Repo::signature(sql, args, contexte);
        EXPECT_EQ(sig, QString::fromLatin1(QCryptographicHash::hash(texte.toUtf8(), QCryptographicHash::Sha1).toHex()));
        EXPECT_EQ(Repo::cleVariante(QStringLiteral("base"), sig), QStringLiteral("base#") + sig.left(12));
    }
}

TEST_F(Rangees, MemoParStampEtSiteDeLecture)
{
    ajouterGemmes(5);
    HorlogeFactice horloge;
    DepotObserve d(chemin());
    gemmes(d.repo());
    gemmes(d.repo());
    EXPECT_EQ(d.combien(QStringLiteral("gems:movie")), 1);
    EXPECT_EQ(siteSql(), std::nullopt);

    // The catalogue moves: read again once the stamp is read again.
    ajouterGemmes(1, QStringLiteral("n"));
    horloge.avancerMs(Repo::kRelectureEmpreinteMs);
    EXPECT_EQ(gemmes(d.repo()).size(), 6u);
    EXPECT_EQ(d.combien(QStringLiteral("gems:movie")), 2);

    // A failing read puts the site back and passes on.
    EXPECT_THROW(d.repo().railRows(QStringLiteral("casse:movie:anon"), QStringLiteral("SELECT * FROM nulle_part;")),
                 ErreurSql);
    EXPECT_EQ(siteSql(), std::nullopt);

    // Past 120 keys, a missing key empties the memo first.
    d.repo().invalidateCatalog();
    for (int i = 0; i <= Repo::kRangeesMax; ++i)
        d.repo().railRows(QStringLiteral("k%1").arg(i), QStringLiteral("SELECT 1 AS id;"));
    EXPECT_EQ(d.repo().memos().rangees.size(), Repo::kRangeesMax + 1);
    d.repo().railRows(QStringLiteral("k0"), QStringLiteral("SELECT 1 AS id;"));
    EXPECT_EQ(d.repo().memos().rangees.size(), Repo::kRangeesMax + 1);
    d.repo().railRows(QStringLiteral("autre"), QStringLiteral("SELECT 1 AS id;"));
    EXPECT_EQ(d.repo().memos().rangees.size(), 1);
}

TEST_F(Rangees, RelectureDurableVerifieeParType)
{
    const std::vector<qint64> listes = ajouterGemmes(25);
    gemmes(*repo_);
    repo_->viderLeCarnet();
    const QString cle = clesDurables(QStringLiteral("rangee.gems.movie")).at(0);

    // Stored ids come back in their stored order.
    QJsonArray inverses;
    for (auto it = listes.rbegin(); it != listes.rend(); ++it)
        inverses.append(*it);
    remplacerValeurDurable(cle, inverses);
    {
        DepotObserve d(chemin());
        EXPECT_EQ(ids(gemmes(d.repo())), std::vector<qint64>(listes.rbegin(), listes.rbegin() + 20));
        EXPECT_EQ(d.combien(QStringLiteral("gems:movie")), 0);
    }
    // An empty list is an empty rail, read without any statement of rows.
    remplacerValeurDurable(cle, QJsonArray{});
    {
        DepotObserve d(chemin());
        EXPECT_TRUE(gemmes(d.repo()).empty());
        EXPECT_EQ(d.combien(QStringLiteral("gems:movie")), 0);
        EXPECT_EQ(d.combien(QStringLiteral("WHERE id IN"), true), 0);
    }
    // Any other shape is ignored and the rail computed again.
    for (const QJsonValue &v : {QJsonValue(QJsonObject{{QStringLiteral("ids"), 1}}), QJsonValue(QJsonArray{1, 2.5}),
                                QJsonValue(QJsonArray{QStringLiteral("1")}), QJsonValue(7),
                                QJsonValue(QJsonArray{listes[0], listes[0]})}) {
        remplacerValeurDurable(cle, v);
        DepotObserve d(chemin());
        EXPECT_EQ(ids(gemmes(d.repo())), std::vector<qint64>(listes.begin(), listes.begin() + 20))
            << QJsonDocument(QJsonArray{v}).toJson().toStdString();
        EXPECT_EQ(d.combien(QStringLiteral("gems:movie")), 1);
    }
}

TEST_F(Rangees, SuperpositionDesVisuels)
{
    const auto serie = [&](const char *cle, const char *couverture, double note) {
        const qint64 id = ajouterSerie(c(), {.groupKey = QString::fromUtf8(cle), .rating = note});
        c().executer(QStringLiteral("UPDATE series SET cover = ?, backdrop = 'fond.jpg' WHERE id = ?;"),
                     {QString::fromUtf8(couverture), id});
        return *repo_->seriesByPk(id);
    };
    const SeriesItem v1 = serie("w", "p1.jpg", 5);
    const SeriesItem v2 = serie("w", "p2.jpg", 6);
    const SeriesItem zero = serie("x", "px.jpg", 6.5);
    const SeriesItem sans = serie("y", "py.jpg", 7);
    ajouterFiche(c(), {.groupKey = QStringLiteral("w"), .itemType = QStringLiteral("tv"), .rating = 8.2,
                       .poster = QStringLiteral("/pw.jpg"), .backdrop = QStringLiteral("/bw.jpg")});
    ajouterFiche(c(), {.groupKey = QStringLiteral("x"), .itemType = QStringLiteral("tv"), .rating = 0,
                       .backdrop = QStringLiteral("/bx.jpg")});

    std::vector<SeriesItem> liste{v1, zero, v2, sans};
    repo_->overlaySeries(liste);
    for (const SeriesItem &s : {liste[0], liste[2]}) {
        EXPECT_EQ(s.cover, u"https://image.tmdb.org/t/p/w500/pw.jpg");
        EXPECT_EQ(s.backdrop, u"https://image.tmdb.org/t/p/w1280/bw.jpg");
        EXPECT_EQ(s.rating, 8.2);
    }
    // A cached rating of 0 and a missing poster leave the row's own.
    EXPECT_EQ(liste[1].cover, u"px.jpg");
    EXPECT_EQ(liste[1].backdrop, u"https://image.tmdb.org/t/p/w1280/bx.jpg");
    EXPECT_EQ(liste[1].rating, 6.5);
    // A work without cached row keeps the provider's artwork.
    EXPECT_EQ(liste[3].cover, u"py.jpg");
    EXPECT_EQ(liste[3].backdrop, u"fond.jpg");
    EXPECT_EQ(liste[3].rating, 7);

    // Single rows and version lists get it too.
    EXPECT_EQ(repo_->seriesByPk(v1.id)->cover, u"https://image.tmdb.org/t/p/w500/pw.jpg");
    const qint64 film = ajouterFilm(c(), {.groupKey = QStringLiteral("f"), .rating = 4});
    ajouterFiche(c(), {.groupKey = QStringLiteral("f"), .rating = 7.5, .poster = QStringLiteral("/pf.jpg")});
    const VodItem f = *repo_->vodByPk(film);
    EXPECT_EQ(f.icon, u"https://image.tmdb.org/t/p/w500/pf.jpg");
    EXPECT_EQ(f.backdrop, std::nullopt);
    EXPECT_EQ(f.rating, 7.5);

    // An empty cached path makes no address: the row keeps its own poster.
    c().executer(QStringLiteral("UPDATE tmdb_cache SET poster = '' WHERE group_key = 'f';"));
    std::vector<VodItem> films{VodItem::fromRow(c().lire(QStringLiteral("SELECT * FROM vod WHERE id = ?;"), {film}).at(0))};
    films[0].icon = QStringLiteral("propre.jpg");
    repo_->overlayVod(films);
    EXPECT_EQ(films[0].icon, u"propre.jpg");
    EXPECT_EQ(films[0].rating, 7.5);

    // No statement for an empty list; one per 400 works.
    DepotObserve d(chemin());
    std::vector<SeriesItem> vide;
    d.repo().overlaySeries(vide);
    EXPECT_TRUE(d.instructions().empty());
    std::vector<VodItem> nombreux;
    for (int i = 0; i < 401; ++i) {
        VodItem v;
        v.groupKey = QStringLiteral("g%1").arg(i);
        nombreux.push_back(v);
        nombreux.push_back(v);
    }
    d.repo().overlayVod(nombreux);
    EXPECT_EQ(d.combien(QStringLiteral("FROM tmdb_cache WHERE item_type = ? AND group_key IN"), true), 2);
}
