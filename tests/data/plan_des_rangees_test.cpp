// labels: db
// The editorial rails of the films and series pages: which rails a viewer
// gets, in which order, under which keys and titles; how a rail is placed;
// and the profile-free rails placed by steps and kept for the next start,
// read back by a second repository on a new connection without their SQL.
#include "core/db.h"
#include "core/journal.h"
#include "data/repo/repo.h"
#include "support/depot_observe.h"
#include "support/oeuvres_de_test.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// A rail query asked for: memo key, condition, arguments, options.
struct Appel {
    QString cleMemo;
    QString condition;
    Parametres args;
    OptionsDeRangee options;
};

class PlanDesRangees : public AvecDepot {
protected:
    // A rail query answering `n` works per rail, recording what it is asked.
    template <class T>
    RequeteDeRangee<T> factice(int n = 6)
    {
        return [this, n](const QString &cle, const QString &condition, const Parametres &args,
                         const OptionsDeRangee &options) {
            appels_.push_back({cle, condition, args, options});
            std::vector<T> items(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                items[std::size_t(i)].groupKey = cle + QString::number(i);
            return items;
        };
    }
    template <class T>
    static QStringList cles(const PlanRangees<T> &plan)
    {
        QStringList r;
        for (const auto &s : plan.modeles)
            r << s.cle;
        return r;
    }
    template <class T>
    static QStringList cles(const std::vector<EditorialRail<T>> &rails)
    {
        QStringList r;
        for (const auto &rail : rails)
            r << rail.key;
        return r;
    }
    template <class T>
    static const SpecRangee<T> &modele(const PlanRangees<T> &plan, const QString &cle)
    {
        for (const auto &s : plan.modeles) {
            if (s.cle == cle)
                return s;
        }
        throw std::runtime_error(cle.toStdString());
    }
    // Metadata rows carrying nine genres, most frequent first by their number.
    void genres()
    {
        for (int g = 1; g <= 9; ++g) {
            for (int i = 0; i < 20 - g; ++i)
                ajouterFiche(c(), {.groupKey = QStringLiteral("genre%1-%2").arg(g).arg(i), .tmdbId = 1000 * g + i,
                                   .genres = QStringLiteral("[\"G%1\"]").arg(g)});
        }
    }
    qint64 profil()
    {
        c().executer(QStringLiteral("INSERT INTO profiles(name, created_at) VALUES ('Ana', 0);"));
        return c().dernierIdInsere();
    }
    std::vector<Appel> appels_;
};

} // namespace

