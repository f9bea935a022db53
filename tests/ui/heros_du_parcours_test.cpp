// labels: unit
// The hero banner of the catalogue tabs and the new posters of their grid:
// candidates by mode, the slide of a work in both languages, the ranking's
// fallback to provider backdrops, and which titles a poster wave asks for.
#include "features/browse/heros_du_parcours.h"

#include <gtest/gtest.h>

using namespace quelso;
using Mode = BrowseScaffoldState::Mode;

namespace {

BrowseItem titre(int i, std::optional<double> note, qint64 ajout, QString type = QStringLiteral("movie"))
{
    BrowseItem item;
    item.groupKey = QStringLiteral("k%1").arg(i);
    item.title = QStringLiteral("Titre %1").arg(i);
    item.itemType = type;
    item.route = QStringLiteral("/movie/%1").arg(i);
    item.rating = note;
    item.addedTs = ajout;
    return item;
}

QStringList clesDe(const std::vector<BrowseItem> &items)
{
    QStringList r;
    for (const BrowseItem &i : items)
        r << i.groupKey;
    return r;
}

TEST(HerosDuParcours, CandidatsSelonLeMode)
{
    // 60 titles: added time grows with the index, rating falls with it.
    std::vector<BrowseItem> grille;
    for (int i = 0; i < 60; ++i)
        grille.push_back(titre(i, 9.0 - i * 0.1, 1000 + i));
    const auto recents = candidatsDuBandeau(grille, Mode::news);
    ASSERT_EQ(recents.size(), 40u);
    EXPECT_EQ(recents.front().groupKey, "k59");
    EXPECT_EQ(recents.back().groupKey, "k20");
    for (Mode m : {Mode::tout, Mode::genre, Mode::category, Mode::sansGenre})
        EXPECT_EQ(clesDe(candidatsDuBandeau(grille, m)), clesDe(recents));
    const auto meilleurs = candidatsDuBandeau(grille, Mode::top100);
    ASSERT_EQ(meilleurs.size(), 40u);
    EXPECT_EQ(meilleurs.front().groupKey, "k0");
    EXPECT_EQ(meilleurs.back().groupKey, "k39");
    // Equal ratings: the more recent first; a short grid is taken whole.
    std::vector<BrowseItem> egaux{titre(1, 7.0, 10), titre(2, 7.0, 30), titre(3, std::nullopt, 50)};
    EXPECT_EQ(clesDe(candidatsDuBandeau(egaux, Mode::top100)), (QStringList{"k2", "k1", "k3"}));
}

TEST(HerosDuParcours, ReplisSansFichesEtOeuvresVues)
{
    std::vector<BrowseItem> candidats{titre(1, 7, 100), titre(2, 7, 300), titre(3, 7, 200), titre(4, 7, 400)};
    candidats[0].backdrop = QStringLiteral("http://fournisseur/1.jpg");
    candidats[1].backdrop = QStringLiteral("http://fournisseur/2.jpg");
    candidats[3].backdrop = QStringLiteral("http://fournisseur/4.jpg");
    candidats[3].seen = true; // seen, not in progress: left out
    // No TMDB facts: the provider backdrops, newest first; none without a backdrop.
    EXPECT_EQ(classerHeros(entreesDuBandeau(candidats, {}, {}, {}, 1'700'000'000)), (QStringList{"k2", "k1"}));
    // Seen but with a resume card: in progress, so offered again.
    BrowseResume reprise;
    reprise.groupKey = QStringLiteral("k4");
    EXPECT_EQ(classerHeros(entreesDuBandeau(candidats, {}, {reprise}, {}, 1'700'000'000)),
              (QStringList{"k4", "k2", "k1"}));
    std::vector<BrowseItem> sansFond{titre(5, 7, 1), titre(6, 7, 2)};
    EXPECT_TRUE(classerHeros(entreesDuBandeau(sansFond, {}, {}, {}, 1'700'000'000)).isEmpty());
    // A work with full facts comes before the fallback.
    QMap<QString, FaitsDeHeros> faits;
    faits.insert(QStringLiteral("k3"), FaitsDeHeros{.backdrop = true, .logo = true, .note = 8, .synopsis = 120,
                                                    .tmdbId = 33, .votes = 500});
    const QStringList choisis = classerHeros(entreesDuBandeau(candidats, {}, {}, faits, 1'700'000'000));
    ASSERT_FALSE(choisis.isEmpty());
    EXPECT_EQ(choisis.front(), "k3");
}

TEST(HerosDuParcours, DiapositiveDUneOeuvre)
{
    BrowseItem serie = titre(7, 8, 1, QStringLiteral("tv"));
    serie.year = 2021;
    serie.backdrop = QStringLiteral("http://fournisseur/fond.jpg");
    TmdbInfo info;
    info.backdrop = QStringLiteral("/fond.jpg");
    info.logo = QStringLiteral("/logo.png");
    info.overview = QStringLiteral("Une histoire.");
    info.genres = {QStringLiteral("Drame"), QStringLiteral("Crime"), QStringLiteral("Mystère")};
    struct Cas {
        std::optional<qint64> saisons;
        bool francais;
        QStringList puces;
    } cas[] = {
        {1, true, {"2021", "1 saison"}},   {1, false, {"2021", "1 season"}}, {0, true, {"2021", "0 saison"}},
        {0, false, {"2021", "0 seasons"}}, {3, true, {"2021", "3 saisons"}}, {std::nullopt, true, {"2021"}},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(testing::Message() << c.saisons.value_or(-1) << " " << c.francais);
        info.nombreDeSaisons = c.saisons;
        const DiapositiveDuHeros m = afficheDe(serie, info, QStringLiteral("NOUVEAUTÉS"), std::nullopt,
                                               ContexteDuBandeau{.francais = c.francais});
        EXPECT_EQ(m.puces, c.puces);
        EXPECT_EQ(m.cle, "k7");
        EXPECT_EQ(m.etiquette, "NOUVEAUTÉS");
        EXPECT_EQ(m.fond, kServiceDImagesTmdb + "/t/p/w1280/fond.jpg");
        EXPECT_EQ(m.fondNet, kServiceDImagesTmdb + "/t/p/original/fond.jpg");
        EXPECT_EQ(m.logo, kServiceDImagesTmdb + "/t/p/w500/logo.png");
        EXPECT_EQ(m.genres, "Drame · Crime");
        EXPECT_EQ(m.synopsis, "Une histoire.");
        EXPECT_FALSE(m.avecReprise);
        EXPECT_FALSE(m.avecListe); // no profile
    }

    // A film without a TMDB record: the provider's backdrop, the year only.
    BrowseItem film = titre(8, 7, 1);
    film.year = 0;
    film.backdrop = QStringLiteral("http://fournisseur/f.jpg");
    BrowseResume reprise;
    reprise.progress = 0.25;
    reprise.minutesLeft = 42;
    DiapositiveDuHeros m = afficheDe(film, std::nullopt, QStringLiteral("TOUT"), reprise,
                                     ContexteDuBandeau{.francais = false, .dans = true});
    EXPECT_EQ(m.fond, "http://fournisseur/f.jpg");
    EXPECT_TRUE(m.fondNet.isEmpty());
    EXPECT_TRUE(m.genres.isEmpty());
    EXPECT_TRUE(m.puces.isEmpty());
    EXPECT_TRUE(m.avecReprise);
    EXPECT_DOUBLE_EQ(m.progression, 0.25);
    EXPECT_EQ(m.resteMin, 42);
    EXPECT_TRUE(m.avecListe);
    EXPECT_TRUE(m.dans);
    // With a record: the readable runtime.
    TmdbInfo infoFilm;
    infoFilm.runtime = 125;
    m = afficheDe(film, infoFilm, QStringLiteral("TOUT"), std::nullopt, {});
    EXPECT_EQ(m.puces, QStringList{"2 h 05"});
    EXPECT_EQ(m.fond, "http://fournisseur/f.jpg");
}

TEST(HerosDuParcours, AffichesDUneVague)
{
    std::vector<BrowseItem> grille{titre(1, 7, 1), titre(2, 7, 2, QStringLiteral("tv")), titre(3, 7, 3),
                                   titre(4, 7, 4)};
    grille[0].poster = kServiceDImagesTmdb + "/t/p/w500/deja.jpg";
    grille[2].poster = QStringLiteral("http://fournisseur/icone.png");
    // A full wave: every title not already on TMDB, by item type.
    QMap<QString, QStringList> cles = clesPourLaVague(grille, VagueAffiches{.numero = 3});
    EXPECT_EQ(cles.value("movie"), (QStringList{"k3", "k4"}));
    EXPECT_EQ(cles.value("tv"), QStringList{"k2"});
    // A partial one: only its keys; one touching nothing asks nothing.
    cles = clesPourLaVague(grille, VagueAffiches{.numero = 4, .cles = {"k1", "k4", "ailleurs"}});
    EXPECT_EQ(cles.size(), 1);
    EXPECT_EQ(cles.value("movie"), QStringList{"k4"});
    EXPECT_TRUE(clesPourLaVague(grille, VagueAffiches{.numero = 5, .cles = {"ailleurs"}}).isEmpty());
    // A full wave held, then a partial one: still a full wave.
    const VagueAffiches tenue = VagueAffiches{.numero = 6}.avec(VagueAffiches{.numero = 7, .cles = {"k4"}});
    EXPECT_EQ(tenue.numero, 7);
    EXPECT_TRUE(tenue.cles.isEmpty());

    // New posters outside the banner's candidates change the grid only.
    const QString neuve = kServiceDImagesTmdb + "/t/p/w500/neuve.jpg";
    EXPECT_FALSE(poserAffichesNeuves(grille, {{"k4", neuve}}, {"k1", "k2"}));
    EXPECT_EQ(grille[3].poster, neuve);
    EXPECT_TRUE(estAfficheTmdb(grille[3].poster));
    EXPECT_TRUE(poserAffichesNeuves(grille, {{"k2", neuve}}, {"k1", "k2"}));
    EXPECT_FALSE(poserAffichesNeuves(grille, {}, {"k1", "k2"}));
    EXPECT_FALSE(estAfficheTmdb(QStringLiteral("http://fournisseur/t/p/x.jpg")));
    EXPECT_FALSE(estAfficheTmdb(std::nullopt));
}

} // namespace
