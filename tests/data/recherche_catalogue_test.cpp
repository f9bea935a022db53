// labels: db
// The catalogue search, the people of the catalogue, the saga of a title and
// the row of similar titles, on real catalogue files; the statements and their
// bound values seen through a second repository's connection.
#include "core/db.h"
#include "data/naming.h"
#include "data/projection/memoire_catalogue.h"
#include "data/recherche/titres_en_memoire.h"
#include "data/repo/repo.h"
#include "support/connexion_epiee.h"
#include "support/depot_observe.h"
#include "support/oeuvres_de_test.h"
#include "support/temps_simule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

class RechercheCatalogue : public AvecDepot {
protected:
    void personne(const QString &type, const QString &groupe, const QString &role, const QString &nom)
    {
        c().executer(QStringLiteral("INSERT INTO people(item_type, group_key, role, name, name_fold) "
                                    "VALUES (?, ?, ?, ?, ?);"),
                     {type, groupe, role, nom, foldForSearch(nom)});
    }
    void chaine(const QString &nom)
    {
        c().executer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name, name_fold) "
                                    "VALUES (1, hex(randomblob(6)), ?, ?);"),
                     {nom, foldForSearch(nom)});
    }
    // Every title folded and keyed for its saga, as an import leaves them.
    void replier()
    {
        for (const QString &table : {QStringLiteral("vod"), QStringLiteral("series")})
            c().executer(QStringLiteral("UPDATE ") + table
                         + QStringLiteral(" SET name_fold = torv_fold(clean_name) || ' ' || torv_fold(name), "
                                          "saga_key = torv_saga(clean_name);"));
    }
    static QStringList noms(const std::vector<VodItem> &films)
    {
        QStringList n;
        for (const VodItem &f : films)
            n << f.cleanName;
        return n;
    }
    static QStringList noms(const std::vector<SeriesItem> &series)
    {
        QStringList n;
        for (const SeriesItem &s : series)
            n << s.cleanName;
        return n;
    }
    static QStringList noms(const std::vector<PersonneTrouvee> &gens)
    {
        QStringList n;
        for (const PersonneTrouvee &p : gens)
            n << p.name;
        return n;
    }
    // 30 works, some in two versions whose newer one lies far from the first,
    // one in a hidden category, one matching only by its older version's name.
    void remplirDeBrumes()
    {
        for (int i = 0; i < 30; ++i)
            ajouterFilm(c(), {.groupKey = QStringLiteral("brume") + QString::number(i), .addedTs = 100 + i * 3,
                              .catId = i == 7 ? QStringLiteral("7") : QStringLiteral("1"),
                              .cleanName = QStringLiteral("Brume ") + QString::number(i)});
        for (const int i : {2, 11, 19})
            ajouterFilm(c(), {.groupKey = QStringLiteral("brume") + QString::number(i), .addedTs = 500 + i,
                              .catId = QStringLiteral("1"), .cleanName = QStringLiteral("Brume ") + QString::number(i)});
        ajouterFilm(c(), {.groupKey = QStringLiteral("autre"), .addedTs = 50, .catId = QStringLiteral("1"),
                          .cleanName = QStringLiteral("Brume perdue")});
        ajouterFilm(c(), {.groupKey = QStringLiteral("autre"), .addedTs = 900, .catId = QStringLiteral("1"),
                          .cleanName = QStringLiteral("Autre titre")});
        masquerCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("7"));
        replier();
    }
    static QStringList idsDe(const std::vector<LigneSql> &lignes)
    {
        QStringList r;
        for (const LigneSql &l : lignes)
            r << QString::number(l[QStringLiteral("id")].entier());
        return r;
    }
    // The film rows of the whole search statement.
    static QStringList attendus(Repo &repo, const QString &motif, int limite)
    {
        return idsDe(repo.lire(repo.sqlDeRecherche(Genre::vod, QStringLiteral("vod")), {motif, qint64(limite)}));
    }
    static QStringList instructionsAvec(const DepotObserve &d, const QString &texte)
    {
        QStringList r;
        for (const auto &[sql, args] : d.instructions()) {
            if (sql.contains(texte))
                r << sql;
        }
        return r;
    }
};

