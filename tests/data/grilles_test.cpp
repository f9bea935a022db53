// labels: db
// The films and series browse grids over a real catalogue file whose works
// projection and cross tables are built by the program's own rebuild: every
// fast reader gives the pages of the grouped catalogue query, the fast tables
// switch themselves off when they meet a hole, the freshness guard says why
// the cross tables do not serve, and no request text reaches the SQL.
#include "core/db.h"
#include "data/projection/croisements.h"
#include "data/projection/croisements_par_tranches.h"
#include "data/projection/projection_oeuvres.h"
#include "data/repo/repo.h"
#include "support/oeuvres_de_test.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace quelso;

namespace {

// Both sizes are multiples of 120, so the cycles of eight labels and twenty categories come out
// even: 1200 films in each category. At two works for three rows, the 24000 films make works 0 to
// 15999. A size must not be a multiple of 7919 or 104729, the two primes that scatter ratings and
// arrival times below, or ties would appear.
constexpr int kFilms = 24000;
constexpr int kSeries = 12000;

// A catalogue without ties in the sort columns: every row has its own arrival
// time and rating, every work its own name; about 1.5 rows per work with
// version labels of every class, twenty categories of which one is hidden, and
// metadata (with genres, and some without) for half of the works.
void remplir(Connexion &c)
{
    // The empty entry is stored as a NULL version label, which the version filters must cope with
    // too. Neighbouring rows get different labels, so a work of two rows mixes classes: rows 0 and
    // 1, both of work 0, are "FR 1080p" and "MULTI 4K".
    static const std::array<std::optional<QString>, 8> etiquettes = {
        QStringLiteral("FR 1080p"), QStringLiteral("MULTI 4K"),     QStringLiteral("VOSTFR"),
        QStringLiteral("VO"),       QStringLiteral("4K HDR DV"),    std::nullopt,
        QStringLiteral("VOSTFR 2160p"), QStringLiteral("DOLBY VISION MULTI")};
    // All rows go in under one transaction, since a commit for each of some 36000 rows would be
    // very slow. The two rebuilds come after the COMMIT and so work from the finished catalogue.
    c.executer(QStringLiteral("BEGIN;"));
    test::ajouterSource(c, 1);
    struct Table {
        QString table, flux, prefixe, itemType;
        int n;
    };
    for (const Table &t : {Table{"vod", "stream_id", "film", "movie", kFilms},
                           Table{"series", "series_id", "serie", "tv", kSeries}}) {
        auto ins = c.preparer(QStringLiteral("INSERT INTO ") + t.table + QStringLiteral("(source_id, ") + t.flux
                              + QStringLiteral(", name, clean_name, group_key, version_label, cat_id, rating, "
                                               "added_ts, year) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, 2000);"));
        for (int i = 0; i < t.n; ++i) {
            // Integer division gives rows 0, 1, 2, 3, 4, 5 the works 0, 0, 1, 2, 2, 3: works of
            // two rows alternate with works of one.
            const int w = i * 2 / 3;
            // The work number is padded to five digits so that the text order of the names is also
            // their numeric order; both sizes stay below 100000 works.
            const QString nom = QStringLiteral("Titre %1 %2").arg(t.prefixe).arg(w, 5, 10, QLatin1Char('0'));
            const std::optional<QString> &e = etiquettes[size_t(i % 8)];
            // Multiplying by a prime that shares no factor with t.n and taking the remainder
            // visits each value from 0 to t.n - 1 once. Ratings are therefore distinct in [1, 10),
            // and arrival times are distinct and 10 s apart. For films, row 1 gets 1 + 7919 * 9 /
            // 24000, about 3.97. The values follow the order of the eight placeholders.
            ins.executer({QString(t.prefixe + QString::number(i)), nom, nom, nom.toLower(), e ? ValeurSql(*e) : ValeurSql(),
                          QString::number(i % 20), 1.0 + double((qint64(i) * 7919) % t.n) * 9.0 / t.n,
                          1600000000 + ((qint64(i) * 104729) % t.n) * 10});
            // SQLite refuses new values on a statement that has run and has not been reset, so
            // this must happen before the next row.
            ins.reinitialiser();
        }
        // Steps of two give metadata to the even works; the odd ones have none at all. The group
        // key is built exactly as for the rows above, because it is what ties the metadata to the
        // work.
        for (int w = 0; w < t.n * 2 / 3; w += 2) {
            const QString nom = QStringLiteral("Titre %1 %2").arg(t.prefixe).arg(w, 5, 10, QLatin1Char('0'));
            // Among even works the pattern repeats every twelve: 0 and 6 have an empty list, 4 and
            // 8 have Drame and Action, 2 and 10 have Comedie. A request for works without genre
            // thus meets both an empty list and missing metadata.
            const QString genres = w % 6 == 0   ? QStringLiteral("[]")
                                   : w % 4 == 0 ? QStringLiteral("[\"Drame\",\"Action\"]")
                                                : QStringLiteral("[\"Comedie\"]");
            test::ajouterFiche(c, {.groupKey = nom.toLower(), .itemType = t.itemType, .tmdbId = w + 1, .title = nom,
                                   .rating = 5.0 + (w % 40) / 10.0, .voteCount = 10 + w % 500, .genres = genres});
        }
    }
    // Hiding a category can take away part of a work: film rows 6 and 7 are both work 4, but row 7
    // alone is in category 7. The readers compared below have to agree on such works as well.
    test::masquerCategorie(c, 1, QStringLiteral("vod"), QStringLiteral("7"));
    test::masquerCategorie(c, 1, QStringLiteral("series"), QStringLiteral("11"));
    c.executer(QStringLiteral("COMMIT;"));
    // The order matters: the cross tables record which projection they were built from, and they
    // count as out of date once it is rebuilt. A failure here leaves this function, and GoogleTest
    // then skips the test body because the fatal failure happened during SetUp.
    ASSERT_TRUE(refaireProjection(c, QStringLiteral("essai")));
    ASSERT_TRUE(refaireCroisements(c, QStringLiteral("essai")));
}

// The grid rows the test compares: ids in page order, and whether more follow.
template <class T>
QString apercu(const PageDOeuvres<T> &page)
{
    QStringList ids;
    for (const T &item : page.items)
        ids << QString::number(item.id);
    // The prefix puts the "more follows" flag into the compared text, so two pages with the same
    // ids but a different flag are unequal.
    return (page.aSuite ? QStringLiteral("suite:") : QStringLiteral("fin:")) + ids.join(QLatin1Char(','));
}

struct Requete {
    std::optional<QString> catId;
    std::optional<QString> genre;
    bool sansGenre = false;
    TorvQualite qualite = TorvQualite::toutes;
    TorvVersion version = TorvVersion::toutes;
    QString tri;
    int limit = 500;
    int offset = 0;

