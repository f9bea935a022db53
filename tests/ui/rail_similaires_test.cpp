// labels: ui
// The similar-titles rail: its order (saga titles, then similar titles not
// among them, then the other kind's saga), its cards' marks, which re-read
// answers count, and on the film page over a real container the rail built
// one frame after the record.
#include "app/suite_du_demarrage.h"
#include "data/etat/entrees.h"
#include "data/etat/memoires.h"
#include "widgets/ouverture_des_fiches.h"
#include "features/detail/rail_des_similaires.h"
#include "support/banc_de_fiche_film.h"
#include "support/boucle_du_fil.h"
#include "platform/horloge_images.h"
#include "support/fenetre_qml_gui.h"

#include <gtest/gtest.h>

using namespace quelso;
namespace {

// Titles are matched by groupKey, the lower-cased name, and not by id. Two films built with the
// same groupe but different ids therefore stand for one title, which is how the tests make
// duplicates.
VodItem film(qint64 id, const QString &groupe, std::optional<qint64> annee = std::nullopt)
{
    VodItem v;
    v.id = id;
    v.streamId = QString::number(id * 10);
    v.cleanName = groupe;
    v.groupKey = groupe.toLower();
    v.year = annee;
    return v;
}

SeriesItem serie(qint64 id, const QString &groupe)
{
    SeriesItem s;
    s.id = id;
    s.cleanName = groupe;
    s.groupKey = groupe.toLower();
    return s;
}

QStringList titres(const QList<CarteSimilaire> &cartes)
{
    QStringList l;
    for (const CarteSimilaire &c : cartes)
        l.append(c.titre);
    return l;
}

// Walks one rail of eight cards through both steps: sagaPuisSimilaires() joins the films and drops
// repeats, then cartesDesSimilaires() appends the series and sets the marks.
TEST(RailDesSimilaires, SagaPuisSimilairesPuisLAutreGenreAvecLeursMarques)
{
    const std::vector<VodItem> saga{film(1, QStringLiteral("A1")), film(2, QStringLiteral("A2"))};
    // Film 9 repeats the groupe of saga film 2, so it must vanish from the similar part although
    // its id is new.
    const std::vector<VodItem> similaires{film(3, QStringLiteral("B")), film(4, QStringLiteral("C")),
                                          film(9, QStringLiteral("A2")), film(5, QStringLiteral("D"), 2019),
                                          film(6, QStringLiteral("E"))};
    const std::vector<SeriesItem> sagaSeries{serie(7, QStringLiteral("S")), serie(8, QStringLiteral("D"))};
    // The sets hold group keys, hence the lower case: "d" matches film 5, titled D, and "s"
    // matches series 7, titled S.
    MarquesDesSimilaires marques{.filmsVus = {QStringLiteral("d")},
                                 .seriesVues = {QStringLiteral("s")},
                                 .nouveauxFilms = {QStringLiteral("d")},
                                 .nouvellesSeries = {}};
    const QList<CarteSimilaire> cartes = cartesDesSimilaires(sagaPuisSimilaires(saga, similaires), sagaSeries, marques);
    // D appears twice because film 5 and series 8 are of different kinds: repeats are dropped
    // among the films, not between films and series.
    EXPECT_EQ(titres(cartes), (QStringList{"A1", "A2", "B", "C", "D", "E", "S", "D"}));
    struct Cas { int i; const char *genre; qint64 id; bool vu; bool nouveau; };
    // Here i is the place in the finished rail. Film 5 is sixth of the joined inputs but sits at
    // index 4, since film 9 before it was dropped. Index 1 holding id 2 shows that the saga's copy
    // of A2 is the one kept.
    for (const Cas &c : {Cas{1, "film", 2, false, false}, Cas{4, "film", 5, true, true}, Cas{6, "serie", 7, true, false},
                         // A series card takes its marks from the series sets, even under a watched film's key.
                         Cas{7, "serie", 8, false, false}}) {
        const CarteSimilaire &m = cartes.at(c.i);
        EXPECT_EQ(m.genre, QLatin1String(c.genre)) << c.i;
        EXPECT_EQ(m.id, c.id) << c.i;
        EXPECT_EQ(m.vu, c.vu) << c.i;
        EXPECT_EQ(m.nouveau, c.nouveau) << c.i;
    }
    EXPECT_EQ(cartes.at(4).annee, 2019);

    // A similar series that is also a saga series shows once, in the saga's place.
    const auto series = sagaPuisSimilaires(std::vector{serie(1, QStringLiteral("X"))},
                                           std::vector{serie(2, QStringLiteral("Y")), serie(3, QStringLiteral("X"))});
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[0].id, 1);
}

