// labels: ui db
// The hero banner and poster waves of a catalogue tab over a real catalogue
// file, the real container and its "torv-fond" worker: the newest series
// with a full metadata record leads, provider backdrops fill in, titles
// outside the 40 candidates never show; a wave gives grid titles their new
// posters and rebuilds the banner only when a candidate changed; waves
// received while the tab is hidden are merged and applied once it shows.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "core/db.h"
#include "data/etat/entrees.h"
#include "features/browse/controleur_du_parcours.h"
#include "support/oeuvres_de_test.h"

#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
namespace {

using namespace quelso::test;

constexpr int kDelai = 30'000;

QString cleDe(int i) { return QStringLiteral("serie %1").arg(i, 2, 10, QLatin1Char('0')); }

class BandeauDuParcours : public AvecCatalogue {
protected:
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        ajouterSource(c(), 1);
        c().executer(QStringLiteral("BEGIN;"));
        // 45 series, the higher the number the newer; 0 to 4 fall outside the 40 candidates.
        for (int i = 0; i < 45; ++i) {
            const qint64 id = ajouterSerie(c(), {.groupKey = cleDe(i), .addedTs = 1'700'000'000 + i * 60,
                                                 .rating = 6.0, .cleanName = QStringLiteral("Série %1").arg(i),
                                                 .year = 2000 + i % 20});
            // Provider backdrops on an old title and on two recent ones.
            if (i == 0 || i == 42 || i == 43)
                c().executer(QStringLiteral("UPDATE series SET backdrop = ?, cover = ? WHERE id = ?;"),
                             {QStringLiteral("http://127.0.0.1:9/fond%1.jpg").arg(i),
                              QStringLiteral("http://127.0.0.1:9/couv%1.jpg").arg(i), id});
        }
        // A full record for series 10: backdrop, logo-less, a synopsis long enough, one season.
        c().executer(QStringLiteral(
                         "INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, title, backdrop, overview, rating, genres, "
                         "vote_count, extra_json, fetched_at) VALUES ('tv', ?, 910, 'Dix', '/dix.jpg', ?, 7.5, "
                         "'[\"Drame\",\"Crime\",\"Policier\"]', 300, '{\"nsais\":1}', 0);"),
                     {cleDe(10), QStringLiteral("Une longue histoire de famille qui dure bien plus de quarante signes.")});
        c().executer(QStringLiteral("COMMIT;"));
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        ctl_ = std::make_unique<ControleurDuParcours>();
        ctl_->poserGenre(QStringLiteral("series"));
        ctl_->componentComplete();
    }
    void TearDown() override
    {
        ctl_.reset();
        fermerLeConteneur();
        AvecCatalogue::TearDown();
    }
    QStringList clesDesHeros() const
    {
        QStringList cles;
        for (const DiapositiveDuHeros &h : ctl_->heros())
            cles << h.cle;
        return cles;
    }
    std::optional<QString> afficheDe(const QString &cle) const
    {
        for (const BrowseItem &i : *ctl_->etat()->items())
            if (i.groupKey == cle)
                return i.poster;
        return std::nullopt;
    }
    void poserAfficheTmdb(int i, int tmdbId)
    {
        c().executer(QStringLiteral("INSERT OR REPLACE INTO tmdb_cache(item_type, group_key, tmdb_id, poster, fetched_at) "
                                    "VALUES ('tv', ?, ?, ?, 0);"),
                     {cleDe(i), qint64{tmdbId}, QStringLiteral("/p%1.jpg").arg(i)});
    }
    static QString w500(int i) { return kServiceDImagesTmdb + QStringLiteral("/t/p/w500/p%1.jpg").arg(i); }

    QQmlEngine moteur_;
    std::unique_ptr<ControleurDuParcours> ctl_;
};

TEST_F(BandeauDuParcours, ChoixEtVagues)
{
    QTRY_VERIFY_WITH_TIMEOUT(ctl_->heros().size() == 3, kDelai);
    // The full record first, then provider backdrops newest first; series 0 is no candidate.
    EXPECT_EQ(clesDesHeros(), (QStringList{cleDe(10), cleDe(43), cleDe(42)}));
    EXPECT_EQ(ctl_->clesDesHeros().size(), 40);
    EXPECT_FALSE(ctl_->clesDesHeros().contains(cleDe(0)));
    const DiapositiveDuHeros premier = ctl_->heros().front();
    EXPECT_EQ(premier.etiquette, ctl_->titreGrille().toUpper());
    EXPECT_EQ(premier.fond, kServiceDImagesTmdb + "/t/p/w1280/dix.jpg");
    EXPECT_EQ(premier.genres, "Drame · Crime");
    EXPECT_EQ(premier.route.left(8), "/series/");
    EXPECT_EQ(ctl_->heros().at(1).fond, "http://127.0.0.1:9/fond43.jpg");
    EXPECT_FALSE(premier.avecListe); // no active profile

    // A poster for a title outside the candidates: the grid takes it, the banner is not recomputed.
    const int tour = ctl_->tourDesHeros();
    poserAfficheTmdb(1, 801);
    conteneurCourant()->poser(vagueAffichesProvider, VagueAffiches{.numero = 1, .cles = {cleDe(1)}});
    QTRY_VERIFY_WITH_TIMEOUT(afficheDe(cleDe(1)) == w500(1), kDelai);
    EXPECT_EQ(ctl_->tourDesHeros(), tour);
    // The same number again asks nothing; a wave for a candidate recomputes the banner.
    EXPECT_EQ(ctl_->derniereVague(), 1);
    poserAfficheTmdb(30, 830);
    conteneurCourant()->poser(vagueAffichesProvider, VagueAffiches{.numero = 2, .cles = {cleDe(30)}});
    QTRY_VERIFY_WITH_TIMEOUT(ctl_->tourDesHeros() > tour, kDelai);
    EXPECT_EQ(afficheDe(cleDe(30)), w500(30));

    // Hidden: a full wave, then a partial one, held as one full wave and applied on showing.
    ctl_->ongletCache();
    poserAfficheTmdb(2, 802);
    conteneurCourant()->poser(vagueAffichesProvider, VagueAffiches{.numero = 3});
    conteneurCourant()->poser(vagueAffichesProvider, VagueAffiches{.numero = 4, .cles = {cleDe(44)}});
    QCoreApplication::processEvents();
    ASSERT_TRUE(ctl_->vagueRetenue().has_value());
    EXPECT_EQ(ctl_->vagueRetenue()->numero, 4);
    EXPECT_TRUE(ctl_->vagueRetenue()->cles.isEmpty());
    EXPECT_EQ(ctl_->derniereVague(), 2);
    EXPECT_NE(afficheDe(cleDe(2)), w500(2));
    ctl_->ongletReapparu();
    EXPECT_FALSE(ctl_->vagueRetenue().has_value());
    EXPECT_EQ(ctl_->derniereVague(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(afficheDe(cleDe(2)) == w500(2), kDelai);
}

} // namespace