    std::string nom() const
    {
        return QStringLiteral("cat=%1 genre=%2 sansGenre=%3 %4 %5 tri=%6 offset=%7")
            .arg(catId.value_or("-"), genre.value_or("-"))
            .arg(sansGenre)
            .arg(texteDe(qualite), texteDe(version), tri)
            .arg(offset)
            .toStdString();
    }
};

// The page calls take quality, no-genre flag, sort and version in an order that differs from the
// fields of Requete, so a new field has to be passed by position with care.
QString films(Repo &repo, const Requete &r)
{
    return apercu(repo.moviesPage(r.catId, r.genre, r.limit, r.offset, r.qualite, r.sansGenre, r.tri, r.version));
}
QString series(Repo &repo, const Requete &r)
{
    return apercu(
        repo.seriesBrowsePage(r.catId, r.genre, r.limit, r.offset, r.qualite, r.sansGenre, r.tri, r.version));
}

class Grilles : public test::AvecCatalogue {
protected:
    // GoogleTest calls this through the fixture's own name, so the empty version hides any
    // inherited one. The catalogue is filled again for each test in SetUp, because several tests
    // delete rows or spoil the stored states.
    static void SetUpTestSuite() {}
    void SetUp() override
    {
        test::AvecCatalogue::SetUp();
        remplir(c());
    }
    // Keeps the log lines about which reader serves the version filters, in the order they were
    // written; other log lines would upset the exact comparisons made on this list.
    QStringList lignesGrille() const
    {
        QStringList l;
        for (const QString &ligne : journalDuTest())
            if (ligne.startsWith(QStringLiteral("grille: ")))
                l << ligne;
        return l;
    }
};

const QString kTris[] = {QStringLiteral("added_ts DESC"), QStringLiteral("rating DESC, added_ts DESC"),
                         QStringLiteral("clean_name ASC")};

TEST_F(Grilles, ChaqueLecteurRapideDonneLesPagesDeLaFormeGroupee)
{
    Repo rapide(*db_);
    Repo lent(*db_);
    // Both objects read the same file, but this one is forced onto the grouped query and so
    // supplies the expected pages throughout the test.
    lent.poserGrillesParAncienneForme(true);
    const TorvQualite qualites[] = {TorvQualite::toutes, TorvQualite::quatreK, TorvQualite::dolbyVision};
    const TorvVersion versions[] = {TorvVersion::toutes, TorvVersion::doublee, TorvVersion::sousTitree};
    int pagesPleines = 0;
    // The loops make 2 * 3 * 3 * 3 * 3 * 2 = 324 film requests. The value g stands for no genre
    // filter, the genre Drame, or works without genre.
    for (const std::optional<QString> &cat : {std::optional<QString>{}, std::optional<QString>{"3"}})
        for (int g = 0; g < 3; ++g)
            for (const TorvQualite q : qualites)
                for (const TorvVersion v : versions)
                    for (const QString &tri : kTris)
                        for (const int offset : {0, 500}) {
                            Requete r{cat, g == 1 ? std::optional<QString>("Drame") : std::nullopt, g == 2, q, v, tri,
                                      500, offset};
                            const QString attendu = films(lent, r);
                            ASSERT_EQ(films(rapide, r), attendu) << "films " << r.nom();
                            // Series are compared on the first page without category, which adds
                            // 81 requests and keeps the run shorter.
                            if (offset == 0 && !cat) {
                                ASSERT_EQ(series(rapide, r), series(lent, r)) << "series " << r.nom();
                            }
                            // Ids are joined by commas, so 400 commas mean at least 401 works on
                            // the page. Narrow filters give shorter pages, hence a count of full
                            // ones rather than a demand on each request.
                            pagesPleines += attendu.count(QLatin1Char(',')) >= 400 ? 1 : 0;
                        }
    // The comparison is worth something only on full pages, and with the
    // fast tables still armed at the end (nothing fell back in silence).
    EXPECT_GT(pagesPleines, 100);
    // Switching a fast table off removes its key from the store, as the tests on holes further
    // down check. A key still present after all requests means that no reader had to give up on
    // its table.
    EXPECT_TRUE(test::kv(c(), QStringLiteral("oeuvres.etat")));
    EXPECT_TRUE(test::kv(c(), QStringLiteral("oeuvres.classes")));
    EXPECT_TRUE(lignesGrille().contains(QStringLiteral("grille: filtres de version servis par les croisements")));
}

TEST_F(Grilles, LaPageLitDepuisLeHautEtSauteLesPremieresOeuvres)
{
    Repo repo(*db_);
    std::vector<qint64> demandes;
    // Stands in for the SQL of a grid and notes how many rows each call asks for, which shows how
    // pageOeuvres reads without looking inside it.
    auto lecteur = [&](qint64 n) {
        demandes.push_back(n);
        return repo.lire(QStringLiteral("SELECT * FROM vod ORDER BY id LIMIT ?;"), {n});
    };
    EXPECT_TRUE(repo.pageOeuvres(QStringLiteral("movie"), 0, lecteur, 0).items.empty());
    EXPECT_FALSE(repo.pageOeuvres(QStringLiteral("movie"), 0, lecteur, 0).aSuite);
    EXPECT_TRUE(demandes.empty());

    const auto page = repo.pageOeuvres(QStringLiteral("movie"), 500, lecteur, 500);
    // A limit of 500 at offset 500 becomes one read of 1000 rows from the top. Starting the read
    // at row 500 would lose sight of works already met on the page before.
    EXPECT_EQ(demandes, std::vector<qint64>{1000});
    EXPECT_TRUE(page.aSuite);
    // Versions of one work follow each other in id order: the page holds the
    // works first met at position 500 or later, a work begun before left out.
    QSet<QString> avant;
    QStringList attendus;
    // This call also appends to demandes, so it has to stay after the check on the requested
    // sizes.
    const auto lues = lecteur(1000);
    for (size_t i = 0; i < lues.size(); ++i) {
        const QString g = lues[i].valeur(QStringLiteral("group_key")).texte();
        if (!avant.contains(g) && i >= 500)
            attendus << g;
        avant.insert(g);
    }
    QStringList obtenus;
    for (const LigneSql &l : page.items)
        obtenus << l.valeur(QStringLiteral("group_key")).texte();
    EXPECT_EQ(obtenus, attendus);
    // Rows 500 to 999 belong to works 333 to 666, which makes 334 works: at about 1.5 rows per
    // work, a page holds fewer works than its limit in rows.
    EXPECT_GT(obtenus.size(), 300);

    // The public call with nothing to read runs no statement at all.
    const auto vide = repo.moviesPage(std::nullopt, std::nullopt, 0, 0, TorvQualite::toutes, false,
                                      QStringLiteral("clean_name ASC"), TorvVersion::toutes);
    EXPECT_FALSE(vide.aSuite);
    EXPECT_TRUE(vide.items.empty());
}

TEST_F(Grilles, LeStatutDesCroisementsEstNoteUneFoisParChangement)
{
    Repo repo(*db_);
    const Requete r{std::nullopt, std::nullopt, false, TorvQualite::quatreK, TorvVersion::toutes,
                    QStringLiteral("clean_name ASC")};
    const QString sql = repo.sqlClassePourTest({std::nullopt, QStringLiteral("movie"), r.qualite, false, r.version},
                                               Genre::vod, *triCroisePourTest(r.tri));
    // Checks that the generated statement reads the cross table, in which quality 4K with any
    // version is class 3. The test on an emptied class relies on that same number.
    EXPECT_TRUE(sql.contains(QStringLiteral("FROM oeuvres_vod_classe o"))) << sql.toStdString();
    EXPECT_EQ(numeroDeClasse(r.qualite, r.version), 3);
    const QString attendu = films(repo, r);
    films(repo, r);
    EXPECT_EQ(lignesGrille(), QStringList{"grille: filtres de version servis par les croisements"});

    // Child mode moves the same request to the grouped form. Two reads add a single line, because
    // the status is logged when it changes and not at each page.
    repo.poserKidsMode(true);
    films(repo, r);
    films(repo, r);
    EXPECT_EQ(lignesGrille(), (QStringList{"grille: filtres de version servis par les croisements",
                                           "grille: filtres de version servis par l ancienne forme - mode enfant"}));
    EXPECT_EQ(texteDe(TorvQualite::quatreK), QStringLiteral("TorvQualite.quatreK"));
    EXPECT_EQ(texteDe(TorvVersion::sousTitree), QStringLiteral("TorvVersion.sousTitree"));
}

TEST_F(Grilles, LaGardeDitPourquoiLesCroisementsNeServentPas)
{
    const QString classes = test::kv(c(), QStringLiteral("oeuvres.classes")).value();
    const auto etat = EtatCroisements::decoder(classes).value();
    // Both variants are valid states with one field altered, so they get past decoding and reach
    // the later comparisons: first the fingerprint of the filters, then the identity of the
    // projection.
    EtatCroisements autreRecette = etat;
    autreRecette.empreinte = QStringLiteral("0000");
    EtatCroisements autreProjection = etat;
    autreProjection.principal = QStringLiteral("1|x|0|0|0|0|0|0|0");
    struct Cas {
        std::optional<QString> valeur;
        QString raison;
    };
    const Cas cas[] = {
        {std::nullopt, "croisements absents (jamais batis depuis l import, ou eteints)"},
        {QStringLiteral("construction|abc"), "croisements en construction (ou construction interrompue)"},
        {QStringLiteral("1|illisible"), "croisements illisibles"},
        {autreRecette.encoder(), "croisements batis avec d autres filtres"},
        {autreProjection.encoder(), "croisements perimes (projection d oeuvres refaite depuis)"},
    };
    const Requete r{std::nullopt, std::nullopt, false, TorvQualite::toutes, TorvVersion::sousTitree,
                    QStringLiteral("rating DESC, added_ts DESC")};
    Repo lent(*db_);
    lent.poserGrillesParAncienneForme(true);
    const QString attendu = films(lent, r);
    for (const Cas &k : cas) {
        if (k.valeur)
            db_->setKv(QStringLiteral("oeuvres.classes"), *k.valeur);
        else
            db_->supprimerKv(QStringLiteral("oeuvres.classes"));
        // A new Repo has not logged any status yet, so its first page must add exactly one line,
        // and that line must carry the reason of this case.
        Repo repo(*db_);
        const qsizetype avant = lignesGrille().size();
        EXPECT_EQ(films(repo, r), attendu) << k.raison.toStdString();
        ASSERT_EQ(lignesGrille().size(), avant + 1);
        EXPECT_EQ(lignesGrille().last(), "grille: filtres de version servis par l ancienne forme - " + k.raison);
    }
    // The projection itself stale: neither fast table serves.
    db_->setKv(QStringLiteral("oeuvres.classes"), classes);
    // The valid cross state is put back first, so that the reason logged next can come from the
    // projection alone. The changed catalogue epoch makes the projection stale, and the cross
    // tables built on it fall with it.
    db_->setKv(QStringLiteral("catalogue.epoque"), QStringLiteral("99"));
    Repo repo(*db_);
    EXPECT_EQ(films(repo, r), attendu);
    EXPECT_EQ(lignesGrille().last(),
              "grille: filtres de version servis par l ancienne forme - projection d oeuvres non servable");
}

TEST_F(Grilles, UneLigneDisparueEteintLaProjectionEtLaPageResteJuste)
{
    const Requete r{std::nullopt, std::nullopt, false, TorvQualite::toutes, TorvVersion::toutes,
                    QStringLiteral("rating DESC, added_ts DESC"), 100, 0};
    Repo repo(*db_);
    Repo lent(*db_);
    lent.poserGrillesParAncienneForme(true);
    // The representative of the top work, deleted by another connection; its
    // work keeps other rows.
    const qint64 rep = c().valeur(QStringLiteral("SELECT rep FROM oeuvres_vod o JOIN vod v ON v.id = o.rep "
                                                 "WHERE (SELECT COUNT(*) FROM vod w WHERE w.group_key = o.group_key) > 1 "
                                                 "ORDER BY o.rating DESC LIMIT 1;"))
                            ->entier();
    test::dansUnAutreFil(fichier(), [&](Connexion &autre) {
        autre.executer(QStringLiteral("DELETE FROM vod WHERE id = ?;"), {rep});
    });
    // The highest id did not move, so the guard still trusts the projection.
    EXPECT_EQ(films(repo, r), films(lent, r));
    EXPECT_FALSE(test::kv(c(), QStringLiteral("oeuvres.etat")));
    EXPECT_TRUE(journalDuTest().contains(QStringLiteral(
        "projection: chemin rapide ETEINT - TROU : la ligne %1 de vod est introuvable - un chemin d ecriture ne "
        "rebatit pas la projection")
                                             .arg(rep)));
}

TEST_F(Grilles, UneClasseVideeEteintLesCroisementsEtLeRepliSert)
{
    // The recorded state says how many works class 3 holds. Emptying the table behind its back
    // leaves that number in place, so an empty read can be told from a class that really has no
    // works.
    const qint64 annonce =
        EtatCroisements::decoder(test::kv(c(), QStringLiteral("oeuvres.classes"))).value().compteDe(Genre::vod, 3);
    ASSERT_GT(annonce, 0);
    test::dansUnAutreFil(fichier(), [](Connexion &autre) {
        autre.executer(QStringLiteral("DELETE FROM oeuvres_vod_classe WHERE classe = 3;"));
    });
    const Requete r{std::nullopt, std::nullopt, false, TorvQualite::quatreK, TorvVersion::toutes,
                    QStringLiteral("clean_name ASC"), 200, 0};
    Repo repo(*db_);
    Repo lent(*db_);
    lent.poserGrillesParAncienneForme(true);
    EXPECT_EQ(films(repo, r), films(lent, r));
    EXPECT_FALSE(test::kv(c(), QStringLiteral("oeuvres.classes")));
    // Only the cross tables are switched off; the projection was not at fault and stays in
    // service.
    EXPECT_TRUE(test::kv(c(), QStringLiteral("oeuvres.etat")));
    EXPECT_TRUE(journalDuTest().contains(
        QStringLiteral("croisements: ETEINTS - croisement 3 de vod VIDE alors qu il annonce %1 oeuvres").arg(annonce)));
}

TEST_F(Grilles, AucunTexteDeLaRequeteNAtteintLeSql)
{
    Repo repo(*db_);
    const qint64 avant = nombre(QStringLiteral("SELECT COUNT(*) FROM vod;"));
    struct Cas {
        std::optional<QString> catId;
        QString tri;
    };
    // The first case is a sort that exists but is refused when a category is given; the others are
    // not accepted sorts at all. Each must throw before a statement is built from the text.
    const Cas cas[] = {{QStringLiteral("3"), QStringLiteral("BAYES DESC")},
                       {std::nullopt, QStringLiteral("added_ts DESC; DROP TABLE vod")},
                       {QStringLiteral("3"), QStringLiteral("added_ts DESC; DROP TABLE vod")},
                       {std::nullopt, QStringLiteral("rowid")}};
    for (const Cas &k : cas) {
        const qint64 lectures = nombre(QStringLiteral("SELECT COUNT(*) FROM vod;"));
        EXPECT_THROW(repo.moviesPage(k.catId, std::nullopt, 50, 0, TorvQualite::toutes, false, k.tri,
                                     TorvVersion::toutes),
                     TriNonServi)
            << k.tri.toStdString();
        EXPECT_EQ(lectures, avant);
    }
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM vod;")), avant);
    // A category and a genre pattern are values, never SQL.
    const auto page = repo.moviesPage(QStringLiteral("3' OR 1=1 --"), QStringLiteral("\" OR 1=1 --"), 50, 0,
                                      TorvQualite::toutes, false, QStringLiteral("  clean_name   asc "),
                                      TorvVersion::toutes);
    EXPECT_TRUE(page.items.empty());
}

} // namespace

