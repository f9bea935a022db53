// labels: unit
// The playing episode's place in its series: order with specials first, the
// list kept across the switch to the next episode, the item-key fallback,
// and the has-next flag under the end-of-episode sleep timer.
#include "data/demandes/demandes_lecteur.h"
#include "features/player/contexte_episode.h"

#include <gtest/gtest.h>

using namespace quelso;

namespace {

constexpr qint64 kSerie = 7;

Episode episode(qint64 id, qint64 saison, qint64 numero)
{
    Episode e;
    e.id = id;
    e.seriesPk = kSerie;
    e.season = saison;
    e.episode = numero;
    e.streamId = QString::number(1000 + id);
    return e;
}

// Specials first, then two seasons, as the player data order them.
DonneesDuLecteur donnees()
{
    DonneesDuLecteur d;
    SeriesItem s;
    s.id = kSerie;
    s.cleanName = QStringLiteral("Serie");
    d.serie = s;
    d.episodes = {episode(1, 0, 1), episode(2, 0, 2), episode(3, 1, 1), episode(4, 1, 2), episode(5, 2, 1)};
    return d;
}

PlayLoad chargeDEpisode(std::optional<qint64> id, QString cle = {})
{
    PlayLoad c;
    c.itemType = QStringLiteral("episode");
    c.episodeId = id;
    c.seriesId = kSerie;
    c.itemKey = cle.isEmpty() && id ? QStringLiteral("e:") + QString::number(1000 + *id) : cle;
    return c;
}

std::optional<qint64> idDe(const std::optional<EpisodeEtSerie> &v)
{
    return v ? std::optional<qint64>(v->first.id) : std::nullopt;
}

TEST(ContexteDEpisode, VoisinsDansLOrdreDeLaListe)
{
    struct Cas
    {
        qint64 joue;
        int index;
        std::optional<qint64> precedent, suivant;
    };
    const Cas cas[] = {
        {1, 0, std::nullopt, 2}, // the first special has no previous
        {2, 1, 1, 3},            // after the last special comes S1E1
        {4, 3, 3, 5},            // a season's last episode leads into the next season
        {5, 4, 4, std::nullopt}, // the last episode: no next, the previous stays
    };
    const DonneesDuLecteur d = donnees();
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.joue);
        ContexteDEpisode ctx;
        const bool suite = ctx._refreshUpcoming(chargeDEpisode(c.joue), &d, false);
        EXPECT_EQ(ctx._indexEpisode(), c.index);
        EXPECT_EQ(idDe(ctx._precedent()), c.precedent);
        EXPECT_EQ(idDe(ctx._suivant()), c.suivant);
        EXPECT_EQ(suite, c.suivant.has_value());
        ASSERT_TRUE(ctx._episodeEnCours());
        EXPECT_EQ(ctx._episodeEnCours()->id, c.joue);
        if (ctx._suivant()) {
            EXPECT_EQ(ctx._suivant()->second.id, kSerie);
        }
    }
}

TEST(ContexteDEpisode, LaListeTientJusquALArriveeDesDonnees)
{
    const DonneesDuLecteur d = donnees();
    ContexteDEpisode ctx;
    ctx._refreshUpcoming(chargeDEpisode(3), &d, false);

    // The next episode is opened; its player data have not arrived.
    EXPECT_TRUE(ctx._refreshUpcoming(chargeDEpisode(4), nullptr, false));
    EXPECT_EQ(ctx._indexEpisode(), 3);
    EXPECT_EQ(idDe(ctx._suivant()), 5);
    EXPECT_EQ(ctx._episodeDuContexte(), 4);

    // An episode the kept list does not hold clears the context until its data come.
    EXPECT_FALSE(ctx._refreshUpcoming(chargeDEpisode(99), nullptr, false));
    EXPECT_TRUE(ctx._episodes().empty());
    EXPECT_EQ(ctx._indexEpisode(), -1);
    EXPECT_FALSE(ctx._serie());
    EXPECT_FALSE(ctx._suivant());
    EXPECT_FALSE(ctx._precedent());
    EXPECT_FALSE(ctx._episodeDuContexte());
    EXPECT_FALSE(ctx._episodeEnCours());

    // Another series' load does not borrow the list either.
    ctx._refreshUpcoming(chargeDEpisode(3), &d, false);
    PlayLoad autre = chargeDEpisode(4);
    autre.seriesId = kSerie + 1;
    ctx._resolveEpisodeContext(autre, nullptr);
    EXPECT_EQ(ctx._indexEpisode(), -1);
}

TEST(ContexteDEpisode, IndexParIdPuisParCle)
{
    const std::vector<Episode> liste = donnees().episodes;
    struct Cas
    {
        std::optional<qint64> id;
        QString cle;
        int attendu;
    };
    const Cas cas[] = {
        {3, {}, 2},
        {42, QStringLiteral("e:1004"), 3}, // id unknown, item key found
        {std::nullopt, QStringLiteral("e:1005"), 4},
        {42, QStringLiteral("e:nope"), -1},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.cle.toStdString());
        EXPECT_EQ(ContexteDEpisode::_indexDans(liste, chargeDEpisode(c.id, c.cle)), c.attendu);
    }
}

TEST(ContexteDEpisode, FilmDirectEtMinuteur)
{
    const DonneesDuLecteur d = donnees();
    ContexteDEpisode ctx;
    ctx._refreshUpcoming(chargeDEpisode(3), &d, false);

    // End-of-episode sleep timer: the next episode stays known, the flag is off.
    EXPECT_FALSE(ctx._refreshUpcoming(chargeDEpisode(3), &d, true));
    EXPECT_EQ(idDe(ctx._suivant()), 4);

    for (const char *sorte : {"vod", "live"}) {
        SCOPED_TRACE(sorte);
        PlayLoad c;
        c.itemType = QString::fromLatin1(sorte);
        c.isLive = c.itemType == QStringLiteral("live");
        EXPECT_FALSE(ctx._refreshUpcoming(c, &d, false));
        EXPECT_TRUE(ctx._episodes().empty());
        EXPECT_FALSE(ctx._suivant());
        EXPECT_FALSE(ctx._precedent());
    }
}

TEST(ContexteDEpisode, LAssuranceNeResoutQuAuChangementDEpisode)
{
    const DonneesDuLecteur d = donnees();
    ContexteDEpisode ctx;
    ctx._ensureEpisodeContext(chargeDEpisode(3), &d);
    EXPECT_EQ(ctx._indexEpisode(), 2);
    // Same episode: the context stays even with other data at hand.
    DonneesDuLecteur vide;
    ctx._ensureEpisodeContext(chargeDEpisode(3), &vide);
    EXPECT_EQ(ctx._indexEpisode(), 2);
    // Another episode: resolved again.
    ctx._ensureEpisodeContext(chargeDEpisode(5), &d);
    EXPECT_EQ(ctx._indexEpisode(), 4);
}

} // namespace
