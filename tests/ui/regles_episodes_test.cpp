// What the episodes section of a series page derives: seasons and their
// names, slices, the sliding window and its pills, the heading's summary, the
// announced episode, range marks and the texts of an episode card.
#include "features/detail/regles_episodes.h"

#include "data/metadata/tmdb_client.h"
#include "data/demandes/demandes_fiches.h"
#include "widgets/regles_fiche.h"
#include "features/detail/regles_serie.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quelso;

namespace {

// The stream id is made from both numbers, so episodes built here stay distinct. The default of
// 3000 s is 50 minutes; pass std::nullopt for an episode without a duration.
Episode ep(qint64 saison, qint64 numero, std::optional<qint64> duree = 3000)
{
    Episode e;
    e.season = saison;
    e.episode = numero;
    e.streamId = QStringLiteral("%1-%2").arg(saison).arg(numero);
    e.durationS = duree;
    return e;
}

// Both ends are included: 13 to 22 gives ten episodes. The list is in ascending order, so the
// episode at index i has the number premier + i.
QList<Episode> saison(qint64 s, qint64 premier, qint64 dernier)
{
    QList<Episode> liste;
    for (qint64 i = premier; i <= dernier; ++i)
        liste << ep(s, i);
    return liste;
}

// Goes through episodeKey, so the expectations do not depend on how a key is written.
QString cle(qint64 s, qint64 e) { return episodeKey(ep(s, e)); }

// The watched flag is set apart from the position: a full position alone does not make an entry
// watched.
WatchEntry progression(qint64 position, qint64 duree, bool vu = false)
{
    WatchEntry w;
    w.positionS = position;
    w.durationS = duree;
    w.watched = vu;
    return w;
}

} // namespace

TEST(ReglesEpisodes, SaisonsSpeciauxEnDernierEtNoms)
{
    // Out of order and with repeated seasons on purpose: the result must be sorted, without
    // duplicates, and end with season 0.
    const QList<Episode> tout{ep(0, 1), ep(2, 1), ep(1, 1), ep(1, 2), ep(0, 2)};
    EXPECT_EQ(ordreDesSaisons(tout), (QList<qint64>{1, 2, 0}));
    // Without a choice the first season of the order is taken. As specials come last, they are
    // selected by default only when nothing else exists.
    EXPECT_EQ(saisonSelectionnee(ordreDesSaisons(tout), std::nullopt), 1);
    EXPECT_EQ(saisonSelectionnee(ordreDesSaisons(tout), 2), 2);
    // Only specials: season 0 is selected; no episode at all: 1.
    EXPECT_EQ(saisonSelectionnee(ordreDesSaisons({ep(0, 1)}), std::nullopt), 0);
    // An empty order has no first element to read, so the answer is a fixed 1.
    EXPECT_EQ(saisonSelectionnee({}, std::nullopt), 1);
    EXPECT_EQ(episodesDeLaSaison(tout, 1).size(), 2);

    // Names are trimmed before use: season 2 loses its outer spaces, and season 3, made only of
    // spaces, falls back on its number exactly like season 1, which has no name here.
    const QHash<qint64, QString> noms{{2, u"  La Chute  "_qs}, {3, u"   "_qs}};
    struct Cas {
        qint64 saison;
        const char *fr;
        const char *en;
    };
    for (const Cas &c : {Cas{0, "Spéciaux", "Specials"}, Cas{1, "Saison 1", "Season 1"},
                         Cas{2, "La Chute", "La Chute"}, Cas{3, "Saison 3", "Season 3"}}) {
        EXPECT_EQ(_nomSaison(true, c.saison, noms), QString::fromUtf8(c.fr)) << c.saison;
        EXPECT_EQ(_nomSaison(false, c.saison, noms), QString::fromUtf8(c.en)) << c.saison;
    }
}

TEST(ReglesEpisodes, TaillesEtPiluleDesTranches)
{
    // The pairs sit on both sides of each step. A season gets the smallest size that keeps it
    // within 30 slices: 300 / 10 is 30, while 301 would need 31 slices of 10 and moves to 20. In
    // the same way 7500 is the last count that fits 30 slices of 250, so 7501 takes 500.
    const QList<QPair<qsizetype, int>> tailles{{1, 10},      {300, 10},    {301, 20},    {600, 20},
                                               {601, 25},    {750, 25},    {751, 50},    {1500, 50},
                                               {1501, 100},  {3001, 200},  {6001, 250},  {7501, 500},
                                               {15001, 1000}, {30000, 1000}, {40000, 1000}};
    for (const auto &[n, taille] : tailles)
        EXPECT_EQ(tailleDeTranche(n), taille) << n;
    // Above 30,000 episodes the slices stay at 1000 and outnumber 30.
    EXPECT_EQ(nombreDeTranches(40000, tailleDeTranche(40000)), 40);

    // 30 episodes: no pill; 31: "Épisodes 1–10".
    EXPECT_FALSE(piluleDesTranchesVisible(30, 0, 5));
    // One episode more than a single 30 makes the pill appear, provided the last two arguments
    // differ: the next line passes 5 and 5 and expects none.
    EXPECT_TRUE(piluleDesTranchesVisible(31, 0, 5));
    EXPECT_FALSE(piluleDesTranchesVisible(31, 5, 5));
    const QList<Episode> trenteEtUn = saison(1, 1, 31);
    EXPECT_EQ(libelleDeTranche(true, trenteEtUn, 0, tailleDeTranche(31)), u"Épisodes 1–10"_qs);
    // The last slice may be short. Index 3 with a size of 10 starts at the 31st episode and ends
    // there too, so both ends of the label are the same.
    EXPECT_EQ(libelleDeTranche(false, trenteEtUn, 3, 10), u"Episodes 31–31"_qs);
    // The count rounds up: three full slices and one episode left over.
    EXPECT_EQ(nombreDeTranches(31, 10), 4);

    // A season numbered from 13 names its slices by numbers, not positions.
    const QList<Episode> depuis13 = saison(1, 13, 52);
    // The slice is cut by position and labelled by number: positions 0 to 9 hold the episodes 13
    // to 22.
    EXPECT_EQ(libelleDeTranche(true, depuis13, 0, 10), u"Épisodes 13–22"_qs);
    EXPECT_EQ(libelleDeTranche(true, depuis13, 3, 10), u"Épisodes 43–52"_qs);
    // Forty episodes make slices 0 to 3. Slice 4 would start just past the end and gives an empty
    // label instead of reading outside the list.
    EXPECT_EQ(libelleDeTranche(true, depuis13, 4, 10), QString());
}

