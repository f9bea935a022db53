// labels: ui
// The search page in a real window over a real catalogue file, with the
// container's real search worker: rails appearing one per frame, the count
// label in both languages, the rails and cards kept from one answer to the
// next, the keys of the field (Down to the first card or chip, Escape), the
// bar's height at the narrow threshold, and screenshots.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/db.h"
#include "platform/instrument.h"
#include "design/polices.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/oeuvres_de_test.h"
#include "support/scene_du_navigateur.h"
#include "support/scene_du_salon_gui.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Drives the search page from the keyboard against a seeded database and reads the result back
// from the item tree. Each test starts from the same small catalogue, opened on disk and handed to
// the application container, then builds a window, waits for the page to catch up and checks it.
// Rails, cards and focused items are found by walking the tree and comparing class names, object
// names or properties. The language, router, redirect conditions and container are global to the
// process, so set-up and tear-down put them back around each test.
class PageDeRecherche : public DossierTemporaire
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        langue("fr");
        TorvRouteur::instance()->recommencer();
        db_ = TorvDb::open(chemin());
        Connexion &c = db_->connexion();
        ajouterSource(c, 1);
        // Each key is the lower-cased title, for example "star wars"; the person inserted further
        // down refers to a film by such a key, "stargate".
        for (const char *titre : {"Stargate", "Star Wars", "Star Trek"})
            ajouterFilm(c, {.groupKey = QString::fromUtf8(titre).toLower(), .cleanName = QString::fromUtf8(titre)});
        ajouterSerie(c, {.groupKey = QStringLiteral("star academy"), .cleanName = QStringLiteral("Star Academy")});
        // The second name is long enough to be shortened on its card; both contain "Star", so a
        // search for it finds two channels.
        c.executer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name) VALUES (1, '1', 'Star TV'), "
                                  "(1, '2', 'FR: Star Plus Un Nom De Chaine Vraiment Tres Long HD');"));
        c.executer(QStringLiteral("INSERT INTO people(item_type, group_key, role, name, name_fold, ord) "
                                  "VALUES ('movie', 'stargate', 'cast', 'Ringo Starlight', torv_fold('Ringo Starlight'), 0);"));
        // The container receives the database as a raw pointer; db_ keeps ownership and must
        // outlive it.
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        // Sources, loading and profile are all marked ready, the state in which the shell test
        // expects /search to stay open once reached.
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 1});
    }
    void TearDown() override
    {
        ConditionsDeRedirection::installer(nullptr);
        // The container goes before the database it points to. The test's window, a local of the
        // test body, is already gone by now.
        fermerLeConteneur();
        db_.reset();
        langue("fr");
        TorvRouteur::instance()->recommencer();
    }
    static void langue(const char *code)
    {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
    }
    static QByteArray scene(int largeur = 1100, const QByteArray &q = "null")
    {
        // The query is pasted in as QML source, so a text must bring its own quotes; the default
        // null stands for no query.
        return sceneDuSalon("SearchPage { anchors.fill: parent; focus: true; q: " + q + " }", largeur, 760);
    }
    // The rails on screen, in their order.
    static QList<QQuickItem *> rails(FenetreQml &f)
    {
        QList<QQuickItem *> trouves;
        std::function<void(QQuickItem *)> parcourir = [&](QQuickItem *item) {
            // QML class names may carry a generated suffix, hence the prefix test. A hidden rail
            // is left out, yet its children are still visited.
            if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("MediaRail"))
                && item->isVisible())
                trouves << item;
            for (QQuickItem *enfant : item->childItems())
                parcourir(enfant);
        };
        parcourir(f.fenetre()->contentItem());
        return trouves;
    }
    static QStringList titresDesRails(FenetreQml &f)
    {
        QStringList titres;
        for (QQuickItem *rail : rails(f))
            titres << rail->property("titre").toString();
        return titres;
    }
    // The rail's cards, by index.
    static QList<QPointer<QQuickItem>> cartes(QQuickItem *rail)
    {
        QList<QPointer<QQuickItem>> liste;
        QObject *vue = rail->property("liste").value<QObject *>();
        const int n = vue ? vue->property("count").toInt() : 0;
        // itemAtIndex gives null for a card not built yet; the null is kept, so positions match
        // the model's indexes, and QPointer turns null if a card is destroyed later.
        for (int i = 0; i < n; ++i) {
            QQuickItem *carte = nullptr;
            QMetaObject::invokeMethod(vue, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, carte), Q_ARG(int, i));
            liste << carte;
        }
        return liste;
    }
    static void taperTexte(FenetreQml &f, const QString &texte)
    {
        // Keys go to whichever item has the focus, so callers wait for the field first; toLatin1
        // limits the text to Latin-1.
        for (const QChar ch : texte)
            QTest::keyClick(f.fenetre(), ch.toLatin1());
    }

    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
};

} // namespace

