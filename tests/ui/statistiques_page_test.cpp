// labels: ui
// The statistics page: its figures computed by the real gesture worker from a
// file of watch rows and metadata, the watch-time text, the rankings (actors
// and directors open the person page, genres do not), the empty state for a
// profile that has watched nothing and without a profile (no request then),
// and a burst of watch changes costing at most two computations.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/db.h"
#include "data/demandes/demandes_reglages.h"
#include "data/etat/entrees.h"
#include "design/polices.h"
#include "features/settings/stats_page_state.h"
#include "widgets/ouverture_des_fiches.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/executeur_retenu.h"
#include "support/fenetre_qml_gui.h"
#include "support/scene_du_salon_gui.h"
#include "support/oeuvres_de_test.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Each window in these tests loads this same scene, so what changes between them is the container,
// the profile and the language set beforehand.
QByteArray scene()
{
    return sceneDuSalon("StatsPage { anchors.fill: parent }");
}

// Seeds a real database file, then builds the container over it. The tests then differ by the
// profile they activate and, in the last one, by the executor behind the gesture memory.
class PageDesStatistiques : public DossierTemporaire
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        // The interface settings and the router are process-wide singletons. Both are reset here
        // and again in TearDown, because tests switch to English and navigate, and that state
        // would otherwise leak into the next test.
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
        db_ = TorvDb::open(chemin());
        Connexion &c = db_->connexion();
        ajouterSource(c, 1);
        // Three profiles for three outcomes: 1 has finished titles, 2 has only an opened episode,
        // 3 has no watch row.
        c.executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0), (2, 'Tom', 0), "
                                  "(3, 'Rien', 0);"));
        // Lea finished two films and an episode; film b is under way.
        ajouterFilm(c, {.groupKey = QStringLiteral("film a")});
        ajouterFilm(c, {.groupKey = QStringLiteral("film b")});
        ajouterFilm(c, {.groupKey = QStringLiteral("film c")});
        // The returned key links the episode row below to its series. That episode's stream_id
        // '10' is what the watch key e:10 refers to.
        const qint64 serie = ajouterSerie(c, {.groupKey = QStringLiteral("serie d")});
        c.executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) VALUES (1, ?, "
                                  "1, 1, '10');"),
                   {serie});
        // Two of the finished rows carry position 0, yet the expected total counts 5400 s for the
        // film and 2520 s for the episode. The finished film at 3000 and the unfinished one at
        // 1200 count for their recorded positions.
        vu(1, QStringLiteral("vod"), QStringLiteral("v:f1"), 0, true);
        vu(1, QStringLiteral("vod"), QStringLiteral("v:f2"), 1200, false);
        vu(1, QStringLiteral("episode"), QStringLiteral("e:10"), 0, true);
        vu(1, QStringLiteral("vod"), QStringLiteral("v:f3"), 3000, true);
        // Tom opened an episode and left at once: nothing finished, no position.
        c.executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, watched, updated_at, "
                                  "series_group) VALUES (2, 'episode', 'e:10', 0, 0, 0, 'serie d');"));
        // Genres are stored as a JSON array in text. Drame appears on both finished films and
        // Action on one, which gives the 2 to 1 ratio checked on the bars.
        ajouterFiche(c, {.groupKey = QStringLiteral("film a"), .tmdbId = 1,
                         .genres = QStringLiteral("[\"Drame\",\"Action\"]")});
        ajouterFiche(c, {.groupKey = QStringLiteral("film c"), .tmdbId = 3, .genres = QStringLiteral("[\"Drame\"]")});
        personne(QStringLiteral("film a"), QStringLiteral("director"), QStringLiteral("Jean Réal"));
        personne(QStringLiteral("film a"), QStringLiteral("cast"), QStringLiteral("Zoé Actrice"));
        personne(QStringLiteral("film c"), QStringLiteral("cast"), QStringLiteral("Zoé Actrice"));
        personne(QStringLiteral("film c"), QStringLiteral("cast"), QStringLiteral("Paul Second"));
        // The container receives a raw pointer to the database and a reference to the engine, so
        // both must outlive it.
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        // The redirection conditions describe a session that is fully set up, so navigation in the
        // tests ends on the requested page. They are fixed here: activer() changes the provider,
        // not idProfilActif.
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 1});
    }
    void TearDown() override
    {
        ConditionsDeRedirection::installer(nullptr);
        // The container closes before the database is released, since it was built with a pointer
        // to it and its services may still use it while being disposed of.
        fermerLeConteneur();
        db_.reset();
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
    }
    // Writes one watch row straight through SQL, with no provider notified, so it suits seeding
    // before a page exists. The flag is bound as an integer, 0 or 1.
    void vu(qint64 profil, const QString &type, const QString &cle, qint64 position, bool fini)
    {
        db_->connexion().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, "
                                                 "watched, updated_at) VALUES (?, ?, ?, ?, ?, 0);"),
                                  {profil, type, cle, position, qint64(fini)});
    }
    void personne(const QString &groupe, const QString &role, const QString &nom)
    {
        // The name is bound twice, once as shown and once through torv_fold for name_fold. That
        // function is not built into SQLite, so the insert has to run on a connection that
        // provides it.
        db_->connexion().executer(QStringLiteral("INSERT INTO people(item_type, group_key, role, name, name_fold, ord) "
                                                 "VALUES ('movie', ?, ?, ?, torv_fold(?), 0);"),
                                  {groupe, role, nom, nom});
    }
    // Needs the container to exist. The name goes through Latin-1, so pass plain ASCII here.
    static void activer(qint64 id, const char *nom)
    {
        Profile p;
        p.id = id;
        p.name = QString::fromLatin1(nom);
        conteneurCourant()->poser(activeProfileProvider, std::optional<Profile>(p));
    }
    // Reduces the page to one of three words that tests can wait on. A missing item counts as
    // hidden, and the empty state is tested first; with neither visible the answer is "attente",
    // as while a computation is pending.
    static QString forme(FenetreQml &f)
    {
        QQuickItem *vide = f.item(QStringLiteral("statistiquesVides"));
        QQuickItem *chiffres = f.item(QStringLiteral("statistiques"));
        if (vide && vide->isVisible())
            return QStringLiteral("vide");
        if (chiffres && chiffres->isVisible())
            return QStringLiteral("chiffres");
        return QStringLiteral("attente");
    }
    // Clicks the centre of the named item in scene coordinates. The assertion returns from this
    // helper only, so after a missing item the calling test still runs on.
    static void cliquer(FenetreQml &f, const QString &nom)
    {
        QQuickItem *item = f.item(nom);
        ASSERT_TRUE(item) << nom.toStdString();
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // Declared before db_, and destroyed with the fixture, after TearDown has closed the container
    // that refers to it.
    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
};

} // namespace