TEST(ReglesEpisodes, FenetreCinqEpisodesLaCibleQuatrieme)
{
    // The window is half open: debut is shown, fin is not. The target goes fourth, so debut is
    // cible - 3, as 9 gives 6 to 11. Near the start it is held at 0, and near the end the window
    // slides back to stay five long: 11 of 12 gives 7 to 12. A season shorter than five is shown
    // whole, and an empty one gives an empty window.
    struct Cas {
        qsizetype cible, n, debut, fin;
    };
    for (const Cas &c : {Cas{9, 12, 6, 11}, Cas{0, 12, 0, 5}, Cas{11, 12, 7, 12}, Cas{2, 3, 0, 3},
                         Cas{0, 0, 0, 0}, Cas{3, 5, 0, 5}})
        EXPECT_EQ(_poserLaFenetre(c.cible, c.n), (FenetreDEpisodes{c.debut, c.fin})) << c.cible << "/" << c.n;

    // 12 episodes, next at index 9: the pills offer 6 before and 1 after.
    const FenetreDEpisodes f = _poserLaFenetre(9, 12);
    // The window is 6 to 11, so six episodes lie before it and 12 - 11 = 1 after it. The last
    // argument of aReveler chooses the side, true for before. A count of one switches to a wording
    // without a number.
    EXPECT_EQ(libelleDuPrecedent(u"fr"_qs, aReveler(f, 12, true)), u"Afficher les 6 épisodes précédents"_qs);
    EXPECT_EQ(libelleDuSuivant(u"fr"_qs, aReveler(f, 12, false)), u"Afficher l'épisode suivant"_qs);
    EXPECT_EQ(libelleDuPrecedent(u"en"_qs, 6), u"Show the previous 6 episodes"_qs);
    EXPECT_EQ(libelleDuPrecedent(u"en"_qs, 1), u"Show the previous episode"_qs);
    EXPECT_EQ(libelleDuSuivant(u"en"_qs, 10), u"Show the next 10 episodes"_qs);
    EXPECT_EQ(libelleDuSuivant(u"fr"_qs, 10), u"Afficher les 10 épisodes suivants"_qs);
    EXPECT_EQ(libelleDuPrecedent(u"fr"_qs, 1), u"Afficher l'épisode précédent"_qs);

    // The previous pill reveals all 6 at once and the first episode takes focus.
    const Revelation haut = _reveler(f, 12, true);
    // All six fit in one press, so the window starts at 0 and its end does not move.
    EXPECT_EQ(haut.fenetre, (FenetreDEpisodes{0, 11}));
    EXPECT_EQ(haut.montres, 6);
    EXPECT_EQ(haut.focus, 0);
    const Revelation bas = _reveler(f, 12, false);
    EXPECT_EQ(bas.fenetre, (FenetreDEpisodes{6, 12}));
    // The focus goes to the first episode just revealed, index 11, which was the old exclusive
    // end. No later episode remains, so the pill for the next ones has nothing left to offer.
    EXPECT_EQ(bas.focus, 11);
    // At most ten per press; a previous pill that stays keeps the focus.
    const Revelation dix = _reveler({40, 45}, 100, true);
    // Forty episodes lie before the window and ten are shown, so thirty remain and the pill stays.
    // An empty focus means that the focus is to be left where it is.
    EXPECT_EQ(dix.fenetre, (FenetreDEpisodes{30, 45}));
    EXPECT_FALSE(dix.focus.has_value());
    // The same limit applies downwards: the end moves from 45 to 55 and the start stays.
    EXPECT_EQ(_reveler({40, 45}, 100, false).fenetre, (FenetreDEpisodes{40, 55}));
    // Three episodes: all shown, no pill either way.
    EXPECT_EQ(aReveler(_poserLaFenetre(0, 3), 3, true), 0);
    EXPECT_EQ(aReveler(_poserLaFenetre(0, 3), 3, false), 0);
}

TEST(ReglesEpisodes, DerniereTrancheDeTrenteDeux)
{
    const QList<Episode> eps = saison(1, 1, 32);
    FenetreDeLaSection section;
    // A first opening is needed so that the section remembers the season id and the next episode;
    // the second opening below can then recognise both as unchanged.
    section._ouvrirLaFenetre(eps, u"7:1"_qs, cle(1, 1), QSet<QString>{});
    const int taille = tailleDeTranche(eps.size());
    // Slice 3 starts at 3 × 10 = 30. Its end would be 40 and is cut to the 32 episodes that exist.
    const FenetreDEpisodes choisie = _choisirUneTranche(3, taille, eps.size());
    EXPECT_EQ(choisie, (FenetreDEpisodes{30, 32}));
    // The focus goes to the episode at the slice's start: episode 31.
    EXPECT_EQ(eps.at(choisie.debut).episode, 31);
    // The choice has no effect on later builds until it is stored in the section.
    section.poser(choisie);

    // The next build keeps the slice, clamped to five episodes: 28 to 32.
    const FenetreDEpisodes gardee = section._ouvrirLaFenetre(eps, u"7:1"_qs, cle(1, 1), QSet<QString>{});
    // Two episodes are fewer than the five a window shows, so the start moves back to 32 - 5 = 27.
    // The next episode, at index 0, lies outside this window but has not changed, so the window is
    // not drawn back to it.
    EXPECT_EQ(gardee, (FenetreDEpisodes{27, 32}));
    EXPECT_EQ(eps.at(gardee.debut).episode, 28);
    // The label follows the start that was kept: 27 / 10 in whole numbers is 2, and slice 2 covers
    // the episodes 21 to 30.
    EXPECT_EQ(libelleDeTranche(true, eps, gardee.debut / taille, taille), u"Épisodes 21–30"_qs);
}

