// labels: unit
// What the player page hands its timeline edge: titles and overlines of
// films, episodes and live channels, the time left, the watching time on the
// monotonic clock, the neighbouring channels, the chapter under the scrub,
// and the single-flight refresh of a live programme that has ended.
#include "features/player/rive_de_la_page.h"
#include "widgets/chaines.h"

#include <QCoreApplication>
#include <QPromise>

#include <gtest/gtest.h>

using namespace quelso;

namespace {

PlayLoad film()
{
    PlayLoad c;
    c.title = QStringLiteral("Le Grand Film");
    c.itemType = QStringLiteral("vod");
    c.itemKey = QStringLiteral("v:42");
    return c;
}

// Only the subtitle varies. It is where `_placeDansLaSerie` reads season and episode when no known
// episode is given, and it becomes the overline itself when the edge is given no place, as with
// "Bonus".
PlayLoad episode(const QString &sousTitre)
{
    PlayLoad c;
    c.title = QStringLiteral("Les Voyageurs");
    c.itemType = QStringLiteral("episode");
    c.itemKey = QStringLiteral("e:702");
    c.subtitle = sousTitre;
    return c;
}

PlayLoad direct(std::optional<qint64> id = 7)
{
    PlayLoad c;
    c.title = QStringLiteral("FR| TF1 HD");
    c.itemType = QStringLiteral("live");
    c.itemKey = QStringLiteral("l:7");
    c.isLive = true;
    c.channelId = id;
    c.sourceId = 1;
    return c;
}

// The guide id is built from the channel id (7 gives "ch7.fr"), which the last test expects back
// in the request. Without `num` the channel is labelled by its name alone.
Channel chaine(qint64 id, const QString &nom, std::optional<qint64> num = std::nullopt)
{
    Channel c;
    c.id = id;
    c.sourceId = 1;
    c.streamId = QString::number(id);
    c.name = nom;
    c.num = num;
    c.epgId = QStringLiteral("ch%1.fr").arg(id);
    return c;
}

TEST(RiveDeLaPage, FilmsEtEpisodes)
{
    DonneesDuLecteur sansAnnee;
    sansAnnee.film = VodItem{};
    sansAnnee.infoFilm = TmdbInfo{};
    sansAnnee.infoFilm->genres = {QStringLiteral("Drame"), QStringLiteral("Comédie")};
    DonneesDuLecteur avecAnnee = sansAnnee;
    avecAnnee.film->year = 2019;
    DonneesDuLecteur anneeSeule;
    anneeSeule.film = VodItem{};
    anneeSeule.film->year = 1999;

    // `donnees` points at the locals above, so they must outlive the table; null stands for a page
    // whose data is absent. An empty `surtitre` or `reste` means no text at all, not an empty one.
    struct Cas {
        const char *nom;
        bool francais;
        PlayLoad charge;
        const DonneesDuLecteur *donnees;
        double position;
        double duree;
        std::optional<PlaceDansLaSerie> place;
        std::optional<QString> titrePropre;
        std::optional<QString> surtitre;
        std::optional<QString> reste;
    };
    // The time left is duration minus position, cut down to a whole unit: 600 − 538 = 62 s gives 1
    // min, 4.6 s gives 4 s, and 600 − 700 stops at 0 s. A duration of 0 gives none. A place handed
    // in wins over the subtitle: S2 · E5 is shown although the subtitle says S01 · E02.
    const Cas cas[] = {
        {"30 s left", true, film(), &sansAnnee, 570, 600, {}, {}, QStringLiteral("Drame"), QStringLiteral("Encore 30 s")},
        {"62 s left", false, film(), &avecAnnee, 538, 600, {}, {}, QStringLiteral("2019 · Drame"),
         QStringLiteral("1 min left")},
        {"4.6 s left", false, film(), &avecAnnee, 595.4, 600, {}, {}, QStringLiteral("2019 · Drame"),
         QStringLiteral("4 s left")},
        {"past the end", true, film(), &anneeSeule, 700, 600, {}, {}, QStringLiteral("1999"),
         QStringLiteral("Encore 0 s")},
        {"no duration", true, film(), nullptr, 10, 0, {}, {}, {}, {}},
        {"episode known", true, episode(QStringLiteral("S01 · E02 — x")), nullptr, 0, 60, PlaceDansLaSerie{2, 5},
         QStringLiteral("Le retour"), QStringLiteral("S2 · E5 · Le retour"), QStringLiteral("Encore 1 min")},
        {"special", true, episode({}), nullptr, 0, 0, PlaceDansLaSerie{0, 3}, {}, QStringLiteral("Hors-série · E3"), {}},
        {"special en", false, episode({}), nullptr, 0, 0, PlaceDansLaSerie{0, 3}, {}, QStringLiteral("Special · E3"), {}},
        {"unknown place", true, episode(QStringLiteral("Bonus")), nullptr, 0, 0, {}, {}, QStringLiteral("Bonus"), {}},
    };
    for (const Cas &c : cas) {
        EntreesDeLaRive e;
        e.francais = c.francais;
        e.charge = c.charge;
        e.donnees = c.donnees;
        e.position = c.position;
        e.duree = c.duree;
        e.place = c.place;
        e.titrePropre = c.titrePropre;
        const ContenuRive r = _contenuRive(e);
        EXPECT_EQ(r.titre, c.charge.title) << c.nom;
        EXPECT_EQ(r.surtitre, c.surtitre) << c.nom;
        EXPECT_EQ(r.reste, c.reste) << c.nom;
        EXPECT_EQ(r.duree.has_value(), c.duree > 0) << c.nom;
    }
    // A film without item key has no overline.
    PlayLoad sansCle = film();
    // Year and genre are still handed in and would give "2019 · Drame"; the missing key alone
    // removes the overline.
    sansCle.itemKey.clear();
    EXPECT_EQ(_surtitreDuFilm(sansCle, &avecAnnee), std::nullopt);
}

TEST(RiveDeLaPage, PlaceLueDansLeSousTitre)
{
    Episode connu;
    // Season 4, episode 9 appears in none of the subtitles below, so this result can only come
    // from the known episode.
    connu.season = 4;
    connu.episode = 9;
    // Season 0 and a three-digit episode are read, while lower-case letters or a missing separator
    // give no place at all rather than a partial one.
    const std::pair<std::optional<QString>, std::optional<std::pair<int, int>>> cas[] = {
        {QStringLiteral("S01 · E02 — Le retour"), std::pair{1, 2}},
        {QStringLiteral("S00 · E03"), std::pair{0, 3}},
        {QStringLiteral("S12 · E104"), std::pair{12, 104}},
        {QStringLiteral("s01 · e02"), std::nullopt},
        {QStringLiteral("S01E02"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &[sousTitre, attendu] : cas) {
        PlayLoad c = episode({});
        // `episode()` takes a plain QString and so always fills the optional; the row without a
        // subtitle needs this assignment to be truly empty.
        c.subtitle = sousTitre;
        const std::optional<PlaceDansLaSerie> p = _placeDansLaSerie(c, std::nullopt);
        // Fatal on a mismatch, because the checks below dereference `attendu` whenever a place was
        // found.
        ASSERT_EQ(p.has_value(), attendu.has_value()) << sousTitre.value_or("none").toStdString();
        if (p) {
            EXPECT_EQ(p->saison, attendu->first);
            EXPECT_EQ(p->episode, attendu->second);
        }
        // The known episode wins over the subtitle.
        const std::optional<PlaceDansLaSerie> q = _placeDansLaSerie(c, connu);
        ASSERT_TRUE(q);
        EXPECT_EQ(q->saison, 4);
        EXPECT_EQ(q->episode, 9);
    }
}

TEST(RiveDeLaPage, DirectProgrammeEtTempsDeVisionnage)
{
    // The clock is read once, and the same instant bounds the programme and feeds the edge. A
    // second reading could turn the expected 30 s into 29 s.
    const QDateTime maintenant = QDateTime::currentDateTime();
    DonneesDuLecteur d;
    d.chaine = chaine(7, QStringLiteral("FR| TF1 HD"), 1);
    d.programme = EpgEntry{QStringLiteral("ch7.fr"), maintenant.addSecs(-600), maintenant.addSecs(30),
                           QStringLiteral("Journal"), std::nullopt};

    // A programme ending in 30 s: 30 s left, the channel's number and cleaned name.
    EntreesDeLaRive e;
    e.charge = direct();
    e.donnees = &d;
    e.maintenant = maintenant;
    // The programme is looked up first and passed in. The edge shows the one in `e.programme`,
    // which is why resetting that field below is enough to lose its title while `d` still holds
    // it.
    e.programme = programmeEnCours(e.charge, &d, maintenant);
    ASSERT_TRUE(e.programme);
    ContenuRive r = _contenuRive(e);
    EXPECT_EQ(r.reste, QStringLiteral("Encore 30 s"));
    EXPECT_EQ(r.surtitre, QStringLiteral("1 · Journal"));
    EXPECT_EQ(r.titre, nettoyerNomDeChaine(QStringLiteral("FR| TF1 HD")));
    EXPECT_EQ(r.direct, QStringLiteral("EN DIRECT"));

    // Without a channel id: no number; without data: the load's title.
    e.charge = direct(std::nullopt);
    e.programme.reset();
    EXPECT_EQ(_contenuRive(e).surtitre, std::nullopt);
    e.donnees = nullptr;
    e.charge.title = QStringLiteral("Arte");
    EXPECT_EQ(_contenuRive(e).titre, QStringLiteral("Arte"));

    // Watching time on the monotonic clock: none before a whole minute, none
    // for a clock that went back.
    const std::tuple<std::optional<qint64>, qint64, bool, std::optional<QString>> temps[] = {
        {std::nullopt, 600000, true, std::nullopt},
        {1000, 1000 + 59999, true, std::nullopt},
        {1000, 1000 + 60000, true, QStringLiteral("depuis 1 min")},
        {1000, 1000 + 185000, false, QStringLiteral("for 3 min")},
        {500000, 1000, true, std::nullopt},
    };
    // Elapsed milliseconds become whole minutes: 59999 gives none, 60000 gives 1, and 185000 gives
    // 3 with 5 s dropped. A missing start gives nothing, however large the clock value.
    for (const auto &[depuis, maintenantMs, francais, attendu] : temps)
        EXPECT_EQ(_depuis(francais, depuis, maintenantMs), attendu) << maintenantMs;

    e.charge = direct();
    e.donnees = &d;
    // A start of 0 is a real instant, not a missing one. `e.programme` is still empty here, so the
    // watching time takes the place that the programme's time left had above.
    e.depuis = _depuis(true, 0, 60000);
    r = _contenuRive(e);
    EXPECT_EQ(r.reste, QStringLiteral("depuis 1 min"));
}

TEST(RiveDeLaPage, VoisinesEtChapitres)
{
    // Channel 7 is both the one `direct()` plays and the one without a number, so the middle entry
    // must be marked current and carry its bare name.
    const std::vector<Channel> soeurs = {chaine(6, QStringLiteral("Une"), 5), chaine(7, QStringLiteral("Deux")),
                                         chaine(8, QStringLiteral("Trois"), 12)};
    const std::vector<ChaineVoisine> v = _voisines(soeurs, direct());
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].libelle, QStringLiteral("5 · Une"));
    EXPECT_EQ(v[1].libelle, QStringLiteral("Deux"));
    EXPECT_FALSE(v[0].courante);
    EXPECT_TRUE(v[1].courante);
    EXPECT_TRUE(_voisines({}, direct()).empty());

    // Titles are trimmed, and a chapter with no title or a blank one still ends the chapter before
    // it: 61 gives nothing instead of falling back to "Ouverture". A chapter includes its own
    // start, so 10 is named and 9.9 is not.
    const QList<Chapitre> chapitres = {{10, QStringLiteral("  Ouverture ")}, {60, std::nullopt},
                                       {120, QStringLiteral("Final")}, {200, QStringLiteral("   ")}};
    const std::pair<double, std::optional<QString>> cas[] = {
        {0, std::nullopt},       {9.9, std::nullopt}, {10, QStringLiteral("Ouverture")},
        {59, QStringLiteral("Ouverture")}, {61, std::nullopt}, {150, QStringLiteral("Final")}, {300, std::nullopt},
    };
    for (const auto &[x, attendu] : cas)
        EXPECT_EQ(_chapitreVise(chapitres, x), attendu) << x;
    EXPECT_EQ(_chapitreVise({}, 100), std::nullopt);
}

TEST(RiveDeLaPage, ProgrammeRedemandeUneFois)
{
    // Declared before `programme`, like the two vectors its callbacks capture by reference, so all
    // of them are destroyed after it.
    QObject contexte;
    // Each request is kept with its promise, so the test chooses when and how it is answered. A
    // QPromise destroyed unfinished cancels its future, so dropping one here would end the flight
    // early.
    std::vector<std::pair<DemandeProgrammeDuDirect, std::shared_ptr<QPromise<std::optional<EpgEntry>>>>> envoyees;
    std::vector<std::pair<QString, std::optional<EpgEntry>>> reponses;
    ProgrammeDeLaPage programme(
        &contexte,
        [&](DemandeProgrammeDuDirect d) {
            auto p = std::make_shared<QPromise<std::optional<EpgEntry>>>();
            p->start();
            envoyees.push_back({d, p});
            return p->future();
        },
        [&](const QString &cle, const std::optional<EpgEntry> &p) { reponses.push_back({cle, p}); });

    const QDateTime maintenant = QDateTime::currentDateTime();
    DonneesDuLecteur d;
    d.chaine = chaine(7, QStringLiteral("Deux"));
    d.programme = EpgEntry{QStringLiteral("ch7.fr"), maintenant.addSecs(-3600), maintenant.addSecs(-60),
                           QStringLiteral("Fini"), std::nullopt};

    // An ended programme asks once, and not again while the answer is on its way.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(programme._programmeDuDirect(direct(), &d, maintenant), std::nullopt);
    ASSERT_EQ(envoyees.size(), 1u);
    EXPECT_EQ(envoyees[0].first.epgId, QStringLiteral("ch7.fr"));
    EXPECT_EQ(envoyees[0].first.sourceId, 1);
    EXPECT_TRUE(programme._programmeDemande());

    // An empty answer comes back with the key of the load it was asked for.
    envoyees[0].second->addResult(std::nullopt);
    envoyees[0].second->finish();
    // The answer is waited for through the event loop. Twenty turns bound the wait, so a lost
    // answer fails the next check instead of hanging the test.
    for (int i = 0; i < 20 && reponses.empty(); ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(reponses.size(), 1u);
    EXPECT_EQ(reponses[0].first, cleDuLecteur(direct()));
    EXPECT_FALSE(reponses[0].second);
    EXPECT_FALSE(programme._programmeDemande());

    // With no programme left, nothing more is asked; nor for a film.
    d.programme.reset();
    EXPECT_EQ(programme._programmeDuDirect(direct(), &d, maintenant), std::nullopt);
    EXPECT_EQ(programme._programmeDuDirect(film(), &d, maintenant), std::nullopt);
    EXPECT_EQ(envoyees.size(), 1u);

    // A programme still on air is shown, and asks nothing.
    d.programme = EpgEntry{QStringLiteral("ch7.fr"), maintenant.addSecs(-60), maintenant.addSecs(600),
                           QStringLiteral("Météo"), std::nullopt};
    const std::optional<ProgrammeDirect> p = programme._programmeDuDirect(direct(), &d, maintenant);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->titre, QStringLiteral("Météo"));
    EXPECT_EQ(envoyees.size(), 1u);

    // A request the worker dropped frees the flight for the next ended programme.
    d.programme->stop = maintenant.addSecs(-1);
    // The result is unused; the call is made for the request it triggers. The programme has ended
    // again and the first flight is over, so a second request goes out.
    programme._programmeDuDirect(direct(), &d, maintenant);
    ASSERT_EQ(envoyees.size(), 2u);
    // The promise ends cancelled and without a result. The loop below waits on the flight flag,
    // not on `reponses`, since no answer need arrive for a dropped request.
    envoyees[1].second->future().cancel();
    envoyees[1].second->finish();
    for (int i = 0; i < 20 && programme._programmeDemande(); ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(programme._programmeDemande());
}

} // namespace