TEST(StatistiquesDuProfil, TempsDeVisionnageEtCheminDeLaPersonne)
{
    struct Cas {
        qint64 secondes;
        const char *texte;
    };
    // Values sit on each side of a boundary. Under an hour the text gives whole minutes, 3599 s
    // being 59 min; from 3600 s it gives hours only and drops the rest, so 7199 s is still 1 h.
    // Hours do not roll over into days.
    const Cas cas[] = {{0, "0 min"}, {59, "0 min"}, {60, "1 min"}, {3599, "59 min"},
                       {3600, "1 h"}, {7199, "1 h"}, {7200, "2 h"}, {360000, "100 h"}};
    for (const Cas &c : cas)
        EXPECT_EQ(tempsDeVisionnage(c.secondes), QString::fromLatin1(c.texte)) << c.secondes;
    EXPECT_EQ(cheminDeLaPersonne(QStringLiteral("Zoé Actrice")), QStringLiteral("/person/Zo%C3%A9%20Actrice"));
    // The slash must be escaped, or the name would split into two path segments. Parentheses and
    // !*'~ stay as they are.
    EXPECT_EQ(cheminDeLaPersonne(QStringLiteral("A/B (x)!*'~")), QStringLiteral("/person/A%2FB%20(x)!*'~"));
}