TEST(ReglesEpisodes, LaFenetreSuitLeProchainEpisode)
{
    const QList<Episode> eps = saison(1, 1, 12);
    // This object carries the window, the season id and the next episode from one call to the
    // next, so each expectation builds on the one before and the calls cannot be reordered.
    FenetreDeLaSection section;
    // First build: on the next episode (index 9).
    EXPECT_EQ(section._ouvrirLaFenetre(eps, u"7:1"_qs, cle(1, 10), QSet<QString>{}), (FenetreDEpisodes{6, 11}));
    // Same next episode: the window is kept, even after growing.
    section.poser({2, 11});
    // Five is a minimum for a kept window, not a maximum: this one shows nine. In the calls that
    // follow, episode 11 is index 10 and still inside, while episode 12 is index 11, the exclusive
    // end, and so counts as outside.
    EXPECT_EQ(section._ouvrirLaFenetre(eps, u"7:1"_qs, cle(1, 10), QSet<QString>{}), (FenetreDEpisodes{2, 11}));
    // Marked watched elsewhere, the new next one lies inside: kept.
    EXPECT_EQ(section._ouvrirLaFenetre(eps, u"7:1"_qs, cle(1, 11), QSet<QString>{}), (FenetreDEpisodes{2, 11}));
    // The new next one lies outside: the window moves onto it.
    EXPECT_EQ(section._ouvrirLaFenetre(eps, u"7:1"_qs, cle(1, 12), QSet<QString>{}), (FenetreDEpisodes{7, 12}));
    // A next episode in another season keeps the window.
    EXPECT_EQ(section._ouvrirLaFenetre(eps, u"7:1"_qs, cle(2, 1), QSet<QString>{}), (FenetreDEpisodes{7, 12}));

    // Another season: a fresh placement on the first episode not watched.
    const QList<Episode> deux = saison(2, 1, 12);
    // The first five of season 2 are watched, which makes index 5 the first unwatched one.
    const QSet<QString> vus{cle(2, 1), cle(2, 2), cle(2, 3), cle(2, 4), cle(2, 5)};
    // The new id drops the remembered window. With no next episode given, index 5 becomes the
    // target and goes fourth, so the window starts at 5 - 3 = 2.
    EXPECT_EQ(section._ouvrirLaFenetre(deux, u"7:2"_qs, std::nullopt, vus), (FenetreDEpisodes{2, 7}));
    // All watched and no next one: from the start.
    FenetreDeLaSection autre;
    // A separate section, so nothing remembered above has a say. With no unwatched episode to aim
    // at, the target is index 0.
    EXPECT_EQ(autre._ouvrirLaFenetre(saison(1, 1, 3), u"8:1"_qs, std::nullopt,
                                     {cle(1, 1), cle(1, 2), cle(1, 3)}),
              (FenetreDEpisodes{0, 3}));
}

TEST(ReglesEpisodes, AlignementEtSignature)
{
    // The metadata is numbered 1 to 10 and the local season 13 to 22, so no number matches
    // directly and the pairing has to go by rank: 13 receives T1 and 22 receives T10.
    QMap<qint64, TmdbEpisode> tmdb;
    for (qint64 i = 1; i <= 10; ++i) {
        TmdbEpisode t;
        t.episode = i;
        t.name = QStringLiteral("T%1").arg(i);
        tmdb.insert(i, t);
    }
    const QList<Episode> locaux = saison(1, 13, 22);
    QList<qint64> numeros;
    for (const Episode &e : locaux)
        numeros << e.episode;
    const QMap<qint64, TmdbEpisode> alignes = alignerLesEpisodesTmdb(tmdb, numeros);
    // Stops the test when the alignment fails, since QMap::value would otherwise return default
    // entries and give misleading messages.
    ASSERT_EQ(alignes.size(), 10);
    // The aligned map is keyed by the local number, while its values keep the metadata's own
    // entries.
    EXPECT_EQ(alignes.value(13).name, u"T1"_qs);
    EXPECT_EQ(alignes.value(22).name, u"T10"_qs);
    // Fewer than half matching: no metadata at all.
    EXPECT_TRUE(alignerLesEpisodesTmdb(tmdb, {1, 2, 3, 4, 40, 41, 42, 43, 44, 45, 60}).isEmpty());

    const QString cleTmdb = cleDeSaisonTmdb(1399, 1);
    EXPECT_EQ(cleTmdb, u"1399:1"_qs);
    // After the key come the two counts, then the first and last local numbers. A season that
    // gains an episode or is renumbered at either end therefore gets another signature.
    EXPECT_EQ(signatureDAlignement(cleTmdb, 10, locaux), u"1399:1|10|10|13|22"_qs);
    // An empty season has no first or last episode to read, and zeros stand in their place.
    EXPECT_EQ(signatureDAlignement(cleTmdb, 0, {}), u"1399:1|0|0|0|0"_qs);
}