TEST_F(PageDeRecherche, LesRailsArriventUnParImageEtLeClavierDescend)
{
    struct Cas {
        const char *langue;
        QStringList rails;
        const char *compte;
    };
    // The count adds up the four kinds: 1 person + 2 channels + 3 films + 1 series = 7. The people
    // rail has no number in its title.
    const Cas cas[] = {
        {"fr", {"Personnes", "Chaînes · 2", "Films · 3", "Séries · 1"}, "7 résultats"},
        {"en", {"People", "Channels · 2", "Movies · 3", "Series · 1"}, "7 results"},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.langue);
        langue(c.langue);
        FenetreQml f(scene());
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QQuickItem *champ = f.item(QStringLiteral("champDeRecherche"));
        ASSERT_TRUE(champ);
        ASSERT_TRUE(attendreQue([&] { return champ->hasActiveFocus(); }));
        // The build is recorded for the slow-frame reports.
        const auto &construits = instrumentImages().trancheOuverte().construits;
        EXPECT_NE(std::find(construits.begin(), construits.end(), QStringLiteral("Recherche")), construits.end());
        taperTexte(f, QStringLiteral("star"));
        // The rails come one after the other, in their order.
        QList<QStringList> vus;
        // Every poll samples the visible titles and keeps only changes, so the intermediate stages
        // are available to check afterwards.
        ASSERT_TRUE(attendreQue([&] {
            const QStringList t = titresDesRails(f);
            if (vus.isEmpty() || vus.last() != t)
                vus << t;
            return t.size() == 4;
        }, 15000)) << titresDesRails(f).join(u',').toStdString();
        EXPECT_EQ(titresDesRails(f), c.rails);
        // Each stage must be a prefix of the final list: channels may appear after people, but not
        // before them.
        for (const QStringList &etape : vus)
            EXPECT_EQ(etape, c.rails.mid(0, etape.size())) << etape.join(u',').toStdString();
        EXPECT_GE(vus.size(), 2);
        QQuickItem *compte = f.item(QStringLiteral("recherche-compte"));
        ASSERT_TRUE(compte);
        EXPECT_EQ(compte->property("text").toString(), QString::fromUtf8(c.compte));
        QTest::qWait(400);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("recherche_%1").arg(QLatin1String(c.langue)));
        // Long channel names are cut in the middle.
        QQuickItem *nom = nullptr;
        // The ellipsis is looked for in the text property itself, which Qt Quick's own elision
        // would leave untouched; the walk is repeated until such an item exists.
        ASSERT_TRUE(attendreQue([&] {
            std::function<void(QQuickItem *)> parcourir = [&](QQuickItem *item) {
                if (item->objectName() == QLatin1String("nomDeChaine") && item->property("text").toString().contains(u'…'))
                    nom = item;
                for (QQuickItem *enfant : item->childItems())
                    parcourir(enfant);
            };
            parcourir(f.fenetre()->contentItem());
            return nom != nullptr;
        })) << "a long channel name is cut";
        // A name cut at its end would finish with the ellipsis, so a surviving HD proves that the
        // tail was kept.
        EXPECT_TRUE(nom->property("text").toString().endsWith(QStringLiteral("Long HD")) ||
                    nom->property("text").toString().endsWith(QStringLiteral("HD")));

        // Down from the field: the first card (the person) takes the focus.
        f.taper(Qt::Key_Down);
        ASSERT_TRUE(attendreQue([&] { return !champ->hasActiveFocus() && f.focus() != nullptr; }));
        QQuickItem *focus = f.focus();
        bool dansLeRail = false;
        // The focus may sit on an item inside the card, so its ancestors are searched too.
        for (QQuickItem *p = focus; p; p = p->parentItem())
            if (QString::fromLatin1(p->metaObject()->className()).startsWith(QLatin1String("PersonCard")))
                dansLeRail = true;
        EXPECT_TRUE(dansLeRail) << focus->metaObject()->className();
    }
}

