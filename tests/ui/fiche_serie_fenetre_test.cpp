// labels: ui db
// The series page in the program's window, built by the router from
// "/series/<pk>" over a real catalogue file and the container's workers: the
// hero and its main label, the first focus on the play button, the arrow keys
// along the action row, My list by key, the more-options menu by mouse, the
// language switch, the not-found state; screenshots in French and English.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/db.h"
#include "core/service_de_compte.h"
#include "data/etat/entrees.h"
#include "design/polices.h"
#include "features/detail/series_detail_page.h"
#include "platform/focus_crochets_gui.h"
#include "platform/horloge_images.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/oeuvres_de_test.h"
#include "support/relais_tmdb.h"
#include "support/scene_du_navigateur.h"

#include <QDateTime>
#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

class FenetreDeLaSerie : public AvecCatalogue {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        // Metadata requests (the episodes' season) stay on the loopback relay.
        poserAdresseDuServiceDeCompte(relais_.adresseDuService());
        langue("fr");
        TorvRouteur::instance()->recommencer();
        ajouterSource(c(), 1);
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"));
        pk_ = ajouterSerie(c(), {.groupKey = QStringLiteral("small town"), .versionLabel = QStringLiteral("FR"),
                                 .rating = 7.4, .cleanName = QStringLiteral("Small Town"), .year = 2021});
        c().executer(QStringLiteral("UPDATE series SET episodes_loaded_at = ?, plot = ? WHERE id = ?;"),
                     {QDateTime::currentSecsSinceEpoch() - 3600,
                      QStringLiteral("Une petite ville, ses secrets et ceux qui les gardent."), pk_});
        const auto episode = [&](qint64 saison, qint64 numero, const QString &flux) {
            c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id, container, "
                                        "duration_s) VALUES (1, ?, ?, ?, ?, 'mp4', 3000);"),
                         {pk_, saison, numero, flux});
        };
        episode(0, 1, QStringLiteral("900"));
        for (int e = 1; e <= 4; ++e)
            episode(1, e, QString::number(100 + e));
        c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, "
                                    "updated_at, series_group) VALUES (1, 'episode', 'e:101', 0, 3000, 1, 0, 'small town');"));
        ajouterFiche(c(), {.groupKey = QStringLiteral("small town"), .itemType = QStringLiteral("tv"), .tmdbId = 5,
                           .genres = QStringLiteral("[\"Drame\",\"Mystère\",\"Crime\"]")});
        c().executer(QStringLiteral("UPDATE tmdb_cache SET fetched_at = ?, extra_json = '{\"det\":1}';"),
                     {QDateTime::currentSecsSinceEpoch()});
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 1});
        Profile p;
        p.id = 1;
        p.name = QStringLiteral("Lea");
        conteneurCourant()->poser(activeProfileProvider, std::optional<Profile>(p));
    }
    void TearDown() override
    {
        fenetre_.reset();
        fermerLeConteneur();
        ConditionsDeRedirection::installer(nullptr);
        TorvRouteur::instance()->recommencer();
        langue("fr");
        poserAdresseDuServiceDeCompte(QString());
        AvecCatalogue::TearDown();
    }
    static void langue(const char *code)
    {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
    }
    void montrer(const QString &ou)
    {
        fenetre_ = std::make_unique<FenetreQml>(kSceneDuNavigateur);
        ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
        TorvRouteur::instance()->go(QStringLiteral("/"));
        TorvRouteur::instance()->push(ou);
        fenetre_->item(QStringLiteral("chargeur"))->setProperty("active", true);
    }
    // The visible item of that name (pages kept alive hold hidden twins).
    QQuickItem *visible(const QString &nom) const
    {
        QQuickItem *trouve = nullptr;
        const std::function<void(QQuickItem *)> chercher = [&](QQuickItem *i) {
            if (trouve || !i->isVisible())
                return;
            if (i->objectName() == nom) {
                trouve = i;
                return;
            }
            for (QQuickItem *enfant : i->childItems())
                chercher(enfant);
        };
        chercher(fenetre_->fenetre()->contentItem());
        return trouve;
    }
    QString libelleDe(const QString &nom) const
    {
        QQuickItem *i = visible(nom);
        return i ? i->property("libelle").toString() : QString();
    }
    bool focusDans(const QString &nom) const
    {
        for (QQuickItem *i = fenetre_->focus(); i; i = i->parentItem())
            if (i->objectName() == nom)
                return true;
        return false;
    }
    void cliquer(const QString &nom)
    {
        QQuickItem *item = visible(nom);
        ASSERT_TRUE(item) << nom.toStdString();
        QTest::mouseClick(fenetre_->fenetre(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    void capturer(const QString &nom)
    {
        QTest::qWait(300);
        enregistrerCapture(capturerFenetre(fenetre_->fenetre()), nom);
    }

    RelaisTmdbLocal relais_;
    QQmlEngine moteur_;
    std::unique_ptr<FenetreQml> fenetre_;
    qint64 pk_ = 0;
};

} // namespace

TEST_F(FenetreDeLaSerie, HerosRangDActionsEtMenu)
{
    montrer(QStringLiteral("/series/%1").arg(pk_));
    ASSERT_TRUE(attendreQue([&] { return libelleDe(QStringLiteral("lecture")) == QStringLiteral("Continuer S1 · E2"); },
                            15000))
        << libelleDe(QStringLiteral("lecture")).toStdString();
    // The play button takes the first focus once the record is there.
    ASSERT_TRUE(attendreQue([&] { return focusDans(QStringLiteral("lecture")); }, 5000));
    QQuickItem *meta = visible(QStringLiteral("ligneMeta"));
    ASSERT_TRUE(meta);
    const QStringList items = meta->property("items").toStringList();
    EXPECT_EQ(items, (QStringList{"2021", "1 saison", "Drame, Mystère", "4 épisodes"}));
    EXPECT_FALSE(visible(QStringLiteral("bandeAnnonce"))) << "no trailer, no trailer slot";
    QQuickItem *resume = visible(QStringLiteral("texteDuResume"));
    ASSERT_TRUE(resume) << "the synopsis shows " << [&] {
        QQuickItem *r = fenetre_->item(QStringLiteral("resume"));
        return r ? QString(r->property("texte").toString() + u" / visible " + QString::number(r->isVisible()) + u" w "
                    + QString::number(r->width()) + u" parent " + r->parentItem()->objectName()).toStdString()
                 : std::string("no resume item");
    }();
    EXPECT_EQ(resume->property("textFormat").toInt(), int(Qt::PlainText));
    capturer(QStringLiteral("fiche-serie-fr"));

    // Right goes along the row to My list; OK adds the series.
    fenetre_->taper(Qt::Key_Right);
    ASSERT_TRUE(attendreQue([&] { return focusDans(QStringLiteral("maListe")); }));
    EXPECT_EQ(libelleDe(QStringLiteral("maListe")), QStringLiteral("Ma liste"));
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return libelleDe(QStringLiteral("maListe")) == QStringLiteral("Dans ma liste"); }));

    // English.
    langue("en");
    ASSERT_TRUE(attendreQue([&] { return libelleDe(QStringLiteral("lecture")) == QStringLiteral("Resume S1 · E2"); }))
        << libelleDe(QStringLiteral("lecture")).toStdString();
    EXPECT_EQ(libelleDe(QStringLiteral("maListe")), QStringLiteral("In my list"));
    ASSERT_TRUE(attendreQue([&] {
        QQuickItem *m = visible(QStringLiteral("ligneMeta"));
        return m && m->property("items").toStringList().contains(QStringLiteral("4 episodes"));
    }));
    QTest::qWait(800);
    capturer(QStringLiteral("fiche-serie-en"));

    // The more-options menu by mouse: the marks of the whole series.
    cliquer(QStringLiteral("plus"));
    ASSERT_TRUE(attendreQue([&] { return visible(QStringLiteral("porteeDuMenu")) != nullptr; }, 5000));
    capturer(QStringLiteral("fiche-serie-menu-en"));
    fenetre_->taper(Qt::Key_Escape);
    EXPECT_TRUE(attendreQue([&] { return visible(QStringLiteral("porteeDuMenu")) == nullptr; }));
}

