// labels: db
// The hero banners' data: the moment of the day, the score and the ranking of
// candidates, and the banner facts read from a real metadata cache (bad
// extras, unmatched rows, and a candidate list far longer than SQLite binds
// in one statement).
#include "core/db.h"
#include "data/memoires/heros.h"
#include "data/repo/repo.h"
#include "support/oeuvres_de_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Epoch seconds of today at that local hour.
qint64 a(int heure, int minute = 0)
{
    return QDateTime(QDate(2026, 3, 10), QTime(heure, minute)).toSecsSinceEpoch();
}

TEST(MomentDuJourTest, ParHeureLocale)
{
    struct Cas {
        int heure;
        MomentDuJour moment;
    };
    for (const Cas &k : {Cas{23, MomentDuJour::nuit}, Cas{0, MomentDuJour::nuit}, Cas{4, MomentDuJour::nuit},
                         Cas{5, MomentDuJour::matin}, Cas{11, MomentDuJour::matin}, Cas{12, MomentDuJour::journee},
                         Cas{17, MomentDuJour::journee}, Cas{18, MomentDuJour::soir}, Cas{22, MomentDuJour::soir}})
        EXPECT_EQ(momentDuJour(a(k.heure, 59)), k.moment) << k.heure;
    EXPECT_EQ(texteDuMoment(MomentDuJour::journee), u"MomentDuJour.journee");
    EXPECT_EQ(texteDuMoment(MomentDuJour::nuit), u"MomentDuJour.nuit");
}

// An afternoon: every rank is 0 then.
const qint64 kMaintenant = a(14);

