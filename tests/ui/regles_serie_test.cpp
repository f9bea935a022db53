// What a series page derives from its record: the episode the main button
// plays and its label, the counts of the metadata line, the labels that tell
// versions apart, the menu values, the retry delays and the metadata age rule.
#include "data/demandes/demandes_fiches.h"
#include "features/detail/gestes_de_fiche.h"
#include "features/detail/regles_serie.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace quelso;

namespace {

// The stream id is what ties an episode to the rest of the data: stream "a" is looked up as "e:a"
// in the watched set and in the progress table. The default length of 3000 s is 50 minutes, the
// same as most progress entries below.
Episode ep(qint64 saison, qint64 numero, const QString &flux, qint64 duree = 3000)
{
    Episode e;
    e.season = saison;
    e.episode = numero;
    e.streamId = flux;
    e.durationS = duree;
    return e;
}

// The times share a fixed base, so runs are repeatable and only the differences in quand matter:
// an entry with 50 counts as played after one with 10, whatever their order in the table.
WatchEntry progression(const QString &cle, qint64 position, qint64 duree, bool vu = false, qint64 quand = 0)
{
    WatchEntry w;
    w.itemKey = cle;
    w.positionS = position;
    w.durationS = duree;
    w.watched = vu;
    w.updatedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + quand);
    return w;
}

// The label stays optional because a missing one and an empty one are both tried below; both must
// end up as "Standard".
SeriesItem version(qint64 id, std::optional<QString> libelle)
{
    SeriesItem s;
    s.id = id;
    s.versionLabel = std::move(libelle);
    return s;
}

} // namespace