TEST_F(RechercheCatalogue, TitresPersonnesEtChaines)
{
    ajouterFilm(c(), {.groupKey = QStringLiteral("amelie"), .addedTs = 10, .cleanName = QStringLiteral("Amelie")});
    ajouterFilm(c(), {.groupKey = QStringLiteral("oss"), .addedTs = 20, .cleanName = QStringLiteral("OSS 117")});
    ajouterSerie(c(), {.groupKey = QStringLiteral("arcane"), .addedTs = 5, .cleanName = QStringLiteral("Arcane")});
    chaine(QStringLiteral("Arte"));
    replier();
    personne(QStringLiteral("movie"), QStringLiteral("oss"), QStringLiteral("cast"), QStringLiteral("Jean Dujardin"));
    personne(QStringLiteral("movie"), QStringLiteral("amelie"), QStringLiteral("director"),
             QStringLiteral("Jean-Pierre Jeunet"));
    personne(QStringLiteral("movie"), QStringLiteral("oss"), QStringLiteral("director"),
             QStringLiteral("Michel Hazanavicius"));

    // One letter: titles and channels, no people.
    const ResultatDeRecherche a = repo_->search(QStringLiteral("a"));
    EXPECT_THAT(noms(a.movies), UnorderedElementsAre("Amelie"));
    EXPECT_THAT(noms(a.series), ElementsAre("Arcane"));
    ASSERT_EQ(a.channels.size(), 1u);
    EXPECT_EQ(a.channels[0].name, u"Arte");
    EXPECT_TRUE(a.people.empty());

    // Case and accents do not matter; the first people's works join the films.
    const ResultatDeRecherche jean = repo_->search(QStringLiteral("jean"));
    EXPECT_EQ(repo_->searchPeople(QStringLiteral(" JÉAN ")), jean.people);
    ASSERT_EQ(jean.people.size(), 2u);
    EXPECT_THAT(noms(jean.movies), UnorderedElementsAre("OSS 117", "Amelie"));
    const auto jeunet = std::find_if(jean.people.begin(), jean.people.end(),
                                     [](const PersonneTrouvee &p) { return p.name.contains(u"Jeunet"); });
    ASSERT_NE(jeunet, jean.people.end());
    EXPECT_TRUE(jeunet->director);
    EXPECT_EQ(jeunet->works, 1);

    // A word start after a space matches, after a hyphen it does not.
    const struct {
        const char *requete;
        QStringList trouves;
    } cas[] = {
        {"dujardin", {QStringLiteral("Jean Dujardin")}},
        {"Hazana", {QStringLiteral("Michel Hazanavicius")}},
        {"pierre", {}},
        {"jeunet", {QStringLiteral("Jean-Pierre Jeunet")}},
        {"j", {}},
    };
    for (const auto &k : cas)
        EXPECT_EQ(noms(repo_->searchPeople(QString::fromUtf8(k.requete))), k.trouves) << k.requete;
}

TEST_F(RechercheCatalogue, FormeIndexeeOuSimple)
{
    const QString kFormeIndexee = QStringLiteral("vod x INDEXED BY idx_vod_fold WHERE x.name_fold LIKE ?1");
    for (int i = 0; i < 3; ++i)
        ajouterFilm(c(), {.groupKey = QStringLiteral("brume") + QString::number(i), .addedTs = i,
                          .cleanName = QStringLiteral("Brume ") + QString::number(i)});
    // Two versions of one work give one result.
    ajouterFilm(c(), {.groupKey = QStringLiteral("brume0"), .addedTs = 9, .cleanName = QStringLiteral("Brume 0")});
    replier();
    {
        DepotObserve d(chemin());
        EXPECT_EQ(d.repo().search(QStringLiteral("BRUME")).movies.size(), 3u);
        EXPECT_FALSE(instructionsAvec(d, kFormeIndexee).isEmpty());
    }
    c().executer(QStringLiteral("UPDATE vod SET name_fold = NULL WHERE group_key = 'brume2';"));
    DepotObserve d(chemin());
    const ResultatDeRecherche r = d.repo().search(QStringLiteral("brume"));
    EXPECT_THAT(noms(r.movies), UnorderedElementsAre("Brume 0", "Brume 1", "Brume 2"));
    EXPECT_TRUE(instructionsAvec(d, kFormeIndexee).isEmpty());
    EXPECT_FALSE(instructionsAvec(d, QStringLiteral("FROM vod v WHERE ((v.name_fold IS NOT NULL")).isEmpty());
}

