// labels: ui db
// What the home's cards show, computed from hand-built snapshots: the hero
// labels, time-left texts and short forms in French and English, the subtitle
// rule, the card geometry, the rails in their order with their titles and
// card values, the hero slides; and the poster-card menu writing through the
// real deferred-write journal of a catalogue file.
#include "data/metadata/tmdb_info.h"
#include "data/repo/repo.h"
#include "features/home/cartes_accueil.h"
#include "support/catalogue_scelle.h"

#include <climits>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;
using namespace quelso::CartesAccueil;

namespace {

// Sets the season and the number and leaves the other fields at their defaults; a test that needs
// a still has to add it afterwards, as the resume cards do.
Episode episode(qint64 saison, qint64 numero)
{
    Episode e;
    e.season = saison;
    e.episode = numero;
    return e;
}

// Both values are in seconds: 2670 out of 2700 must read as 30 s left.
WatchEntry suivi(qint64 position, qint64 duree)
{
    WatchEntry w;
    w.positionS = position;
    w.durationS = duree;
    return w;
}

// The key is stored unchanged as groupKey, so a test can reach this film's metadata and seen state
// by writing the same key. The fixed year 2020 is the subtitle expected when no metadata gives a
// genre.
VodItem film(qint64 id, const QString &cle, std::optional<QString> version = std::nullopt)
{
    VodItem f;
    f.id = id;
    f.streamId = QString::number(id);
    f.cleanName = QStringLiteral("Film ") + cle;
    f.groupKey = cle;
    f.versionLabel = std::move(version);
    f.year = 2020;
    return f;
}

// The cover ends with the key, so an expected address tells which series a card took it from. No
// backdrop or plot is set; a test that needs them fills them in.
SeriesItem serie(qint64 id, const QString &cle)
{
    SeriesItem s;
    s.id = id;
    s.cleanName = QStringLiteral("Série ") + cle;
    s.groupKey = cle;
    s.year = 2019;
    s.cover = QStringLiteral("http://127.0.0.1:9/c/") + cle;
    return s;
}

// The backdrop is optional because the image checks need metadata both with and without one.
TmdbInfo fiche(QStringList genres, std::optional<QString> fond = std::nullopt)
{
    TmdbInfo i;
    i.genres = std::move(genres);
    i.backdrop = std::move(fond);
    i.poster = QStringLiteral("/p.jpg");
    return i;
}

// The banner rail is written as a fixed marker instead of its title, so its place in the order can
// be compared without depending on the film it shows.
QStringList titres(const ModeleDeLAccueil &m)
{
    QStringList l;
    for (const RailDeLAccueil &r : m.rails)
        l << (r.genre == QLatin1String("aLaUne") ? QStringLiteral("[banniere]") : r.titre);
    return l;
}

// The pointer leads into m.rails, so it holds only as long as the model. Calling it on a temporary
// model works when the value is read within the same full expression. The first rail of that genre
// wins, and null means the model has none.
const RailDeLAccueil *rail(const ModeleDeLAccueil &m, const char *genre)
{
    for (const RailDeLAccueil &r : m.rails)
        if (r.genre == QLatin1String(genre))
            return &r;
    return nullptr;
}

// Every rail filled: 5 heroes, 11 rails, 10 of each top list.
HomeData instantanePlein()
{
    // Each list has its own key prefix and its own hundred of ids, so a key or an id found on a
    // card tells which list it came from: t0 is the first top film, with id 200.
    HomeData d;
    for (int i = 0; i < 10; ++i) {
        d.recentMovies.push_back(film(100 + i, QStringLiteral("r%1").arg(i)));
        d.topMovies.push_back(film(200 + i, QStringLiteral("t%1").arg(i)));
        d.recentSeries.push_back(serie(300 + i, QStringLiteral("sr%1").arg(i)));
        d.topSeries.push_back(serie(400 + i, QStringLiteral("st%1").arg(i)));
        d.duNouveau.push_back(serie(500 + i, QStringLiteral("dn%1").arg(i)));
    }
    // The first film is in 4K and the others in HD, so the badge can be checked both present and
    // absent.
    for (int i = 0; i < 8; ++i)
        d.nouveautes.push_back(film(600 + i, QStringLiteral("n%1").arg(i), i == 0 ? std::optional(QStringLiteral("4K"))
                                                                                  : std::optional(QStringLiteral("HD"))));
    // The item key is the prefix v: followed by the film's id, 100 here. With 600 s watched out of
    // 5400, 4800 s remain, which the resume card shows as 80 min.
    ResumeEntry r;
    r.itemKey = QStringLiteral("v:100");
    r.itemType = QStringLiteral("vod");
    r.vod = d.recentMovies[0];
    r.entry = suivi(600, 5400);
    d.resume.push_back(r);
    // A mixed favourite carries either a film or a series and leaves the other side empty; one of
    // each is added, the film first.
    d.maListe.push_back(FavoriMixte{d.recentMovies[1], std::nullopt});
    d.maListe.push_back(FavoriMixte{std::nullopt, d.recentSeries[1]});
    d.newEpisodes.push_back(NouvelEpisode{episode(2, 5), d.recentSeries[2]});
    Channel ch;
    ch.id = 7;
    ch.name = QStringLiteral("Chaîne 7");
    d.chaines.push_back(ch);
    d.aLaUne = d.recentMovies[3];
    for (int i = 0; i < 5; ++i) {
        HeroAccueil h;
        h.series = d.recentSeries[std::size_t(i)];
        h.raison = HeroRaison::serie;
        d.heros.push_back(h);
    }
    // This flag goes with the "Top 10" and "En ce moment à la TV" titles; a later test clears it
    // to get the other titles.
    d.trending = true;
    // A rail needs both its switch and something to show, so the switches are turned on here along
    // with the filled lists.
    d.railNouveautes = d.railResume = d.railFavorites = d.railRecentMovies = d.railTopMovies = true;
    d.railRecentSeries = d.railTopSeries = true;
    return d;
}

TEST(CartesAccueil, EtiquettesEnFrancaisEtEnAnglais)
{
    struct Cas {
        HeroRaison raison;
        const char *fr;
        const char *en;
    };
    const Cas cas[] = {
        {HeroRaison::reprise, "VOUS EN ÊTES À S01 · E05", "YOU'RE ON S01 · E05"},
        {HeroRaison::nouveauxEpisodes, "NOUVEAUX ÉPISODES", "NEW EPISODES"},
        {HeroRaison::cetteSemaine, "AJOUTÉE CETTE SEMAINE", "ADDED THIS WEEK"},
        {HeroRaison::dansVotreListe, "DANS VOTRE LISTE", "IN YOUR LIST"},
        {HeroRaison::ceMoisCi, "ARRIVÉE CE MOIS-CI", "ADDED THIS MONTH"},
        {HeroRaison::serie, "SÉRIE", "SERIES"},
    };
    for (const Cas &c : cas) {
        // Each reason gets the same resume entry at season 1, episode 5, so the case shows that
        // only the resume label quotes the episode while the five others ignore it.
        HeroAccueil h;
        h.raison = c.raison;
        ResumeEntry r;
        r.episode = episode(1, 5);
        h.reprise = r;
        EXPECT_EQ(etiquette(h, true), QString::fromUtf8(c.fr));
        EXPECT_EQ(etiquette(h, false), QString::fromUtf8(c.en));
    }

    // Season and episode are padded to at least two digits and never cut: 3 gives S03, 0 gives
    // S00, 112 gives S112 and 100 gives E100.
    struct Forme {
        qint64 saison, numero;
        const char *s, *e, *badge;
    };
    for (const Forme f : {Forme{3, 7, "S03", "E07", "S03 · E07"}, Forme{112, 1, "S112", "E01", "S112 · E01"},
                          Forme{0, 100, "S00", "E100", "S00 · E100"}}) {
        EXPECT_EQ(seasonShort(episode(f.saison, f.numero)), QString::fromUtf8(f.s));
        EXPECT_EQ(episodeShort(episode(f.saison, f.numero)), QString::fromUtf8(f.e));
        EXPECT_EQ(episodeBadge(episode(f.saison, f.numero)), QString::fromUtf8(f.badge));
    }
}

TEST(CartesAccueil, TempsRestant)
{
    // The minute count and the text follow different rules. The count rounds to the nearest
    // minute, halves upwards: 90 s gives 2, 30 s gives 1, 29 s gives 0. The text changes to
    // seconds in the last minute, so 30 s left has a count of 1 but reads "30 s".
    struct Cas {
        qint64 position, duree;
        std::optional<int> minutes;
        const char *fr;
        const char *en;
    };
    // A position past the end counts as nothing left, never as a negative time: 3000 out of 2700
    // gives 0. A duration of zero or less gives no answer at all, written here as nullopt and null
    // texts.
    const Cas cas[] = {
        {2610, 2700, 2, "Encore 2 min", "2 min left"},
        {2640, 2700, 1, "Encore 1 min", "1 min left"},
        // The last minute is told in seconds, never "0 min".
        {2670, 2700, 1, "Encore 30 s", "30 s left"},
        {2671, 2700, 0, "Encore 29 s", "29 s left"},
        {3000, 2700, 0, "Encore 0 s", "0 s left"},
        {0, 90, 2, "Encore 2 min", "2 min left"},
        {0, 29, 0, "Encore 29 s", "29 s left"},
        {600, 0, std::nullopt, nullptr, nullptr},
        {600, -5, std::nullopt, nullptr, nullptr},
        // Far past what 32 bits hold: held at the largest int.
        {0, LLONG_MAX / 2, INT_MAX, "Encore 2147483647 min", "2147483647 min left"},
        {LLONG_MAX / 2, 10, 0, "Encore 0 s", "0 s left"},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(testing::Message() << c.position << "/" << c.duree);
        EXPECT_EQ(minutesRestantes(suivi(c.position, c.duree)), c.minutes);
        const std::optional<QString> fr = minutesLeft(suivi(c.position, c.duree), true);
        const std::optional<QString> en = minutesLeft(suivi(c.position, c.duree), false);
        // A null text in the table becomes nullopt, so having no text is told apart from having an
        // empty one.
        EXPECT_EQ(fr, c.fr ? std::optional(QString::fromUtf8(c.fr)) : std::nullopt);
        EXPECT_EQ(en, c.en ? std::optional(QString::fromUtf8(c.en)) : std::nullopt);
    }
}

TEST(CartesAccueil, SousTitreDesAffiches)
{
    // The first genre wins over the year. The year serves when the genre list is empty or there is
    // no metadata, and a year of 0 counts as unknown, which leaves no subtitle.
    EXPECT_EQ(genreDe(fiche({QStringLiteral("Drame"), QStringLiteral("Comédie")}), 2001), QStringLiteral("Drame"));
    EXPECT_EQ(genreDe(fiche({}), 2001), QStringLiteral("2001"));
    EXPECT_EQ(genreDe(std::nullopt, 2001), QStringLiteral("2001"));
    EXPECT_EQ(genreDe(std::nullopt, 0), std::nullopt);
    EXPECT_EQ(genreDe(std::nullopt, std::nullopt), std::nullopt);
}

TEST(CartesAccueil, GeometrieDesCartes)
{
    // The measures are the window width, the margin, the scale and the salon flag, in that order.
    // The scale multiplies the base sizes: at 1.5 the resume card goes from 300 to 450 and the
    // spotlight card from 400 to 600.
    struct Cas {
        Mesures m;
        bool telephone;
        double reprise, imageReprise, vedette;
    };
    // The phone layout stops between 559 and 560. At 559 the resume card is (559 - 16) / 1.85,
    // about 293.5 wide; one unit more gives the fixed 300.
    const Cas cas[] = {
        // A narrow window: the resume card from (W - m) / 1.85, the margin taken once.
        {{500, 16, 1, false}, true, 484 / 1.85, 484 / 1.85 * 9 / 16, 400},
        {{559, 16, 1, false}, true, 543 / 1.85, 543 / 1.85 * 9 / 16, 400},
        {{560, 16, 1, false}, false, 300, 168.75, 400},
        // Salon mode never takes the phone layout.
        {{500, 16, 1, true}, false, 300, 168.75, 400},
        // Spotlight: the room left when 400 does not fit, never under 200.
        {{300, 16, 1, false}, true, 284 / 1.85 < 300 ? 284 / 1.85 : 300, (284 / 1.85) * 9 / 16, 244},
        {{240, 16, 1, false}, true, 224 / 1.85, 224 / 1.85 * 9 / 16, 200},
        {{1920, 48, 1.5, true}, false, 450, 253.125, 600},
    };
    // Image heights are 9/16 of the card width in both layouts, so a width of 300 goes with 168.75
    // and one of 400 with 225.
    for (const Cas &c : cas) {
        SCOPED_TRACE(testing::Message() << c.m.largeur << " salon " << c.m.salon);
        EXPECT_EQ(carteDuTelephone(c.m), c.telephone);
        EXPECT_NEAR(resumeCardWidth(c.m), c.reprise, 1e-9);
        EXPECT_NEAR(resumeImageHeight(c.m), c.imageReprise, 1e-9);
        EXPECT_NEAR(spotlightCardWidth(c.m), c.vedette, 1e-9);
        EXPECT_NEAR(spotlightImageHeight(c.m), c.vedette * 9 / 16, 1e-9);
    }
    // The table repeats the formula in its expected values; these rounded figures check the result
    // by itself. 484 / 1.85 is about 261.62, and 9/16 of that about 147.16, both within the 0.05
    // allowed.
    const Mesures m500{500, 16, 1, false};
    EXPECT_NEAR(resumeCardWidth(m500), 261.6, 0.05);
    EXPECT_NEAR(resumeImageHeight(m500), 147.2, 0.05);
    // The rail adds a constant 64 to the image height, so it follows the width of the window
    // through the card.
    EXPECT_DOUBLE_EQ(resumeRailHeight(m500), resumeImageHeight(m500) + 64);
    const Mesures large{1280, 48, 1, false};
    EXPECT_DOUBLE_EQ(posterRailHeight(large), 225 + 44 + 24);
    // The 225 is the image height of a 400 wide card. The card's 269 is enlarged before the last 8
    // is added: by 1.04 it gives 287.76, and by 1.08 in salon mode 298.52.
    EXPECT_DOUBLE_EQ(spotlightRailHeight(large), (225 + 44) * 1.04 + 8);
    EXPECT_DOUBLE_EQ(spotlightRailHeight(Mesures{1280, 48, 1, true}), (225 + 44) * 1.08 + 8);
    EXPECT_DOUBLE_EQ(channelCardWidth(Mesures{1280, 48, 1.5, true}), 348);
}

TEST(CartesAccueil, RailsDansLeurOrdreAvecLeursTitres)
{
    HomeData d = instantanePlein();
    const ModeleDeLAccueil fr = composer(d, {.francais = true});
    // The whole list is compared, so a rail that is missing, added or moved fails the test, and so
    // does a changed title.
    EXPECT_EQ(titres(fr), (QStringList{QStringLiteral("Nouveautés"), QStringLiteral("Reprendre"), QStringLiteral("Ma liste"),
                                       QStringLiteral("Nouveaux épisodes de vos séries"),
                                       QStringLiteral("En ce moment à la TV"), QStringLiteral("Films récemment ajoutés"),
                                       QStringLiteral("[banniere]"), QStringLiteral("Top 10 des films sur QUELSO"),
                                       QStringLiteral("Du nouveau dans vos séries"),
                                       QStringLiteral("Séries récemment ajoutées"),
                                       QStringLiteral("Top 10 des séries sur QUELSO")}));
    // The heroes are kept apart from the rails, which is why they do not appear in the list of
    // titles.
    EXPECT_EQ(fr.heros.size(), 5);
    const ModeleDeLAccueil en = composer(d, {.francais = false});
    EXPECT_EQ(titres(en), (QStringList{QStringLiteral("New releases"), QStringLiteral("Resume"), QStringLiteral("My list"),
                                       QStringLiteral("New episodes from your shows"), QStringLiteral("On TV right now"),
                                       QStringLiteral("Recently added movies"), QStringLiteral("[banniere]"),
                                       QStringLiteral("Top 10 movies on QUELSO"), QStringLiteral("New in your shows"),
                                       QStringLiteral("Recently added shows"), QStringLiteral("Top 10 shows on QUELSO")}));
    // The link is a route inside the application. Rails without one, such as the top films, hold
    // an empty string.
    EXPECT_EQ(rail(fr, "television")->voirTout, QStringLiteral("/live"));
    EXPECT_EQ(rail(fr, "filmsRecents")->voirTout, QStringLiteral("/movies"));
    EXPECT_EQ(rail(fr, "seriesRecentes")->voirTout, QStringLiteral("/series"));
    EXPECT_TRUE(rail(fr, "topFilms")->voirTout.isEmpty());

    // Shorter top lists, other television titles, rails switched off or empty.
    d.topMovies.resize(9);
    // With nine films and three series left, the titles expected below no longer announce ten.
    d.topSeries.resize(3);
    d.trending = false;
    d.historique = true;
    // The switch stays on while the list is emptied, which shows that an enabled rail with no
    // cards is left out. The recent series test the reverse: the list is still full but the switch
    // is off.
    d.railNouveautes = true;
    d.nouveautes.clear();
    d.railRecentSeries = false;
    // The banner depends on this film alone: without it the rail is gone, not left empty.
    d.aLaUne.reset();
    const ModeleDeLAccueil autre = composer(d, {.francais = true});
    EXPECT_EQ(rail(autre, "topFilms")->titre, QStringLiteral("Les mieux notés · Films"));
    EXPECT_EQ(rail(autre, "topSeries")->titre, QStringLiteral("Les mieux notés · Séries"));
    EXPECT_EQ(rail(autre, "television")->titre, QStringLiteral("Chaînes les plus regardées"));
    EXPECT_EQ(rail(composer(d, {.francais = false}), "topFilms")->titre, QStringLiteral("Top rated · Movies"));
    EXPECT_FALSE(rail(autre, "nouveautes"));
    EXPECT_FALSE(rail(autre, "seriesRecentes"));
    EXPECT_FALSE(rail(autre, "aLaUne"));
    // Only this flag changes between the two television titles, so it is what separates the most
    // watched channels from the plain "TV channels".
    d.historique = false;
    EXPECT_EQ(rail(composer(d, {.francais = false}), "television")->titre, QStringLiteral("TV channels"));
}

TEST(CartesAccueil, ValeursDesCartes)
{
    HomeData d = instantanePlein();
    // The film t0 is watched in another version: seen on its recent-style
    // card, not on its ranked card, which looks at this very version.
    d.recentMovies[5] = d.topMovies[0];
    // Two sets record what was seen. This one works by group key, so it covers all versions of t0;
    // the next one works by version key. The film's own id is 200, so v:999 stands for another
    // version and the ranked card stays unseen.
    d.filmsVus.insert(d.topMovies[0].groupKey);
    d.clesVodVues.insert(QStringLiteral("v:999"));
    // Metadata is looked up by type and group key, joined with a bar: movie for films, tv for
    // series. The film n1 is given none, so its card shows the fallbacks.
    d.infos.insert(QStringLiteral("movie|n0"), fiche({QStringLiteral("Action")}, QStringLiteral("/n0.jpg")));
    d.infos.insert(QStringLiteral("tv|sr2"), fiche({}, QStringLiteral("/sr2.jpg")));
    // Series resume entries: unknown episode given up, and resumed elsewhere.
    ResumeEntry perdu;
    perdu.itemKey = QStringLiteral("e:1");
    perdu.itemType = QStringLiteral("episode");
    perdu.series = d.recentSeries[4];
    // With no episode known, this flag chooses the text: true gives "Épisode indisponible", false
    // gives "Récupération de l'épisode…", as the copy below shows.
    perdu.sondageEpuise = true;
    d.resume.push_back(perdu);
    ResumeEntry cherche = perdu;
    cherche.itemKey = QStringLiteral("e:2");
    cherche.sondageEpuise = false;
    d.resume.push_back(cherche);
    // The copy keeps sondageEpuise at true, yet the card must show S01 · E02: a known episode wins
    // over the flag.
    ResumeEntry connu = perdu;
    connu.itemKey = QStringLiteral("e:3");
    connu.episode = episode(1, 2);
    connu.episode->still = QStringLiteral("http://127.0.0.1:9/still");
    d.resume.push_back(connu);
    // The set holds item keys. Leaving out e:2 shows that the mention of another device is added
    // entry by entry, after the episode text.
    d.reprisAilleurs = {QStringLiteral("e:1"), QStringLiteral("e:3")};

    const ModeleDeLAccueil m = composer(d, {.francais = true});
    const CarteDeLAccueil recent = rail(m, "filmsRecents")->cartes[5];
    const CarteDeLAccueil classe = rail(m, "topFilms")->cartes[0];
    EXPECT_TRUE(recent.vu);
    EXPECT_FALSE(classe.vu);
    // Ranks start at 1 on ranked rails; 0 means the card has no rank, even though this is the same
    // film.
    EXPECT_EQ(classe.rang, 1);
    EXPECT_EQ(recent.rang, 0);
    EXPECT_EQ(rail(m, "topFilms")->cartes[9].longueur, 10);

    const CarteDeLAccueil vedette = rail(m, "nouveautes")->cartes[0];
    EXPECT_EQ(vedette.sousTitre, QStringLiteral("Action"));
    EXPECT_EQ(vedette.image, *tmdbImageUrl(QStringLiteral("/n0.jpg"), u"w1280"));
    EXPECT_EQ(vedette.badge, QStringLiteral("4K"));
    // The film n1 has no metadata and an HD version: the year replaces the genre, the image stays
    // empty and HD gets no badge, unlike 4K.
    const CarteDeLAccueil sansFiche = rail(m, "nouveautes")->cartes[1];
    EXPECT_EQ(sansFiche.sousTitre, QStringLiteral("2020"));
    EXPECT_EQ(sansFiche.image, QString());
    EXPECT_EQ(sansFiche.badge, QString());

    const QList<CarteDeLAccueil> reprises = rail(m, "reprise")->cartes;
    // One entry comes from the full snapshot and three from this test, kept in the order they were
    // added. The size is asserted first because the checks below index up to 3.
    ASSERT_EQ(reprises.size(), 4);
    EXPECT_EQ(reprises[0].reste, QStringLiteral("Encore 80 min"));
    EXPECT_EQ(reprises[1].sousTitre, QStringLiteral("Épisode indisponible  ·  Repris d'un autre appareil"));
    EXPECT_EQ(reprises[2].sousTitre, QStringLiteral("Récupération de l'épisode…"));
    EXPECT_EQ(reprises[3].sousTitre, QStringLiteral("S01 · E02  ·  Repris d'un autre appareil"));
    // This entry was never given a position or a duration, so there is no time left to show and
    // the text stays empty.
    EXPECT_EQ(reprises[2].reste, QString());
    // The fallbacks: series backdrop (absent), episode still, cover.
    EXPECT_EQ(reprises[3].secours,
              (QStringList{QStringLiteral("http://127.0.0.1:9/still"), QStringLiteral("http://127.0.0.1:9/c/sr4")}));

    const CarteDeLAccueil nouvel = rail(m, "nouveauxEpisodes")->cartes[0];
    EXPECT_EQ(nouvel.saison, QStringLiteral("S02"));
    EXPECT_EQ(nouvel.episode, QStringLiteral("E05"));
    EXPECT_EQ(nouvel.image, *tmdbImageUrl(QStringLiteral("/sr2.jpg"), u"w1280"));

    const QList<CarteDeLAccueil> liste = rail(m, "maListe")->cartes;
    EXPECT_TRUE(liste[0].film);
    EXPECT_FALSE(liste[1].film);
    // A card can be removed because of the rail it is in, not because of what it shows: films in
    // the recent rail are not removable.
    EXPECT_TRUE(liste[1].retirable);
    EXPECT_FALSE(rail(m, "filmsRecents")->cartes[0].retirable);

    // The television rail's channels are read apart, told apart by name.
    EXPECT_TRUE(rail(m, "television")->cartes.isEmpty());
    const QList<ChaineDeLAccueil> chaines = cartesTelevision(d);
    ASSERT_EQ(chaines.size(), qsizetype(d.chaines.size()));
    // The channel key is l: followed by the id, so l:7 here.
    EXPECT_EQ(chaines[0].cle, QString(QStringLiteral("l:") + QString::number(d.chaines[0].id)));
    EXPECT_EQ(chaines[0].name, d.chaines[0].name);
}

TEST(CartesAccueil, DiapositivesDuHeros)
{
    HomeData d = instantanePlein();
    HeroAccueil h;
    h.series = serie(1, QStringLiteral("h"));
    h.series.backdrop = QStringLiteral("http://127.0.0.1:9/fond-h");
    h.series.plot = QStringLiteral("Résumé du fournisseur");
    h.raison = HeroRaison::reprise;
    ResumeEntry r;
    r.episode = episode(2, 3);
    // 30 s remain, which rounds up to one minute; that is why resteMin is 1 further down.
    r.entry = suivi(2670, 2700);
    h.reprise = r;

    // Without metadata and without a profile.
    AfficheDuHeros a = afficheDe(d, h, {.francais = true});
    EXPECT_EQ(a.cle, QStringLiteral("h"));
    EXPECT_EQ(a.titre, QStringLiteral("Série h"));
    EXPECT_EQ(a.etiquette, QStringLiteral("VOUS EN ÊTES À S02 · E03"));
    EXPECT_EQ(a.fond, QStringLiteral("http://127.0.0.1:9/fond-h"));
    // The provider's backdrop fills fond only; the sharp version exists only when the metadata has
    // a backdrop.
    EXPECT_EQ(a.fondNet, std::nullopt);
    EXPECT_EQ(a.synopsis, QStringLiteral("Résumé du fournisseur"));
    // Without a profile there is no list to belong to, so the value is absent rather than false.
    // The slide turns that into avecListe being false.
    EXPECT_EQ(a.maListe, std::nullopt);
    EXPECT_EQ(a.puces, QStringList{QStringLiteral("2019")});
    ASSERT_TRUE(a.reprise);
    EXPECT_EQ(a.reprise->resteMin, 1);

    // With metadata and a profile.
    TmdbInfo info = fiche({QStringLiteral("Drame"), QStringLiteral("Crime"), QStringLiteral("Mystère")},
                          QStringLiteral("/b.jpg"));
    info.overview = QStringLiteral("Résumé de la fiche");
    info.logo = QStringLiteral("/l.png");
    // The hero holds its own copy of the metadata, so the loop below changes the season count
    // there and leaves info as it was.
    h.tmdb = info;
    struct Saisons {
        qint64 n;
        bool fr;
        const char *texte;
    };
    // The two languages differ at zero: French keeps the singular, "0 saison", while English takes
    // the plural, "0 seasons". The year always comes before the season count.
    for (const Saisons s : {Saisons{0, true, "0 saison"}, Saisons{1, true, "1 saison"}, Saisons{2, true, "2 saisons"},
                            Saisons{0, false, "0 seasons"}, Saisons{1, false, "1 season"}, Saisons{3, false, "3 seasons"}}) {
        h.tmdb->nombreDeSaisons = s.n;
        EXPECT_EQ(afficheDe(d, h, {.francais = s.fr}).puces, (QStringList{QStringLiteral("2019"), QString::fromUtf8(s.texte)}));
    }
    ContexteDesCartes c{.profil = Profile{.id = 1}, .francais = true};
    a = afficheDe(d, h, c);
    EXPECT_EQ(a.fond, *tmdbImageUrl(QStringLiteral("/b.jpg"), u"w1280"));
    // The same backdrop is asked in two sizes, w1280 for fond and the original for fondNet.
    EXPECT_EQ(a.fondNet, *tmdbImageUrl(QStringLiteral("/b.jpg"), u"original"));
    EXPECT_EQ(a.logo, *tmdbImageUrl(QStringLiteral("/l.png"), u"w500"));
    // Three genres were given and only the first two are kept.
    EXPECT_EQ(a.genres, QStringLiteral("Drame · Crime"));
    EXPECT_EQ(a.synopsis, QStringLiteral("Résumé de la fiche"));
    EXPECT_EQ(a.maListe, false);
    // In the snapshot's list; a change waiting in the journal wins.
    d.favSeries.push_back(h.series);
    EXPECT_EQ(afficheDe(d, h, c).maListe, true);
    // The function answers nullopt when nothing is pending for a key, which leaves the snapshot to
    // decide. Here it answers false for h, which overrides the true just read from favSeries.
    c.favoriEnAttente = [](const QString &cle) { return cle == QLatin1String("h") ? std::optional(false) : std::nullopt; };
    EXPECT_EQ(afficheDe(d, h, c).maListe, false);

    // The slide replaces optional values with a flag and a plain value: avecListe says whether
    // dans has a meaning, and avecReprise does the same for resteMin.
    const DiapositiveDuHeros qml = diapositive(afficheDe(d, h, c));
    EXPECT_TRUE(qml.avecListe);
    EXPECT_FALSE(qml.dans);
    EXPECT_TRUE(qml.avecReprise);
    EXPECT_EQ(qml.resteMin, 1);
    EXPECT_EQ(qml.logo, *tmdbImageUrl(QStringLiteral("/l.png"), u"w500"));
    EXPECT_FALSE(diapositive(afficheDe(d, h, {.francais = true})).avecListe);
}

class MenuDesAffiches : public AvecCatalogueScelle {
protected:
    // The base set-up comes first because the steps after it use the catalogue. Deferred mode is
    // turned on last, once the profile and its source are in place.
    void SetUp() override
    {
        AvecCatalogueScelle::SetUp();
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at, updated_at) VALUES (1, 'Moi', 0, 1);"));
        ajouterSource(c(), 1);
        db_->poserModeDiffere(true);
    }
    QStringList libelles(const std::vector<EntreeDeMenu> &menu)
    {
        QStringList l;
        for (const EntreeDeMenu &e : menu)
            l << e.libelle;
        return l;
    }
    int version_ = 0;
    // Returns the version before raising it. It captures the fixture, and GoogleTest builds a new
    // one for each test, so the count starts again from 0.
    std::function<int()> bump_ = [this] { return version_++; };
};

