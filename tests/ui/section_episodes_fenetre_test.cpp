// labels: ui db
// The episodes section on the series page in the program's window, built by
// the router from "/series/<pk>" over a real catalogue file and the
// container's workers: the window of cards around the next episode, its
// pills, the spoiler curtain revealed by a press, the season chips, the
// card's menu and its range mark written to the watch table, and the arrow
// keys inside a card; screenshots in French and English.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/db.h"
#include "core/service_de_compte.h"
#include "data/etat/entrees.h"
#include "data/telechargements/download_manager.h"
#include "design/polices.h"
#include "platform/focus_crochets_gui.h"
#include "features/detail/regles_episodes.h"
#include "features/detail/section_des_episodes.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/oeuvres_de_test.h"
#include "support/relais_tmdb.h"
#include "support/scene_du_navigateur.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QWheelEvent>
#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

class SectionDesEpisodesALEcran : public AvecCatalogue {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        // Metadata requests stay on the loopback relay, which knows no season.
        poserAdresseDuServiceDeCompte(relais_.adresseDuService());
        langue("fr");
        TorvRouteur::instance()->recommencer();
        ajouterSource(c(), 1);
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"));
        pk_ = ajouterSerie(c(), {.groupKey = QStringLiteral("harbour"), .versionLabel = QStringLiteral("FR"),
                                 .rating = 7.9, .cleanName = QStringLiteral("Harbour"), .year = 2019});
        c().executer(QStringLiteral("UPDATE series SET episodes_loaded_at = ?, plot = ? WHERE id = ?;"),
                     {QDateTime::currentSecsSinceEpoch() - 3600, QStringLiteral("Un port, des marins et la mer."), pk_});
        const auto episode = [&](qint64 saison, qint64 numero) {
            c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id, title, "
                                        "plot, container, duration_s) VALUES (1, ?, ?, ?, ?, ?, ?, 'mp4', 3000);"),
                         {pk_, saison, numero, QString::number(saison * 100 + numero),
                          QStringLiteral("Harbour S%1E%2 La marée %2").arg(saison).arg(numero),
                          QStringLiteral("Le port se prépare à la marée numéro %1.").arg(numero)});
        };
        episode(0, 1);
        for (int e = 1; e <= 12; ++e)
            episode(1, e);
        for (int e = 1; e <= 3; ++e)
            episode(2, e);
        // Episodes 1 to 9 watched: the next one is episode 10 (index 9).
        for (int e = 1; e <= 9; ++e)
            c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, "
                                        "watched, updated_at, series_group) VALUES (1, 'episode', ?, 0, 3000, 1, 0, "
                                        "'harbour');"),
                         {QStringLiteral("e:%1").arg(100 + e)});
        // The metadata announce episode 4 of season 2 in a week.
        ajouterFiche(c(), {.groupKey = QStringLiteral("harbour"), .itemType = QStringLiteral("tv"), .tmdbId = 9});
        c().executer(QStringLiteral("UPDATE tmdb_cache SET fetched_at = ?, extra_json = ? WHERE group_key = 'harbour';"),
                     {QDateTime::currentSecsSinceEpoch(),
                      QStringLiteral("{\"det\":1,\"proch\":{\"e\":4,\"s\":2,\"n\":\"Le phare\",\"r\":52,"
                                     "\"d\":\"%1\"}}")
                          .arg(annonce().toString(Qt::ISODate))});
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 1});
        Profile p;
        p.id = 1;
        p.name = QStringLiteral("Lea");
        p.spoilerGuard = true;
        conteneurCourant()->poser(activeProfileProvider, std::optional<Profile>(p));
    }
    void TearDown() override
    {
        fenetre_.reset();
        ModeTelecommande::definir(false);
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
    // The visible items of that name, in tree order (pages kept alive hold hidden twins).
    QList<QQuickItem *> tous(const QString &nom) const
    {
        QList<QQuickItem *> trouves;
        const std::function<void(QQuickItem *)> chercher = [&](QQuickItem *i) {
            if (!i->isVisible())
                return;
            if (i->objectName() == nom)
                trouves << i;
            for (QQuickItem *enfant : i->childItems())
                chercher(enfant);
        };
        chercher(fenetre_->fenetre()->contentItem());
        return trouves;
    }
    QQuickItem *visible(const QString &nom) const
    {
        const QList<QQuickItem *> t = tous(nom);
        return t.isEmpty() ? nullptr : t.first();
    }
    EpisodesSectionState *etat() const
    {
        QQuickItem *section = visible(QStringLiteral("sectionEpisodes"));
        return section ? section->findChild<EpisodesSectionState *>() : nullptr;
    }
    // The titles of the episode cards shown, in order.
    QStringList titres() const
    {
        QStringList t;
        for (QQuickItem *carte : tous(QStringLiteral("episode")))
            if (QQuickItem *titre = carte->findChild<QQuickItem *>(QStringLiteral("titreEpisode")))
                t << titre->property("text").toString();
        return t;
    }
    QQuickItem *carte(const QString &cle) const
    {
        for (QQuickItem *i : tous(QStringLiteral("episode")))
            if (i->property("cle").toString() == cle)
                return i;
        return nullptr;
    }
    bool focusDans(QQuickItem *cible) const
    {
        for (QQuickItem *i = fenetre_->focus(); i; i = i->parentItem())
            if (i == cible)
                return true;
        return false;
    }
    bool focusSur(const QString &nom) const
    {
        for (QQuickItem *i = fenetre_->focus(); i; i = i->parentItem())
            if (i->objectName() == nom)
                return true;
        return false;
    }
    void cliquerSur(QQuickItem *item, Qt::MouseButton bouton = Qt::LeftButton)
    {
        ASSERT_TRUE(item);
        QTest::mouseClick(fenetre_->fenetre(), bouton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    // Scrolls the page, as a viewer's gesture would, so that the item stands in its upper third.
    void montrerItem(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        // Columns place their children when the frame is prepared.
        QTest::qWait(300);
        QQuickItem *parcours = visible(QStringLiteral("parcours"));
        QQuickItem *flick = visible(QStringLiteral("defilement"));
        ASSERT_TRUE(parcours && flick);
        QMetaObject::invokeMethod(parcours, "poserLeGeste");
        QQuickItem *contenu = flick->property("contentItem").value<QQuickItem *>();
        const qreal y = item->mapToItem(contenu, QPointF(0, 0)).y();
        const qreal max = std::max(0.0, flick->property("contentHeight").toReal() - flick->height());
        flick->setProperty("contentY", std::clamp(y - flick->height() / 3, 0.0, max));
        QTest::qWait(300);
    }
    void capturer(const QString &nom)
    {
        QTest::qWait(400);
        enregistrerCapture(capturerFenetre(fenetre_->fenetre()), nom);
    }
    // Watched flags of the profile as the repository reads them (pending writes included).
    bool vu(const QString &cle)
    {
        return conteneurCourant()->lire(repoProvider).watchedEpisodeKeys(1, pk_).contains(cle);
    }

    static QDate annonce() { return QDate::currentDate().addDays(7); }

    RelaisTmdbLocal relais_;
    QQmlEngine moteur_;
    std::unique_ptr<FenetreQml> fenetre_;
    qint64 pk_ = 0;
};

} // namespace

TEST_F(SectionDesEpisodesALEcran, FenetreRideauPucesEtMenu)
{
    montrer(QStringLiteral("/series/%1").arg(pk_));
    ASSERT_TRUE(attendreQue([&] { return etat() && etat()->vue().forme == u"liste"; }, 15000));
    // The window shows indices 6 to 10 of season 1, the next episode (10) fourth.
    ASSERT_TRUE(attendreQue([&] { return titres().size() == 5; }, 5000)) << titres().join(u'|').toStdString();
    EXPECT_EQ(titres(), (QStringList{"La marée 7", "La marée 8", "La marée 9", "La marée 10", "Épisode 11"}));
    QQuickItem *precedent = visible(QStringLiteral("épisodes précédents"));
    QQuickItem *suivant = visible(QStringLiteral("épisodes suivants"));
    ASSERT_TRUE(precedent && suivant);
    EXPECT_EQ(precedent->property("libelle").toString(), QStringLiteral("Afficher les 6 épisodes précédents"));
    EXPECT_EQ(suivant->property("libelle").toString(), QStringLiteral("Afficher l'épisode suivant"));
    QQuickItem *resume = visible(QStringLiteral("resumeDeSaison"));
    ASSERT_TRUE(resume);
    EXPECT_EQ(resume->property("text").toString(), QStringLiteral("Saison 1 · 9 vus sur 12"));
    // Episode 11 is guarded: curtain, masked synopsis, no number, no mark.
    QQuickItem *onze = carte(QStringLiteral("e:111"));
    ASSERT_TRUE(onze);
    EXPECT_TRUE(onze->findChild<QQuickItem *>(QStringLiteral("hachures")));
    const CarteDEpisode d = onze->property("donnees").value<CarteDEpisode>();
    EXPECT_EQ(d.synopsis, QStringLiteral("Synopsis masqué · Cliquer pour révéler"));
    EXPECT_EQ(d.numero, -1);
    EXPECT_EQ(d.marque, QString());
    // Titles and synopses from the panel or the metadata are plain text.
    for (const char *nom : {"titreEpisode", "synopsisEpisode"})
        for (QQuickItem *t : tous(QString::fromLatin1(nom)))
            EXPECT_EQ(t->property("textFormat").toInt(), int(Qt::PlainText)) << nom;
    // The next episode is never masked.
    EXPECT_TRUE(carte(QStringLiteral("e:110"))->property("donnees").canConvert<CarteDEpisode>());
    EXPECT_FALSE(carte(QStringLiteral("e:110"))->property("donnees").value<CarteDEpisode>().masque);
    montrerItem(onze);
    capturer(QStringLiteral("episodes-fenetre-fr"));

    // A click on the guarded card reveals it; its menu then offers to hide it again.
    cliquerSur(onze);
    ASSERT_TRUE(attendreQue([&] { return titres().contains(QStringLiteral("La marée 11")); }));
    EXPECT_FALSE(carte(QStringLiteral("e:111"))->findChild<QQuickItem *>(QStringLiteral("hachures")));
    const QVariantList menu = etat()->entreesDuMenu(QStringLiteral("e:111"));
    QStringList valeurs;
    for (const QVariant &v : menu)
        valeurs << v.toMap().value("valeur").toString();
    EXPECT_TRUE(valeurs.contains(QStringLiteral("mask"))) << valeurs.join(u',').toStdString();

    // The next pill shows episode 12, and the previous pill the six first at once.
    const int calculs = etat()->calculsDeSaison();
    montrerItem(suivant);
    cliquerSur(suivant);
    ASSERT_TRUE(attendreQue([&] { return titres().size() == 6; }));
    EXPECT_EQ(etat()->calculsDeSaison(), calculs) << "a pill press does not walk the record's episodes again";
    EXPECT_FALSE(visible(QStringLiteral("épisodes suivants")));
    montrerItem(visible(QStringLiteral("épisodes précédents")));
    cliquerSur(visible(QStringLiteral("épisodes précédents")));
    ASSERT_TRUE(attendreQue([&] { return titres().size() == 12; }));
    EXPECT_FALSE(visible(QStringLiteral("épisodes précédents")));

    // Season chips: season 2, then the specials, named and selected.
    QList<QQuickItem *> puces = tous(QStringLiteral("puce de saison"));
    ASSERT_EQ(puces.size(), 3);
    EXPECT_EQ(puces.at(2)->property("libelle").toString(), QStringLiteral("Spéciaux"));
    EXPECT_TRUE(puces.at(0)->property("saisonVue").toBool() == false);
    montrerItem(puces.at(1));
    cliquerSur(puces.at(1));
    ASSERT_TRUE(attendreQue([&] { return titres().size() == 3; }));
    EXPECT_EQ(resume->property("text").toString(), QStringLiteral("Saison 2 · 3 épisodes"));
    // The announced episode closes the season's window, out of the focus order.
    QQuickItem *aVenir = visible(QStringLiteral("carteAVenir"));
    ASSERT_TRUE(aVenir);
    EXPECT_EQ(aVenir->property("annonce").value<AnnonceDEpisode>().titre, QStringLiteral("Le phare"));
    QQuickItem *ligneEnPlus = aVenir->findChild<QQuickItem *>(QStringLiteral("ligneEnPlus"));
    ASSERT_TRUE(ligneEnPlus);
    EXPECT_EQ(ligneEnPlus->property("text").toString(), u"Disponible le "_qs + dateAnnoncee(u"fr"_qs, annonce()));
    montrerItem(aVenir);
    capturer(QStringLiteral("episodes-a-venir-fr"));

    // The options button's menu, by mouse: "watched-up-to" on S2 E2.
    QQuickItem *deux = carte(QStringLiteral("e:202"));
    ASSERT_TRUE(deux);
    montrerItem(deux);
    QQuickItem *options = deux->findChild<QQuickItem *>(QStringLiteral("options"));
    ASSERT_TRUE(options && options->isVisible());
    cliquerSur(options);
    ASSERT_TRUE(attendreQue([&] { return visible(QStringLiteral("porteeDuMenu")) != nullptr; }, 5000));
    capturer(QStringLiteral("episodes-menu-fr"));
    fenetre_->taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([&] { return visible(QStringLiteral("porteeDuMenu")) == nullptr; }));
    etat()->choisir(QStringLiteral("e:202"), QStringLiteral("watched-up-to"), nullptr);
    EXPECT_TRUE(vu(QStringLiteral("e:112")));
    EXPECT_TRUE(vu(QStringLiteral("e:202")));
    EXPECT_FALSE(vu(QStringLiteral("e:203")));
    EXPECT_FALSE(vu(QStringLiteral("e:1")));
    ASSERT_TRUE(attendreQue([&] { return resume->property("text").toString() == u"Saison 2 · 2 vus sur 3"; }, 8000))
        << resume->property("text").toString().toStdString();
}