// The newest rows are searched first; whatever they decide, the works found
// are those of the whole statement, in its order.
TEST_F(RechercheCatalogue, LesPlusRecentsDAbordMemeResultat)
{
    remplirDeBrumes();
    for (const int limite : {1, 3, 10, 29, 40}) {
        for (const QString &motif : {QStringLiteral("%brume%"), QStringLiteral("%brume 1%"), QStringLiteral("%zzz%"),
                                    QStringLiteral("%b_ume%")}) {
            DepotObserve d(chemin());
            EXPECT_EQ(idsDe(d.repo().oeuvresTrouvees(Genre::vod, QStringLiteral("vod"), motif, limite)),
                      attendus(d.repo(), motif, limite))
                << motif.toStdString() << " " << limite;
        }
    }
    // A frequent query is answered from the newest rows alone.
    DepotObserve d(chemin());
    EXPECT_EQ(d.repo().search(QStringLiteral("brume"), 3).movies.size(), 3u);
    EXPECT_FALSE(instructionsAvec(d, QStringLiteral("INDEXED BY idx_vod_added")).isEmpty());
    EXPECT_TRUE(instructionsAvec(d, QStringLiteral("vod x INDEXED BY idx_vod_fold")).isEmpty());
}

// The search worker's copy of the titles hands the statement only the rows
// that hold the text: the works found are the whole statement's, in its
// order, whether the text is rare or frequent; writes of another connection
// (rows added, a title changed in place) are seen by the next search.
TEST_F(RechercheCatalogue, LaCopieDesTitresDonneLeMemeResultat)
{
    remplirDeBrumes();
    ajouterFilm(c(), {.groupKey = QStringLiteral("zephyr"), .addedTs = 990, .catId = QStringLiteral("1"),
                      .cleanName = QStringLiteral("Zephyr")});
    replier();
    CopieDesTitres copie;
    poserCopieDesTitresDuFil(&copie);
    struct Retrait {
        ~Retrait() { poserCopieDesTitresDuFil(nullptr); }
    } retrait;
    // One connection for the copy's life, as on the search worker.
    DepotObserve d(chemin());
    const auto comparer = [&](const char *quand) {
        for (const int limite : {1, 3, 10, 29, 40}) {
            for (const QString &motif : {QStringLiteral("%brume%"), QStringLiteral("%BRUME 1%"), QStringLiteral("%zzz%"),
                                        QStringLiteral("%titre%"), QStringLiteral("%e 2%")}) {
                d.oublier();
                const QStringList trouves =
                    idsDe(d.repo().oeuvresTrouvees(Genre::vod, QStringLiteral("vod"), motif, limite));
                // The copy answered: neither the whole statement nor the
                // newest rows' one ran.
                EXPECT_THAT(instructionsAvec(d, QStringLiteral("WHERE x.name_fold LIKE ?1")), ::testing::IsEmpty())
                    << quand << " " << motif.toStdString();
                EXPECT_EQ(trouves, attendus(d.repo(), motif, limite))
                    << quand << " " << motif.toStdString() << " " << limite;
            }
        }
    };
    comparer("first");
    EXPECT_TRUE(journalContient(QStringLiteral("recherche: titres copies en")));

    // Rows added by another connection: a newer version of a work, a new work.
    ajouterFilm(c(), {.groupKey = QStringLiteral("brume4"), .addedTs = 950, .catId = QStringLiteral("1"),
                      .cleanName = QStringLiteral("Brume 4")});
    ajouterFilm(c(), {.groupKey = QStringLiteral("neuve"), .addedTs = 940, .catId = QStringLiteral("1"),
                      .cleanName = QStringLiteral("Brume neuve")});
    replier();
    comparer("after the additions");
    EXPECT_THAT(noms(d.repo().search(QStringLiteral("brume"), 3).movies),
                ElementsAre("Brume 4", "Brume neuve", "Brume 19"));

    // A title changed in place, as the import's writers change one: the
    // same counts, the catalogue epoch raised.
    c().executer(QStringLiteral("UPDATE vod SET clean_name = 'Brume de Zephyr', name_fold = 'brume de zephyr' "
                                "WHERE group_key = 'zephyr';"));
    MemoireCatalogue::marquerEcritureEnPlace(c());
    comparer("after the change in place");
    EXPECT_THAT(noms(d.repo().search(QStringLiteral("brume"), 2).movies), ElementsAre("Brume de Zephyr", "Brume 4"));
}

