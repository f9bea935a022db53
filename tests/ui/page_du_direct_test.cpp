// labels: ui db
// The live page in a real window under Xvfb, over a real provider's channel
// list read by the real "torv-geste" worker: the wide layout (category column,
// 260-wide search field, preview) at 1180×740 and the narrow one (chips and
// the 48×44 search button) at 559×740, in French and English, with real keys
// and clicks, pixel probes and screenshots.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/db.h"
#include "data/fond/isolat_de_fond.h"
#include "data/memoires/memoire_du_direct.h"
#include "design/polices.h"
#include "features/live/live_page.h"
#include "l10n/localisation.h"
#include "support/capture_gui.h"
#include "support/chaines_du_panel_reel.h"
#include "support/chaines_factices.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/journal_de_test.h"
#include "support/scene_du_salon_gui.h"
#include "widgets/tetes.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

class PageDuDirect : public DossierTemporaire {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        TorvRouteur::instance()->recommencer();
        db_ = TorvDb::open(chemin());
        panel_ = remplirPanelReel(db_->connexion(), QDateTime::currentDateTime());
        geste_ = std::make_unique<IsolatDeFond>(chemin(), nullptr, QStringLiteral("torv-geste"));
        memoire_ = std::make_unique<MemoireDuDirect>(*geste_, [] { return ContexteDeFond{.generation = 1}; });
        // The program's container, each page's services the test's own.
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        donnerLesServices<Services>(fabriqueDesServicesDuDirectProvider, *this);
    }
    void TearDown() override
    {
        fenetre_.reset();
        fermerLeConteneur();
        memoire_.reset();
        geste_.reset();
        db_.reset();
    }
    void ouvrir(int largeur, const QString &langue)
    {
        ReglagesInterface::instance()->definirEnMemoire(langue, QStringLiteral("auto"));
        fenetre_ = std::make_unique<FenetreQml>(sceneDuSalon("LivePage { anchors.fill: parent }", largeur, 740));
        ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
        ASSERT_TRUE(attendreQue([&] { return ligne(0) != nullptr; }, 60000));
    }
    LivePageState *etat() const
    {
        QQuickItem *page = fenetre_->item(QStringLiteral("LivePage"));
        return page ? page->findChild<LivePageState *>() : nullptr;
    }
    // The row item of shown channel i, when it is built.
    QQuickItem *ligne(int i) const
    {
        QQuickItem *vue = fenetre_ ? fenetre_->item(QStringLiteral("listeDesChaines")) : nullptr;
        if (!vue)
            return nullptr;
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(vue, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
        return item;
    }
    QRectF rectDe(QQuickItem *item) const { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
    void cliquer(QQuickItem *item)
    {
        const QPointF centre = rectDe(item).center();
        QTest::mouseClick(fenetre_->fenetre(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // The page's services: this fixture's memory and worker; what it plays
    // and shows is noted.
    class Services final : public ServicesDuDirect, public ChainesFactices {
    public:
        explicit Services(PageDuDirect &t) : ChainesFactices(t.memoire_.get(), t.geste_.get()), t_(t) {}
        ContexteDeFond contexte() override { return ContexteDeFond{.generation = 1}; }
        std::optional<QString> etapeDImport() override { return std::nullopt; }
        void lire(const PlayLoad &charge) override { t_.lues_ << charge.title; }
        void message(QQuickItem *, const QString &texte) override { t_.messages_ << texte; }

    private:
        PageDuDirect &t_;
    };

    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    PanelReel panel_;
    std::unique_ptr<IsolatDeFond> geste_;
    std::unique_ptr<MemoireDuDirect> memoire_;
    std::unique_ptr<FenetreQml> fenetre_;
    QStringList lues_;
    QStringList messages_;
};

TEST_F(PageDuDirect, LargeEnFrancaisAvecApercuEtRecherche)
{
    ouvrir(1280, QStringLiteral("fr"));
    LivePageState *e = etat();
    ASSERT_TRUE(e);
    QQuickItem *colonne = fenetre_->item(QStringLiteral("colonneCategories"));
    ASSERT_TRUE(colonne);
    EXPECT_TRUE(colonne->isVisible());
    EXPECT_DOUBLE_EQ(colonne->width(), 200);
    QQuickItem *pilule = fenetre_->item(QStringLiteral("piluleRecherche"));
    ASSERT_TRUE(pilule);
    EXPECT_DOUBLE_EQ(pilule->width(), 260);
    // The list area is wide enough for the preview.
    QQuickItem *zone = fenetre_->item(QStringLiteral("zoneDeListe"));
    ASSERT_TRUE(zone);
    EXPECT_GE(zone->width(), 884);
    ASSERT_TRUE(attendreQue([&] { return fenetre_->item(QStringLiteral("apercu")) != nullptr; }));
    // Rows are 77 high; numbers of four digits get a box of (4 × 13 × 0.62 + 2).
    EXPECT_DOUBLE_EQ(ligne(0)->height(), 77);
    QQuickItem *numero = ligne(0)->findChild<QQuickItem *>(QStringLiteral("numero"));
    ASSERT_TRUE(numero);
    EXPECT_NEAR(numero->width(), 4 * 13 * 0.62 + 2, 1e-9);

    // The first row has the focus and is the selected one: its background is the selected colour.
    ASSERT_TRUE(attendreQue([&] { return ligne(0)->hasActiveFocus(); }));
    // Now/next pairs come from the worker for the rows on screen.
    ASSERT_TRUE(attendreQue([&] { return memoire_->antennesGardees() > 0; }, 60000));
    // (after its 140 ms colour change)
    QImage image;
    const QRectF r0 = rectDe(ligne(0));
    EXPECT_TRUE(attendreQue([&] {
        image = capturerFenetre(fenetre_->fenetre());
        return pixelProche(image, int(r0.center().x()), int(r0.top() + 6), QColor(0x1C, 0x1A, 0x24), 10);
    }));
    enregistrerCapture(image, QStringLiteral("direct_large_fr"));

    // Down moves to the next row, which the preview then follows.
    fenetre_->taper(Qt::Key_Down);
    ASSERT_TRUE(attendreQue([&] { return e->indexChoisi() == 1; }));
    // Digits typed on the page: 2, 5, 0 and the pause play channel 250.
    for (int t : {Qt::Key_2, Qt::Key_5, Qt::Key_0})
        fenetre_->taper(t);
    QQuickItem *surimpression = fenetre_->item(QStringLiteral("surimpressionNumero"));
    ASSERT_TRUE(surimpression);
    EXPECT_TRUE(surimpression->isVisible());
    image = capturerFenetre(fenetre_->fenetre());
    enregistrerCapture(image, QStringLiteral("direct_numero_fr"));
    ASSERT_TRUE(attendreQue([&] { return !lues_.isEmpty(); }, 5000));
    QString nom250;
    for (const Channel &c : e->affichees()->chaines)
        if (c.num == 250 && nom250.isEmpty())
            nom250 = c.name;
    EXPECT_EQ(lues_, QStringList{nom250});
    EXPECT_FALSE(surimpression->isVisible());

    // Left from the preview's first button goes back to the selected row.
    QQuickItem *regarder = fenetre_->item(QStringLiteral("regarder"));
    ASSERT_TRUE(regarder);
    regarder->forceActiveFocus();
    fenetre_->taper(Qt::Key_Left);
    EXPECT_TRUE(attendreQue([&] { return ligne(e->indexChoisi()) && ligne(e->indexChoisi())->hasActiveFocus(); }));

    // The search: typed in the field, sent once after the pause; digits stay in the text.
    cliquer(pilule);
    QQuickItem *saisie = fenetre_->item(QStringLiteral("texteRecherche"));
    ASSERT_TRUE(saisie);
    ASSERT_TRUE(attendreQue([&] { return saisie->hasActiveFocus(); }));
    for (char lettre : std::string("one hd 7"))
        QTest::keyClick(fenetre_->fenetre(), lettre);
    EXPECT_EQ(e->numero(), QString());
    ASSERT_TRUE(attendreQue([&] { return e->affichees() && e->affichees()->recherche == QStringLiteral("one hd 7"); },
                            20000));
    EXPECT_TRUE(fenetre_->item(QStringLiteral("effacerRecherche"))->isVisible());
    EXPECT_EQ(fenetre_->item(QStringLiteral("texteRecherche"))->property("text").toString(), QStringLiteral("one hd 7"));
    EXPECT_FALSE(e->affichees()->chaines.empty());
    // A focused row that goes away gives the focus to the page.
    fenetre_->taper(Qt::Key_Escape);
    EXPECT_TRUE(pilule->hasActiveFocus());
    image = capturerFenetre(fenetre_->fenetre());
    enregistrerCapture(image, QStringLiteral("direct_recherche_fr"));

    // The no-results sentence quotes the text as plain text.
    e->appliquerRecherche(QStringLiteral("<b>zz</b>"));
    ASSERT_TRUE(attendreQue([&] { return e->affichees()->recherche == QStringLiteral("<b>zz</b>"); }, 20000));
    QQuickItem *sans = fenetre_->item(QStringLiteral("sansResultat"));
    ASSERT_TRUE(attendreQue([&] { return sans && sans->isVisible(); }));
    QQuickItem *texte = sans->findChild<QQuickItem *>(QStringLiteral("texteVide"));
    ASSERT_TRUE(texte);
    EXPECT_EQ(texte->property("text").toString(), QStringLiteral("Aucune chaîne ne correspond à « <b>zz</b> »."));
    EXPECT_EQ(texte->property("textFormat").toInt(), int(Qt::PlainText));
    enregistrerCapture(capturerFenetre(fenetre_->fenetre()), QStringLiteral("direct_sans_resultat_fr"));
}

TEST_F(PageDuDirect, LesCategoriesSeDistinguentEtLeCompteSuitLaCategorieChoisie)
{
    // The first categories named as panels name them; two of them end alike.
    const std::vector<LigneSql> ids =
        db_->connexion().lire(QStringLiteral("SELECT cat_id FROM categories ORDER BY sort LIMIT 5;"));
    ASSERT_EQ(ids.size(), 5u);
    const char *const noms[] = {"FRANCE | TNT HD", "FRANCE | SPORTS", "UK | ENTERTAINMENT", "FR | DOCS", "BE | DOCS"};
    for (std::size_t k = 0; k < 5; ++k)
        db_->connexion().executer(QStringLiteral("UPDATE categories SET name = ? WHERE cat_id = ?;"),
                                  {QString::fromUtf8(noms[k]), ids[k][0].texte()});
    const auto compteDe = [&](std::size_t k) {
        return db_->connexion()
            .valeur(QStringLiteral("SELECT COUNT(*) FROM live_channels WHERE cat_id = ?;"), {ids[k][0].texte()})
            ->entier();
    };
    for (const char *langue : {"fr", "en"}) {
        ouvrir(1280, QString::fromLatin1(langue));
        const bool fr = QByteArray(langue) == "fr";
        for (const char *libelle : {"France | TNT HD", "France | Sports", "Entertainment", "FR | Docs", "BE | Docs"})
            EXPECT_TRUE(attendreQue([&] { return fenetre_->item(QStringLiteral("categorie:") + QString::fromUtf8(libelle)); }))
                << langue << " " << libelle;
        EXPECT_EQ(fenetre_->item(QStringLiteral("categorie:France")), nullptr);
        QQuickItem *tete = fenetre_->item(QStringLiteral("teteChaines"));
        ASSERT_TRUE(tete);
        const QString tous = tete->property("fait").toString();
        ASSERT_TRUE(etat() && etat()->affichees());
        EXPECT_TRUE(tous.startsWith(TorvPageHead::nombre(QString::fromLatin1(langue),
                                                         qint64(etat()->affichees()->chaines.size()))))
            << tous.toStdString();
        // One category chosen: the head counts its channels, not the whole list.
        cliquer(fenetre_->item(QStringLiteral("categorie:France | Sports")));
        qint64 compte = 0;
        for (const CategorieDuDirect &c : etat()->entreesDeCategories())
            if (c.libelle == u"France | Sports")
                compte = c.compte;
        EXPECT_GT(compte, 1);
        EXPECT_LE(compte, compteDe(1));
        const QString attendu = TorvPageHead::nombre(QString::fromLatin1(langue), compte)
                                + (fr ? QStringLiteral(" chaînes") : QStringLiteral(" channels"));
        EXPECT_TRUE(attendreQue([&] { return tete->property("fait").toString() == attendu; }))
            << tete->property("fait").toString().toStdString() << " / " << attendu.toStdString();
        enregistrerCapture(capturerFenetre(fenetre_->fenetre()), QStringLiteral("direct_categories_") + langue);
    }
}

TEST_F(PageDuDirect, LigneFocaliseeQuiDisparaitRendLeFocusALaPage)
{
    ouvrir(1180, QStringLiteral("fr"));
    LivePageState *e = etat();
    // 1180 wide: the column and the field, but a list area too narrow for the preview.
    EXPECT_TRUE(fenetre_->item(QStringLiteral("colonneCategories"))->isVisible());
    EXPECT_DOUBLE_EQ(fenetre_->item(QStringLiteral("piluleRecherche"))->width(), 260);
    EXPECT_LT(fenetre_->item(QStringLiteral("zoneDeListe"))->width(), 884);
    EXPECT_EQ(fenetre_->item(QStringLiteral("apercu")), nullptr);
    enregistrerCapture(capturerFenetre(fenetre_->fenetre()), QStringLiteral("direct_1180_fr"));
    ASSERT_TRUE(attendreQue([&] { return ligne(0)->hasActiveFocus(); }));
    e->appliquerRecherche(QStringLiteral("zzzz-aucune"));
    QQuickItem *page = fenetre_->item(QStringLiteral("LivePage"));
    ASSERT_TRUE(attendreQue([&] { return e->affichees()->recherche.has_value(); }, 20000));
    ASSERT_TRUE(attendreQue([&] {
        QQuickItem *f = fenetre_->focus();
        return page->hasActiveFocus() && f && !f->objectName().startsWith(QStringLiteral("ligne:"));
    }));
    // No shown channel bears a number now: digits are not the page's.
    EXPECT_EQ(e->numeroChiffres(), 0);
}

TEST_F(PageDuDirect, EtroiteEnAnglais)
{
    ouvrir(559, QStringLiteral("en"));
    LivePageState *e = etat();
    ASSERT_TRUE(e);
    QQuickItem *puces = fenetre_->item(QStringLiteral("pucesCategories"));
    ASSERT_TRUE(puces);
    EXPECT_TRUE(puces->isVisible());
    EXPECT_FALSE(fenetre_->item(QStringLiteral("colonneCategories"))->isVisible());
    QQuickItem *bouton = fenetre_->item(QStringLiteral("boutonRecherche"));
    ASSERT_TRUE(bouton);
    EXPECT_DOUBLE_EQ(bouton->width(), 48);
    EXPECT_DOUBLE_EQ(bouton->height(), 44);
    EXPECT_EQ(fenetre_->item(QStringLiteral("apercu")), nullptr);
    enregistrerCapture(capturerFenetre(fenetre_->fenetre()), QStringLiteral("direct_etroit_en"));

    // The button opens the compact field with the focus in its text; Escape goes back to the pill.
    cliquer(bouton);
    ASSERT_TRUE(attendreQue([&] { return e->rechercheOuverte(); }));
    QQuickItem *saisie = nullptr;
    ASSERT_TRUE(attendreQue([&] {
        saisie = fenetre_->item(QStringLiteral("texteRecherche"));
        return saisie && saisie->hasActiveFocus();
    }));
    enregistrerCapture(capturerFenetre(fenetre_->fenetre()), QStringLiteral("direct_etroit_recherche_en"));
    cliquer(fenetre_->item(QStringLiteral("fermerRecherche")));
    ASSERT_TRUE(attendreQue([&] { return !e->rechercheOuverte(); }));
    // In a narrow list a tap plays at once.
    cliquer(ligne(1));
    ASSERT_TRUE(attendreQue([&] { return !lues_.isEmpty(); }));
}

// With the program's own container: the catalogue's repository, the live
// memory and the gesture worker it holds, and the router that opens the player.
class PageDuDirectDansLeProgramme : public AvecJournal {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        AvecJournal::SetUp();
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
        db_ = TorvDb::open(chemin());
        remplirPanelReel(db_->connexion(), QDateTime::currentDateTime());
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 1});
    }
    void TearDown() override
    {
        fenetre_.reset();
        ConditionsDeRedirection::installer(nullptr);
        fermerLeConteneur();
        db_.reset();
        TorvRouteur::instance()->recommencer();
        AvecJournal::TearDown();
    }

    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<FenetreQml> fenetre_;
};

TEST_F(PageDuDirectDansLeProgramme, ListeLueParLeFilDeGesteEtChaineOuverteAuNumero)
{
    fenetre_ = std::make_unique<FenetreQml>(sceneDuSalon("LivePage { anchors.fill: parent }", 1180, 740));
    ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
    QQuickItem *page = fenetre_->item(QStringLiteral("LivePage"));
    ASSERT_TRUE(page);
    LivePageState *e = page->findChild<LivePageState *>();
    ASSERT_TRUE(e);
    ASSERT_TRUE(attendreQue([&] { return e->forme() == u"page"; }, 60000));
    EXPECT_GT(e->nombreDeChaines(), 4800);
    EXPECT_TRUE(attendreQue([&] { return journalContient(QStringLiteral("chaines: affichees ")); }));
    // Typed on the page, a number opens the player on that channel.
    ASSERT_TRUE(attendreQue([&] { return page->hasActiveFocus(); }));
    for (int t : {Qt::Key_0, Qt::Key_0, Qt::Key_1, Qt::Key_2})
        fenetre_->taper(t);
    EXPECT_TRUE(attendreQue([&] { return TorvRouteur::instance()->emplacement() == u"/player"; }, 10000))
        << TorvRouteur::instance()->emplacement().toStdString();
}

} // namespace