TEST(ReglesEpisodes, ResumeDeLaSaison)
{
    struct Cas {
        const char *langue;
        // The watched count is spelled out only when it lies strictly between 0 and n. At 0 or at
        // n the line gives the number of episodes, and at n it also says that the season is
        // complete.
        qsizetype vus, n;
        // Days are counted from 1 for Monday to 7 for Sunday. Without a day the weekly part is
        // left out.
        std::optional<int> jour;
        const char *attendu;
    };
    // The rows cover the singular on both counts: "1 vu" and "1 épisode". In the row with 1200 the
    // French thousands are separated by U+202F, a narrow no-break space, so a plain space would
    // not match.
    const Cas cas[]{
        {"fr", 3, 10, std::nullopt, "Saison 1 · 3 vus sur 10"},
        {"fr", 1, 10, std::nullopt, "Saison 1 · 1 vu sur 10"},
        {"fr", 0, 10, std::nullopt, "Saison 1 · 10 épisodes"},
        {"fr", 0, 1, std::nullopt, "Saison 1 · 1 épisode"},
        {"fr", 10, 10, std::nullopt, "Saison 1 · 10 épisodes · Saison terminée"},
        {"fr", 2, 10, 1, "Saison 1 · 2 vus sur 10 · Nouvel épisode chaque lundi"},
        {"fr", 0, 1200, std::nullopt, "Saison 1 · 1\u202f200 épisodes"},
        {"en", 3, 10, std::nullopt, "Season 1 · 3 of 10 watched"},
        {"en", 0, 1, std::nullopt, "Season 1 · 1 episode"},
        {"en", 10, 10, 7, "Season 1 · 10 episodes · Season complete · New episode every Sunday"},
    };
    for (const Cas &c : cas) {
        const QString langue = QString::fromLatin1(c.langue);
        // The season name is prepared outside and passed in; the empty map of names makes it
        // "Saison 1" or "Season 1".
        EXPECT_EQ(resumeDeLaSaison(langue, _nomSaison(langue == u"fr", 1, {}), c.vus, c.n, c.jour),
                  QString::fromUtf8(c.attendu))
            << c.attendu;
    }
    for (int j = 1; j <= 7; ++j)
        EXPECT_FALSE(_nomDuJour(u"fr"_qs, j).isEmpty());
    // French day names are in lower case and English ones take a capital, because they are used as
    // they are in the middle of the line.
    EXPECT_EQ(_nomDuJour(u"fr"_qs, 3), u"mercredi"_qs);
    EXPECT_EQ(_nomDuJour(u"en"_qs, 5), u"Friday"_qs);

    // Three Mondays a week apart, the latest within 10 days, give the weekly line.
    const QDateTime lundi(QDate(2026, 11, 30), QTime(20, 0));
    QList<Episode> eps = saison(1, 1, 3);
    // The offsets i - 2 give -2, -1 and 0 weeks, so the episodes were added on 16, 23 and 30
    // November, the last one on the reference day.
    for (int i = 0; i < 3; ++i)
        eps[i].addedTs = lundi.addDays(7 * (i - 2)).toSecsSinceEpoch();
    // The second argument stands for now, three days after the latest episode.
    const std::optional<int> jour = jourDeSortieHebdomadaire(eps, lundi.addDays(3).toSecsSinceEpoch());
    // An assertion, since the text below is built with this value.
    ASSERT_EQ(jour, 1);
    EXPECT_EQ(resumeDeLaSaison(u"fr"_qs, u"Saison 1"_qs, vusDansLaSaison(eps, {cle(1, 1)}), eps.size(), jour),
              u"Saison 1 · 1 vu sur 3 · Nouvel épisode chaque lundi"_qs);
    // The dates are the same and only now has moved: eleven days after the latest episode the
    // rhythm is taken as ended and no day is returned.
    EXPECT_FALSE(jourDeSortieHebdomadaire(eps, lundi.addDays(11).toSecsSinceEpoch()).has_value());
}