// The copy's own matching: ASCII letters whatever their case, other
// characters as they are, never across two titles, one id per title, the
// newest row first.
TEST(TitresEnMemoire, ContenantEtOrdre)
{
    TitresEnMemoire titres({
        {.id = 1, .ajout = 10, .titre = "brume du soir"},
        {.id = 2, .ajout = 30, .titre = "LA BRUME"},
        {.id = 3, .ajout = std::nullopt, .titre = "brume sans date"},
        {.id = 4, .ajout = 30, .titre = QByteArray("\xc3\xa9t\xc3\xa9 brumeux")}, // "été brumeux"
        {.id = 5, .ajout = 20, .titre = "ab"},
        {.id = 6, .ajout = 19, .titre = "cd"},
        {.id = 7, .ajout = 18, .titre = "brume brume"},
        {.id = 8, .ajout = 17, .titre = "mur de brume"},
    });
    const struct {
        QByteArray texte;
        std::vector<qint64> ids;
    } cas[] = {
        {"brume", {4, 2, 7, 8, 1, 3}},
        {"BrUmE", {4, 2, 7, 8, 1, 3}},
        {"me", {4, 2, 7, 8, 1, 3}},
        {"la b", {2}},
        {QByteArray("\xc3\xa9t\xc3\xa9"), {4}},
        {QByteArray("\xc3\x89T\xc3\x89"), {}}, // "ÉTÉ": no case outside ASCII, as LIKE
        {"bc", {}},
        {QByteArray("b\0c", 3), {}},
        {"zzz", {}},
        {"me b", {7}},
        {"rume b", {7}},
        {"e brumeu", {}},
        {"bd", {}},
        {"a", {2, 5, 3}},
        {"", {4, 2, 5, 6, 7, 8, 1, 3}},
    };
    for (const auto &k : cas) {
        EXPECT_EQ(titres.contenant(k.texte), k.ids) << k.texte.toStdString();
        // Walked a few at a time, the same ids in the same order.
        for (const std::size_t pas : {std::size_t(1), std::size_t(2)}) {
            TitresEnMemoire::Parcours parcours(titres, k.texte);
            std::vector<qint64> ids;
            for (std::vector<qint64> suite; !(suite = parcours.suivants(pas)).empty();) {
                EXPECT_LE(suite.size(), pas);
                ids.insert(ids.end(), suite.begin(), suite.end());
            }
            EXPECT_EQ(ids, k.ids) << k.texte.toStdString() << " by " << pas;
        }
    }
    EXPECT_EQ(titres.taille(), 8u);
}