TEST(ReglesSerie, EpisodePrincipalEtLibelle)
{
    // Specials first, then season 1.
    const std::vector<Episode> liste{ep(0, 1, "s1"), ep(1, 1, "a"), ep(1, 2, "b"), ep(1, 3, "c"), ep(1, 4, "d")};
    // With season 0 alone there is no real episode, so both counts are 0, yet the button must
    // still offer the next unwatched special, S0 · E2.
    const std::vector<Episode> specials{ep(0, 1, "s1"), ep(0, 2, "s2")};
    struct Cas {
        const char *nom;
        std::vector<Episode> episodes;
        // Holds "e:" plus the stream id. It is separate from the watched flag of a progress entry,
        // and one case sets that flag alone.
        QSet<QString> vus;
        QHash<QString, WatchEntry> progressions;
        const char *fr;
        const char *en;
        // Absent means no remaining time is shown. Otherwise it is length minus position: 3000 -
        // 1500 = 1500 s gives "Encore 25 min".
        std::optional<QString> reste;
        bool toutVu;
        // Season 0 is left out of both counts: the five episodes of liste give 1 season and 4 real
        // episodes.
        int saisons;
        qint64 episodesReels;
    };
    // French separates "Continuer" (no remaining time) from "Reprendre" (remaining time known),
    // while English says "Resume" for both, so only the French column catches a mix-up. The bounds
    // are approached from inside: 4 s is too little to be in progress, and 2790 of 3000 s, or 93
    // %, is too much. An entry of length 0 gets no remaining time even though its episode has a
    // length of 3000 s.
    const Cas cas[] = {
        {"rien de vu", liste, {}, {}, "Commencer S1 · E1", "Start S1 · E1", std::nullopt, false, 1, 4},
        {"suivant pas commence", liste, {"e:a", "e:b", "e:c"}, {}, "Continuer S1 · E4", "Resume S1 · E4",
         std::nullopt, false, 1, 4},
        {"suivant a moitie", liste, {"e:a", "e:b", "e:c"}, {{"e:d", progression("e:d", 1500, 3000)}},
         "Reprendre S1 · E4", "Resume S1 · E4", u"Encore 25 min"_qs, false, 1, 4},
        {"suivant marque vu en cours", liste, {"e:a"}, {{"e:b", progression("e:b", 1500, 3000, true)}},
         "Continuer S1 · E2", "Resume S1 · E2", std::nullopt, false, 1, 4},
        // Home's resume card said E2: the page resumes E2, not the first unwatched E1.
        {"en cours apres un premier non vu", liste, {}, {{"e:b", progression("e:b", 1200, 3000)}},
         "Reprendre S1 · E2", "Resume S1 · E2", u"Encore 30 min"_qs, false, 1, 4},
        {"en cours plus loin que le suivant", liste, {"e:a"}, {{"e:d", progression("e:d", 600, 3000)}},
         "Reprendre S1 · E4", "Resume S1 · E4", u"Encore 40 min"_qs, false, 1, 4},
        // Of two started episodes, the one played last.
        {"deux en cours", liste, {}, {{"e:c", progression("e:c", 900, 3000, false, 50)}, {"e:b", progression("e:b", 1200, 3000, false, 10)}},
         "Reprendre S1 · E3", "Resume S1 · E3", u"Encore 35 min"_qs, false, 1, 4},
        // A length the stream never told: still the episode to go on with.
        {"en cours sans duree", liste, {}, {{"e:c", progression("e:c", 90, 0)}}, "Continuer S1 · E3", "Resume S1 · E3",
         std::nullopt, false, 1, 4},
        // Not in progress: barely begun, nearly over, or marked watched.
        {"a peine commence", liste, {}, {{"e:b", progression("e:b", 4, 3000)}}, "Commencer S1 · E1", "Start S1 · E1",
         std::nullopt, false, 1, 4},
        {"presque fini", liste, {"e:a"}, {{"e:c", progression("e:c", 2790, 3000)}}, "Continuer S1 · E2",
         "Resume S1 · E2", std::nullopt, false, 1, 4},
        {"tout vu", liste, {"e:a", "e:b", "e:c", "e:d"}, {}, "Revoir S1 · E1", "Rewatch S1 · E1", std::nullopt, true,
         1, 4},
        {"specials seuls", specials, {"e:s1"}, {}, "Continuer S0 · E2", "Resume S0 · E2", std::nullopt, false, 0, 0},
        {"sans episode", {}, {}, {}, "Commencer", "Start", std::nullopt, false, 0, 0},
    };
    for (const Cas &c : cas) {
        // The episode in progress is worked out first and handed in, because it takes precedence
        // over the first unwatched one when the main episode is picked.
        const LecturesDeLaSerie l = lecturesDeLaSerie(c.episodes, c.vus, c.progressions, episodeEnCours(c.episodes, c.progressions));
        EXPECT_EQ(libelleDeLecture(l, true).libelle, QString::fromUtf8(c.fr)) << c.nom;
        EXPECT_EQ(libelleDeLecture(l, false).libelle, QString::fromUtf8(c.en)) << c.nom;
        EXPECT_EQ(libelleDeLecture(l, true).reste, c.reste) << c.nom;
        EXPECT_EQ(l.toutVu, c.toutVu) << c.nom;
        EXPECT_EQ(l.saisons, c.saisons) << c.nom;
        EXPECT_EQ(l.episodesReels, c.episodesReels) << c.nom;
    }
    // The main button plays the episode in progress.
    const QHash<QString, WatchEntry> entamee{{"e:c", progression("e:c", 1200, 3000)}};
    // Only "a" is watched, so the first unwatched episode is "b"; the progress on "c" must win,
    // both for the episode played and for its key.
    const LecturesDeLaSerie reprise = lecturesDeLaSerie(liste, {"e:a"}, entamee, episodeEnCours(liste, entamee));
    ASSERT_TRUE(reprise.principal);
    EXPECT_EQ(reprise.principal->streamId, u"c"_qs);
    EXPECT_EQ(reprise.prochaineCle, u"e:c"_qs);
    // Rewatching plays the first real episode, not the specials listed first.
    const LecturesDeLaSerie tout = lecturesDeLaSerie(liste, {"e:a", "e:b", "e:c", "e:d"}, {});
    // Stops the test here if there is no main episode, since the next line dereferences it.
    ASSERT_TRUE(tout.principal);
    EXPECT_EQ(tout.principal->streamId, u"a"_qs);
    // A progress just begun still shows a sliver; the English remaining time.
    const LecturesDeLaSerie debut = lecturesDeLaSerie(liste, {}, {{"e:a", progression("e:a", 1, 3000)}});
    // The true fraction is 1 / 3000, about 0.0003, and is raised to a floor of 0.02. The remaining
    // 2999 s read as 50 minutes, so the minutes are not cut down to 49.
    EXPECT_DOUBLE_EQ(*debut.fractionDeReprise, 0.02);
    EXPECT_EQ(libelleDeLecture(debut, false).reste, u"50 min left"_qs);
    EXPECT_EQ(texteDesSaisons(1, true), u"1 saison"_qs);
    EXPECT_EQ(texteDesSaisons(3, true), u"3 saisons"_qs);
    EXPECT_EQ(texteDesSaisons(1, false), u"1 season"_qs);
    EXPECT_EQ(texteDesSaisons(2, false), u"2 seasons"_qs);
}