// The watched flags read with the record give the season's count, its
// flags, the fully watched seasons and the next episode, as the watched set
// gives them to the series page.
TEST(ReglesEpisodes, SaisonDeriveeDesDrapeauxVus)
{
    // One list across all seasons, in the order special, season 1, season 2. The flags refer to
    // episodes by their position in it: 0 is the special, 1 to 3 are season 1, and 4 and 5 are
    // season 2.
    std::vector<Episode> tous{ep(0, 1)};
    for (const QList<Episode> &s : {saison(1, 1, 3), saison(2, 1, 2)})
        tous.insert(tous.end(), s.begin(), s.end());
    // The watched set is the input; the rest of the row is what must come out of it. The expected
    // next episode is not written here, as it is taken from lecturesDeLaSerie.
    struct Cas {
        const char *nom;
        std::vector<Episode> episodes;
        QSet<QString> vus;
        std::optional<qint64> choisie;
        qint64 saison;
        qsizetype nombreVus;
        // Covers only the derived season, in the order of its episodes, unlike the flags given as
        // input, which cover the whole list.
        std::vector<bool> vusDeSaison;
        QHash<qint64, bool> saisonsVues;
    };
    // In the first row the special is unwatched, yet season 1 is derived, with two of its three
    // episodes watched. Season 2 counts as fully watched, seasons 0 and 1 do not. A record holding
    // nothing but specials expects an empty map of watched seasons.
    const std::vector<Cas> cas{
        {"next past the special", tous, {cle(1, 1), cle(1, 2), cle(2, 1), cle(2, 2)}, std::nullopt, 1, 2,
         {true, true, false}, {{0, false}, {1, false}, {2, true}}},
        {"chosen season", tous, {cle(1, 1), cle(2, 2)}, 2, 2, 1, {false, true}, {{0, false}, {1, false}, {2, false}}},
        {"none watched", tous, {}, std::nullopt, 1, 0, {false, false, false}, {{0, false}, {1, false}, {2, false}}},
        {"all watched", tous, {cle(0, 1), cle(1, 1), cle(1, 2), cle(1, 3), cle(2, 1), cle(2, 2)}, 0, 0, 1, {true},
         {{0, true}, {1, true}, {2, true}}},
        {"specials only", {ep(0, 1), ep(0, 2)}, {cle(0, 1)}, std::nullopt, 0, 1, {true, false}, {}},
    };
    for (const Cas &c : cas) {
        // vusParEpisode turns the set of keys into one flag per episode; the derivation itself
        // sees only the flags.
        const SaisonDerivee d = deriverLaSaison(c.episodes, vusParEpisode(c.episodes, c.vus), c.choisie);
        EXPECT_EQ(d.saison, c.saison) << c.nom;
        EXPECT_EQ(d.vus, c.nombreVus) << c.nom;
        // Counts again from the set of keys, so the two ways of reading the same state cannot
        // drift apart unnoticed.
        EXPECT_EQ(d.vus, vusDansLaSaison(d.episodesDeSaison, c.vus)) << c.nom;
        EXPECT_EQ(d.vusDeSaison, c.vusDeSaison) << c.nom;
        EXPECT_EQ(d.saisonsVues, c.saisonsVues) << c.nom;
        // The same cross-check for the next episode: the series page reads it through
        // lecturesDeLaSerie, and both must name the same one.
        EXPECT_EQ(d.prochaineCle, lecturesDeLaSerie(c.episodes, c.vus, {}).prochaineCle) << c.nom;
    }
    // Flags missing at the end count as unwatched.
    const SaisonDerivee court = deriverLaSaison(tous, {true, true}, std::nullopt);
    // The two flags belong to the special and to the first episode of season 1, so only one of
    // them counts in this season. The other four episodes have no flag.
    EXPECT_EQ(court.vus, 1);
    // The result still has one entry per episode of the season, filled up with false.
    EXPECT_EQ(court.vusDeSaison, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(court.prochaineCle, cle(1, 2));
    // The episode in progress is the next one, as for the page's main button.
    const SaisonDerivee reprise = deriverLaSaison(tous, {true, true}, std::nullopt, cle(2, 1));
    // Without the last argument the same flags gave episode 2 of season 1. The key in progress
    // takes precedence even though earlier episodes are unwatched.
    EXPECT_EQ(reprise.prochaineCle, cle(2, 1));

    // The window falls back on the season's first unwatched episode, from the flags as from the set.
    const QList<Episode> eps = saison(1, 1, 12);
    // Two sections, because each remembers its window: with a shared one, the second call would
    // find the first result already in place.
    FenetreDeLaSection parDrapeaux;
    FenetreDeLaSection parCles;
    std::vector<bool> drapeaux(12, false);
    // Sets indexes 0 to 7, the same eight episodes whose numbers 1 to 8 go into the set of keys.
    std::fill(drapeaux.begin(), drapeaux.begin() + 8, true);
    QSet<QString> cles;
    for (int i = 1; i <= 8; ++i)
        cles.insert(cle(1, i));
    // The first unwatched episode is at index 8, so both calls must place the window as
    // _poserLaFenetre(8, 12) does, on 5 to 10.
    EXPECT_EQ(parDrapeaux._ouvrirLaFenetre(eps, u"1:1"_qs, std::nullopt, drapeaux), _poserLaFenetre(8, 12));
    EXPECT_EQ(parCles._ouvrirLaFenetre(eps, u"1:1"_qs, std::nullopt, cles), _poserLaFenetre(8, 12));
}

TEST(ReglesEpisodes, EpisodeAnnonce)
{
    // Passed in as an argument, so the checks on past and future dates do not depend on the day
    // the test runs.
    const QDate aujourdhui(2026, 12, 15);
    // French writes the day and the month in lower case, English with capitals; both put the
    // number between them.
    EXPECT_EQ(dateAnnoncee(u"fr"_qs, QDate(2026, 12, 21)), u"lundi 21 décembre"_qs);
    EXPECT_EQ(dateAnnoncee(u"en"_qs, QDate(2026, 12, 21)), u"Monday 21 December"_qs);

    // Episode 11 of season 1, one past the ten local episodes, with a date six days ahead: the
    // case in which the card is shown. The checks below alter one condition at a time.
    TmdbEpisode annonce;
    annonce.season = 1;
    annonce.episode = 11;
    annonce.airDate = u"2026-12-21"_qs;
    const QList<Episode> dix = saison(1, 1, 10);
    // Ends at 10, the size of the season. The card follows the last episode, so the window has to
    // reach the end.
    const FenetreDEpisodes fin{5, 10};
    EXPECT_TRUE(episodeAnnonceVisible(annonce, 1, dix, {}, fin, aujourdhui));
    // Today still counts; yesterday does not.
    annonce.airDate = u"2026-12-15"_qs;
    EXPECT_TRUE(episodeAnnonceVisible(annonce, 1, dix, {}, fin, aujourdhui));
    annonce.airDate = u"2026-12-14"_qs;
    EXPECT_FALSE(episodeAnnonceVisible(annonce, 1, dix, {}, fin, aujourdhui));
    annonce.airDate = u"pas une date"_qs;
    // A date that cannot be read hides the card, as a past one does.
    EXPECT_FALSE(episodeAnnonceVisible(annonce, 1, dix, {}, fin, aujourdhui));
    // Restores a valid future date; without it the checks below would be false because of the date
    // and prove nothing about their own condition.
    annonce.airDate = u"2026-12-21"_qs;
    // Another season, a window short of the end, no announcement.
    EXPECT_FALSE(episodeAnnonceVisible(annonce, 2, dix, {}, fin, aujourdhui));
    // The window stops at 9 of 10, so one episode is still hidden after it.
    EXPECT_FALSE(episodeAnnonceVisible(annonce, 1, dix, {}, {4, 9}, aujourdhui));
    EXPECT_FALSE(episodeAnnonceVisible(std::nullopt, 1, dix, {}, fin, aujourdhui));
    // Its number arrives in the catalogue: the card goes.
    const QList<Episode> onze = saison(1, 1, 11);
    // The window is moved along to reach the new end, which leaves the presence of episode 11 as
    // the only reason to hide the card.
    EXPECT_FALSE(episodeAnnonceVisible(annonce, 1, onze, {}, {6, 11}, aujourdhui));
    // Or it arrives under another local number, through the alignment.
    QMap<qint64, TmdbEpisode> alignes;
    // The local episode 10 is paired with the metadata's episode 11. The announced one is
    // therefore already in the catalogue, although no local episode bears its number.
    TmdbEpisode t;
    t.episode = 11;
    alignes.insert(10, t);
    EXPECT_FALSE(episodeAnnonceVisible(annonce, 1, dix, alignes, fin, aujourdhui));
}

TEST(ReglesEpisodes, MarquesDePlage)
{
    // The specials come first in the list, so a plain cut by position would take them in with the
    // earlier episodes.
    QList<Episode> tout{ep(0, 1), ep(0, 2)};
    tout << saison(1, 1, 3) << saison(2, 1, 5) << saison(3, 1, 2);

    const MarquesDePlage jusqua = marquesDePlage(tout, ep(2, 3), u"watched-up-to"_qs);
    // The target itself is included, and the range runs across seasons: all of season 1, then
    // season 2 up to 3.
    EXPECT_EQ(jusqua.vus, (QStringList{cle(1, 1), cle(1, 2), cle(1, 3), cle(2, 1), cle(2, 2), cle(2, 3)}));
    // Everything after the target is actively set back to unwatched, through the end of season 3.
    // The specials appear in neither list and keep their state.
    EXPECT_EQ(jusqua.nonVus, (QStringList{cle(2, 4), cle(2, 5), cle(3, 1), cle(3, 2)}));

    const MarquesDePlage depuis = marquesDePlage(tout, ep(2, 3), u"unwatched-from"_qs);
    // This direction leaves the earlier episodes alone: they are not marked as watched, and the
    // target opens the unwatched list.
    EXPECT_TRUE(depuis.vus.isEmpty());
    EXPECT_EQ(depuis.nonVus, (QStringList{cle(2, 3), cle(2, 4), cle(2, 5), cle(3, 1), cle(3, 2)}));

    // On a special, only that special.
    const MarquesDePlage special = marquesDePlage(tout, ep(0, 2), u"watched-up-to"_qs);
    EXPECT_EQ(special.vus, QStringList{cle(0, 2)});
    EXPECT_TRUE(special.nonVus.isEmpty());
    const MarquesDePlage specialNonVu = marquesDePlage(tout, ep(0, 1), u"unwatched-from"_qs);
    // The second special follows this one and still stays out, so a range does not spread within
    // season 0 either.
    EXPECT_EQ(specialNonVu.nonVus, QStringList{cle(0, 1)});
    EXPECT_TRUE(specialNonVu.vus.isEmpty());
    // Another value marks nothing.
    const MarquesDePlage autre = marquesDePlage(tout, ep(2, 3), u"restart"_qs);
    EXPECT_TRUE(autre.vus.isEmpty() && autre.nonVus.isEmpty());
}

TEST(ReglesEpisodes, TexteDeLaCarte)
{
    using Marque = TexteDeCarte::Marque;
    // 6000 s is 100 minutes, which the card writes as 1 h 40.
    Episode trois = ep(1, 3, 6000);
    // A raw title with the series name and the episode code in front. When there is no metadata,
    // the cases below expect only "Le Retour" to be left.
    trois.title = u"Ma Série - S01E03 - Le Retour"_qs;
    trois.plot = u"Le résumé local."_qs;
    TmdbEpisode tmdb;
    tmdb.episode = 3;
    tmdb.name = u"Le Retour du Roi"_qs;
    tmdb.overview = u"Le résumé TMDB."_qs;
    // Differs from the 100 minutes of the episode, so a card that used the wrong source would show
    // it.
    tmdb.runtime = 52;

    // Guarded and not revealed: default title, no number, no mark, hidden synopsis.
    const TexteDeCarte masque = texteDeCarte(true, false, trois, tmdb, u"Ma Série"_qs, progression(100, 6000), false, true);
    // The default title hides what the real one could give away. Position, mark and bar are left
    // out as well, although a position of 100 s is passed in.
    EXPECT_EQ(masque.titre, u"Épisode 3"_qs);
    EXPECT_FALSE(masque.numero.has_value());
    EXPECT_EQ(masque.marque, Marque::aucune);
    EXPECT_EQ(masque.synopsis, u"Synopsis masqué · Cliquer pour révéler"_qs);
    EXPECT_FALSE(masque.progression.has_value());
    // With the progress hidden the full duration is shown, not the time left.
    EXPECT_EQ(masque.duree, u"1 h 40"_qs);

    // Revealed: the metadata title and synopsis, the number, the remaining time.
    const TexteDeCarte ouvert = texteDeCarte(true, false, trois, tmdb, u"Ma Série"_qs, progression(61 * 60, 100 * 60), false, false);
    // The metadata name wins over the title found in the stream, and its overview wins over the
    // local plot.
    EXPECT_EQ(ouvert.titre, u"Le Retour du Roi"_qs);
    EXPECT_EQ(ouvert.numero, 3);
    EXPECT_EQ(ouvert.synopsis, u"Le résumé TMDB."_qs);
    // 100 minutes less 61 leave 39. The time left is computed from the watch entry, and the
    // metadata's 52 minutes play no part.
    EXPECT_EQ(ouvert.duree, u"Encore 39 min"_qs);
    EXPECT_EQ(ouvert.marque, Marque::enCours);
    EXPECT_DOUBLE_EQ(*ouvert.progression, 0.61);

    struct Cas {
        const char *nom;
        bool fr;
        Episode episode;
        std::optional<TmdbEpisode> tmdb;
        std::optional<WatchEntry> progression;
        bool vu;
        const char *titre;
        std::optional<QString> duree;
        Marque marque;
        // The expected bar between 0 and 1; std::nullopt means that no bar is drawn.
        std::optional<double> trait;
    };
    // Has neither title nor duration, so it shows both fallbacks: the metadata's 52 minutes when
    // it is given, and no duration text at all without it.
    Episode sansTitre = ep(1, 4, std::nullopt);
    // Number 0 in season 0: the title is the bare word "Spécial", without a number.
    Episode special0 = ep(0, 0, 1800);
    // Its 20 s are less than a minute, and the card leaves the duration out rather than writing 0
    // min.
    Episode special2 = ep(0, 2, 20);
    // Number, duration and progress are all 0. The title drops the number, and a total of 0 must
    // give no bar instead of a division by zero.
    Episode zero = ep(1, 0, 0);
    // Time left is cut, not rounded: 116 s reads 1 min, and only below a minute are seconds shown.
    // In the row with an hour and a half, the watch entry has its own total of 6030 s against 6000
    // in the episode; its 5430 s left are 90.5 minutes, written 1 h 30, and the bar is 600 / 6030.
    // A watched episode goes back to its full duration with a full bar.
    const Cas cas[]{
        // The player's reading: whole minutes counted down, the last one in seconds.
        {"30 s left", true, trois, std::nullopt, progression(6000 - 30, 6000), false, "Le Retour", u"Encore 30 s"_qs,
         Marque::enCours, (6000.0 - 30) / 6000},
        {"116 s left", true, trois, std::nullopt, progression(6000 - 116, 6000), false, "Le Retour",
         u"Encore 1 min"_qs, Marque::enCours, (6000.0 - 116) / 6000},
        {"english 62 s left", false, trois, std::nullopt, progression(6000 - 62, 6000), false, "Le Retour",
         u"1 min left"_qs, Marque::enCours, (6000.0 - 62) / 6000},
        {"an hour and a half left", true, trois, std::nullopt, progression(600, 600 + 5430), false, "Le Retour",
         u"Encore 1 h 30"_qs, Marque::enCours, 600.0 / 6030},
        {"english left", false, trois, std::nullopt, progression(61 * 60, 100 * 60), false, "Le Retour",
         u"39 min left"_qs, Marque::enCours, 0.61},
        {"watched", true, trois, std::nullopt, progression(6000, 6000, true), true, "Le Retour", u"1 h 40"_qs,
         Marque::vu, 1.0},
        {"no duration: metadata runtime", true, sansTitre, tmdb, std::nullopt, false, "Le Retour du Roi",
         u"52 min"_qs, Marque::aucune, std::nullopt},
        {"no title, no metadata", true, sansTitre, std::nullopt, std::nullopt, false, "Épisode 4", std::nullopt,
         Marque::aucune, std::nullopt},
        {"special 0", true, special0, std::nullopt, std::nullopt, false, "Spécial", u"30 min"_qs, Marque::aucune,
         std::nullopt},
        {"special 2 english", false, special2, std::nullopt, std::nullopt, false, "Special 2", std::nullopt,
         Marque::aucune, std::nullopt},
        {"number 0", false, zero, std::nullopt, progression(0, 0), false, "Episode", std::nullopt, Marque::aucune,
         std::nullopt},
    };
    for (const Cas &c : cas) {
        const TexteDeCarte t = texteDeCarte(c.fr, false, c.episode, c.tmdb, u"Ma Série"_qs, c.progression, c.vu, false);
        EXPECT_EQ(t.titre, QString::fromUtf8(c.titre)) << c.nom;
        EXPECT_EQ(t.duree, c.duree) << c.nom;
        EXPECT_EQ(t.marque, c.marque) << c.nom;
        EXPECT_EQ(t.progression.has_value(), c.trait.has_value()) << c.nom;
        // Presence was compared just above; this keeps a mismatch from reading an empty optional.
        if (t.progression && c.trait) {
            EXPECT_DOUBLE_EQ(*t.progression, *c.trait) << c.nom;
        }
    }
    // Specials carry no number on the card, even when the title mentions one.
    EXPECT_FALSE(numeroDeCarte(special2, false).has_value());
    // The second argument changes the hint from clicking to pressing OK; the first chooses the
    // language, as elsewhere.
    EXPECT_EQ(texteDeCarte(false, true, trois, std::nullopt, u"Ma Série"_qs, std::nullopt, false, true).synopsis,
              u"Synopsis hidden · OK to reveal"_qs);
}

TEST(ReglesEpisodes, TelechargementEtMenuDeLaCarte)
{
    using G = GesteDeTelechargement;
    using S = DownloadStatus;
    // The address matters only when there is no status yet: without it there is nothing to queue
    // and the gesture does nothing. A running download opens its menu even without an address.
    struct Cas {
        std::optional<S> statut;
        bool adresse;
        G geste;
        const char *icone;
        const char *fr;
        const char *en;
        bool actif;
    };
    // Waiting and running share their icon and label. The button is active as soon as there is a
    // status, including a failed one.
    const Cas cas[]{
        {std::nullopt, true, G::mettreEnFile, "download", "Télécharger l'épisode", "Download the episode", false},
        {std::nullopt, false, G::rien, "download", "Télécharger l'épisode", "Download the episode", false},
        {S::erreur, true, G::reessayer, "error", "Réessayer le téléchargement", "Retry download", true},
        {S::termine, true, G::ouvrirLeMenu, "download_done", "Retirer le téléchargement", "Remove download", true},
        {S::encours, false, G::ouvrirLeMenu, "downloading", "Téléchargement…", "Downloading…", true},
        {S::attente, true, G::ouvrirLeMenu, "downloading", "Téléchargement…", "Downloading…", true},
    };
    for (const Cas &c : cas) {
        EXPECT_EQ(_telecharger(c.statut, c.adresse), c.geste) << c.en;
        EXPECT_EQ(boutonDeTelechargement(true, c.statut),
                  (BoutonDeTelechargement{QString::fromLatin1(c.icone), QString::fromUtf8(c.fr), c.actif}));
        // Only the label depends on the language, so icon and state are compared once, in the
        // French call.
        EXPECT_EQ(boutonDeTelechargement(false, c.statut).libelle, QString::fromUtf8(c.en));
    }

    const auto valeurs = [](const QList<EntreeDEpisode> &entrees) {
        // Flattens the entries to their values, with a leading bar where a separator comes before
        // the entry, so order and grouping are checked in one comparison.
        QStringList v;
        for (const EntreeDEpisode &e : entrees)
            v << (e.separe ? u"|"_qs : QString()) + e.valeur;
        return v;
    };
    // Not watched, not guarded, no download.
    const QList<EntreeDEpisode> simple = _entreesDuMenu(true, false, false, false, std::nullopt);
    // The four entries that are present in each menu tested here; restarting is set apart from the
    // marks.
    EXPECT_EQ(valeurs(simple), (QStringList{"watched", "watched-up-to", "unwatched-from", "|restart"}));
    EXPECT_EQ(simple.at(0).libelle, u"Marquer comme vu"_qs);
    EXPECT_EQ(simple.at(1).infobulle,
              u"Marque tout comme vu jusqu'ici et remet les épisodes suivants en non vu"_qs);
    // Guarded and revealed offers to hide again; a finished download offers its removal.
    const auto dl = [](S statut, qint64 faits = 0, qint64 total = 0) {
        // Without byte counts both stay 0, which stands for a download whose size is not known.
        DownloadEntry e;
        e.status = statut;
        e.bytesDone = faits;
        e.bytesTotal = total;
        return std::optional<DownloadEntry>(e);
    };
    const QList<EntreeDEpisode> complet = _entreesDuMenu(true, true, true, true, dl(S::termine));
    // Optional entries come after the fixed ones, each behind its own separator. The checks on
    // positions 4 and 5 rely on this order.
    EXPECT_EQ(valeurs(complet), (QStringList{"watched", "watched-up-to", "unwatched-from", "|restart", "|mask",
                                             "|download"}));
    // For a watched episode the label turns round but the value stays "watched", so whoever
    // handles it has to look at the current state.
    EXPECT_EQ(complet.at(0).libelle, u"Marquer comme non vu"_qs);
    EXPECT_EQ(complet.at(4).libelle, u"Masquer à nouveau"_qs);
    EXPECT_EQ(complet.at(5).libelle, u"Retirer le téléchargement"_qs);
    // 3 of 12 units are 25%. The download entry is the last one, which is what last() relies on.
    EXPECT_EQ(_entreesDuMenu(false, false, true, false, dl(S::encours, 3 << 20, 12 << 20)).last().libelle,
              u"Downloading 25% · Cancel"_qs);
    // Four fixed entries and the download make five.
    EXPECT_EQ(_entreesDuMenu(false, false, true, false, dl(S::encours)).size(), 5) << "guarded but not revealed: no mask";
    // After a failure the entry offers a new try, with the same words as the button, instead of a
    // cancellation.
    EXPECT_EQ(_entreesDuMenu(false, false, false, false, dl(S::erreur)).last().libelle, u"Retry download"_qs);
    // The cancel entry tells how far the download has come, in both languages.
    struct Annulation {
        // Each row is filled through dl, which returns a value every time, so the loop can
        // dereference it without a test.
        std::optional<DownloadEntry> telechargement;
        const char16_t *fr;
        const char16_t *en;
    };
    // A queued download shows no figure. A known total gives a percentage, even at 0; when the
    // total is 0 the amount received is shown instead, so nothing is divided by it.
    const Annulation annulations[] = {
        {dl(S::attente), u"Téléchargement en attente · Annuler", u"Download queued · Cancel"},
        {dl(S::encours, 0, 4 << 20), u"Téléchargement 0 % · Annuler", u"Downloading 0% · Cancel"},
        {dl(S::encours, 3 << 20, 4 << 20), u"Téléchargement 75 % · Annuler", u"Downloading 75% · Cancel"},
        {dl(S::encours, 5 << 20), u"Téléchargement · 5 Mo · Annuler", u"Downloading · 5 MB · Cancel"},
    };
    for (const Annulation &a : annulations) {
        EXPECT_EQ(libelleDAnnulation(*a.telechargement, true), QString::fromUtf16(a.fr));
        EXPECT_EQ(libelleDAnnulation(*a.telechargement, false), QString::fromUtf16(a.en));
    }
}

TEST(ReglesEpisodes, FlechesDansLaCarte)
{
    // The controls are numbered from 0, the card itself, to nombre - 1. The expected pair says
    // whether the key was handled and where the focus goes.
    struct Cas {
        std::optional<int> focus;
        int nombre;
        bool droite;
        Fleche attendu;
    };
    // Right on the last control is handled without moving, so the key does not carry the focus out
    // of the card. Left on the card is passed on, which lets the surroundings act on it. With a
    // single control, index 0 is also the last one and right stays there. Without any focus in the
    // card, the key is not handled.
    const Cas cas[]{
        {0, 3, true, {true, 1}},             // card → download
        {1, 3, true, {true, 2}},             // download → options
        {2, 3, true, {true, 2}},             // options: handled, focus stays
        {0, 3, false, {false, std::nullopt}}, // left on the card: passed on
        {2, 3, false, {true, 1}},
        {0, 1, true, {true, 0}},             // no profile: the card alone
        {std::nullopt, 3, true, {false, std::nullopt}},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(_surFleche(c.focus, c.nombre, c.droite), c.attendu) << c.focus.value_or(-1) << c.droite;
}