// Typing on changes what the cards show, not the rails or the cards that
// stay: a narrower answer keeps its first cards, a wider one adds cards
// after them, and the field going idle in between drops nothing.
TEST_F(PageDeRecherche, LesRailsEtLeursCartesRestentDUneReponseALAutre)
{
    FenetreQml f(scene());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QQuickItem *champ = f.item(QStringLiteral("champDeRecherche"));
    ASSERT_TRUE(attendreQue([&] { return champ->hasActiveFocus(); }));
    const auto railDesFilms = [&]() -> QQuickItem * {
        for (QQuickItem *rail : rails(f))
            if (rail->property("titre").toString().startsWith(QStringLiteral("Films")))
                return rail;
        return nullptr;
    };
    const auto titreDe = [](QQuickItem *carte) { return carte ? carte->property("titre").toString() : QString(); };
    const auto attendreLesFilms = [&](const QString &titre) {
        return attendreQue([&] {
            // The title and the cards can settle on different frames, so the wait needs the
            // expected title, as many list entries as the rail's own number, and a built item for
            // each entry.
            QQuickItem *rail = railDesFilms();
            if (!rail || rail->property("titre").toString() != titre)
                return false;
            const QList<QPointer<QQuickItem>> c = cartes(rail);
            return c.size() == rail->property("nombre").toInt()
                && std::all_of(c.begin(), c.end(), [](const QPointer<QQuickItem> &p) { return !p.isNull(); });
        }, 15000);
    };

    taperTexte(f, QStringLiteral("star"));
    ASSERT_TRUE(attendreQue([&] { return titresDesRails(f).size() == 4; }, 15000));
    ASSERT_TRUE(attendreLesFilms(QStringLiteral("Films · 3")));
    // Held weakly, so a destroyed rail reads as null instead of leaving a dangling pointer.
    QPointer<QQuickItem> rail = railDesFilms();
    const QList<QPointer<QQuickItem>> avant = cartes(rail);
    ASSERT_EQ(avant.size(), 3);
    QStringList titresAvant;
    for (const auto &c : avant)
        titresAvant << titreDe(c);
    // Sorted because the ranking is not under test; a space sorts before g, which puts Stargate
    // last.
    titresAvant.sort();
    EXPECT_EQ(titresAvant, (QStringList{"Star Trek", "Star Wars", "Stargate"}));

    struct Etape {
        const char *touches; // typed, '<' for Backspace, '!' for Escape
        const char *rail;
        int cartes;
    };
    const Etape etapes[] = {
        {" w", "Films · 1", 1},   // one film left: the first card stays and shows it
        {"<<", "Films · 3", 3},   // back to three: two cards added after it
        {"!star", "Films · 3", 3}, // idle, then the same answer again
    };
    for (const Etape &e : etapes) {
        SCOPED_TRACE(e.touches);
        // " w" turns star into "star w", and "<<" removes both characters to get star back.
        for (const char *t = e.touches; *t; ++t) {
            if (*t == '<')
                f.taper(Qt::Key_Backspace);
            else if (*t == '!') {
                f.taper(Qt::Key_Escape);
                // Without this wait, the rails of the previous answer could satisfy the check
                // below before the new search ran. They only need to leave the screen; the rail
                // object itself must survive.
                ASSERT_TRUE(attendreQue([&] { return titresDesRails(f).isEmpty(); }, 15000));
            } else
                QTest::keyClick(f.fenetre(), *t);
        }
        ASSERT_TRUE(attendreLesFilms(QString::fromUtf8(e.rail)));
        ASSERT_TRUE(rail) << "the rail was dropped";
        // A surviving pointer alone would also be true if the old rail were hidden and a second
        // one shown, so the visible rail must be the same object.
        ASSERT_EQ(railDesFilms(), rail.data()) << "the rail was built again";
        const QList<QPointer<QQuickItem>> maintenant = cartes(rail);
        ASSERT_EQ(maintenant.size(), e.cartes);
        EXPECT_TRUE(avant[0]) << "the first card was dropped";
        EXPECT_EQ(maintenant[0].data(), avant[0].data()) << "the first card was built again";
        // The kept card may have shown another film before; it has to take the new title without
        // being rebuilt.
        if (e.cartes == 1) {
            EXPECT_EQ(titreDe(maintenant[0]), QStringLiteral("Star Wars"));
        }
        QStringList titres;
        for (const auto &c : maintenant)
            titres << titreDe(c);
        titres.sort();
        EXPECT_EQ(titres.size(), e.cartes);
        if (e.cartes == 3) {
            EXPECT_EQ(titres, titresAvant);
        }
    }
    EXPECT_EQ(f.avertissements(), QStringList());
}