// Drives the re-read rules without a page: construire() gives the catalogue version to re-read
// for, or nothing, and appliquer() tells whether an answer was taken.
TEST(RailDesSimilaires, RelecturesRetenuesOuIgnorees)
{
    SimilairesDeLaSerie rail;
    // The last argument is the length of the saga head. That first title stays through a re-read,
    // and only what follows it can be replaced.
    rail.prendre({serie(1, QStringLiteral("Saga")), serie(2, QStringLiteral("Old"))}, 1);
    EXPECT_FALSE(rail.construire(4)) << "the first build never re-reads";
    EXPECT_FALSE(rail.construire(4));
    EXPECT_EQ(rail.construire(5), 5);
    // Version 6 is asked for while 5 is still unanswered, so from here only an answer for 6 can
    // count.
    EXPECT_EQ(rail.construire(6), 6);
    const std::vector<SeriesItem> neuve{serie(3, QStringLiteral("New")), serie(4, QStringLiteral("Saga"))};
    EXPECT_FALSE(rail.appliquer(5, neuve)) << "an answer for an overtaken version";
    EXPECT_FALSE(rail.appliquer(6, std::nullopt));
    EXPECT_FALSE(rail.appliquer(6, std::vector<SeriesItem>{}));
    // The three refused answers must leave the list as it was, with Old (id 2) still behind the
    // saga head.
    ASSERT_EQ(rail.titres().size(), 2u);
    EXPECT_EQ(rail.titres()[1].id, 2);
    EXPECT_TRUE(rail.appliquer(6, neuve));
    // Of the two titles in the answer only New is added: series 4 has the key of series 1, already
    // in the head, so the list is ids 1 and 3.
    ASSERT_EQ(rail.titres().size(), 2u);
    EXPECT_EQ(rail.titres()[0].id, 1);
    EXPECT_EQ(rail.titres()[1].id, 3);
    rail.prendre({serie(1, QStringLiteral("Saga")), serie(2, QStringLiteral("Old"))}, 1);
    EXPECT_EQ(rail.titres()[1].id, 2) << "the page's next build shows its list again";
}

constexpr const char *kPage = R"(
import QtQuick
Window { width: 640; height: 400; visible: true; Item { objectName: "page"; anchors.fill: parent } })";

// Runs the real page state with its two sources of delay held by the test: frames pass only
// through images_.image(), and background jobs wait in fond_ until a test answers them.
class RailDuFilm : public test::BancDeFicheFilm {
protected:
    void SetUp() override
    {
        poserHorlogeDImages(&images_);
        monter([](QString, QString, std::optional<qint64>) -> QCoro::Task<std::optional<TmdbInfo>> { co_return std::nullopt; });
        // The deleter does nothing because fond_ is a member of the fixture; the container must
        // not destroy it when it lets go of the pointer.
        k().remplacer(executeurDeFondProvider, [this](Creation &) {
            return std::shared_ptr<ExecuteurDeFond>(&fond_, [](ExecuteurDeFond *) {});
        });
    }
    void TearDown() override
    {
        // The page state goes first, while the window, the frame clock and the executor it works
        // with still exist. Left to the members' own destruction, which runs in reverse order of
        // declaration, images_ and fond_ would go before it.
        etat_.reset();
        poserHorlogeDImages(nullptr);
        fenetre_.reset();
        fond_.fermer();
        demonter();
    }
    // Gives positions among all the jobs fond_ has received, not among the re-reads alone, so they
    // can be passed straight to demande() and repondreAvec().
    QList<qsizetype> relectures() const
    {
        QList<qsizetype> l;
        for (qsizetype i = 0; i < fond_.recues(); ++i)
            if (fond_.file(i) == u"fiche.similaires.films")
                l.append(i);
        return l;
    }
    QStringList montres() const { return titres(etat_->vue().similaires); }
    // Opens the page of film 42 over a record with these relatives, kept in the record memory.
    void ouvrir(std::vector<VodItem> sagaFilms, std::vector<SeriesItem> sagaSeries, std::vector<VodItem> similaires)
    {
        FicheFilm f;
        f.demande = f.version = film(42, QStringLiteral("Le Film"));
        f.versions = {f.version};
        f.tmdb = {true, maintenantLocal().toSecsSinceEpoch(), TmdbInfo{.tmdbId = 5, .versionDetails = 1}};
        f.saga.films = std::move(sagaFilms);
        f.saga.series = std::move(sagaSeries);
        f.similaires = std::move(similaires);
        // The record has to be in the memory before demarrer(), so that the page opens on these
        // relatives.
        k().lire(memoireFichesProvider).garder(cleFilm(k(), 42), f);

        fenetre_ = std::make_unique<test::FenetreQml>(kPage);
        ASSERT_TRUE(fenetre_->ok());
        etat_ = std::make_unique<MovieDetailPageState>();
        etat_->setPage(fenetre_->item(QStringLiteral("page")));
        etat_->setPk(42);
        etat_->demarrer();
    }
    void leverLeCatalogue() { k().poser(catalogVersionProvider, k().lire(catalogVersionProvider) + 1); }