TEST_F(PlanDesRangees, PlanSansProfil)
{
    genres();
    // 20 of 100 films last 40 to 90 minutes: the "short" rail exists.
    for (int i = 0; i < 100; ++i)
        ajouterFilm(c(), {.groupKey = QStringLiteral("d%1").arg(i)});
    c().executer(QStringLiteral("UPDATE vod SET duration_s = 3000 WHERE id <= 20;"));
    const QString genresAttendus = QStringLiteral("genre:G1 genre:G2 genre:G3 genre:G4 genre:G5 genre:G6 genre:G7 genre:G8");
    const PlanRangees<VodItem> films =
        repo_->planRangees<VodItem>(QStringLiteral("movie"), std::nullopt, factice<VodItem>(), QStringLiteral("v"));
    EXPECT_EQ(cles(films).join(u' '), QStringLiteral("week gems short classics fresh ") + genresAttendus);
    EXPECT_TRUE(films.vus.isEmpty());
    const PlanRangees<SeriesItem> series =
        repo_->planRangees<SeriesItem>(QStringLiteral("tv"), std::nullopt, factice<SeriesItem>(), QStringLiteral("s"));
    // The series genres come from the series metadata: none here.
    EXPECT_EQ(cles(series).join(u' '), QStringLiteral("week gems newEpisodes classics fresh"));

    // 20 short films among 101: no "short" rail.
    ajouterFilm(c(), {.groupKey = QStringLiteral("d100")});
    repo_->invalidateCatalog();
    EXPECT_FALSE(cles(repo_->planRangees<VodItem>(QStringLiteral("movie"), std::nullopt, factice<VodItem>(),
                                                  QStringLiteral("v")))
                     .contains(QStringLiteral("short")));

    // Titles, memo keys and durable keys of each rail.
    const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
    struct Attendu {
        QString cle;
        QString titreFilms;
        QString titreSeries;
        std::optional<QString> durable;
        bool joint;
    };
    const std::vector<Attendu> attendus{
        {"week", "Ajoutés cette semaine", "Ajoutées cette semaine", std::nullopt, false},
        {"gems", "Pépites méconnues", "Pépites méconnues", "rangee.gems.", true},
        {"classics", "Les classiques", "Les grandes séries d'avant", "rangee.classics.", true},
        {"fresh", "Sorties récentes", "Séries de l'année", "rangee.fresh.", true},
    };
    for (const Attendu &a : attendus) {
        for (const bool f : {true, false}) {
            appels_.clear();
            const QString kind = f ? QStringLiteral("movie") : QStringLiteral("tv");
            const QString titre = f ? modele(films, a.cle).titre : modele(series, a.cle).titre;
            EXPECT_EQ(titre, f ? a.titreFilms : a.titreSeries);
            f ? (void)modele(films, a.cle).requete() : (void)modele(series, a.cle).requete();
            ASSERT_EQ(appels_.size(), 1u);
            EXPECT_EQ(appels_[0].cleMemo, a.cle + u':' + kind + QStringLiteral(":anon"));
            EXPECT_EQ(appels_[0].options.cleDurable, a.durable ? std::optional<QString>(*a.durable + kind) : std::nullopt);
            EXPECT_EQ(appels_[0].options.joinTmdb, a.joint);
            EXPECT_EQ(appels_[0].options.limit, 20);
        }
    }
    appels_.clear();
    modele(films, QStringLiteral("week")).requete();
    EXPECT_EQ(appels_[0].condition, u"v.added_ts >= ?");
    EXPECT_NEAR(double(appels_[0].args.at(0).entier()), double(maintenant - 604800), 5);
    EXPECT_EQ(appels_[0].options.order, u"v.added_ts DESC");
    modele(series, QStringLiteral("newEpisodes")).requete();
    EXPECT_EQ(modele(series, QStringLiteral("newEpisodes")).titre, u"Nouveaux épisodes");
    EXPECT_NEAR(double(appels_[1].args.at(0).entier()), double(maintenant - 1209600), 5);
    modele(films, QStringLiteral("fresh")).requete();
    EXPECT_EQ(appels_[2].args.at(0).entier(), QDate::currentDate().year() - 1);
    modele(films, QStringLiteral("genre:G3")).requete();
    EXPECT_EQ(appels_[3].condition, u"t.genres LIKE ?");
    EXPECT_EQ(appels_[3].args.at(0).texte(), u"%\"G3\"%");
    EXPECT_EQ(appels_[3].options.cleDurable, u"rangee.genre.movie.G3");
    EXPECT_EQ(modele(films, QStringLiteral("genre:G3")).titre, u"Films G3");
    EXPECT_EQ(modele(films, QStringLiteral("genre:G3")).parametre, u"G3");
    EXPECT_TRUE(modele(films, QStringLiteral("genre:G3")).facultative);

    // Placed: every rail until twelve stand; the last genre is not even asked.
    appels_.clear();
    const auto rails = repo_->materialiserParEtapes<VodItem>(films, [](const VodItem &v) { return v.groupKey; }, {});
    EXPECT_EQ(rails.size(), 12u);
    EXPECT_EQ(appels_.size(), 12u);
    EXPECT_FALSE(cles(rails).contains(QStringLiteral("genre:G8")));
}