TEST_F(PageDeRecherche, AucunResultatHistoriqueEtEchap)
{
    struct Cas {
        const char *langue;
        const char *compte;
    };
    // French uses the singular for zero, English the plural.
    for (const Cas &c : {Cas{"fr", "0 résultat"}, Cas{"en", "0 results"}}) {
        SCOPED_TRACE(c.langue);
        langue(c.langue);
        FenetreQml f(scene());
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QQuickItem *champ = f.item(QStringLiteral("champDeRecherche"));
        ASSERT_TRUE(attendreQue([&] { return champ->hasActiveFocus(); }));
        taperTexte(f, QStringLiteral("zzqq"));
        QQuickItem *compte = nullptr;
        ASSERT_TRUE(attendreQue([&] {
            compte = f.item(QStringLiteral("recherche-compte"));
            return compte && compte->property("text").toString() == QString::fromUtf8(c.compte);
        }, 15000));
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("recherche_vide_%1").arg(QLatin1String(c.langue)));
        // Escape with text empties the field and keeps the focus.
        f.taper(Qt::Key_Escape);
        EXPECT_EQ(champ->property("text").toString(), QString());
        EXPECT_TRUE(champ->hasActiveFocus());
    }
    // A search that found titles is kept; the idle page shows it as a chip that Down focuses.
    {
        // The loop above ended in English, and the label awaited below is French.
        langue("fr");
        FenetreQml f(scene());
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QQuickItem *champ = f.item(QStringLiteral("champDeRecherche"));
        ASSERT_TRUE(attendreQue([&] { return champ->hasActiveFocus(); }));
        taperTexte(f, QStringLiteral("trek"));
        // Escaping before the answer arrived could leave nothing to keep, and the chip below would
        // not appear.
        ASSERT_TRUE(attendreQue([&] {
            QQuickItem *compte = f.item(QStringLiteral("recherche-compte"));
            return compte && compte->property("text").toString() == QStringLiteral("1 résultat");
        }, 15000));
        f.taper(Qt::Key_Escape);
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("chip:trek")) != nullptr; }));
        // The history's one line stands in the middle of the page's width.
        QQuickItem *flot = f.item(QStringLiteral("historiqueCentre"));
        ASSERT_TRUE(flot);
        ASSERT_TRUE(attendreQue([&] {
            // Left starts at the full width and right at zero, so the first visible chip replaces
            // both. Chips spanning 400 to 600 in a width of 1000 leave 400 on either side and
            // pass; a line starting within 8 pixels of the edge fails.
            qreal gauche = flot->width();
            qreal droite = 0;
            for (QQuickItem *e : flot->childItems()) {
                if (!e->isVisible() || e->width() <= 0)
                    continue;
                gauche = std::min(gauche, e->x());
                droite = std::max(droite, e->x() + e->width());
            }
            return gauche > 8 && std::abs(gauche - (flot->width() - droite)) < 1.0;
        })) << "the history line is centred";
        f.taper(Qt::Key_Down);
        ASSERT_TRUE(attendreQue([&] {
            for (QQuickItem *p = f.focus(); p; p = p->parentItem())
                if (p->objectName() == QLatin1String("chip:trek"))
                    return true;
            return false;
        }));
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("recherche_historique_fr"));
    }
}