TEST_F(FenetreDeLaSerie, SerieIntrouvable)
{
    montrer(QStringLiteral("/series/%1").arg(pk_ + 1000));
    ASSERT_TRUE(attendreQue([&] { return visible(QStringLiteral("serieIntrouvable")) != nullptr; }, 15000));
    EXPECT_TRUE(visible(QStringLiteral("rechercher")));
    capturer(QStringLiteral("fiche-serie-introuvable-fr"));
    cliquer(QStringLiteral("rechercher"));
    EXPECT_TRUE(attendreQue([&] { return TorvRouteur::instance()->chemin() == u"/search"; }));
}

namespace {

// The y of an item in the page's scrolling column.
double yDansLaColonne(QQuickItem *item)
{
    QQuickItem *colonne = item;
    while (colonne && colonne->parentItem() && colonne->parentItem()->objectName() != QLatin1String("defilement")
           && !colonne->parentItem()->inherits("QQuickFlickable"))
        colonne = colonne->parentItem();
    return colonne ? item->mapToItem(colonne, QPointF(0, 0)).y() : -1;
}

QRectF rectDans(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

std::string decrire(const QRectF &r)
{
    return QStringLiteral("(%1, %2 %3×%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

} // namespace

// Just after the page opens, one wheel notch over its header scrolls it, and
// the page stays where the wheel took it; its back pill stands clear of the
// window's edge and of the top bar.
TEST_F(FenetreDeLaSerie, LaMoletteDesLOuvertureEtLeRetourALaMarge)
{
    montrer(QStringLiteral("/series/%1").arg(pk_));
    QQuickItem *haut = nullptr;
    QQuickItem *flick = nullptr;
    // As soon as the page is taller than the window, before the viewer did anything.
    ASSERT_TRUE(attendreQue([&] {
        haut = visible(QStringLiteral("haut"));
        flick = visible(QStringLiteral("defilement"));
        return haut && flick && flick->property("contentHeight").toDouble() > flick->height() + 100;
    }, 15000));
    QQuickItem *retour = visible(QStringLiteral("piluleRetour"));
    ASSERT_TRUE(retour);
    const QRectF r = rectDans(retour);
    EXPECT_GE(r.left(), 24) << decrire(r);
    EXPECT_GE(r.top(), 78 + 12) << decrire(r);

    fenetre_->molette(rectDans(haut).center());
    EXPECT_TRUE(attendreQue([&] { return flick->property("contentY").toDouble() > 20; }, 3000))
        << "the wheel scrolls the page";
    QTest::qWait(500);
    EXPECT_GT(flick->property("contentY").toDouble(), 20) << "and the page stays there";
    EXPECT_EQ(fenetre_->avertissements(), QStringList());
}

TEST_F(FenetreDeLaSerie, SectionsRangeesEtCheminsDeLaTelecommande)
{
    // Eleven people (the first one with a name the route must encode) and
    // two series of the same category, the similar ones.
    QStringList membres;
    membres << QStringLiteral("{\"name\":\"AC/DC ?\",\"character\":\"Lui-même\",\"profile_path\":null}");
    for (int i = 1; i <= 10; ++i)
        membres << QStringLiteral("{\"name\":\"Acteur %1\",\"character\":\"Rôle %1\",\"profile_path\":null}").arg(i);
    c().executer(QStringLiteral("UPDATE tmdb_cache SET cast_json = ? WHERE group_key = 'small town';"),
                 {QString(u'[' + membres.join(u',') + u']')});
    c().executer(QStringLiteral("UPDATE tmdb_cache SET extra_json = ? WHERE group_key = 'small town';"),
                 {QStringLiteral("{\"det\":1,\"country\":\"FR\",\"first_air_date\":\"2021-03-04\"}")});
    for (const auto &[cle, nom] : {std::pair{"dark hollow", "Dark Hollow"}, std::pair{"grey harbor", "Grey Harbor"}}) {
        ajouterSerie(c(), {.groupKey = QString::fromLatin1(cle), .catId = QStringLiteral("7"), .rating = 6.0,
                           .cleanName = QString::fromLatin1(nom), .year = 2019});
    }
    c().executer(QStringLiteral("UPDATE series SET cat_id = '7' WHERE id = ?;"), {pk_});
    HorlogeDImagesFactice images;
    poserHorlogeDImages(&images);
    struct Remise {
        ~Remise() { poserHorlogeDImages(nullptr); }
    } remise;

    montrer(QStringLiteral("/series/%1").arg(pk_));
    ASSERT_TRUE(attendreQue([&] { return libelleDe(QStringLiteral("lecture")) == QStringLiteral("Continuer S1 · E2"); },
                            15000));
    // The page's state, a child of the page's root item.
    SeriesDetailPageState *etat = nullptr;
    for (QQuickItem *i = visible(QStringLiteral("parcours")); i && !etat; i = i->parentItem())
        etat = i->findChild<SeriesDetailPageState *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(etat);
    ASSERT_TRUE(attendreQue([&] { return etat->vue().similaires.size() == 2; }))
        << etat->vue().similaires.size() << " similar, "
        << (etat->fiche() ? etat->fiche()->similaires.size() : 99) << " in the record";

    // The record's first frame: placeholders under the titles; the rows the
    // frame after, in their room (the similar title does not move).
    EXPECT_FALSE(etat->rangeesMontees());
    ASSERT_TRUE(visible(QStringLiteral("reserveDistribution")));
    ASSERT_TRUE(visible(QStringLiteral("reserveSimilaires")));
    QQuickItem *sectionSimilaires = visible(QStringLiteral("sectionSimilaires"));
    ASSERT_TRUE(sectionSimilaires);
    QTest::qWait(50);
    const double avant = yDansLaColonne(sectionSimilaires);
    images.image();
    ASSERT_TRUE(attendreQue([&] { return visible(QStringLiteral("rang des similaires")) != nullptr; }));
    EXPECT_FALSE(visible(QStringLiteral("reserveDistribution")));
    EXPECT_FALSE(visible(QStringLiteral("reserveSimilaires")));
    QTest::qWait(50);
    EXPECT_DOUBLE_EQ(yDansLaColonne(sectionSimilaires), avant);
    EXPECT_TRUE(visible(QStringLiteral("sectionDetails")));
    QStringList titres;
    for (const QVariant &carte : visible(QStringLiteral("rang des similaires"))->property("cartes").toList())
        titres << carte.toMap().value(QStringLiteral("titre")).toString();
    EXPECT_EQ(titres, (QStringList{"Dark Hollow", "Grey Harbor"}));
    EXPECT_FALSE(visible(QStringLiteral("voir tous les similaires"))) << "two series fit in a row";

    // A catalogue raise while the page is open: the bulk worker reads the
    // similar series again from the file, and the rail shows the newcomer.
    ajouterSerie(c(), {.groupKey = QStringLiteral("iron bay"), .catId = QStringLiteral("7"), .rating = 9.0,
                       .cleanName = QStringLiteral("Iron Bay"), .year = 2022});
    conteneurCourant()->poser(catalogVersionProvider, conteneurCourant()->lire(catalogVersionProvider) + 1);
    const auto montres = [&] {
        QStringList l;
        if (QQuickItem *rang = visible(QStringLiteral("rang des similaires")))
            for (const QVariant &carte : rang->property("cartes").toList())
                l << carte.toMap().value(QStringLiteral("titre")).toString();
        return l;
    };
    EXPECT_TRUE(attendreQue([&] { return montres().contains(QStringLiteral("Iron Bay")); }, 10000))
        << montres().join(u',').toStdString();

    ModeTelecommande::definir(true);
    struct FinDuMode {
        ~FinDuMode() { ModeTelecommande::definir(false); }
    } finDuMode;
    // Remote paths: Down from the play button reaches the next episode's card,
    // Down along the episodes then the cast row, then the similar row; Up
    // from the similar row goes back to the cast row.
    ASSERT_TRUE(attendreQue([&] { return focusDans(QStringLiteral("lecture")); }, 5000));
    fenetre_->taper(Qt::Key_Down);
    ASSERT_TRUE(attendreQue([&] { return focusDans(QStringLiteral("rang des épisodes")); }));
    for (int i = 0; i < 8 && !focusDans(QStringLiteral("rang de la distribution")); ++i)
        fenetre_->taper(Qt::Key_Down);
    ASSERT_TRUE(focusDans(QStringLiteral("rang de la distribution")));
    fenetre_->taper(Qt::Key_Down);
    ASSERT_TRUE(attendreQue([&] { return focusDans(QStringLiteral("rang des similaires")); }));
    capturer(QStringLiteral("fiche-serie-sections-fr"));
    fenetre_->taper(Qt::Key_Up);
    ASSERT_TRUE(attendreQue([&] { return focusDans(QStringLiteral("rang de la distribution")); }));
    fenetre_->taper(Qt::Key_Up);
    EXPECT_TRUE(attendreQue([&] { return focusDans(QStringLiteral("voir toute la distribution")); }));

    // Eleven people: the see-all pill switches the row, by key and by mouse.
    EXPECT_FALSE(etat->distributionDepliee());
    fenetre_->taper(Qt::Key_Return);
    EXPECT_TRUE(attendreQue([&] { return etat->distributionDepliee(); }));
    QTest::qWait(100);
    cliquer(QStringLiteral("voir toute la distribution"));
    EXPECT_TRUE(attendreQue([&] { return !etat->distributionDepliee(); }));

    // English titles.
    langue("en");
    ASSERT_TRUE(attendreQue([&] { return libelleDe(QStringLiteral("lecture")) == QStringLiteral("Resume S1 · E2"); }));
    QTest::qWait(300);
    capturer(QStringLiteral("fiche-serie-sections-en"));

    // Back on the scrolled page, in remote mode (the mouse left it): the play
    // button and the top first, the page stays.
    QQuickItem *defilement = visible(QStringLiteral("defilement"));
    ASSERT_TRUE(defilement);
    ASSERT_GT(defilement->property("contentY").toDouble(), 0);
    ModeTelecommande::definir(true);
    fenetre_->taper(Qt::Key_Escape);
    ASSERT_TRUE(TorvRouteur::instance()->chemin().startsWith(u"/series/")) << TorvRouteur::instance()->chemin().toStdString();
    EXPECT_TRUE(attendreQue([&] { return focusDans(QStringLiteral("lecture")); }));
    EXPECT_TRUE(attendreQue([&] { return defilement->property("contentY").toDouble() <= 0.5; }));

    // A cast member's page: the whole name encoded in the route.
    fenetre_->taper(Qt::Key_Down);
    for (int i = 0; i < 8 && !focusDans(QStringLiteral("rang de la distribution")); ++i)
        fenetre_->taper(Qt::Key_Down);
    ASSERT_TRUE(focusDans(QStringLiteral("personne0")));
    fenetre_->taper(Qt::Key_Return);
    EXPECT_TRUE(attendreQue([&] { return TorvRouteur::instance()->chemin() == u"/person/AC%2FDC%20%3F"; }))
        << TorvRouteur::instance()->chemin().toStdString();
}

// The hero laid out at two window widths, and again after a narrow window
// gave it the compact layout: the written title stands above the metadata
// line, inside its block, and the play, My list and more-options buttons sit
// side by side without covering one another.
TEST_F(FenetreDeLaSerie, HerosSansChevauchement)
{
    const auto verifier = [&](const std::string &cas) {
        SCOPED_TRACE(cas);
        QTest::qWait(900); // the slots' widths settle
        QQuickItem *haut = visible(QStringLiteral("haut"));
        QQuickItem *titre = visible(QStringLiteral("titreEcrit"));
        QQuickItem *meta = visible(QStringLiteral("ligneMeta"));
        ASSERT_TRUE(haut && titre && meta);
        EXPECT_GT(haut->width(), 0) << "the upper block has its column's width";
        const QRectF t = rectDans(titre), m = rectDans(meta), h = rectDans(haut);
        EXPECT_EQ(titre->property("text").toString(), QStringLiteral("Small Town"));
        EXPECT_GT(t.width(), 0);
        EXPECT_LE(t.bottom(), m.top() + 0.5) << "title " << decrire(t) << " meta " << decrire(m);
        EXPECT_GE(t.top(), h.top() - 0.5) << "title " << decrire(t) << " block " << decrire(h);
        const QStringList noms{QStringLiteral("lecture"), QStringLiteral("maListe"), QStringLiteral("plus")};
        QList<QRectF> boutons;
        for (const QString &nom : noms) {
            QQuickItem *b = visible(nom);
            ASSERT_TRUE(b) << nom.toStdString();
            boutons << rectDans(b);
            EXPECT_GT(boutons.back().width(), 0) << nom.toStdString();
            EXPECT_GE(boutons.back().top(), m.bottom() - 0.5) << nom.toStdString() << " under the metadata line";
        }
        for (int i = 0; i < boutons.size(); ++i)
            for (int j = i + 1; j < boutons.size(); ++j)
                EXPECT_FALSE(boutons[i].intersects(boutons[j]))
                    << noms[i].toStdString() << " " << decrire(boutons[i]) << " / " << noms[j].toStdString() << " "
                    << decrire(boutons[j]);
        EXPECT_LT(boutons[0].right(), boutons[1].left() + 0.5) << "My list to the right of play";
    };
    for (const char *code : {"fr", "en"}) {
        langue(code);
        for (int largeur : {1180, 820}) {
            montrer(QStringLiteral("/series/%1").arg(pk_));
            fenetre_->fenetre()->resize(largeur, 740);
            ASSERT_TRUE(attendreQue([&] { return focusDans(QStringLiteral("lecture")); }, 15000));
            verifier(std::string(code) + " " + std::to_string(largeur));
            capturer(QStringLiteral("fiche-serie-heros-%1-%2").arg(QLatin1String(code)).arg(largeur));
            if (largeur == 1180) {
                // Compact, then wide again.
                fenetre_->fenetre()->resize(500, 740);
                QTest::qWait(900);
                fenetre_->fenetre()->resize(1180, 740);
                verifier(std::string(code) + " 1180 after 500");
            }
            fenetre_.reset();
        }
    }
}