TEST_F(PlanDesRangees, PlacementDUneRangee)
{
    const auto rangee = [](int n, bool horsVus, bool facultative) {
        SpecRangee<VodItem> s{QStringLiteral("because"), QStringLiteral("Titre"), QStringLiteral("Ancre"), [n] {
                                  std::vector<VodItem> items(static_cast<std::size_t>(n));
                                  for (int i = 0; i < n; ++i)
                                      items[std::size_t(i)].groupKey = QStringLiteral("w%1").arg(i);
                                  return items;
                              },
                              horsVus, facultative};
        return s;
    };
    const CleDOeuvre<VodItem> cle = [](const VodItem &v) { return v.groupKey; };
    const QSet<QString> tousVus{"w0", "w1", "w2", "w3", "w4", "w5", "w6"};
    struct Cas {
        int lignes;
        bool horsVus;
        QSet<QString> vus;
        bool facultative;
        qsizetype dejaPosees;
        qsizetype posees;
    };
    const std::vector<Cas> cas{
        {5, false, {}, false, 0, 0},
        {6, false, {}, false, 0, 1},
        {7, false, tousVus, false, 0, 1},     // only the personal rails drop seen works
        {7, true, tousVus, false, 0, 0},      // every row seen: the rail disappears
        {7, true, {"w0"}, false, 0, 1},       // six unseen rows remain
        {7, true, {"w0", "w1"}, false, 0, 0}, // five remain
        {6, false, {}, true, 11, 1},
        {6, false, {}, true, 12, 0},
        {6, false, {}, false, 12, 1},
    };
    for (const Cas &k : cas) {
        std::vector<EditorialRail<VodItem>> rails(static_cast<std::size_t>(k.dejaPosees));
        Repo::poserRangee(rangee(k.lignes, k.horsVus, k.facultative), k.vus, rails, cle);
        EXPECT_EQ(qsizetype(rails.size()) - k.dejaPosees, k.posees) << k.lignes << " " << k.horsVus << " " << k.dejaPosees;
        if (k.posees == 1) {
            EXPECT_EQ(rails.back().key, u"because");
            EXPECT_EQ(rails.back().title, u"Titre");
            EXPECT_EQ(rails.back().parametre, u"Ancre");
            for (const VodItem &v : rails.back().items)
                EXPECT_TRUE(!k.horsVus || !k.vus.contains(v.groupKey));
        }
    }
}

