// labels: db
// Poster catch-up over a real metadata cache: the asks of one turn make one
// batch with its own queue key, asks for one work share one answer, later
// asks make the next batch, an answer of nothing completes a batch with
// nothing; end to end on the real "torv-geste" worker, including works
// without a poster or a row and a group key holding ":".
#include "core/db.h"
#include "data/fond/isolat_de_fond.h"
#include "data/memoires/rattrapage_des_affiches.h"
#include "support/boucle_du_fil.h"
#include "support/executeur_retenu.h"
#include "support/oeuvres_de_test.h"

#include <QCoreApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
namespace {

using namespace quelso::test;
using Affiche = QFuture<std::optional<QString>>;

QString w500(const char *chemin) { return QStringLiteral("https://image.tmdb.org/t/p/w500") + QString::fromLatin1(chemin); }

class RattrapageTest : public AvecCatalogue {
protected:
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        const QString insertion = QStringLiteral(
            "INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, poster, backdrop) VALUES (?, ?, ?, ?, '/fond.jpg');");
        for (int i = 0; i < 10; ++i)
            c().executer(insertion, {QStringLiteral("movie"), QStringLiteral("film %1").arg(i), qint64{100 + i},
                                   QStringLiteral("/film%1.jpg").arg(i)});
        c().executer(insertion, {QStringLiteral("movie"), QStringLiteral("sans affiche"), qint64{1}, ValeurSql()});
        c().executer(insertion, {QStringLiteral("movie"), QStringLiteral("affiche vide"), qint64{2}, QString()});
        c().executer(insertion, {QStringLiteral("movie"), QStringLiteral("sans id"), ValeurSql(), QStringLiteral("/x.jpg")});
        c().executer(insertion, {QStringLiteral("tv"), QStringLiteral("serie: le retour"), qint64{3}, QStringLiteral("/s.jpg")});
    }
};

void finirLeTour()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

std::optional<QString> arrivee(const Affiche &f)
{
    EXPECT_TRUE(f.isFinished());
    return f.isFinished() ? f.result() : std::optional<QString>(QStringLiteral("pas arrivee"));
}

TEST_F(RattrapageTest, UnLotParTour)
{
    EnvironnementDeFond env(*db_);
    ExecuteurRetenu executeur(&env);
    int contextes = 0;
    RattrapageDesAffiches rattrapage(executeur, [&] { return ContexteDeFond{.generation = ++contextes}; });

    // Twenty cards, two per work, in one turn.
    std::vector<Affiche> cartes;
    for (int carte = 0; carte < 20; ++carte)
        cartes.push_back(rattrapage.affiche(QStringLiteral("movie"), QStringLiteral("film %1").arg(carte % 10)));
    EXPECT_EQ(executeur.recues(), 0);
    finirLeTour();
    ASSERT_EQ(executeur.recues(), 1);
    EXPECT_EQ(executeur.file(0), u"grille.affiches.1");
    EXPECT_EQ(executeur.priorite(0), 5);
    const DemandeAffichesRattrapees *lot = executeur.demande<DemandeAffichesRattrapees>(0);
    ASSERT_TRUE(lot);
    EXPECT_EQ(lot->lot, 1);
    EXPECT_THAT(lot->demandes.keys(), ::testing::ElementsAre("movie"));
    EXPECT_EQ(lot->demandes.value("movie").size(), 10);
    EXPECT_EQ(lot->demandes.value("movie").front(), u"film 0");

    // Asked while the first batch is answered: the next batch, even for a work of the first.
    const Affiche tardive = rattrapage.affiche(QStringLiteral("movie"), QStringLiteral("film 3"));
    finirLeTour();
    ASSERT_EQ(executeur.recues(), 2);
    EXPECT_EQ(executeur.file(1), u"grille.affiches.2");

    executeur.repondre(0);
    for (int carte = 0; carte < 20; ++carte)
        EXPECT_EQ(arrivee(cartes[std::size_t(carte)]), w500(qPrintable(QStringLiteral("/film%1.jpg").arg(carte % 10))))
            << carte;
    EXPECT_FALSE(tardive.isFinished());

    // An answer of nothing completes its asks with nothing; the next turn's asks go out as usual.
    executeur.abandonner(1);
    EXPECT_EQ(arrivee(tardive), std::nullopt);
    const Affiche suivante = rattrapage.affiche(QStringLiteral("movie"), QStringLiteral("film 3"));
    finirLeTour();
    ASSERT_EQ(executeur.recues(), 3);
    EXPECT_EQ(executeur.file(2), u"grille.affiches.3");
    executeur.repondre(2);
    EXPECT_EQ(arrivee(suivante), w500("/film3.jpg"));
    EXPECT_EQ(contextes, 3);
    // A turn without asks sends nothing.
    finirLeTour();
    EXPECT_EQ(executeur.recues(), 3);
}

TEST_F(RattrapageTest, BoutEnBoutSurLeFilDeGeste)
{
    IsolatDeFond geste(chemin(), nullptr, QStringLiteral("torv-geste"));
    RattrapageDesAffiches rattrapage(geste, [] { return ContexteDeFond{}; });
    struct Cas {
        const char *type;
        const char *cle;
        std::optional<QString> affiche;
    };
    const std::vector<Cas> cas{{"movie", "film 4", w500("/film4.jpg")},
                               {"movie", "sans affiche", std::nullopt},
                               {"movie", "affiche vide", std::nullopt},
                               {"movie", "sans id", std::nullopt},
                               {"movie", "absente", std::nullopt},
                               {"tv", "serie: le retour", w500("/s.jpg")},
                               {"tv", "film 4", std::nullopt}};
    std::vector<Affiche> affiches;
    for (const Cas &c : cas)
        affiches.push_back(rattrapage.affiche(QString::fromLatin1(c.type), QString::fromLatin1(c.cle)));
    for (std::size_t i = 0; i < cas.size(); ++i)
        EXPECT_EQ(attendreLeFutur(affiches[i], 60000), cas[i].affiche) << cas[i].cle;
    EXPECT_EQ(rattrapage.numeroDuLot(), 1);
}

TEST_F(RattrapageTest, LesDemandesEnAttenteFinissentAvecLeRattrapage)
{
    ExecuteurRetenu executeur;
    Affiche affiche;
    {
        RattrapageDesAffiches rattrapage(executeur, {});
        affiche = rattrapage.affiche(QStringLiteral("movie"), QStringLiteral("film 1"));
    }
    EXPECT_EQ(arrivee(affiche), std::nullopt);
    finirLeTour();
    EXPECT_EQ(executeur.recues(), 0);
}

} // namespace