// In the program's shell, driven by a remote: Escape empties the field, then
// is Back, in the desktop and the living-room display alike.
TEST_F(PageDeRecherche, EchapDansUnChampVideRevientEnArriere)
{
    for (const char *salon : {"off", "on"}) {
        SCOPED_TRACE(salon);
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QString::fromLatin1(salon));
        // The previous round leaves its pages in the shared router; starting over gives both
        // displays the same history.
        TorvRouteur::instance()->recommencer();
        FenetreQml f(sceneDuNavigateur({}, true));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        f.item(QStringLiteral("chargeur"))->setProperty("active", true);
        // The root is visited first so that Back from /search has a page to return to.
        TorvRouteur::instance()->go(QStringLiteral("/"));
        TorvRouteur::instance()->go(QStringLiteral("/search"));
        QQuickItem *champ = nullptr;
        ASSERT_TRUE(attendreQue([&] {
            champ = f.item(QStringLiteral("champDeRecherche"));
            return champ && champ->hasActiveFocus();
        }, 10000));
        taperTexte(f, QStringLiteral("star"));
        f.taper(Qt::Key_Escape);
        // The first Escape must be used up by the field: text gone, route unchanged. Only the
        // second, with the field empty, reaches navigation.
        EXPECT_EQ(champ->property("text").toString(), QString());
        EXPECT_EQ(TorvRouteur::instance()->chemin(), u"/search");
        f.taper(Qt::Key_Escape);
        EXPECT_TRUE(attendreQue([] { return TorvRouteur::instance()->chemin() == u"/"; }, 3000))
            << "still at " << TorvRouteur::instance()->chemin().toStdString();
        // A redirect that fires late would change the route after the first match, so it is read
        // again after a pause.
        QTest::qWait(100);
        EXPECT_EQ(TorvRouteur::instance()->chemin(), u"/") << "nothing takes the page back";
        EXPECT_EQ(f.avertissements(), QStringList());
    }
}

TEST_F(PageDeRecherche, LaBarreEtroiteEtLaRequeteDeLaRoute)
{
    // One pixel decides: 559 wide gives the 56 bar, 560 the 68 one, both before scaling by k.
    for (const auto &[largeur, hauteur] : {std::pair{559, 56.0}, std::pair{560, 68.0}}) {
        FenetreQml f(scene(largeur, "\"Stargate\""));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QQuickItem *barre = f.item(QStringLiteral("barreDeRecherche"));
        ASSERT_TRUE(barre);
        const double k = f.item(QStringLiteral("SearchPage"))->property("k").toDouble();
        // Polled with half a pixel of tolerance, since the height may still be changing and the
        // scaled value need not be whole.
        EXPECT_TRUE(attendreQue([&] { return std::abs(barre->height() - hauteur * k) < 0.5; }))
            << largeur << " " << barre->height();
        // The route's query is searched at once.
        EXPECT_EQ(f.item(QStringLiteral("champDeRecherche"))->property("text").toString(), QStringLiteral("Stargate"));
        // Only the film matches: the person is credited on stargate, but that link adds no result,
        // so the count is 1.
        EXPECT_TRUE(attendreQue([&] {
            QQuickItem *compte = f.item(QStringLiteral("recherche-compte"));
            return compte && compte->property("text").toString() == QStringLiteral("1 résultat");
        }, 15000));
    }
}