// The real worker computes Lea's figures; an actor opens the person page, a
// genre does nothing.
TEST_F(PageDesStatistiques, LesChiffresDuProfilActif)
{
    activer(1, "Lea");
    struct Cas {
        const char *langue, *temps, *films, *genres, *acteurs;
    };
    // The labels also serve as object name suffixes, as in "valeur:Watch time", so finding the
    // item already proves that the page is in the right language.
    const Cas cas[] = {{"fr", "Temps de visionnage", "Films terminés", "Vos genres", "Vos interprètes"},
                       {"en", "Watch time", "Movies finished", "Your genres", "Your actors"}};
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(c.langue), QStringLiteral("auto"));
        FenetreQml f(scene());
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        ASSERT_TRUE(attendreQue([&] { return forme(f) == QStringLiteral("chiffres"); }, 15000)) << forme(f).toStdString();
        // 5400 + 1200 + 2520 + 3000 s: 12120 s, 3 h.
        EXPECT_EQ(f.item(QStringLiteral("valeur:") + QString::fromUtf8(c.temps))->property("text").toString(),
                  QStringLiteral("3 h"));
        // The two finished films count; the film under way and the finished episode do not.
        EXPECT_EQ(f.item(QStringLiteral("valeur:") + QString::fromUtf8(c.films))->property("text").toString(),
                  QStringLiteral("2"));
        ASSERT_TRUE(f.item(QStringLiteral("ligne:Drame")));
        ASSERT_TRUE(f.item(QStringLiteral("ligne:Zoé Actrice")));
        ASSERT_TRUE(f.item(QStringLiteral("ligne:Jean Réal")));
        // Bars scaled to the first count: Drame 2 (full), Action 1 (half).
        auto part = [&](const char *ligne) {
            // The fill is looked up two levels below the row, and its width is divided by that of
            // its direct parent, the track.
            QQuickItem *l = f.item(QStringLiteral("ligne:%1").arg(QString::fromUtf8(ligne)));
            for (QQuickItem *enfant : l->childItems())
                for (QQuickItem *petit : enfant->childItems())
                    if (petit->objectName() == QLatin1String("remplissage"))
                        return petit->width() / enfant->width();
            // Outside the range of a real ratio, so a bar that is not found fails the comparisons
            // below.
            return -1.0;
        };
        EXPECT_NEAR(part("Drame"), 1.0, 1e-6);
        EXPECT_NEAR(part("Action"), 0.5, 1e-6);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("statistiques_%1").arg(QLatin1String(c.langue)));
    }
    FenetreQml f(scene());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] { return forme(f) == QStringLiteral("chiffres"); }, 15000));
    // Sets a known starting location, so that an unchanged location after the genre click means
    // something.
    TorvRouteur::instance()->go(QStringLiteral("/settings/stats"));
    cliquer(f, QStringLiteral("ligne:Drame"));
    // Nothing can be waited for when no navigation is expected, so a short delay lets a queued one
    // show itself.
    QTest::qWait(50);
    EXPECT_EQ(TorvRouteur::instance()->emplacement(), QStringLiteral("/settings/stats"));
    cliquer(f, QStringLiteral("ligne:Zoé Actrice"));
    EXPECT_TRUE(attendreQue([] {
        return TorvRouteur::instance()->emplacement() == QStringLiteral("/person/Zo%C3%A9%20Actrice");
    })) << TorvRouteur::instance()->emplacement().toStdString();
}

// Tom left an episode at once, Rien watched nothing: the empty state, whose
// button goes to the films.
TEST_F(PageDesStatistiques, RienDeFiniDonneLEtatVide)
{
    // The name "Tom" is passed for id 3 too; the request key checked below depends on the id
    // alone.
    for (qint64 id : {2, 3}) {
        SCOPED_TRACE(id);
        activer(id, "Tom");
        FenetreQml f(scene());
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        // Waiting for the stored result first proves that the empty state comes from a computed
        // answer and not from a page that has asked nothing.
        ASSERT_TRUE(attendreQue([&] {
            return conteneurCourant()->lire(memoireDeGesteProvider).lire<StatistiquesDuProfil>(ClesDesReglages::stats(id))
                .has_value();
        }, 15000));
        ASSERT_TRUE(attendreQue([&] { return forme(f) == QStringLiteral("vide"); }));
        if (id == 2) {
            enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("statistiques_vides_fr"));
            cliquer(f, QStringLiteral("parcourirLesFilms"));
            EXPECT_TRUE(attendreQue([] { return TorvRouteur::instance()->emplacement() == QStringLiteral("/movies"); }));
        }
    }
}