TEST(ClasserHerosTest, Notes)
{
    struct Cas {
        const char *nom;
        std::optional<qint64> age;
        FaitsDeHeros faits;
        bool enCours, nouveaux, liste;
        int note;
    };
    const FaitsDeHeros plein{.backdrop = true, .logo = true, .note = 7.4, .synopsis = 200, .tmdbId = 1, .votes = 250};
    const auto votes = [](qint64 n, double note) { return FaitsDeHeros{.note = note, .votes = n}; };
    for (const Cas &k : std::vector<Cas>{
             {"en cours, frais, suivi, logo", 3 * 86400, plein, true, false, false, 13},
             {"nouveaux episodes", std::nullopt, votes(0, 0), false, true, true, 3},
             {"sur la liste", std::nullopt, votes(0, 0), false, false, true, 2},
             {"49 votes a 9.0", std::nullopt, votes(49, 9.0), false, false, false, 1},
             {"50 votes a 6.4", std::nullopt, votes(50, 6.4), false, false, false, 1},
             {"50 votes a 6.5", std::nullopt, votes(50, 6.5), false, false, false, 2},
             {"200 votes a 6.9", std::nullopt, votes(200, 6.9), false, false, false, 2},
             {"9 votes", std::nullopt, votes(9, 9.0), false, false, false, 0},
             {"age 604800", 604'800, votes(0, 0), false, false, false, 3},
             {"age negatif", -50, votes(0, 0), false, false, false, 3},
             {"age 604801", 604'801, votes(0, 0), false, false, false, 2},
             {"age 2592001", 2'592'001, votes(0, 0), false, false, false, 1},
             {"age 7776000", 7'776'000, votes(0, 0), false, false, false, 1},
             {"age 7776001", 7'776'001, votes(0, 0), false, false, false, 0},
         }) {
        const CandidatHeros c{.addedTs = k.age ? std::optional<qint64>(kMaintenant - *k.age) : std::nullopt,
                              .groupKey = QStringLiteral("x")};
        EXPECT_EQ(noteDuHeros(c, k.faits, k.enCours, k.nouveaux, k.liste, kMaintenant), k.note) << k.nom;
    }
}

// A work with usable facts: backdrop, a long enough synopsis and its own TMDB id.
FaitsDeHeros utilisable(qint64 tmdbId, qint64 votes = 0, double note = 0, bool logo = false)
{
    return FaitsDeHeros{.backdrop = true, .logo = logo, .note = note, .synopsis = 40, .tmdbId = tmdbId, .votes = votes};
}

CandidatHeros candidat(const char *cle, std::optional<qint64> ilYA = std::nullopt,
                       std::optional<QString> fond = std::nullopt)
{
    return CandidatHeros{.addedTs = ilYA ? std::optional<qint64>(kMaintenant - *ilYA) : std::nullopt,
                         .fondFournisseur = std::move(fond),
                         .groupKey = QString::fromLatin1(cle)};
}

TEST(ClasserHerosTest, LeMomentOrdonneLesMieuxNotes)
{
    // In progress scored 5 (4 + 10 votes) against no standing scored 9
    // (fresh 3 + audience 3 + logo 3).
    EntreesDesHeros e{.enCours = {QStringLiteral("reprise")},
                      .faits = {{QStringLiteral("reprise"), utilisable(1, 10)},
                                {QStringLiteral("neuve"), utilisable(2, 300, 8.0, true)}}};
    const auto le = [](int heure) { return a(heure); };
    e.maintenant = le(19);
    e.candidats = {candidat("reprise"), {.addedTs = le(19) - 3600, .groupKey = QStringLiteral("neuve")}};
    EXPECT_THAT(classerHeros(e), ElementsAre("reprise", "neuve"));
    e.maintenant = le(14);
    e.candidats = {candidat("reprise"), {.addedTs = le(14) - 3600, .groupKey = QStringLiteral("neuve")}};
    EXPECT_THAT(classerHeros(e), ElementsAre("neuve", "reprise"));

    // At 08:00 the five best go by age, whatever their scores: added within a
    // day, then within a week, then older or undated.
    const qint64 huit = le(8);
    EntreesDesHeros matin{.maintenant = huit};
    const auto ajoute = [&](const char *cle, std::optional<qint64> ilYA, FaitsDeHeros f) {
        matin.candidats.push_back({.addedTs = ilYA ? std::optional<qint64>(huit - *ilYA) : std::nullopt,
                                   .groupKey = QString::fromLatin1(cle)});
        matin.faits.insert(QString::fromLatin1(cle), f);
    };
    ajoute("sans-date", std::nullopt, utilisable(1, 500, 9.0, true)); // 6
    ajoute("trois-jours", 3 * 86400, utilisable(2, 10));              // 3 + 1
    ajoute("deux-heures", 2 * 3600, utilisable(3));                   // 3
    ajoute("vieille", 200 * 86400, utilisable(4, 500, 9.0, true));    // 6
    ajoute("mois", 20 * 86400, utilisable(5, 500, 9.0));              // 2 + 3
    // The sixth best is cut before the ordering by moment.
    ajoute("coupee", 100 * 86400, utilisable(6));
    EXPECT_THAT(classerHeros(matin), ElementsAre("deux-heures", "trois-jours", "vieille", "sans-date", "mois"));
}

TEST(ClasserHerosTest, FiltresEtRepli)
{
    const QString fond = QStringLiteral("http://fournisseur/fond.jpg");
    EntreesDesHeros e{.maintenant = kMaintenant};
    e.candidats = {
        candidat("entamee", 10, fond),          // started, nothing new: never, not even as fallback
        candidat("entamee-notee", 10),          // started with facts: never either
        candidat("a", 5 * 86400),               // scored 3
        candidat("doublon-tmdb", 86400),        // same TMDB id as "a": skipped
        candidat("a", 86400),                   // same key: skipped
        candidat("courte"),                     // synopsis 39: skipped, not a fallback
        candidat("sans-fond", 0, fond),         // facts without backdrop: skipped even with a provider backdrop
        candidat("b", std::nullopt),            // scored 0
        candidat("repli-1", 100, fond),         //
        candidat("repli-2", 300, fond),         //
        candidat("repli-sans-date", std::nullopt, fond),
        candidat("repli-3", 50, fond),
        candidat("rien"),                       // no facts, no provider backdrop
        candidat("entamee-reprise", 20 * 86400) // started but in progress: scored 4 + 2
    };
    e.entamees = {QStringLiteral("entamee"), QStringLiteral("entamee-notee"), QStringLiteral("entamee-reprise")};
    e.enCours = {QStringLiteral("entamee-reprise")};
    e.faits = {{QStringLiteral("entamee-notee"), utilisable(9)},
               {QStringLiteral("a"), utilisable(1)},
               {QStringLiteral("doublon-tmdb"), utilisable(1, 500, 9.0, true)},
               {QStringLiteral("courte"), FaitsDeHeros{.backdrop = true, .synopsis = 39, .tmdbId = 3}},
               {QStringLiteral("sans-fond"), FaitsDeHeros{.synopsis = 300, .tmdbId = 4}},
               {QStringLiteral("b"), utilisable(5)},
               {QStringLiteral("entamee-reprise"), utilisable(7)}};
    // Three scored by score, then the two newest fallbacks.
    EXPECT_THAT(classerHeros(e), ElementsAre("entamee-reprise", "a", "b", "repli-3", "repli-1"));

    // Two scored and four fallbacks: the two, then the three newest fallbacks.
    e.candidats.erase(e.candidats.end() - 1);
    EXPECT_THAT(classerHeros(e), ElementsAre("a", "b", "repli-3", "repli-1", "repli-2"));

    EXPECT_THAT(classerHeros(EntreesDesHeros{.maintenant = a(14)}), IsEmpty());
}

class FichesHerosTest : public test::AvecCatalogue {
protected:
    void ecrire(const QString &type, const QString &cle, ValeurSql tmdb, ValeurSql fond, ValeurSql resume,
                ValeurSql note, ValeurSql extra)
    {
        db_->connexion().executer(
            QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, backdrop, overview, rating, "
                           "extra_json) VALUES (?, ?, ?, ?, ?, ?, ?);"),
            {type, cle, tmdb, fond, resume, note, extra});
    }
};

TEST_F(FichesHerosTest, FaitsDuCache)
{
    const ValeurSql nul;
    const auto t = [](const char *s) { return ValeurSql(QString::fromUtf8(s)); };
    ecrire("tv", "complet", qint64{10}, t("/fond.jpg"), t("  Un synopsis.  "), 7.5,
           t(R"({"logo":"/logo.png","vote_count":250.9,"director":"X"})"));
    ecrire("tv", "accolades", qint64{11}, t(""), nul, nul, t("{}"));
    ecrire("tv", "logo-vide", qint64{12}, nul, t(""), qint64{8}, t(R"({"logo":"","vote_count":12})"));
    ecrire("tv", "votes-texte", qint64{13}, nul, nul, nul, t(R"({"logo":"/l.png","vote_count":"300"})"));
    ecrire("tv", "illisible", qint64{14}, nul, nul, nul, t("{pas du json"));
    ecrire("tv", "liste", qint64{15}, nul, nul, nul, t(R"([1, 2, 3])"));
    ecrire("tv", "sans-id", nul, t("/fond.jpg"), nul, nul, nul);
    ecrire("tv", "id-texte", t("seize"), t("/fond.jpg"), nul, nul, nul);
    ecrire("movie", "film", qint64{17}, t("/fond.jpg"), nul, nul, nul);

    Repo repo(*db_);
    const QStringList cles{"complet", "accolades", "logo-vide", "votes-texte", "illisible", "liste",
                           "sans-id", "id-texte",  "film",      "absente"};
    const QMap<QString, FaitsDeHeros> faits = fichesHeros(repo, cles, QStringLiteral("tv"));
    EXPECT_THAT(faits.keys(),
                ElementsAre("accolades", "complet", "illisible", "liste", "logo-vide", "votes-texte"));
    EXPECT_EQ(faits.value("complet"),
              (FaitsDeHeros{.backdrop = true, .logo = true, .note = 7.5, .synopsis = 12, .tmdbId = 10, .votes = 250}));
    EXPECT_EQ(faits.value("accolades"), (FaitsDeHeros{.tmdbId = 11}));
    EXPECT_EQ(faits.value("logo-vide"), (FaitsDeHeros{.note = 8, .tmdbId = 12, .votes = 12}));
    EXPECT_EQ(faits.value("votes-texte"), (FaitsDeHeros{.logo = true, .tmdbId = 13}));
    EXPECT_EQ(faits.value("illisible"), (FaitsDeHeros{.tmdbId = 14}));
    EXPECT_EQ(faits.value("liste"), (FaitsDeHeros{.tmdbId = 15}));
    EXPECT_TRUE(fichesHeros(repo, {}, QStringLiteral("tv")).isEmpty());
    EXPECT_THAT(fichesHeros(repo, cles, QStringLiteral("movie")).keys(), ElementsAre("film"));
}

TEST_F(FichesHerosTest, QuaranteMilleCles)
{
    // 40,000 candidates, one statement would bind 40,001 variables.
    QStringList cles;
    db_->connexion().executer(QStringLiteral("BEGIN;"));
    auto ligne = db_->connexion().preparer(QStringLiteral(
        "INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, backdrop, overview) VALUES ('tv', ?, ?, '/f.jpg', ?);"));
    for (int i = 0; i < 40'000; ++i) {
        cles.append(QStringLiteral("serie %1").arg(i));
        // One in four is unmatched.
        ligne.executer({cles.back(), i % 4 == 3 ? ValeurSql() : ValeurSql(qint64{i}), QString(i % 50, u'x')});
    }
    db_->connexion().executer(QStringLiteral("COMMIT;"));
    Repo repo(*db_);
    const QMap<QString, FaitsDeHeros> faits = fichesHeros(repo, cles, QStringLiteral("tv"));
    EXPECT_EQ(faits.size(), 30'000);
    EXPECT_EQ(faits.value("serie 39998").synopsis, 39'998 % 50);
    EXPECT_EQ(faits.value("serie 39998").tmdbId, 39'998);
    EXPECT_FALSE(faits.contains("serie 39999"));
}

} // namespace