TEST_F(MenuDesAffiches, EntreesEtEcrituresDiffereesSurLeCatalogue)
{
    Repo repo(*db_);
    HomeData d;
    d.favMovies.push_back(film(1, QStringLiteral("liste")));
    d.filmsVus.insert(QStringLiteral("vu"));
    d.seriesVues.insert(QStringLiteral("serie vue"));
    const Profile moi{.id = 1};

    // Without a profile there is nobody to write for, so the menu is empty even for a film already
    // seen.
    EXPECT_TRUE(menuFor(d, repo, std::nullopt, bump_, QStringLiteral("vu"), true, true).empty());

    struct Cas {
        const char *cle;
        bool film;
        bool fr;
        QStringList attendus;
    };
    // The first entry is about the seen state and the second about the list; the actions below
    // rely on that order when they use menu[0] and menu[1].
    const Cas cas[] = {
        {"vu", true, true, {QStringLiteral("Marquer comme non vu"), QStringLiteral("Ajouter à Ma liste")}},
        {"liste", true, true, {QStringLiteral("Marquer comme vu"), QStringLiteral("Retirer de Ma liste")}},
        {"liste", true, false, {QStringLiteral("Mark as watched"), QStringLiteral("Remove from My list")}},
        {"serie vue", false, false, {QStringLiteral("Mark as unwatched"), QStringLiteral("Add to My list")}},
        // The same key as a series: neither seen nor listed.
        {"vu", false, true, {QStringLiteral("Marquer comme vu"), QStringLiteral("Ajouter à Ma liste")}},
    };
    for (const Cas &k : cas)
        EXPECT_EQ(libelles(menuFor(d, repo, moi, bump_, QString::fromUtf8(k.cle), k.film, k.fr)), k.attendus) << k.cle;

    // "Mark as watched" queues one deferred write and raises the version once.
    std::vector<EntreeDeMenu> menu = menuFor(d, repo, moi, bump_, QStringLiteral("liste"), true, true);
    EXPECT_EQ(menu[0].icone, QStringLiteral("check_circle_outline"));
    // The count is taken just before the action, so the check does not depend on what was already
    // waiting.
    const std::size_t avant = db_->gestesEnAttente().size();
    menu[0].action();
    EXPECT_EQ(version_, 1);
    EXPECT_GT(db_->gestesEnAttente().size(), avant);

    // "Add to My list" on a series writes the series group; the menu read from
    // the same snapshot still offers to add it.
    menu = menuFor(d, repo, moi, bump_, QStringLiteral("s"), false, true);
    EXPECT_EQ(menu[1].icone, QStringLiteral("bookmark_add"));
    menu[1].action();
    EXPECT_EQ(version_, 2);
    // The addition is read back through the repository for profile 1, under the series_group type
    // and the bare key, while the snapshot d is left unchanged.
    EXPECT_EQ(repo.favoriAuCarnet(1, QStringLiteral("series_group"), QStringLiteral("s")), true);
    EXPECT_EQ(libelles(menuFor(d, repo, moi, bump_, QStringLiteral("s"), false, true))[1], QStringLiteral("Ajouter à Ma liste"));
}

} // namespace