// A typed % or _ in a title search matches itself, on the indexed and the
// plain forms alike.
TEST_F(RechercheCatalogue, TitresEtCaracteresDeMotifLitteraux)
{
    ajouterFilm(c(), {.groupKey = QStringLiteral("cent"), .addedTs = 10, .cleanName = QStringLiteral("100% Loup")});
    ajouterFilm(c(), {.groupKey = QStringLiteral("cent2"), .addedTs = 11, .cleanName = QStringLiteral("100 Loups")});
    ajouterFilm(c(), {.groupKey = QStringLiteral("snake"), .addedTs = 12, .cleanName = QStringLiteral("snake_case")});
    ajouterFilm(c(), {.groupKey = QStringLiteral("snake2"), .addedTs = 13, .cleanName = QStringLiteral("snakeXcase")});
    ajouterFilm(c(), {.groupKey = QStringLiteral("barre"), .addedTs = 14, .cleanName = QStringLiteral("AC\\DC")});
    const struct {
        const char *requete;
        QStringList trouves;
    } cas[] = {
        {"%", {QStringLiteral("100% Loup")}},
        {"100%", {QStringLiteral("100% Loup")}},
        {"e_c", {QStringLiteral("snake_case")}},
        {"_", {QStringLiteral("snake_case")}},
        {"c\\d", {QStringLiteral("AC\\DC")}},
        {"100", {QStringLiteral("100 Loups"), QStringLiteral("100% Loup")}},
    };
    for (const bool indexee : {false, true}) {
        if (indexee)
            replier();
        for (const auto &k : cas) {
            QStringList trouves = noms(repo_->search(QString::fromUtf8(k.requete)).movies);
            trouves.sort();
            QStringList attendus = k.trouves;
            attendus.sort();
            EXPECT_EQ(trouves, attendus) << k.requete << (indexee ? " (indexed)" : " (plain)");
        }
    }
}

// The query's pattern characters keep their meaning among people.
TEST_F(RechercheCatalogue, PersonnesEtCaracteresDeMotif)
{
    personne(QStringLiteral("movie"), QStringLiteral("a"), QStringLiteral("cast"), QStringLiteral("Jean Dujardin"));
    personne(QStringLiteral("movie"), QStringLiteral("b"), QStringLiteral("cast"), QStringLiteral("Anna Karina"));
    const struct {
        const char *requete;
        QStringList trouves;
    } cas[] = {
        {"du", {QStringLiteral("Jean Dujardin")}},
        {"d_j", {QStringLiteral("Jean Dujardin")}},
        {"k%a", {QStringLiteral("Anna Karina")}},
        {"ina", {}},
    };
    for (const auto &k : cas)
        EXPECT_EQ(noms(repo_->searchPeople(QString::fromUtf8(k.requete))), k.trouves) << k.requete;
}

TEST_F(RechercheCatalogue, RechercheLenteJournalisee)
{
    // The people statement takes `ms` of the thread's simulated clock.
    TempsSimule temps;
    const auto chercher = [&](int ms) {
        auto db = TorvDb::open(chemin(), [&temps, ms](std::unique_ptr<Connexion> brute) {
            auto epiee = std::make_unique<ConnexionEpiee>(std::move(brute));
            epiee->avant = [&temps, ms](const QString &sql, const Parametres &) {
                if (sql.contains(u"FROM people WHERE"))
                    temps.avancer(std::chrono::milliseconds(ms));
            };
            return std::unique_ptr<Connexion>(std::move(epiee));
        });
        Repo repo(*db);
        repo.search(QStringLiteral("zorro"));
    };
    chercher(119);
    EXPECT_FALSE(journalContient(QStringLiteral("LENT recherche")));
    chercher(130);
    EXPECT_TRUE(journalContient(QStringLiteral("LENT recherche 130ms")));
}