// The Bayesian order on a small metadata cache, under the French locale too.
class OrdreBayesien : public test::AvecCatalogue {};

TEST_F(OrdreBayesien, MoyenneEtMedianeEcritesAvecUnPoint)
{
    // 22 rated films: vote counts 10..220 by 10 (the one at position 11 is
    // 120), eleven ratings of 7 and eleven of 6.
    for (int i = 0; i < 22; ++i)
        test::ajouterFiche(c(), {.groupKey = QStringLiteral("f%1").arg(i), .tmdbId = i + 1,
                                 .rating = i % 2 == 0 ? 7.0 : 6.0, .voteCount = 10 + i * 10});
    // The mean is 6.5 and the vote count at position 11 is 120. A film at 7 with 10 votes scores
    // (70 + 780) / 130, about 6.54, and one at 6 with 220 votes (1320 + 780) / 340, about 6.18. A
    // work without metadata gets the mean itself. The group key settles the remaining ties.
    const QString attendu = QStringLiteral(
        "(COALESCE(o.votes_tmdb, 0) * COALESCE(o.note_tmdb, 6.5000) + 120 * 6.5000) / (COALESCE(o.votes_tmdb, 0) + "
        "120) DESC, o.votes_tmdb DESC, o.group_key");
    {
        Repo repo(*db_);
        EXPECT_EQ(repo.ordreBayesien(Genre::vod), attendu);
        EXPECT_EQ(repo.triProjete(QStringLiteral("bayes  desc"), Genre::vod), attendu);
    }
    // French writes 6,5000, and a comma inside the SQL would split the expression. The C locale
    // and Qt's default locale are set separately because number formatting may go through either.
    ASSERT_TRUE(std::setlocale(LC_ALL, "fr_FR.UTF-8")) << "the fr_FR.UTF-8 locale is missing";
    const QLocale avant;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    {
        Repo repo(*db_);
        EXPECT_EQ(repo.ordreBayesien(Genre::vod), attendu);
    }
    QLocale::setDefault(avant);
    std::setlocale(LC_ALL, "C");

    // Under 20 rated rows: no parameters.
    c().executer(QStringLiteral("DELETE FROM tmdb_cache WHERE group_key IN ('f1', 'f2', 'f3');"));
    Repo repo(*db_);
    EXPECT_FALSE(repo.parametresBayesiens(Genre::vod));
    EXPECT_EQ(repo.ordreBayesien(Genre::vod), QStringLiteral("o.note_tmdb DESC, o.added_ts DESC, o.group_key"));
}
