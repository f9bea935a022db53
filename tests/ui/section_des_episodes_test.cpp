// labels: unit db
// What the episodes section keeps between builds: the metadata season asked
// for once per id and season, its alignment recomputed only on a new
// signature, and the range marks written to the real watch table through the
// deferred journal.
#include "features/detail/section_des_episodes.h"

#include "core/db.h"
#include "core/pose_du_carnet.h"
#include "data/repo/repo.h"
#include "support/catalogue_scelle.h"
#include "support/oeuvres_de_test.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

Episode ep(qint64 saison, qint64 numero)
{
    Episode e;
    e.season = saison;
    e.episode = numero;
    e.streamId = QStringLiteral("%1%2").arg(saison).arg(numero, 2, 10, QLatin1Char('0'));
    return e;
}

QList<Episode> saison(qint64 s, qint64 premier, qint64 dernier)
{
    QList<Episode> liste;
    for (qint64 i = premier; i <= dernier; ++i)
        liste << ep(s, i);
    return liste;
}

QMap<qint64, TmdbEpisode> tmdbDe(qint64 premier, qint64 dernier)
{
    QMap<qint64, TmdbEpisode> m;
    for (qint64 i = premier; i <= dernier; ++i) {
        TmdbEpisode t;
        t.episode = i;
        t.name = QStringLiteral("T%1").arg(i);
        m.insert(i, t);
    }
    return m;
}

class MarquesDeLaSection : public AvecCatalogueScelle {
protected:
    void SetUp() override
    {
        AvecCatalogueScelle::SetUp();
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at, updated_at) VALUES (1, 'Moi', 0, 0);"));
        ajouterSource(c(), 1);
    }
    // Applies the pending writes on a connection of another thread, as the background pump does.
    void pomper()
    {
        const std::vector<GesteDiffere> gestes = db_->gestesAPoser();
        const QString seance = db_->seance();
        std::vector<qint64> traites;
        dansUnAutreFil(fichier(), [&](Connexion &autre) {
            traites = poserLeCarnet(autre, gestes, QStringLiteral("fond"), 5000, seance).traites;
        });
        db_->gestesPoses(traites);
    }
    void vu(const Episode &e, bool v)
    {
        c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, "
                                    "watched, updated_at, series_group) VALUES (1, 'episode', ?, 0, 0, ?, 1, 'G');"),
                     {episodeKey(e), qint64(v)});
    }
    QSet<QString> vusEnBase()
    {
        QSet<QString> s;
        for (const auto &l : c().lire(QStringLiteral(
                 "SELECT item_key FROM watch WHERE profile_id = 1 AND item_type = 'episode' AND watched <> 0;")))
            s.insert(l[0].texte());
        return s;
    }
};

} // namespace

TEST(SectionDesEpisodes, SaisonTmdbDemandeeUneFoisEtAlignee)
{
    EpisodesTmdbDeLaSection s;
    // Without an id nothing is asked.
    EXPECT_FALSE(s._ensureTmdbEpisodes(std::nullopt, 1).has_value());
    EXPECT_EQ(s._ensureTmdbEpisodes(1399, 1), u"1399:1"_qs);
    EXPECT_FALSE(s._ensureTmdbEpisodes(1399, 1).has_value());

    // TMDB 1–10 against local 13–22: aligned by the first-first offset.
    const QList<Episode> locaux = saison(1, 13, 22);
    EXPECT_TRUE(s._alignTmdb(locaux).isEmpty());
    EXPECT_TRUE(s.recevoir(u"1399:1"_qs, tmdbDe(1, 10)));
    EXPECT_EQ(s._alignTmdb(locaux).value(13).name, u"T1"_qs);
    EXPECT_EQ(s._alignTmdb(locaux).value(22).name, u"T10"_qs);
    const int calculs = s.alignements();
    s._alignTmdb(locaux);
    EXPECT_EQ(s.alignements(), calculs) << "same signature, no new alignment";

    // Fewer than half matching: no metadata for any card.
    EXPECT_TRUE(s._alignTmdb(QList<Episode>{ep(1, 1), ep(1, 40), ep(1, 41), ep(1, 60)}).isEmpty());

    // A new season forgets the old episodes at once; a late answer for it is dropped, as is an empty one.
    EXPECT_EQ(s._ensureTmdbEpisodes(1399, 2), u"1399:2"_qs);
    EXPECT_TRUE(s.saison().isEmpty());
    EXPECT_FALSE(s.recevoir(u"1399:1"_qs, tmdbDe(1, 10)));
    EXPECT_FALSE(s.recevoir(u"1399:2"_qs, {}));
    EXPECT_TRUE(s.saison().isEmpty());
}

TEST_F(MarquesDeLaSection, PlagesEcritesDansLaTableDesVisionnages)
{
    db_->poserModeDiffere(true);
    Repo repo(*db_);
    QList<Episode> tout{ep(0, 1), ep(0, 2)};
    tout << saison(1, 1, 3) << saison(2, 1, 5) << saison(3, 1, 2);
    // Before: a special watched, one not; later episodes watched.
    vu(ep(0, 1), true);
    for (const Episode &e : {ep(2, 4), ep(2, 5), ep(3, 1)})
        vu(e, true);

    int rafraichis = 0;
    const auto apres = [&] { ++rafraichis; };

    // Without a profile nothing happens, not even the refresh.
    _handleMenuAction(repo, std::nullopt, tout, ep(2, 3), u"watched-up-to"_qs, u"G"_qs, apres);
    EXPECT_EQ(rafraichis, 0);
    EXPECT_TRUE(db_->gestesEnAttente().empty());

    _handleMenuAction(repo, 1, tout, ep(2, 3), u"watched-up-to"_qs, u"G"_qs, apres);
    EXPECT_EQ(rafraichis, 1);
    pomper();
    QSet<QString> attendus{episodeKey(ep(0, 1))};
    for (const Episode &e : {ep(1, 1), ep(1, 2), ep(1, 3), ep(2, 1), ep(2, 2), ep(2, 3)})
        attendus.insert(episodeKey(e));
    EXPECT_EQ(vusEnBase(), attendus);

    // On a special only that special; another value still refreshes.
    _handleMenuAction(repo, 1, tout, ep(0, 2), u"watched-up-to"_qs, u"G"_qs, apres);
    _handleMenuAction(repo, 1, tout, ep(1, 2), u"unwatched-from"_qs, u"G"_qs, apres);
    _handleMenuAction(repo, 1, tout, ep(1, 2), u"autre"_qs, u"G"_qs, apres);
    EXPECT_EQ(rafraichis, 4);
    pomper();
    EXPECT_EQ(vusEnBase(), (QSet<QString>{episodeKey(ep(0, 1)), episodeKey(ep(0, 2)), episodeKey(ep(1, 1))}));
}