TEST_F(RechercheCatalogue, OeuvresEtPortraitDUnePersonne)
{
    for (int i = 0; i < 70; ++i) {
        const QString g = QStringLiteral("f") + QString::number(i);
        ajouterFilm(c(), {.groupKey = g, .addedTs = i, .year = 1950 + i});
        personne(QStringLiteral("movie"), g, i < 65 ? QStringLiteral("cast") : QStringLiteral("director"),
                 QStringLiteral("Éva Green"));
    }
    ajouterSerie(c(), {.groupKey = QStringLiteral("s1")});
    personne(QStringLiteral("tv"), QStringLiteral("s1"), QStringLiteral("cast"), QStringLiteral("Éva Green"));
    {
        DepotObserve d(chemin());
        const OeuvresLiees tout = d.repo().worksOfPerson(QStringLiteral("Éva Green"));
        EXPECT_EQ(tout.films.size(), 60u);
        EXPECT_EQ(tout.films.front().year, 2019);
        EXPECT_EQ(tout.series.size(), 1u);
        for (const auto &[sql, args] : d.instructions()) {
            if (sql.contains(u"FROM people p JOIN")) {
                EXPECT_EQ(args.back(), ValeurSql(qint64(240))) << sql.toStdString();
            }
        }
    }
    EXPECT_EQ(repo_->worksOfPerson(QStringLiteral("eva green"), true).films.size(), 5u);
    EXPECT_EQ(repo_->worksOfPerson(QStringLiteral("eva green"), false, 10).films.size(), 10u);

    // The photograph: an unreadable cast list is skipped, the name compared folded.
    c().executer(QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, cast_json, fetched_at) VALUES "
                                "('movie', 'f1', '[{oops', 0), ('movie', 'f2', ?, 0);"),
                 {QStringLiteral(R"([{"name":"Autre","profile_path":"/x.jpg"},)"
                                 R"({"name":"EVA GREEN","profile_path":""},{"name":"Eva Green","profile_path":"/eva.jpg"}])")});
    const std::optional<QString> photo = repo_->personPhoto(QStringLiteral("Éva Green"));
    ASSERT_TRUE(photo.has_value());
    EXPECT_TRUE(photo->endsWith(u"/t/p/w185/eva.jpg")) << photo->toStdString();
    EXPECT_EQ(repo_->personPhoto(QStringLiteral("Personne")), std::nullopt);
}

TEST_F(RechercheCatalogue, Saga)
{
    ajouterFilm(c(), {.groupKey = QStringLiteral("sw1"), .addedTs = 1, .cleanName = QStringLiteral("Star Wars 1"),
                      .year = 1999});
    ajouterFilm(c(), {.groupKey = QStringLiteral("sw2"), .addedTs = 2, .cleanName = QStringLiteral("Star Wars 2"),
                      .year = 2002});
    ajouterFilm(c(), {.groupKey = QStringLiteral("star"), .addedTs = 3,
                      .cleanName = QStringLiteral("Starship Troopers")});
    ajouterSerie(c(), {.groupKey = QStringLiteral("sw1"), .cleanName = QStringLiteral("Star Wars Rebels")});
    replier();
    ASSERT_EQ(cleDeSaga(u"Star Wars 1"), cleDeSaga(u"Star Wars Rebels"));

    const auto verifier = [&](Repo &repo) {
        EXPECT_TRUE(repo.saga(QStringLiteral("Amelie")).films.empty());
        const OeuvresLiees saga = repo.saga(QStringLiteral("Star Wars 1"), QStringLiteral("sw1"));
        EXPECT_THAT(noms(saga.films), ElementsAre("Star Wars 2"));
        EXPECT_THAT(noms(saga.series), ElementsAre("Star Wars Rebels"));
    };
    EXPECT_TRUE(repo_->aIndexSaga());
    verifier(*repo_);
    c().executer(QStringLiteral("DROP INDEX idx_vod_saga;"));
    Repo sansIndex(*db_);
    EXPECT_FALSE(sansIndex.aIndexSaga());
    verifier(sansIndex);
}

TEST(ScoreDeSimilarite, Table)
{
    const QStringList ab{QStringLiteral("A"), QStringLiteral("B")};
    const QStringList a{QStringLiteral("A")};
    const QStringList c{QStringLiteral("C")};
    const std::optional<QString> fr = QStringLiteral("FR");
    const struct {
        std::optional<qint64> anRef, an;
        QStringList genres;
        bool categorie;
        std::optional<QString> pays;
        int gens;
        double score;
    } cas[] = {
        {2000, 2010, a, true, fr, 3, 3.25},
        {2000, 2011, a, false, fr, 1, 2.0},
        {2000, 2000, ab, false, std::nullopt, 2, 3.5},
        {std::nullopt, 2000, a, false, std::nullopt, 0, 1.0},
        {2000, 2000, c, true, fr, 5, 0.0},
        {2000, 2000, {}, true, fr, 5, 0.0},
    };
    for (const auto &k : cas)
        EXPECT_DOUBLE_EQ(Repo::scoreSimilarite(k.anRef, k.an, ab, k.genres, k.categorie, fr, k.pays, k.gens),
                         k.score)
            << k.score;
}