TEST_F(SectionDesEpisodesALEcran, ClavierDansLaCarteEtAnglais)
{
    langue("en");
    montrer(QStringLiteral("/series/%1").arg(pk_));
    ASSERT_TRUE(attendreQue([&] { return titres().size() == 5; }, 15000)) << titres().join(u'|').toStdString();
    EXPECT_EQ(visible(QStringLiteral("resumeDeSaison"))->property("text").toString(),
              QStringLiteral("Season 1 · 9 of 12 watched"));
    EXPECT_EQ(visible(QStringLiteral("épisodes précédents"))->property("libelle").toString(),
              QStringLiteral("Show the previous 6 episodes"));
    // Focus on the next episode's card by key: Down from the play button.
    ASSERT_TRUE(attendreQue([&] { return focusSur(QStringLiteral("lecture")); }, 8000));
    QQuickItem *dix = carte(QStringLiteral("e:110"));
    ASSERT_TRUE(dix);
    for (int i = 0; i < 8 && !focusDans(dix); ++i) {
        fenetre_->taper(Qt::Key_Down);
        QTest::qWait(150);
    }
    ASSERT_TRUE(focusDans(dix)) << "focus: " << (fenetre_->focus() ? fenetre_->focus()->objectName().toStdString() : "");
    // Right goes to the download button, then to options, and stays there.
    QQuickItem *telecharger = dix->findChild<QQuickItem *>(QStringLiteral("telecharger"));
    QQuickItem *options = dix->findChild<QQuickItem *>(QStringLiteral("options"));
    ASSERT_TRUE(options);
    const int arrets = telecharger && telecharger->isVisible() ? 2 : 1;
    for (int i = 0; i < arrets; ++i)
        fenetre_->taper(Qt::Key_Right);
    ASSERT_TRUE(attendreQue([&] { return focusDans(options); }));
    fenetre_->taper(Qt::Key_Right);
    QTest::qWait(200);
    EXPECT_TRUE(focusDans(options));
    // Back to the card with Left.
    for (int i = 0; i < arrets; ++i)
        fenetre_->taper(Qt::Key_Left);
    ASSERT_TRUE(attendreQue([&] { return fenetre_->focus() == dix || (focusDans(dix) && !focusDans(options)); }));
    // Down moves to the next card, OK on the guarded card reveals it.
    fenetre_->taper(Qt::Key_Down);
    QQuickItem *onze = carte(QStringLiteral("e:111"));
    ASSERT_TRUE(attendreQue([&] { return focusDans(onze); }));
    montrerItem(onze);
    capturer(QStringLiteral("episodes-fenetre-en"));
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return titres().contains(QStringLiteral("La marée 11")); }));
    // Down from the last card reaches the next pill; OK there shows episode 12 and focuses it.
    fenetre_->taper(Qt::Key_Down);
    ASSERT_TRUE(attendreQue([&] { return focusSur(QStringLiteral("épisodes suivants")); }));
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return focusDans(carte(QStringLiteral("e:112"))); }, 5000));

    // Narrow: the round buttons move into the text block's bottom row.
    const auto dansLeTexte = [&](QQuickItem *c) {
        QQuickItem *o = c->findChild<QQuickItem *>(QStringLiteral("options"));
        QQuickItem *t = c->findChild<QQuickItem *>(QStringLiteral("texteDEpisode"));
        if (!o || !t)
            return false;
        const QRectF ro = o->mapRectToScene(QRectF(0, 0, o->width(), o->height()));
        const QRectF rt = t->mapRectToScene(QRectF(0, 0, t->width(), t->height()));
        return ro.right() <= rt.right() + 1 && ro.top() >= rt.top();
    };
    EXPECT_FALSE(dansLeTexte(dix)) << "wide: at the row's end";
    fenetre_->fenetre()->resize(560, fenetre_->fenetre()->height());
    ASSERT_TRUE(attendreQue([&] { return dansLeTexte(carte(QStringLiteral("e:110"))); }, 5000));
    montrerItem(carte(QStringLiteral("e:110")));
    capturer(QStringLiteral("episodes-etroit-en"));
}