TEST_F(PlanDesRangees, PlanDUnSpectateur)
{
    genres();
    const qint64 p = profil();
    // A viewer without any watch row gets the anonymous plan under its own stamp.
    const PlanRangees<VodItem> neuf =
        repo_->planRangees<VodItem>(QStringLiteral("movie"), p, factice<VodItem>(), QStringLiteral("v"));
    EXPECT_EQ(cles(neuf).mid(0, 4).join(u' '), QStringLiteral("week gems classics fresh"));
    appels_.clear();
    modele(neuf, QStringLiteral("gems")).requete();
    EXPECT_EQ(appels_[0].cleMemo, QStringLiteral("gems:movie:") + repo_->watchStamp(p));

    // Three recent films: the anchor's two first genres, an actor and a
    // director met twice, a favourite genre left for "taste:".
    const auto regarde = [&](const QString &groupe, qint64 quand, const QString &genresJson, const QString &cast,
                             const QString &realisateur) {
        const qint64 id = ajouterFilm(c(), {.groupKey = groupe});
        c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, watched, updated_at) VALUES (?, "
                                    "'vod', ?, 1, ?);"),
                     {p, QString(QStringLiteral("v:f") + QString::number(id)), quand});
        c().executer(QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, title, genres, cast_json, "
                                    "extra_json) VALUES ('movie', ?, ?, ?, ?, ?, json_object('director', ?));"),
                     {groupe, 90000 + id, QString(QStringLiteral("Titre ") + groupe), genresJson, cast, realisateur});
    };
    regarde(QStringLiteral("r1"), 300, QStringLiteral("[\"G1\",\"G2\",\"G5\"]"),
            QStringLiteral("[{\"name\":\"Élodie Actrice\"}]"), QStringLiteral("Réal"));
    regarde(QStringLiteral("r2"), 200, QStringLiteral("[\"G5\",\"G1\"]"), QStringLiteral("[{\"name\":\"Élodie Actrice\"}]"),
            QStringLiteral("Réal"));
    regarde(QStringLiteral("r3"), 100, QStringLiteral("[\"G2\"]"), QStringLiteral("[{\"name\":\"Une Fois\"}]"),
            QStringLiteral("Autre"));
    repo_->invalidateCatalog();
    const PlanRangees<VodItem> plan =
        repo_->planRangees<VodItem>(QStringLiteral("movie"), p, factice<VodItem>(), QStringLiteral("v"));
    EXPECT_EQ(cles(plan).join(u' '),
              QStringLiteral("because taste:G5 actor director week gems classics fresh genre:G3 genre:G4 genre:G6 "
                             "genre:G7 genre:G8"));
    EXPECT_EQ(plan.vus, QSet<QString>({"r1", "r2", "r3"}));
    const QString stamp = repo_->watchStamp(p);

    appels_.clear();
    for (const auto &s : plan.modeles)
        s.requete();
    const SpecRangee<VodItem> &parceQue = modele(plan, QStringLiteral("because"));
    EXPECT_EQ(parceQue.titre, u"Parce que vous avez regardé « Titre r1 »");
    // The name inside each title travels beside it, for the screens to title the rail in their language.
    EXPECT_EQ(parceQue.parametre, u"Titre r1");
    EXPECT_EQ(modele(plan, QStringLiteral("taste:G5")).parametre, u"G5");
    EXPECT_EQ(modele(plan, QStringLiteral("actor")).parametre, u"Élodie Actrice");
    EXPECT_EQ(modele(plan, QStringLiteral("director")).parametre, u"Réal");
    EXPECT_TRUE(modele(plan, QStringLiteral("week")).parametre.isEmpty());
    EXPECT_TRUE(parceQue.horsVus);
    EXPECT_EQ(appels_[0].cleMemo, QStringLiteral("because:movie:") + stamp + QStringLiteral(":r1"));
    EXPECT_EQ(appels_[0].condition, u"(t.genres LIKE ? OR t.genres LIKE ?) AND v.group_key != ?");
    EXPECT_EQ(appels_[0].args, (Parametres{QStringLiteral("%\"G1\"%"), QStringLiteral("%\"G2\"%"), QStringLiteral("r1")}));
    EXPECT_TRUE(appels_[0].options.parNote);
    EXPECT_EQ(appels_[0].options.cleDurable, std::nullopt);
    EXPECT_EQ(modele(plan, QStringLiteral("taste:G5")).titre, u"Vous aimez le G5");
    EXPECT_TRUE(modele(plan, QStringLiteral("taste:G5")).horsVus);
    EXPECT_EQ(appels_[1].cleMemo, QStringLiteral("taste:movie:") + stamp + QStringLiteral(":G5"));
    EXPECT_EQ(modele(plan, QStringLiteral("actor")).titre, u"Avec Élodie Actrice");
    // Names reach the statement as bound values only.
    EXPECT_EQ(appels_[2].args, (Parametres{QStringLiteral("movie"), QStringLiteral("elodie actrice")}));
    EXPECT_FALSE(appels_[2].condition.contains(QStringLiteral("lodie")));
    EXPECT_EQ(appels_[2].cleMemo, QStringLiteral("actor:movie:") + stamp);
    EXPECT_EQ(modele(plan, QStringLiteral("director")).titre, u"Signé Réal");
    EXPECT_TRUE(appels_[3].condition.contains(QStringLiteral("role = 'director'")));

    // Series say it their way; an episode's work is its series.
    const qint64 s = ajouterSerie(c(), {.groupKey = QStringLiteral("feuilleton")});
    c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) VALUES (1, ?, "
                                "1, 1, 'ep');"),
                 {s});
    c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, watched, updated_at) VALUES (?, "
                                "'episode', 'e:ep', 1, 1);"),
                 {p});
    c().executer(QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, title, genres, cast_json) VALUES "
                                "('tv', 'feuilleton', 5, 'Le Feuilleton', '[\"Drame\"]', '[]');"));
    repo_->invalidateCatalog();
    const PlanRangees<SeriesItem> series =
        repo_->planRangees<SeriesItem>(QStringLiteral("tv"), p, factice<SeriesItem>(), QStringLiteral("s"));
    EXPECT_EQ(cles(series).join(u' '), QStringLiteral("because week gems newEpisodes classics fresh"));
    EXPECT_EQ(modele(series, QStringLiteral("because")).titre, u"Dans l'esprit de « Le Feuilleton »");
    EXPECT_EQ(modele(series, QStringLiteral("because")).parametre, u"Le Feuilleton");
}