class Similaires : public RechercheCatalogue {
protected:
    // A film with its metadata row (genres as a JSON list text).
    qint64 film(const QString &g, const QString &genres, std::optional<qint64> votes = 100,
                std::optional<QString> cat = QStringLiteral("c1"), std::optional<double> note = std::nullopt)
    {
        const qint64 id = ajouterFilm(c(), {.groupKey = g, .addedTs = 1, .catId = cat, .rating = note});
        if (!genres.isEmpty())
            ajouterFiche(c(), {.groupKey = g, .tmdbId = id, .voteCount = votes, .genres = genres,
                               .releaseDate = QStringLiteral("2001-01-01")});
        return id;
    }
};

TEST_F(Similaires, CoupeAMoitieEtRangeeMinimale)
{
    const qint64 ref = film(QStringLiteral("ref"), QStringLiteral(R"(["A","B"])"));
    // Best: same genres, year, country and category, 3.25; the cut is at 1.625.
    for (int i = 0; i < 5; ++i)
        film(QStringLiteral("pareil") + QString::number(i), QStringLiteral(R"(["A","B"])"), 100 - i);
    // {A} of {A, B}, same year: 1.0 + 0.5 + 0.25 = 1.75, kept.
    film(QStringLiteral("moitie"), QStringLiteral(R"(["A"])"));
    // {A, C, D} of {A, B}, other country: 2/4 + 0.5 + 0.25 = 1.25, below the cut.
    film(QStringLiteral("loin"), QStringLiteral(R"(["A","C","D"])"));
    // No shared genre: never a candidate.
    film(QStringLiteral("autre"), QStringLiteral(R"(["Z"])"));
    c().executer(QStringLiteral("UPDATE tmdb_cache SET extra_json = json_set(extra_json, '$.country', 'FR') "
                                "WHERE group_key NOT IN ('moitie', 'loin');"));

    const VodItem reference = *repo_->vodByPk(ref);
    std::vector<VodItem> row = repo_->similarMovies(reference);
    EXPECT_THAT(noms(row), ElementsAre("pareil0", "pareil1", "pareil2", "pareil3", "pareil4", "moitie"));

    // Five works left after merging versions: no row at all.
    c().executer(QStringLiteral("DELETE FROM tmdb_cache WHERE group_key = 'moitie';"));
    Repo frais(*db_);
    EXPECT_TRUE(frais.similarMovies(reference).empty());
}

TEST_F(Similaires, RepliSurLaCategorie)
{
    const qint64 sansFiche = film(QStringLiteral("ref"), {});
    film(QStringLiteral("b"), {}, std::nullopt, QStringLiteral("c1"), 7.0);
    film(QStringLiteral("a"), {}, std::nullopt, QStringLiteral("c1"), std::nullopt);
    film(QStringLiteral("c"), {}, std::nullopt, QStringLiteral("c1"), 9.0);
    film(QStringLiteral("ailleurs"), {}, std::nullopt, QStringLiteral("c2"), 9.5);
    const qint64 sansCategorie = film(QStringLiteral("seul"), {}, std::nullopt, std::nullopt);

    EXPECT_THAT(noms(repo_->similarMovies(*repo_->vodByPk(sansFiche))), ElementsAre("c", "b", "a"));
    EXPECT_TRUE(repo_->similarMovies(*repo_->vodByPk(sansCategorie)).empty());
    // An empty genre list falls back the same way.
    ajouterFiche(c(), {.groupKey = QStringLiteral("ref"), .tmdbId = 1, .genres = QStringLiteral("[]")});
    Repo frais(*db_);
    EXPECT_THAT(noms(frais.similarMovies(*frais.vodByPk(sansFiche))), ElementsAre("c", "b", "a"));
}

} // namespace