// Fifteen season chips in a narrow window: choosing a season brings its chip
// into view, a third of the row's width from its left edge, clamped to the
// row's ends; a build for the same season leaves a row the viewer moved.
TEST_F(SectionDesEpisodesALEcran, LesPucesSeCalentSurLaSaisonChoisie)
{
    for (int s = 3; s <= 14; ++s)
        c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id, title, "
                                    "container, duration_s) VALUES (1, ?, ?, 1, ?, ?, 'mp4', 3000);"),
                     {pk_, s, QString::number(s * 100 + 1), QStringLiteral("Harbour S%1E1 Le large").arg(s)});
    montrer(QStringLiteral("/series/%1").arg(pk_));
    fenetre_->fenetre()->resize(560, fenetre_->fenetre()->height());
    ASSERT_TRUE(attendreQue([&] { return titres().size() == 5; }, 15000)) << titres().join(u'|').toStdString();
    ASSERT_TRUE(attendreQue([&] { return tous(QStringLiteral("puce de saison")).size() == 15; }, 5000));
    QQuickItem *rang = visible(QStringLiteral("puces des saisons"));
    ASSERT_TRUE(rang);
    const auto puce = [&](qint64 saison) -> QQuickItem * {
        for (QQuickItem *p : tous(QStringLiteral("puce de saison")))
            if (p->property("saison").toLongLong() == saison)
                return p;
        return nullptr;
    };
    const auto decalage = [&] { return rang->property("contentX").toReal(); };
    const auto maximum = [&] { return std::max(0.0, rang->property("contentWidth").toReal() - rang->width()); };
    // Where the row should stand for that chip.
    const auto attendu = [&](qint64 saison) {
        QQuickItem *p = puce(saison);
        return std::clamp(p->x() + p->parentItem()->x() - rang->width() / 3, 0.0, maximum());
    };
    const auto enVue = [&](qint64 saison) {
        QQuickItem *p = puce(saison);
        const QRectF r = p->mapRectToItem(rang, QRectF(0, 0, p->width(), p->height()));
        return r.left() >= -0.5 && r.right() <= rang->width() + 0.5;
    };
    // Two frames drawn: the first lays the row out, after it the row is called onto the chip.
    const auto cadres = [&] {
        for (int i = 0; i < 2; ++i)
            CompteurDImages(fenetre_->fenetre()).attendreUneImage();
    };
    const auto caleSur = [&](qint64 saison) {
        cadres();
        return attendreQue([&] { return qAbs(decalage() - attendu(saison)) < 0.5 && enVue(saison); }, 8000);
    };
    const auto choisir = [&](qint64 saison) {
        etat()->choisirSaison(saison);
        return attendreQue([&] { return etat()->vue().saison == saison; }, 8000)
               && attendreQue([&] { return puce(saison)->property("selectionnee").toBool(); }, 5000);
    };

    // Season 1 holds the next episode: the row starts at its left end, the far chips out of view.
    ASSERT_TRUE(attendreQue([&] { return maximum() > rang->width() / 2; }, 5000))
        << "the row is much wider than the window: " << maximum() << " / " << rang->width() << " chip 14 at "
        << puce(14)->x();
    ASSERT_TRUE(caleSur(1));
    EXPECT_EQ(decalage(), 0.0);
    EXPECT_FALSE(enVue(12));

    // A season in the middle: its chip a third of the way in.
    ASSERT_TRUE(choisir(9));
    ASSERT_TRUE(caleSur(9)) << decalage() << " / " << attendu(9);
    EXPECT_GT(decalage(), 0.0);
    EXPECT_LT(decalage(), maximum());
    montrerItem(rang);
    capturer(QStringLiteral("episodes-puces-fr"));

    // The specials' chip, last: the row at its right end.
    ASSERT_TRUE(choisir(0));
    ASSERT_TRUE(caleSur(0)) << decalage() << " / " << maximum();
    EXPECT_EQ(decalage(), maximum());

    // The viewer drags the row back to its start; a build for the same season leaves it there.
    rang->setProperty("contentX", 0.0);
    const int constructions = etat()->constructions();
    etat()->rebatir();
    ASSERT_GT(etat()->constructions(), constructions);
    cadres();
    EXPECT_EQ(decalage(), 0.0);

    // A click on a chip in view selects its season and calls the row onto it.
    QQuickItem *trois = puce(3);
    ASSERT_TRUE(enVue(3));
    montrerItem(trois);
    cliquerSur(trois);
    ASSERT_TRUE(attendreQue([&] { return etat()->vue().saison == 3; }, 8000));
    ASSERT_TRUE(caleSur(3)) << decalage() << " / " << attendu(3);

    // In English, by the keyboard's path: the same call, the chips named "Season".
    langue("en");
    ASSERT_TRUE(attendreQue([&] { return puce(12) && puce(12)->property("libelle").toString() == u"Season 12"; }, 8000));
    ASSERT_TRUE(choisir(12));
    ASSERT_TRUE(caleSur(12)) << decalage() << " / " << attendu(12);
    montrerItem(rang);
    capturer(QStringLiteral("episodes-puces-en"));
}