TEST_F(PlanDesRangees, RangeesParEtapesGardeesPourLeProchainDemarrage)
{
    const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
    const QString cetteAnnee = QString::number(QDate::currentDate().year());
    for (int i = 0; i < 30; ++i) {
        const QString cle = QStringLiteral("w%1").arg(i);
        ajouterFilm(c(), {.groupKey = cle, .addedTs = maintenant - i, .cleanName = QStringLiteral("Titre ") + cle});
        ajouterFiche(c(), {.groupKey = cle, .tmdbId = i + 1, .rating = 8.0, .voteCount = 500,
                           .genres = QStringLiteral("[\"Drame\",\"Action\"]"),
                           .releaseDate = (i < 15 ? QStringLiteral("1980") : cetteAnnee) + QStringLiteral("-01-01")});
    }
    // Little-voted works without a film keep the vote floor low.
    for (int i = 0; i < 40; ++i)
        ajouterFiche(c(), {.groupKey = QStringLiteral("x%1").arg(i), .tmdbId = 100 + i, .rating = 5, .voteCount = 1});

    std::vector<qsizetype> memoAuxEtapes;
    const std::vector<EditorialRail<VodItem>> rails =
        repo_->movieRailsParEtapes([&] { memoAuxEtapes.push_back(repo_->memos().rangees.size()); });
    EXPECT_EQ(cles(rails).join(u' '), QStringLiteral("week gems classics fresh genre:Action genre:Drame"));
    EXPECT_EQ(rails[1].title, u"Pépites méconnues");
    EXPECT_EQ(rails[1].items.size(), 20u);
    EXPECT_EQ(rails[2].items.size(), 15u);
    // One step after each rail, each after that rail's rows were read.
    ASSERT_EQ(memoAuxEtapes.size(), 6u);
    for (std::size_t i = 1; i < memoAuxEtapes.size(); ++i)
        EXPECT_EQ(memoAuxEtapes[i], memoAuxEtapes[i - 1] + 1);
    const QStringList fin = journalDuTest().filter(QStringLiteral("memoire catalogue: "));
    ASSERT_FALSE(fin.isEmpty());
    EXPECT_TRUE(fin.last().endsWith(QStringLiteral(" entrees rangees pour le prochain demarrage")));
    EXPECT_EQ(repo_->tailleDuCarnet(), 0);
    EXPECT_TRUE(repo_->seriesRailsParEtapes({}).empty());

    // A new repository places the shared rails from the durable memo.
    {
        DepotObserve d(chemin());
        const std::vector<EditorialRail<VodItem>> relues = d.repo().movieRailsParEtapes({});
        EXPECT_EQ(cles(relues), cles(rails));
        for (const QString site : {"gems:movie", "classics:movie", "fresh:movie", "genre:movie"})
            EXPECT_EQ(d.combien(site), 0) << site.toStdString();
        EXPECT_EQ(d.combien(QStringLiteral("week:movie")), 1);
    }

    // The "gems" rail of two viewers: two memo keys, one durable key, and
    // the second served by the first's stored rows.
    const qint64 p1 = profil();
    const qint64 p2 = profil();
    c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, watched, updated_at) VALUES (?, "
                                "'vod', 'v:inconnu', 1, 1);"),
                 {p2});
    repo_->invalidateCatalog();
    c().executer(QStringLiteral("DELETE FROM kv WHERE key LIKE 'memo.catalogue.rangee.gems.%';"));
    const auto requete = [this](const QString &k, const QString &cond, const Parametres &a, const OptionsDeRangee &o) {
        return repo_->movieRail(k, cond, a, o);
    };
    modele(repo_->planRangees<VodItem>(QStringLiteral("movie"), p1, requete, QStringLiteral("v")), QStringLiteral("gems"))
        .requete();
    EXPECT_EQ(repo_->viderLeCarnet(), 1);
    modele(repo_->planRangees<VodItem>(QStringLiteral("movie"), p2, requete, QStringLiteral("v")), QStringLiteral("gems"))
        .requete();
    EXPECT_TRUE(repo_->memos().rangees.contains(QStringLiteral("gems:movie:") + repo_->watchStamp(p1)));
    EXPECT_TRUE(repo_->memos().rangees.contains(QStringLiteral("gems:movie:") + repo_->watchStamp(p2)));
    EXPECT_NE(repo_->watchStamp(p1), repo_->watchStamp(p2));
    EXPECT_EQ(clesDurables(QStringLiteral("rangee.gems.movie")).size(), 1);
    EXPECT_EQ(repo_->tailleDuCarnet(), 0);
}