    std::unique_ptr<test::FenetreQml> fenetre_;
    std::unique_ptr<MovieDetailPageState> etat_;
    test::ExecuteurRetenu fond_;
    HorlogeDImagesFactice images_;
};

TEST_F(RailDuFilm, RailMonteUneImageApresLaFicheDansLOrdre)
{
    ouvrir({film(1, QStringLiteral("A1")), film(2, QStringLiteral("A2"))}, {serie(7, QStringLiteral("S"))},
           {film(3, QStringLiteral("B")), film(9, QStringLiteral("A2"))});
    // A failed ASSERT inside ouvrir() returns from that helper only, so the test checks for itself
    // that the page state exists before using it.
    ASSERT_TRUE(etat_);
    EXPECT_FALSE(etat_->rangeesMontees()) << "the rail comes one frame after the record";
    images_.image();
    ASSERT_TRUE(etat_->rangeesMontees());
    EXPECT_EQ(montres(), (QStringList{"A1", "A2", "B", "S"}));
    EXPECT_TRUE(relectures().isEmpty()) << "the first build never re-reads";
}

// Two raises leave two jobs pending at once, which lets the test answer them in a chosen order.
TEST_F(RailDuFilm, UneLeveeDuCatalogueRelitEtSeuleLaDerniereReponseCompte)
{
    ouvrir({film(1, QStringLiteral("A1"))}, {serie(7, QStringLiteral("S"))}, {film(3, QStringLiteral("B"))});
    ASSERT_TRUE(etat_);
    images_.image();
    ASSERT_EQ(montres(), (QStringList{"A1", "B", "S"}));

    // One raise: one re-read on the bulk worker, for the film version shown.
    leverLeCatalogue();
    ASSERT_TRUE(test::tournerJusqua([&] { return relectures().size() == 1; }));
    const qsizetype premiere = relectures().at(0);
    // Checks that the job carries this type of request before the next line dereferences it.
    ASSERT_TRUE(fond_.demande<DemandeSimilairesFilms>(premiere));
    EXPECT_EQ(fond_.demande<DemandeSimilairesFilms>(premiere)->film.id, 42);

    // A second raise before the answer: the first answer comes late and is dropped.
    leverLeCatalogue();
    ASSERT_TRUE(test::tournerJusqua([&] { return relectures().size() == 2; }));
    const qsizetype seconde = relectures().at(1);
    fond_.repondreAvec<DemandeSimilairesFilms>(premiere, {film(4, QStringLiteral("Tard"))});
    // The condition is never true, so this just turns the event loop up to its limit, giving the
    // late answer time to reach the page before the rail is checked as unchanged.
    test::tournerJusqua([] { return false; }, 50);
    EXPECT_EQ(montres(), (QStringList{"A1", "B", "S"}));

    // The latest answer replaces the similar part, keeping the saga head;
    // a saga film in the answer shows once.
    fond_.repondreAvec<DemandeSimilairesFilms>(
        seconde, {film(5, QStringLiteral("C")), film(11, QStringLiteral("A1")), film(6, QStringLiteral("D"))});
    // Film 11 shares the key of saga film 1 and is dropped, B gives way to C and D, and the saga
    // series S stays last.
    EXPECT_TRUE(test::tournerJusqua([&] { return montres() == QStringList{"A1", "C", "D", "S"}; }))
        << montres().join(u',').toStdString();

    // An empty answer keeps the list.
    leverLeCatalogue();
    ASSERT_TRUE(test::tournerJusqua([&] { return relectures().size() == 3; }));
    fond_.repondreAvec<DemandeSimilairesFilms>(relectures().at(2), {});
    test::tournerJusqua([] { return false; }, 50);
    EXPECT_EQ(montres(), (QStringList{"A1", "C", "D", "S"}));

    // The page's next build (a gesture) shows the record's list again.
    etat_->choisir(QStringLiteral("version:42"));
    // C and D lived only in the rail, so choosing film 42 again brings back B from the record
    // given to ouvrir().
    EXPECT_EQ(montres(), (QStringList{"A1", "B", "S"}));
}

} // namespace