TEST(ReglesSerie, LibellesDesVersions)
{
    // Versions sharing a label are told apart by their episode totals when these are all known and
    // all different. Otherwise the first keeps the bare label and the later ones get (2), (3) in
    // list order.
    struct Cas {
        const char *nom;
        std::vector<SeriesItem> versions;
        // Per version id, the total of episodes and then how many are subtitled. "FR" turns into
        // "VOSTFR" only above one half: 6 of 10 changes it, 5 of 10 does not.
        QHash<qint64, ComptesDeVersion> comptes;
        QHash<qint64, QString> attendus;
    };
    // One clash is enough to drop the totals for the whole group: with 10, 10 and 11 the third
    // version is numbered too, although its total is unique. A missing total has the same effect.
    const Cas cas[] = {
        {"totaux differents", {version(1, u"L"_qs), version(2, u"L"_qs)}, {{1, {10, 0}}, {2, {12, 0}}},
         {{1, u"L · 10 ép."_qs}, {2, u"L · 12 ép."_qs}}},
        {"totaux egaux", {version(1, u"L"_qs), version(2, u"L"_qs), version(3, u"L"_qs)},
         {{1, {10, 0}}, {2, {10, 0}}, {3, {11, 0}}}, {{1, u"L"_qs}, {2, u"L (2)"_qs}, {3, u"L (3)"_qs}}},
        {"total inconnu", {version(1, u"L"_qs), version(2, u"L"_qs)}, {{1, {10, 0}}},
         {{1, u"L"_qs}, {2, u"L (2)"_qs}}},
        {"sans libelle", {version(1, std::nullopt), version(2, u""_qs), version(3, u"FR"_qs)}, {},
         {{1, u"Standard"_qs}, {2, u"Standard (2)"_qs}, {3, u"FR"_qs}}},
        {"FR surtout sous-titre", {version(1, u"FR"_qs)}, {{1, {10, 6}}}, {{1, u"VOSTFR"_qs}}},
        {"FR a moitie sous-titre", {version(1, u"FR"_qs)}, {{1, {10, 5}}}, {{1, u"FR"_qs}}},
    };
    // The whole table is compared, so a missing or an extra version id fails as well as a wrong
    // label.
    for (const Cas &c : cas)
        EXPECT_EQ(displayLabels(c.versions, c.comptes, true), c.attendus) << c.nom;
    EXPECT_EQ(displayLabels({version(1, u"L"_qs), version(2, u"L"_qs)}, {{1, {10, 0}}, {2, {12, 0}}}, false).value(2),
              u"L · 12 ep."_qs);
}

TEST(ReglesSerie, ValeursDuMenuDelaisEtAgeDesMetadonnees)
{
    // The prefix must match and a number must follow it, otherwise there is no version at all. The
    // trailer values differ: an unreadable number after "ba:" gives 0, not an empty result.
    EXPECT_EQ(versionDuMenu(u"version:42"), 42);
    EXPECT_EQ(versionDuMenu(u"version:x"), std::nullopt);
    EXPECT_EQ(versionDuMenu(u"version:"), std::nullopt);
    EXPECT_EQ(versionDuMenu(u"ba:1"), std::nullopt);
    EXPECT_EQ(bandeAnnonceDuMenu(u"ba:1"), 1);
    EXPECT_EQ(bandeAnnonceDuMenu(u"ba:3"), 3);
    EXPECT_EQ(bandeAnnonceDuMenu(u"ba:z"), 0);

    std::vector<qint64> delais;
    // The delay doubles from 2 s and is capped at 30 s: n = 3 gives 16, and n = 4 would give 32
    // but is held at 30.
    for (int n = 0; n < 8; ++n)
        delais.push_back(delaiDeResonde(n).count());
    EXPECT_EQ(delais, (std::vector<qint64>{2, 4, 8, 16, 30, 30, 30, 30}));
    // A large attempt count must stay at the cap too; doubling a thousand times would overflow any
    // integer type.
    EXPECT_EQ(delaiDeResonde(1000).count(), 30);

    // A fixed present keeps the age limits exact to the second, whatever the clock says.
    const qint64 maintenant = 1'800'000'000;
    TmdbInfo detaille;
    detaille.versionDetails = 1;
    // Left at its default details version, unlike detaille, so it stands for a record without
    // details.
    TmdbInfo ancien;
    struct Cas {
        const char *nom;
        // In order: whether a row exists, when it was fetched, and the information found, if any.
        FicheTmdb tmdb;
        bool courante;
    };
    // The limit is strict: 30 days are 2592000 s, so an age of 2591999 s is current and 2592000 s
    // is not. A recent row with no information still counts as current, whereas one whose
    // information lacks details is out of date even after 60 s.
    const Cas cas[] = {
        {"29 jours avec details", {true, maintenant - 29 * 86400, detaille}, true},
        {"a la limite", {true, maintenant - 2591999, detaille}, true},
        {"30 jours", {true, maintenant - 30 * 86400, detaille}, false},
        {"sans ligne", {false, maintenant, std::nullopt}, false},
        {"introuvable recent", {true, maintenant - 60, std::nullopt}, true},
        {"sans details", {true, maintenant - 60, ancien}, false},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(metadonneesCourantes(c.tmdb, maintenant), c.courante) << c.nom;
}