// Every piece of the section builds without a QML error.
TEST(ComposantsDesEpisodes, SeConstruisentSansErreur)
{
    FenetreQml f(QByteArrayLiteral("import QtQuick\nimport Quelso\nWindow { width: 800; height: 600; visible: true\n"
                                   "EpisodesSection { } SeriesDetailPage {} EpisodeCard {} CarteAVenir {} TexteDEpisode {} }"));
    EXPECT_TRUE(f.ok()) << f.erreurs().toStdString();
}

TEST_F(SectionDesEpisodesALEcran, BoutonsDeTelechargement)
{
    const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
    const auto ligne = [&](const QString &cle, const QString &statut) {
        c().executer(QStringLiteral("INSERT INTO downloads(item_type, item_key, group_key, title, subtitle, url, file_path, "
                                    "status, created_at, updated_at) VALUES ('episode', ?, 'harbour', 'Harbour', 'S1 · E9', "
                                    "'http://127.0.0.1:9/x.mp4', ?, ?, ?, ?);"),
                     {cle, QString(chemin() + u"/" + cle.mid(2) + u".mp4"), statut, maintenant, maintenant});
    };
    ligne(QStringLiteral("e:109"), QStringLiteral("termine"));
    ligne(QStringLiteral("e:110"), QStringLiteral("erreur"));
    montrer(QStringLiteral("/series/%1").arg(pk_));
    ASSERT_TRUE(attendreQue([&] { return titres().size() == 5; }, 15000)) << titres().join(u'|').toStdString();
    QQuickItem *neuf = carte(QStringLiteral("e:109"));
    QQuickItem *dix = carte(QStringLiteral("e:110"));
    ASSERT_TRUE(neuf && dix);
    QQuickItem *boutonNeuf = neuf->findChild<QQuickItem *>(QStringLiteral("telecharger"));
    QQuickItem *boutonDix = dix->findChild<QQuickItem *>(QStringLiteral("telecharger"));
    ASSERT_TRUE(boutonNeuf && boutonNeuf->isVisible() && boutonDix && boutonDix->isVisible());
    EXPECT_EQ(boutonNeuf->property("libelle").toString(), QStringLiteral("Retirer le téléchargement"));
    EXPECT_EQ(boutonDix->property("libelle").toString(), QStringLiteral("Réessayer le téléchargement"));

    // The failed one retries at a click: the manager's rows move, no menu opens.
    auto *d = dynamic_cast<DownloadManager *>(&conteneurCourant()->lire(gestionnaireDeTelechargementsProvider));
    ASSERT_TRUE(d);
    const int avant = d->revision();
    montrerItem(dix);
    cliquerSur(boutonDix);
    ASSERT_TRUE(attendreQue([&] { return d->revision() > avant; }, 5000));
    EXPECT_FALSE(visible(QStringLiteral("porteeDuMenu")));

    // The finished one opens the card's menu, whose last entry removes the file.
    montrerItem(neuf);
    cliquerSur(boutonNeuf);
    ASSERT_TRUE(attendreQue([&] { return visible(QStringLiteral("porteeDuMenu")) != nullptr; }, 5000));
    const QVariantList menu = etat()->entreesDuMenu(QStringLiteral("e:109"));
    ASSERT_FALSE(menu.isEmpty());
    EXPECT_EQ(menu.last().toMap().value("valeur").toString(), QStringLiteral("download"));
    EXPECT_EQ(menu.last().toMap().value("texte").toString(), QStringLiteral("Retirer le téléchargement"));
    capturer(QStringLiteral("episodes-telechargement-fr"));
    fenetre_->taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([&] { return visible(QStringLiteral("porteeDuMenu")) == nullptr; }));
    etat()->choisir(QStringLiteral("e:109"), QStringLiteral("download"), nullptr);
    EXPECT_FALSE(d->of(QStringLiteral("episode"), QStringLiteral("e:109")).has_value());
    ASSERT_TRUE(attendreQue([&] { return !boutonNeuf->isVisible(); })) << "no row and no panel address: no button";
}
