// labels: ui db
// A grid card's poster catch-up over a real metadata cache and the real
// container: a wave that touches the card asks once and shows the metadata
// poster, which is never asked again; a wave for other works asks nothing;
// while the card's tab is hidden two waves are merged and showing the tab asks
// once; a card given another work before the answer keeps the new work's
// poster; an answer of nothing changes nothing.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/onglets_montes.h"
#include "core/db.h"
#include "data/etat/entrees.h"
#include "data/fond/isolat_de_fond.h"
#include "data/memoires/rattrapage_des_affiches.h"
#include "support/executeur_retenu.h"
#include "support/fenetre_qml_gui.h"
#include "support/oeuvres_de_test.h"

#include <QQmlEngine>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
namespace {

using namespace quelso::test;

QString w500(int i) { return QStringLiteral("https://image.tmdb.org/t/p/w500/film%1.jpg").arg(i); }

class CarteDeGrille : public AvecCatalogue {
protected:
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        const QString insertion = QStringLiteral(
            "INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, poster, backdrop) VALUES (?, ?, ?, ?, '/f.jpg');");
        for (int i = 0; i < 4; ++i)
            c().executer(insertion, {QStringLiteral("movie"), QStringLiteral("film %1").arg(i), qint64{100 + i},
                                   QStringLiteral("/film%1.jpg").arg(i)});
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        env_ = std::make_unique<EnvironnementDeFond>(*db_);
        geste_ = std::make_unique<ExecuteurRetenu>(env_.get());
        k().remplacer(lecteurDeGesteProvider,
                      [this](Creation &) { return std::shared_ptr<ExecuteurDeFond>(std::shared_ptr<void>(), geste_.get()); });
        fenetre_ = std::make_unique<FenetreQml>(QByteArray(R"(import QtQuick
import Quelso
Window {
    width: 300; height: 200; visible: true
    Item {
        objectName: "cartes"
        EtatDeCarteDeGrille { objectName: "a"; itemType: "movie"; groupKey: "film 1"; affiche: "http://127.0.0.1:9/a.jpg" }
        EtatDeCarteDeGrille { objectName: "b"; itemType: "movie"; groupKey: "film 2"; affiche: "http://127.0.0.1:9/b.jpg" }
        EtatDeCarteDeGrille { objectName: "c"; itemType: "movie"; groupKey: "film 3"; affiche: "http://127.0.0.1:9/c.jpg" }
    }
})"));
        ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
    }
    void TearDown() override
    {
        fenetre_.reset();
        geste_->fermer();
        fermerLeConteneur();
        geste_.reset();
        env_.reset();
        AvecCatalogue::TearDown();
    }
    static Conteneur &k() { return *conteneurCourant(); }
    QQuickItem *carte(const char *nom) const { return fenetre_->item(QString::fromLatin1(nom)); }
    static QString montree(QQuickItem *carte) { return carte->property("afficheMontree").toString(); }
    void vague(int numero, QSet<QString> cles)
    {
        k().poser(vagueAffichesProvider, VagueAffiches{.numero = numero, .cles = std::move(cles)});
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // The group keys asked in request i, sorted.
    QStringList demandees(qsizetype i) const
    {
        const auto *d = geste_->demande<DemandeAffichesRattrapees>(i);
        QStringList cles = d ? d->demandes.value(QStringLiteral("movie")) : QStringList{};
        cles.sort();
        return cles;
    }

    QQmlEngine moteur_;
    std::unique_ptr<EnvironnementDeFond> env_;
    std::unique_ptr<ExecuteurRetenu> geste_;
    std::unique_ptr<FenetreQml> fenetre_;
};

TEST_F(CarteDeGrille, UneVagueRattrapeLAfficheUneFois)
{
    QQuickItem *a = carte("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(montree(a), u"http://127.0.0.1:9/a.jpg");

    // Other works only: nothing asked.
    vague(1, {QStringLiteral("film 0")});
    EXPECT_EQ(geste_->recues(), 0);

    // Every poster: the three cards ask in one batch.
    vague(2, {});
    ASSERT_EQ(geste_->recues(), 1);
    EXPECT_EQ(demandees(0), (QStringList{"film 1", "film 2", "film 3"}));
    geste_->repondre(0);
    ASSERT_TRUE(attendreQue([&] { return montree(a) == w500(1); }));
    EXPECT_EQ(montree(carte("c")), w500(3));

    // A metadata poster is never asked again.
    vague(3, {});
    EXPECT_EQ(geste_->recues(), 1);
}

TEST_F(CarteDeGrille, OngletCacheFusionneLesVagues)
{
    BrancheOnglet branche(fenetre_->fenetre()->contentItem());
    QQuickItem *cartes = fenetre_->item(QStringLiteral("cartes"));
    cartes->setParentItem(&branche);
    branche.visibilite()->poser(false);

    vague(1, {QStringLiteral("film 1")});
    vague(2, {QStringLiteral("film 2")});
    EXPECT_EQ(geste_->recues(), 0);
    EXPECT_TRUE(carte("a")->property("vagueRetenue").toBool());
    EXPECT_TRUE(carte("c")->property("vagueRetenue").toBool());

    // Shown again: one batch, for the two works the merged wave touched.
    branche.visibilite()->poser(true);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(geste_->recues(), 1);
    EXPECT_EQ(demandees(0), (QStringList{"film 1", "film 2"}));
    EXPECT_FALSE(carte("a")->property("vagueRetenue").toBool());
    geste_->repondre(0);
    ASSERT_TRUE(attendreQue([&] { return montree(carte("b")) == w500(2); }));
    EXPECT_EQ(montree(carte("c")), u"http://127.0.0.1:9/c.jpg");

    // Hidden and shown again without a wave: nothing asked.
    branche.visibilite()->poser(false);
    branche.visibilite()->poser(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(geste_->recues(), 1);
    cartes->setParentItem(fenetre_->fenetre()->contentItem());
}

TEST_F(CarteDeGrille, RecycleeOuSansReponse)
{
    QQuickItem *a = carte("a");
    QQuickItem *b = carte("b");
    vague(1, {QStringLiteral("film 1"), QStringLiteral("film 2")});
    ASSERT_EQ(geste_->recues(), 1);
    // Card a shows another work before the answer comes: the answer is not for it.
    a->setProperty("groupKey", QStringLiteral("film 0"));
    a->setProperty("affiche", QStringLiteral("http://127.0.0.1:9/z.jpg"));
    geste_->repondre(0);
    ASSERT_TRUE(attendreQue([&] { return montree(b) == w500(2); }));
    EXPECT_EQ(montree(a), u"http://127.0.0.1:9/z.jpg");

    // An answer of nothing (replaced or failed) changes nothing.
    vague(2, {QStringLiteral("film 3")});
    ASSERT_EQ(geste_->recues(), 2);
    geste_->abandonner(1);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(montree(carte("c")), u"http://127.0.0.1:9/c.jpg");

    // A caught-up poster is forgotten when the card gets another work.
    vague(3, {QStringLiteral("film 0")});
    ASSERT_EQ(geste_->recues(), 3);
    geste_->repondre(2);
    ASSERT_TRUE(attendreQue([&] { return montree(a) == w500(0); }));
    a->setProperty("groupKey", QStringLiteral("film 3"));
    EXPECT_EQ(montree(a), u"http://127.0.0.1:9/z.jpg");
}

} // namespace