// Without a profile: the empty state and no request.
TEST_F(PageDesStatistiques, SansProfilNiDemande)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("en"), QStringLiteral("auto"));
    conteneurCourant()->poser(activeProfileProvider, std::optional<Profile>{});
    FenetreQml f(scene());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] { return forme(f) == QStringLiteral("vide"); }));
    EXPECT_EQ(f.item(QStringLiteral("texteVide"))->property("text").toString(),
              QStringLiteral("Watch a few titles and your stats will appear here."));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("statistiques_sans_profil_en"));
    // Leaves time for a late request to appear before the memory's keys are inspected.
    QTest::qWait(200);
    for (const QString &cle : conteneurCourant()->lire(memoireDeGesteProvider).cles())
        EXPECT_FALSE(cle.startsWith(QLatin1String("reglages.stats"))) << cle.toStdString();
}

// Five watch changes while a computation runs: one more computation after
// it, no others. A profile that only started series (as answered here) shows
// the empty state though its series count is not 0.
TEST_F(PageDesStatistiques, UneRafaleCouteAuPlusDeuxCalculs)
{
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    auto retenu = std::make_shared<ExecuteurRetenu>();
    Conteneur &k = *conteneurCourant();
    // Replaced before the profile is set and the window is created, so the page's first request
    // already goes to the held executor. The lambda keeps a shared pointer to it, because the
    // memory is built on a reference to its target.
    k.remplacer(memoireDeGesteProvider, [retenu, &k](Creation &) {
        return std::make_shared<MemoireDeGeste>(*retenu, contexteCourant(k));
    });
    activer(1, "Lea");
    FenetreQml f(scene());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] { return retenu->recues() == 1; }));
    EXPECT_EQ(forme(f), QStringLiteral("attente"));
    // The first request is still unanswered, so these five changes must collapse into a single
    // pending recomputation.
    for (int i = 0; i < 5; ++i)
        k.monter(watchVersionProvider);
    QTest::qWait(100);
    EXPECT_EQ(retenu->recues(), 1);
    StatistiquesDuProfil s;
    s.series = 3;
    // Answers request 0, the first received. Only then may the second one leave.
    retenu->repondreAvec<DemandeStatistiques>(0, s);
    ASSERT_TRUE(attendreQue([&] { return retenu->recues() == 2; }));
    // Request 1 is still unanswered here: the page shows the first answer while the recomputation
    // runs.
    ASSERT_TRUE(attendreQue([&] { return forme(f) == QStringLiteral("vide"); }));
    struct Cas {
        qint64 secondes;
        const char *texte;
    };
    const Cas cas[] = {{3599, "59 min"}, {3600, "1 h"}, {7199, "1 h"}};
    // Turn 0 answers request 1, left over from the burst. Each later turn raises the version once
    // and waits for its own request: turn 1 expects 3 received and answers index 2, turn 2 expects
    // 4 and answers index 3.
    for (qsizetype i = 0; i < qsizetype(std::size(cas)); ++i) {
        if (i > 0) {
            k.monter(watchVersionProvider);
            ASSERT_TRUE(attendreQue([&] { return retenu->recues() == 2 + i; }));
        }
        // The series count stays at 3, so the non-zero watch time is what moves the page from the
        // empty state to the figures.
        s.seconds = cas[i].secondes;
        retenu->repondreAvec<DemandeStatistiques>(1 + i, s);
        EXPECT_TRUE(attendreQue([&] {
            QQuickItem *t = f.item(QStringLiteral("valeur:Temps de visionnage"));
            return forme(f) == QStringLiteral("chiffres") && t && t->property("text").toString() == QLatin1String(cas[i].texte);
        })) << cas[i].secondes;
    }
    QTest::qWait(100);
    // One initial request, one for the burst of five, and one for each of the two later changes: 1
    // + 1 + 2 = 4.
    EXPECT_EQ(retenu->recues(), 4) << "one computation per later change";
}
