// labels: ui net db
// The sources and account settings pages against real services: a refresh of
// an Xtream panel on loopback through the import controller, the deletion
// dialog's loss summary read from real catalogue rows, the account page
// talking to a loopback account service, a kids profile stopped at the
// settings by the parental code, and the side column handing the keyboard
// focus to the page it opens. Real windows, keys and clicks; French and English.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/navigateur.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "core/ouvreur_secrets.h"
#include "core/service_de_compte.h"
#include "core/sql.h"
#include "data/etat/entrees.h"
#include "data/repo/repo.h"
#include "data/synchro/sync_service.h"
#include "design/polices.h"
#include "features/settings/etat_des_sources.h"
#include "features/settings/etat_du_compte.h"
#include "features/settings/reglages_kit.h"
#include "features/settings/sources_reglages.h"
#include "platform/coffre_secret.h"
#include "support/capture_gui.h"
#include "support/coffre_retenu.h"
#include "support/demandes_de_test.h"
#include "support/fenetre_qml_gui.h"
#include "support/journal_de_test.h"
#include "support/panel_xtream.h"
#include "support/scene_du_navigateur.h"
#include "support/serveur_http.h"

#include <QQmlEngine>
#include <QPointer>
#include <QQmlProperty>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace quelso;
using namespace quelso::test;

namespace {

// Builds a JSON array of n objects with ids 1 to n, written as strings under the key `cle`.
// listeJson(2, "stream_id") gives ids "1" and "2" with names "Titre 1" and "Titre 2", both in
// category "2". With n at 0 the loop does not run and the result is "[]". The texts go in without
// escaping, so `cle` must hold no quote or backslash.
std::string listeJson(int n, const char *cle)
{
    std::string s = "[";
    for (int i = 1; i <= n; ++i) {
        // The comma goes in front of an element, from the second one on, so no trailing comma is
        // left to make the JSON invalid.
        if (i > 1)
            s += ',';
        s += "{\"" + std::string(cle) + "\":\"" + std::to_string(i) + "\",\"name\":\"Titre " + std::to_string(i)
            + "\",\"category_id\":\"2\"}";
    }
    return s + "]";
}

// The account service: sign-in, then the two halves of a sync pass.
class ServiceDeCompte : public ServeurHttpLocal {
public:
    // Registers the routes first and starts the server last, so no request can arrive before its
    // handler exists. The handlers capture `this` and run on the server's threads, while the test
    // reads the results from its own. Both halves of a sync pass raise the same counter, so one
    // complete pass counts for two.
    ServiceDeCompte()
    {
        serveur().Post("/v1/login", [this](const httplib::Request &requete, httplib::Response &reponse) {
            ++connexions;
            corps = requete.body;
            reponse.set_content(R"({"token":"jeton-7"})", "application/json");
        });
        serveur().Post("/v1/push", [this](const httplib::Request &, httplib::Response &reponse) {
            ++passes;
            reponse.set_content("{}", "application/json");
        });
        serveur().Get("/v1/state", [this](const httplib::Request &, httplib::Response &reponse) {
            ++passes;
            reponse.set_content("{}", "application/json");
        });
        start();
    }
    // The server is stopped here and not left to the base class: the handlers write to members of
    // this class, which are destroyed before the base destructor runs.
    ~ServiceDeCompte() override { stop(); }
    QString base() const { return QString::fromStdString(ServeurHttpLocal::base()); }

    // The body of the latest sign-in, a plain string written on a server thread. The handler fills
    // it after raising `connexions` and before answering, so read it once the page shows the
    // signed-in state, not as soon as the counter moves.
    std::string corps;
    std::atomic<int> connexions = 0;
    std::atomic<int> passes = 0;
};

// The fixture runs the real database, container and router against loopback servers. A test first
// inserts its rows, then opens a window with montrer(), then works on items found by their object
// names. Router, language, redirect conditions and account address are process-wide, so TearDown
// puts them back for the next test.
class ReglagesEnService : public AvecJournal {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }

    // The order matters: the sealing is in place before the database opens, and the database is
    // open before the container receives its raw pointer. The account address and the in-memory
    // vault are set before a test opens a page, so that sign-in reaches the loopback service and
    // its token stays out of the system keyring.
    void SetUp() override
    {
        AvecJournal::SetUp();
        installerLeScellement(coffre_);
        langue("fr");
        TorvRouteur::instance()->recommencer();
        db_ = TorvDb::open(chemin());
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        poserAdresseDuServiceDeCompte(compte_.base());
        conteneurCourant()->remplacer(coffreDuCompteProvider,
                                      [](Creation &) { return std::make_shared<CoffreEnMemoire>(); });
        // The redirect conditions are stated by hand, since the database is still empty here:
        // sources present, loading over, an adult profile entered. A test about another situation,
        // such as the kids profile, has to set them again.
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 0});
    }
    // Takes things down in the reverse order of their use. The window goes first because its pages
    // read the container; the container closes before `db_` is released because it was given a raw
    // pointer to it. The secret opener is removed while `coffre_`, a member of the fixture, still
    // exists.
    void TearDown() override
    {
        fenetre_.reset();
        panel_.stop();
        fermerLeConteneur();
        ConditionsDeRedirection::installer(nullptr);
        TorvRouteur::instance()->recommencer();
        langue("fr");
        installerOuvreurDeSecrets(nullptr);
        poserAdresseDuServiceDeCompte(QString());
        db_.reset();
        AvecJournal::TearDown();
    }

    // Changes the interface language in memory for the whole process. Pages already open follow at
    // once, which several tests use to check that texts are worked out again and not stored.
    static void langue(const char *code)
    {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
    }

    // The program's window on `ou`, once the page named `ecran` is on top.
    void montrer(const QString &ou, const char *ecran)
    {
        fenetre_ = std::make_unique<FenetreQml>(kSceneDuNavigateur);
        ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
        // The route is set while the loader is still inactive, so the first page built is the
        // wanted one. Activating first would open the page of the previous route and then move on
        // from it.
        TorvRouteur::instance()->go(ou);
        fenetre_->item(QStringLiteral("chargeur"))->setProperty("active", true);
        ASSERT_TRUE(attendreQue([&] { return page() && page()->objectName() == QLatin1String(ecran); }, 10000))
            << TorvRouteur::instance()->emplacement().toStdString();
        QTest::qWait(50);
    }
    // Gives null while there is no window, navigator or top page, so it can be polled during
    // start-up. When none of the three names is found it returns the top item itself: its name
    // then fails the comparison in montrer(), which goes on waiting.
    QQuickItem *page() const
    {
        if (!fenetre_)
            return nullptr;
        auto *racine = qobject_cast<TorvNavigateur *>(fenetre_->item(QStringLiteral("navigateurRacine")));
        QQuickItem *sommet = racine ? racine->pageDuSommet() : nullptr;
        if (!sommet)
            return nullptr;
        // The route's page inside its shell slot.
        for (const char *nom : {"SourcesSettingsPage", "AccountSettingsPage", "SettingsPage"})
            if (QQuickItem *p = chercher(sommet, QString::fromLatin1(nom)))
                return p;
        return sommet;
    }
    // Searches depth first, starting with `depuis` itself, and returns the first item with exactly
    // this name, or null. `depuis` must not be null. Use it with page() when two pages may carry
    // the same name, as the side column's entries do; trouver() looks through the whole window.
    static QQuickItem *chercher(QQuickItem *depuis, const QString &nom)
    {
        if (depuis->objectName() == nom)
            return depuis;
        for (QQuickItem *enfant : depuis->childItems())
            if (QQuickItem *trouve = chercher(enfant, nom))
                return trouve;
        return nullptr;
    }
    // Needs an open window: `fenetre_` is used directly, so call montrer() first, and do not call
    // this after `fenetre_.reset()`.
    QQuickItem *trouver(const QString &nom) const { return fenetre_->item(nom); }
    // The counts line drawn on the card of source `nom`, empty while none is drawn.
    QString comptesDessines(const QString &nom) const
    {
        // A std::function, because the lambda has to call itself by name. The class name is
        // compared by its start, since QML adds a generated suffix to the class names of types
        // written in QML. A hidden text counts as empty, and the search then goes on to the next
        // sibling.
        std::function<QString(QQuickItem *)> lire = [&](QQuickItem *i) -> QString {
            if (QByteArray(i->metaObject()->className()).startsWith("TexteTabulaire"))
                return i->isVisible() ? i->property("texte").toString() : QString();
            for (QQuickItem *e : i->childItems())
                if (const QString t = lire(e); !t.isEmpty())
                    return t;
            return {};
        };
        QQuickItem *carte = trouver(QStringLiteral("carte:") + nom);
        return carte ? lire(carte) : QString();
    }
    // A new container, whose memo holds no counts yet: the page's first visit.
    void nouveauConteneur()
    {
        // The window is destroyed before the container its pages read, as in TearDown. `db_` stays
        // open, so the sources and films inserted earlier are still there for the new container.
        fenetre_.reset();
        fermerLeConteneur();
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 0});
    }
    // Sends a real click to the centre of the item, in window coordinates. The event is delivered
    // by position and not to the item, so a dialog on top receives it, and an item scrolled out of
    // the window is missed.
    void cliquer(const QString &nom)
    {
        QQuickItem *item = trouver(nom);
        ASSERT_TRUE(item) << nom.toStdString();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(fenetre_->fenetre(), Qt::LeftButton, {}, centre.toPoint());
    }
    // The keys go to whichever item has the focus, so the caller must see to that first.
    // QChar::toLatin1() gives 0 for a character outside Latin-1; keep the texts to plain ASCII,
    // like the address and the code used here.
    void ecrire(const QString &texte)
    {
        for (const QChar c : texte)
            QTest::keyClick(fenetre_->fenetre(), c.toLatin1());
    }
    // Signs in through the form as a user does: a click in the address field,
    // the address, Tab, the password, Return. The address field (null if it
    // could not be reached).
    QQuickItem *seConnecterAuClavier(const QString &adresse, const QString &motDePasse)
    {
        QQuickItem *email = chercher(trouver(QStringLiteral("champEmail")), QStringLiteral("saisieDuChamp"));
        if (!email)
            return nullptr;
        QTest::mouseClick(fenetre_->fenetre(), Qt::LeftButton, {},
                          email->mapToScene(QPointF(email->width() / 2, email->height() / 2)).toPoint());
        // Typing before the field has the active focus would send the first letters elsewhere, so
        // the focus is awaited and a null result tells the caller that it never came.
        if (!attendreQue([&] { return email->hasActiveFocus(); }))
            return nullptr;
        ecrire(adresse);
        fenetre_->taper(Qt::Key_Tab);
        ecrire(motDePasse);
        fenetre_->taper(Qt::Key_Return);
        return email;
    }
    // The pause lets animations and late drawing finish before the picture is taken. No test here
    // asserts anything on the image.
    void capturer(const QString &nom)
    {
        QTest::qWait(200);
        enregistrerCapture(capturerFenetre(fenetre_->fenetre()), nom);
    }
    // Inserts the row by SQL with the loopback panel as its server, so a refresh of this source
    // talks to `panel_`. The id is the last one inserted on this connection and must be read
    // before another insert.
    qint64 ajouterSourceXtream(const QString &nom)
    {
        db_->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, server, username, password, created_at) "
                                                 "VALUES (?, 'xtream', ?, 'lea', 'mdp', 0);"),
                                  {ValeurSql(nom), ValeurSql(panel_.base())});
        return db_->connexion().dernierIdInsere();
    }
    // The list address points to loopback port 9, where no server is expected, because these
    // sources are there to be listed, counted and deleted, not imported.
    qint64 ajouterSourceM3u(const QString &nom)
    {
        db_->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) "
                                                 "VALUES (?, 'm3u', 'http://127.0.0.1:9/l.m3u', 0);"),
                                  {ValeurSql(nom)});
        return db_->connexion().dernierIdInsere();
    }
    // The recursive query counts from 1 while i is below n: for n = 3 it gives 1, 2, 3 and stops.
    // Its first row does not depend on n, so n must be at least 1. The first parameter is the
    // limit and the second the source. Call this before the page opens, since plain SQL announces
    // nothing to the container.
    void ajouterFilms(qint64 source, int n)
    {
        db_->connexion().executer(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                           "INSERT INTO vod(source_id, stream_id, name, clean_name, group_key) "
                           "SELECT ?, i, 'Film ' || i, 'film ' || i, 'film ' || i FROM n;"),
            {ValeurSql(qint64(n)), ValeurSql(source)});
    }

    CoffreEnMemoire coffre_;
    // The server starts when the fixture is constructed, so its address is already known when
    // SetUp hands it over.
    ServiceDeCompte compte_;
    PanelXtreamLocal panel_;
    QQmlEngine moteur_;
    // Owns the database that the containers receive as a raw pointer. Close the container before
    // resetting or replacing this.
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<FenetreQml> fenetre_;
};

} // namespace

TEST_F(ReglagesEnService, LaPerteAttendLesComptesQueLaMemoireNAPasEncore)
{
    const qint64 id = ajouterSourceM3u(QStringLiteral("Grande"));
    ajouterFilms(id, 1250);
    for (const char *code : {"fr", "en"}) {
        SCOPED_TRACE(code);
        langue(code);
        // A fresh memo: the page's first demand is still on the worker.
        conteneurCourant()->lire(memoireDeGesteProvider); // built
        EtatDesSources etat;
        // An optional, so that an answer with an empty text, meaning nothing would be lost, can be
        // told from no answer at all.
        std::optional<QString> perte;
        int reponses = 0;
        QObject::connect(&etat, &EtatDesSources::perteConnue,
                         [&](qint64 quelle, const QString &, const QString &texte) {
                             ++reponses;
                             if (quelle == id)
                                 perte = texte;
                         });
        // A second press while the counts are awaited opens no second dialog.
        etat.preparerSuppression(id);
        etat.preparerSuppression(id);
        ASSERT_TRUE(attendreQue([&] { return perte.has_value(); }, 20000));
        // Leaves time for a second answer to arrive. Without this pause the count could be checked
        // before a duplicate had had its chance to show.
        QTest::qWait(100);
        EXPECT_EQ(reponses, 1);
        // The thousands separator follows the language: 1250 reads "1 250" in French, with a
        // narrow no-break space (U+202F), and "1,250" in English. The kinds that have no rows,
        // series and channels, are left out of the summary.
        EXPECT_EQ(*perte, QByteArray(code) == "fr" ? QStringLiteral("1\u202F250 films") : QStringLiteral("1,250 movies"));
        // A new container: the memo starts empty again.
        fermerLeConteneur();
        // The rows stay in the database while the memo goes with its container, so the English
        // turn has to wait for the counts just as the French one did.
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
    }
}

TEST_F(ReglagesEnService, LeDialogueDeSuppressionNommeLesFilmsDesVraiesLignes)
{
    const qint64 grande = ajouterSourceM3u(QStringLiteral("Grande"));
    ajouterFilms(grande, 1250);
    const qint64 vide = ajouterSourceM3u(QStringLiteral("Vide"));
    Conteneur &k = *conteneurCourant();
    struct Cas {
        const char *langue;
        const char *carte;
        const char *perte; // nullptr: no second paragraph
        bool confirmer;
    };
    // The order counts: the confirmed case comes last because it really deletes "Grande", while
    // the two cancelled cases expect both sources to be there still. The middle case covers a
    // source without rows, in whose dialog the summary in brackets must be missing.
    const Cas cas[] = {
        {"en", "Grande", "(1,250 movies)", false},
        {"fr", "Vide", nullptr, false},
        {"fr", "Grande", "(1\u202F250 films)", true},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(std::string(c.langue) + " " + c.carte);
        langue(c.langue);
        montrer(QStringLiteral("/settings/sources"), "SourcesSettingsPage");
        const QString nom = QString::fromLatin1(c.carte);
        ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("supprimer:") + nom) != nullptr; }));
        // Both versions are read just before the click, so the later checks are relative:
        // cancelling must leave the catalogue version as it was, and confirming must raise each of
        // the two by exactly one.
        const int filtre = k.lire(filtreVersionProvider), catalogue = k.lire(catalogVersionProvider);
        cliquer(QStringLiteral("supprimer:") + nom);
        ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("dialogueDeSuppression")) != nullptr; }, 20000));
        // The dialog can be found by name as soon as it is created; the pause lets it settle
        // before its picture is taken and before Escape or a click is sent to it.
        QTest::qWait(300);
        const QString corps = trouver(QStringLiteral("dialogueDeSuppression"))->property("corps").toString();
        // What is kept is said once, the watch history among it.
        const bool fr = QByteArray(c.langue) == "fr";
        // French looks for the stem "conserv", which covers the word in its various agreements.
        // The leading space in " kept" makes the English search match a whole word's start.
        EXPECT_EQ(corps.count(fr ? QStringLiteral("conserv") : QStringLiteral(" kept")), 1) << corps.toStdString();
        EXPECT_EQ(corps.count(fr ? QStringLiteral("historique de visionnage") : QStringLiteral("watch history")), 1)
            << corps.toStdString();
        if (c.perte) {
            EXPECT_TRUE(corps.contains(QString::fromUtf8(c.perte))) << corps.toStdString();
            capturer(QStringLiteral("reglages-suppression-%1").arg(QLatin1String(c.langue)));
        } else {
            // A single opening bracket would betray a loss summary, so its absence proves that a
            // source with nothing to lose gets no "(0 films)". The body must also begin directly
            // with the quoted name.
            EXPECT_FALSE(corps.contains(u'(')) << corps.toStdString();
            EXPECT_TRUE(corps.startsWith(QStringLiteral("« Vide »"))) << corps.toStdString();
            capturer(QStringLiteral("reglages-suppression-sans-perte-%1").arg(QLatin1String(c.langue)));
        }
        if (!c.confirmer) {
            fenetre_->taper(Qt::Key_Escape);
            ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("dialogueDeSuppression")) == nullptr; }));
            EXPECT_EQ(k.lire(repoProvider).sources().size(), 2u);
            EXPECT_EQ(k.lire(catalogVersionProvider), catalogue);
            continue;
        }
        cliquer(QStringLiteral("action1"));
        // The deletion runs in the background and the version is what announces its end. The row
        // counts below are read after this wait, as before it they could still show the old
        // catalogue.
        ASSERT_TRUE(attendreQue([&] { return k.lire(catalogVersionProvider) == catalogue + 1; }, 20000));
        EXPECT_EQ(k.lire(filtreVersionProvider), filtre + 1);
        EXPECT_TRUE(attendreQue([&] { return trouver(QStringLiteral("carte:Grande")) == nullptr; }, 5000));
        ASSERT_TRUE(trouver(QStringLiteral("carte:Vide")));
        EXPECT_EQ(db_->connexion().lire(QStringLiteral("SELECT COUNT(*) FROM vod;"))[0][0].entier(), 0);
        ASSERT_EQ(k.lire(repoProvider).sources().size(), 1u);
        EXPECT_EQ(k.lire(repoProvider).sources().at(0).id, vide);
    }
}

TEST_F(ReglagesEnService, UneSuppressionConfirmeePendantUneAutreAttendSonTourMemePageQuittee)
{
    const qint64 premiere = ajouterSourceM3u(QStringLiteral("Premiere"));
    ajouterFilms(premiere, 1250);
    const qint64 seconde = ajouterSourceM3u(QStringLiteral("Seconde"));
    ajouterFilms(seconde, 20);
    const qint64 reste = ajouterSourceM3u(QStringLiteral("Reste"));
    Conteneur &k = *conteneurCourant();
    const int catalogue = k.lire(catalogVersionProvider);
    montrer(QStringLiteral("/settings/sources"), "SourcesSettingsPage");
    // The page's own state object, so that the test confirms deletions and reads texts on the very
    // object the cards are drawn from.
    auto *etat = page()->findChild<EtatDesSources *>();
    ASSERT_TRUE(etat);
    // Returns a copy of the card as it stands at the moment of the call, so a text read after a
    // change of language is the new one. An id without a card gives a default CarteDeSource.
    const auto carte = [&](qint64 id) {
        for (const CarteDeSource &c : etat->cartes())
            if (c.id == id)
                return c;
        return CarteDeSource{};
    };
    const auto attente = [&](qint64 id) { return carte(id).attente; };

    // The catalogue file held for a moment, so that the first deletion is
    // still on its worker while the page is looked at.
    auto verrou = ConnexionSqlite::ouvrir(chemin(QStringLiteral("torv.sqlite")), ConnexionSqlite::Mode::Existant);
    // SQLite allows one writer at a time. BEGIN IMMEDIATE takes the write lock at once without
    // changing anything, so the deletion cannot write until the ROLLBACK below, which leaves the
    // file untouched.
    verrou->executer(QStringLiteral("BEGIN IMMEDIATE;"));
    // Two confirmations in a row, the second one twice.
    etat->supprimer(premiere);
    etat->supprimer(seconde);
    etat->supprimer(seconde);
    EXPECT_EQ(attente(premiere), QStringLiteral("Suppression…"));
    EXPECT_EQ(attente(seconde), QStringLiteral("Suppression en attente…"));
    EXPECT_EQ(attente(reste), QString());
    // A source waiting for its turn already counts as being deleted, not just the one in progress.
    // That is why its delete button is expected to be inactive further down.
    EXPECT_TRUE(carte(seconde).suppression);
    EXPECT_FALSE(carte(reste).suppression);
    langue("en");
    EXPECT_EQ(attente(premiere), QStringLiteral("Deleting…"));
    EXPECT_EQ(attente(seconde), QStringLiteral("Waiting to be deleted…"));
    langue("fr");
    ASSERT_TRUE(attendreQue([&] {
        QQuickItem *bouton = trouver(QStringLiteral("supprimer:Seconde"));
        return bouton && !bouton->property("actif").toBool();
    }));
    capturer(QStringLiteral("reglages-suppression-en-attente-fr"));
    verrou->executer(QStringLiteral("ROLLBACK;"));
    verrou.reset();

    // The user leaves the page at once: both deletions happen all the same.
    fenetre_.reset();
    // `etat` went with the window, so `carte` and `attente` must not be called from here on. What
    // follows looks at the container and the database, which outlive the page.
    ASSERT_TRUE(attendreQue([&] { return k.lire(repoProvider).sources().size() == 1u; }, 30000))
        << journal().join(u'\n').toStdString();
    EXPECT_EQ(k.lire(repoProvider).sources().at(0).id, reste);
    // Each deletion raised the version once at least (a mirror refresh may raise it too).
    EXPECT_TRUE(attendreQue([&] { return k.lire(catalogVersionProvider) >= catalogue + 2; }));
    EXPECT_EQ(db_->connexion().lire(QStringLiteral("SELECT COUNT(*) FROM vod;"))[0][0].entier(), 0);
    // Three calls but one queued entry: the first deletion started at once, the second was put in
    // the queue, and the repeated confirmation of the same source added nothing.
    EXPECT_EQ(journal().filter(QStringLiteral("suppression en attente de celle de la source")).size(), 1);
}

TEST_F(ReglagesEnService, UneSourceSupprimeeQuitteLaListeAussitotEtLaDerniereMeneAuFormulaire)
{
    // As the program runs after its launch: the interface reads sources from
    // its mirror, behind a closed door.
    fermerLeConteneur();
    // The old container had to be closed first, since it still pointed to the database replaced
    // here. The sources below are inserted before the new container exists, and therefore before
    // the mirror is built from the file.
    db_ = TorvDb::open(chemin(), ConnexionInstrumentee::enveloppe({}));
    db_->poserModeDiffere(true);
    const qint64 grande = ajouterSourceM3u(QStringLiteral("Grande"));
    ajouterFilms(grande, 1250);
    ajouterSourceM3u(QStringLiteral("Vide"));
    creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
    Conteneur &k = *conteneurCourant();
    // Reading the provider is what creates it; the value itself is not needed. With loading then
    // declared over, the mirror is prepared in the background, and db_->miroir() stays null until
    // it is ready, hence the wait.
    k.lire(porteDuFilProvider);
    k.poser(chargementTermineProvider, true);
    ASSERT_TRUE(attendreQue([&] { return db_->miroir() != nullptr; }));
    ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                               .profilEntre = true, .profilEnfant = false, .idProfilActif = 0});

    langue("en");
    montrer(QStringLiteral("/settings/sources"), "SourcesSettingsPage");
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("supprimer:Grande")) != nullptr; }));
    cliquer(QStringLiteral("supprimer:Grande"));
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("dialogueDeSuppression")) != nullptr; }, 20000));
    QTest::qWait(300);
    // One spelling in one dialog.
    const QString corps = trouver(QStringLiteral("dialogueDeSuppression"))->property("corps").toString();
    EXPECT_TRUE(corps.contains(QStringLiteral("its entire catalogue will be removed"))) << corps.toStdString();
    // The trailing space matters: "catalog" alone would also match inside "catalogue", which is
    // the spelling wanted.
    EXPECT_FALSE(corps.contains(QStringLiteral("catalog "))) << corps.toStdString();
    const int catalogue = k.lire(catalogVersionProvider);
    cliquer(QStringLiteral("action1"));
    // While it goes, the card offers nothing: no content, edit or delete.
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("attente:Grande")) != nullptr
                                         && trouver(QStringLiteral("attente:Grande"))->isVisible(); }));
    // Checked while the deletion is still under way, which the visible waiting line has just
    // shown. The properties are read directly because the buttons stay on the card and merely
    // become inactive.
    EXPECT_FALSE(trouver(QStringLiteral("contenu:Grande"))->property("actif").toBool());
    EXPECT_FALSE(trouver(QStringLiteral("supprimer:Grande"))->property("actif").toBool());
    ASSERT_TRUE(attendreQue([&] { return k.lire(catalogVersionProvider) > catalogue; }, 20000));
    // Gone as soon as the deletion is over, from the list and from what the program reads.
    EXPECT_TRUE(attendreQue([&] { return trouver(QStringLiteral("carte:Grande")) == nullptr; }, 1000));
    ASSERT_EQ(k.lire(repoProvider).sources().size(), 1u);
    EXPECT_EQ(k.lire(repoProvider).sources().at(0).name, QStringLiteral("Vide"));
    capturer(QStringLiteral("reglages-apres-suppression-en"));

    // The last one: the source form, which says why it is there.
    langue("fr");
    // The card that is left reads in French at once, as the rest of the page.
    const auto textesDeLaCarte = [&] {
        // Collects the text of the whole card, hidden items included. inherits() also accepts
        // types derived from QQuickText, which a comparison of class names would miss.
        QStringList textes;
        std::function<void(QQuickItem *)> visiter = [&](QQuickItem *i) {
            if (i->inherits("QQuickText"))
                textes << i->property("text").toString();
            for (QQuickItem *e : i->childItems())
                visiter(e);
        };
        if (QQuickItem *carte = trouver(QStringLiteral("carte:Vide")))
            visiter(carte);
        return textes;
    };
    EXPECT_TRUE(textesDeLaCarte().contains(QStringLiteral("Liste M3U"))) << textesDeLaCarte().join(u'|').toStdString();
    // The counts are drawn a character at a time.
    EXPECT_TRUE(textesDeLaCarte().join(QString()).contains(comptesDeSource(ComptesDeSource{}, true)))
        << textesDeLaCarte().join(u'|').toStdString();
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("supprimer:Vide")) != nullptr; }));
    QTest::qWait(300);
    capturer(QStringLiteral("reglages-apres-suppression-fr"));
    cliquer(QStringLiteral("supprimer:Vide"));
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("dialogueDeSuppression")) != nullptr; }, 20000));
    QTest::qWait(300);
    cliquer(QStringLiteral("action1"));
    // The test does not navigate here: removing the last source must itself take the router to the
    // form.
    ASSERT_TRUE(attendreQue([&] { return TorvRouteur::instance()->chemin() == QStringLiteral("/onboarding"); }, 20000))
        << TorvRouteur::instance()->emplacement().toStdString();
    EXPECT_TRUE(k.lire(repoProvider).sources().empty());
    QQuickItem *formulaire = nullptr;
    ASSERT_TRUE(attendreQue([&] { return (formulaire = trouver(QStringLiteral("etapeSource"))) != nullptr; }, 10000));
    QQuickItem *notice = trouver(QStringLiteral("notice"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->property("text").toString(),
              QStringLiteral("Votre dernière source a été supprimée. Connectez un abonnement pour retrouver vos films, "
                             "séries et chaînes."));
    capturer(QStringLiteral("reglages-derniere-source-fr"));
    // The same page opened in English says it in English.
    langue("en");
    // The detour leaves the onboarding route, so that the next call is a real change of route. The
    // notice is looked up again at each poll below, because the item found earlier belongs to the
    // page that was left.
    TorvRouteur::instance()->go(QStringLiteral("/settings"));
    TorvRouteur::instance()->go(QStringLiteral("/onboarding"));
    ASSERT_TRUE(attendreQue([&] {
        QQuickItem *n = trouver(QStringLiteral("notice"));
        return n && n->property("text").toString().startsWith(u"Your last source has been deleted.");
    }, 10000));
    capturer(QStringLiteral("reglages-derniere-source-en"));
}

TEST_F(ReglagesEnService, ActualiserUnPanelMontreLEtapeEtLeCompteDesFilms)
{
    const qint64 panel = ajouterSourceXtream(QStringLiteral("Panel"));
    ajouterSourceM3u(QStringLiteral("Maison"));
    const QString maintenant = QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm:ss");
    panel_.repondre("", "{\"user_info\":{\"auth\":1},\"server_info\":{\"time_now\":\"" + maintenant.toStdString() + "\"}}");
    panel_.repondre("get_live_categories", R"([{"category_id":"1","category_name":"Infos"}])");
    panel_.repondre("get_vod_categories", R"([{"category_id":"2","category_name":"Films"}])");
    panel_.repondre("get_series_categories", "[]");
    panel_.repondre("get_live_streams", listeJson(3, "stream_id"));
    panel_.repondre("get_vod_streams", listeJson(1250, "stream_id"));
    // The series list waits until the test has looked at the card.
    std::atomic<bool> relache = false;
    panel_.repondre("get_series", [&relache](const httplib::Request &, httplib::Response &r) {
        // Waits at most 600 times 50 ms, thus 30 seconds, so the server thread comes free even if
        // the test never releases it. `relache` is atomic because this loop runs on that thread
        // while the test sets the flag from its own.
        for (int i = 0; i < 600 && !relache; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        r.set_content("[]", "application/json");
    });
    montrer(QStringLiteral("/settings/sources"), "SourcesSettingsPage");
    auto *etat = page()->findChild<EtatDesSources *>();
    ASSERT_TRUE(etat);
    // Every status the panel's card went through.
    QStringList vus;
    QStringList messages;
    // Notes a status just when it differs from the last one noted, as the change signal also fires
    // for other reasons. The stage without a count and the same stage with 1250 are therefore two
    // entries, in the order they were shown.
    const auto noter = [&] {
        for (const CarteDeSource &carte : etat->cartes()) {
            if (carte.id == panel) {
                const QString &attente = carte.attente;
                if (!attente.isEmpty() && (vus.isEmpty() || vus.last() != attente))
                    vus << attente;
            }
        }
    };
    // Connected before the click. The early stages pass quickly, and polling the card or
    // connecting later could miss them.
    QObject::connect(etat, &EtatDesSources::change, etat, noter);
    QObject::connect(etat, &EtatDesSources::fini, etat, [&](const QString &m) { messages << m; });
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("actualiser:Panel")) != nullptr; }));
    cliquer(QStringLiteral("actualiser:Panel"));
    // Held on the series list: the films stage has gone by with its count.
    ASSERT_TRUE(attendreQue([&] { return vus.contains(QStringLiteral("Chargement des films… 1250")); }, 30000))
        << vus.join(QStringLiteral(" | ")).toStdString();
    // The stage's text ends with a space where the number goes later, so this entry shows that the
    // stage was announced before its list had been received.
    EXPECT_TRUE(vus.contains(QStringLiteral("Chargement des films… "))) << "no count before the list came";
    // Gives an empty string when the waiting line is missing or hidden, so an empty result after
    // the import means that the card shows no progress any more.
    const auto texteDeLaCarte = [&] {
        QQuickItem *attente = trouver(QStringLiteral("attente:Panel"));
        QQuickItem *texte = attente ? chercher(attente, QStringLiteral("texteDAttente")) : nullptr;
        return attente && attente->isVisible() && texte ? texte->property("text").toString() : QString();
    };
    ASSERT_TRUE(attendreQue([&] { return texteDeLaCarte().startsWith(QStringLiteral("Chargement des séries")); }, 10000))
        << texteDeLaCarte().toStdString();
    QQuickItem *autre = trouver(QStringLiteral("actualiser:Maison"));
    ASSERT_TRUE(autre);
    EXPECT_FALSE(autre->property("actif").toBool()) << "every refresh button waits for the running import";
    // Accepts either way of taking the button off the card: destroyed, or still there but not
    // visible.
    EXPECT_EQ(trouver(QStringLiteral("actualiser:Panel")) ? trouver(QStringLiteral("actualiser:Panel"))->isVisible() : false,
              false);
    capturer(QStringLiteral("reglages-actualisation-fr"));
    relache = true;
    // The reply to get_series was the last thing holding the import back. The log is printed on
    // failure because the reason for a stalled import would be found there.
    ASSERT_TRUE(attendreQue([&] { return !messages.isEmpty(); }, 60000)) << journal().join(u'\n').toStdString();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Catalogue actualisé.")});
    EXPECT_TRUE(attendreQue([&] { return texteDeLaCarte().isEmpty(); }));
    EXPECT_TRUE(attendreQue([&] { return trouver(QStringLiteral("actualiser:Maison"))->property("actif").toBool(); }));
    EXPECT_EQ(db_->connexion().lire(QStringLiteral("SELECT COUNT(*) FROM vod WHERE source_id = ?;"), {ValeurSql(panel)})[0][0].entier(),
              1250);
    // The card's counts follow the new catalogue.
    EXPECT_TRUE(attendreQue([&] {
        for (const CarteDeSource &c : etat->cartes())
            if (c.id == panel)
                return c.valeur.contains(QStringLiteral("1\u202F250 films"));
        return false;
    }, 20000));
}

// The counts are read off the interface thread: on the first visit they come
// after the cards are drawn, and the cards show them without any other change.
TEST_F(ReglagesEnService, LesComptesDesCartesParaissentDesLaPremiereVisite)
{
    const qint64 grande = ajouterSourceM3u(QStringLiteral("Grande"));
    ajouterFilms(grande, 1250);
    ajouterSourceM3u(QStringLiteral("Vide"));
    struct Cas {
        const char *langue;
        const char *films;
    };
    for (const Cas &c : {Cas{"fr", "1\u202F250 films"}, Cas{"en", "1,250 movies"}}) {
        SCOPED_TRACE(c.langue);
        langue(c.langue);
        const bool fr = QByteArray(c.langue) == "fr";
        nouveauConteneur();
        montrer(QStringLiteral("/settings/sources"), "SourcesSettingsPage");
        EXPECT_TRUE(attendreQue([&] { return comptesDessines(QStringLiteral("Grande")).contains(QString::fromUtf8(c.films)); },
                                20000))
            << comptesDessines(QStringLiteral("Grande")).toStdString();
        // Beyond the figure awaited above, the drawn line must equal what comptesDeSource() writes
        // for 1250 films and nothing else. "Vide" is compared without a wait of its own, so the
        // counts of both cards are expected to arrive together.
        EXPECT_EQ(comptesDessines(QStringLiteral("Grande")), comptesDeSource(ComptesDeSource{.vod = 1250}, fr));
        EXPECT_EQ(comptesDessines(QStringLiteral("Vide")), comptesDeSource(ComptesDeSource{}, fr));
        capturer(QStringLiteral("reglages-sources-premiere-visite-") + QString::fromLatin1(c.langue));
    }
}

// A press on a card's button while its counts are on their way, released once
// they are drawn: the card and its button are the same objects throughout,
// and the click does what it says.
TEST_F(ReglagesEnService, UnClicPendantQueLesComptesArriventNEstPasPerdu)
{
    const qint64 grande = ajouterSourceM3u(QStringLiteral("Grande"));
    ajouterFilms(grande, 1250);
    ajouterSourceM3u(QStringLiteral("Vide"));
    for (const char *code : {"en", "fr"}) {
        SCOPED_TRACE(code);
        langue(code);
        nouveauConteneur();
        Conteneur &k = *conteneurCourant();
        // The previous turn ended on a source's content page. Starting the router afresh keeps
        // that page from lying beneath the one opened now.
        TorvRouteur::instance()->recommencer();
        // The counts' worker held busy: the page opens before they can come.
        auto loquet = std::make_shared<test::Loquet>();
        // This request occupies the worker that reads the counts until the latch opens, so the
        // page's own request has to queue behind it.
        const auto occupe = k.lire(lecteurDeGesteProvider).demander(test::DemandeRetenue{.loquet = loquet}, ContexteDeFond{});
        // Opened on every way out, so that the worker is never left held.
        const auto relacher = qScopeGuard([&] { loquet->ouvrir(); });
        // Makes sure the holding request has really begun. Opening the page earlier could let the
        // counts run first, and the click would then no longer fall in the gap under test.
        ASSERT_TRUE(loquet->attendreEntree());
        montrer(QStringLiteral("/settings/sources"), "SourcesSettingsPage");
        ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("contenu:Grande")) != nullptr; }));
        // QPointer turns null when its object is destroyed. A raw pointer could by chance equal a
        // rebuilt card placed at the same address, and the identity checks below would pass
        // wrongly.
        const QPointer<QQuickItem> carte = trouver(QStringLiteral("carte:Grande"));
        const QPointer<QQuickItem> bouton = trouver(QStringLiteral("contenu:Grande"));
        const QPointer<QQuickItem> supprimer = trouver(QStringLiteral("supprimer:Vide"));
        ASSERT_TRUE(carte && bouton && supprimer);
        // Confirms the starting point: with the worker held, the card is drawn but no counts are.
        EXPECT_EQ(comptesDessines(QStringLiteral("Grande")), QString());
        // A change of language rewrites the texts of the same cards.
        langue(QByteArray(code) == "fr" ? "en" : "fr");
        langue(code);
        ASSERT_EQ(trouver(QStringLiteral("carte:Grande")), carte.data());
        ASSERT_EQ(trouver(QStringLiteral("contenu:Grande")), bouton.data());
        QTest::qWait(50);

        // One point serves for both press and release. If the arriving counts moved the button
        // away from it, or replaced the button, the release would not complete the click and the
        // content page would not open.
        const QPoint centre = bouton->mapToScene(QPointF(bouton->width() / 2, bouton->height() / 2)).toPoint();
        QTest::mousePress(fenetre_->fenetre(), Qt::LeftButton, {}, centre);
        loquet->ouvrir();
        ASSERT_TRUE(attendreQue([&] { return !comptesDessines(QStringLiteral("Grande")).isEmpty(); }, 20000));
        EXPECT_EQ(trouver(QStringLiteral("carte:Grande")), carte.data());
        EXPECT_EQ(trouver(QStringLiteral("contenu:Grande")), bouton.data());
        EXPECT_EQ(trouver(QStringLiteral("supprimer:Vide")), supprimer.data());
        QTest::mouseRelease(fenetre_->fenetre(), Qt::LeftButton, {}, centre);
        EXPECT_TRUE(attendreQue([&] {
            return TorvRouteur::instance()->chemin() == QStringLiteral("/settings/content/") + QString::number(grande);
        })) << TorvRouteur::instance()->emplacement().toStdString();
    }
}

TEST_F(ReglagesEnService, LaPageDuCompteSeConnecteSynchroniseEtSeDeconnecte)
{
    for (const char *code : {"en", "fr"}) {
        SCOPED_TRACE(code);
        langue(code);
        montrer(QStringLiteral("/settings/account"), "AccountSettingsPage");
        // The form once the store said there is no account (read off this thread).
        ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("seConnecter"))->isVisible(); }));
        // An empty address: the service's words, and nothing sent.
        cliquer(QStringLiteral("seConnecter"));
        const QString videEnSaLangue = QLatin1String(code) == QLatin1String("fr")
                                           ? QStringLiteral("Indiquez votre adresse e-mail.")
                                           : QStringLiteral("Enter your e-mail address.");
        ASSERT_TRUE(attendreQue([&] {
            return trouver(QStringLiteral("erreurDuCompte"))->property("text").toString() == videEnSaLangue;
        }));
        // The refusal comes from a check made before any request, so the service must have seen no
        // sign-in in either language.
        EXPECT_EQ(compte_.connexions.load(), 0);
        fenetre_.reset();
    }
    langue("fr");
    montrer(QStringLiteral("/settings/account"), "AccountSettingsPage");
    // The returned field is kept for the sign-out checks. This relies on the form being hidden,
    // not destroyed, while the account is shown.
    QQuickItem *email = seConnecterAuClavier(QStringLiteral("ana@exemple.fr"), QStringLiteral("secret-7"));
    ASSERT_TRUE(email);
    // Signed in, then one sync pass at once.
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("seDeconnecter")) && trouver(QStringLiteral("seDeconnecter"))->isVisible(); }, 20000))
        << journal().join(u'\n').toStdString();
    EXPECT_EQ(compte_.connexions.load(), 1);
    EXPECT_NE(compte_.corps.find("ana@exemple.fr"), std::string::npos);
    EXPECT_TRUE(attendreQue([&] { return compte_.passes.load() > 0; }, 20000));
    EXPECT_TRUE(attendreQue([&] {
        return trouver(QStringLiteral("derniereSynchro"))->property("text").toString() == QStringLiteral("il y a un instant");
    }, 20000)) << trouver(QStringLiteral("derniereSynchro"))->property("text").toString().toStdString();
    // The password must not linger in its hidden field after signing in, or it would reappear at
    // sign-out along with the address.
    EXPECT_EQ(chercher(trouver(QStringLiteral("champMotDePasse")), QStringLiteral("saisieDuChamp"))->property("text").toString(),
              QString());
    capturer(QStringLiteral("reglages-compte-connecte-fr"));
    // Sign-out: the address comes back into its field, once.
    cliquer(QStringLiteral("seDeconnecter"));
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("seConnecter"))->isVisible(); }));
    EXPECT_EQ(email->property("text").toString(), QStringLiteral("ana@exemple.fr"));
    // Emptying the field stands for an edit by the user. The address may be filled in once at
    // sign-out; a later notification must not write it back over the edit.
    email->setProperty("text", QString());
    // A later change of the account's data leaves what the user typed.
    conteneurCourant()->monter(miroirVersionProvider);
    // An unwanted refill could come a little after the version is raised, so the event loop runs
    // for a moment before the field is checked.
    QTest::qWait(100);
    EXPECT_EQ(email->property("text").toString(), QString());
}

// The account service out of reach: signing in says so in the interface's
// language, and the text follows a change of language at once.
TEST_F(ReglagesEnService, UnServiceDeCompteInjoignableLeDitDansLaLangueDeLInterface)
{
    // The discard port: nobody listens there.
    poserAdresseDuServiceDeCompte(QStringLiteral("http://127.0.0.1:9"));
    langue("en");
    montrer(QStringLiteral("/settings/account"), "AccountSettingsPage");
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("seConnecter"))->isVisible(); }));
    QQuickItem *email = seConnecterAuClavier(QStringLiteral("ana@exemple.fr"), QStringLiteral("secret-7"));
    ASSERT_TRUE(email);
    const auto erreur = [&] { return trouver(QStringLiteral("erreurDuCompte"))->property("text").toString(); };
    // Going back to English at the end checks both directions. No new sign-in is made between the
    // turns, so the texts can follow just if the page keeps the kind of error and words it when it
    // is shown.
    const std::pair<const char *, QString> cas[] = {
        {"en", QStringLiteral("Server unreachable. Check the address and your connection.")},
        {"fr", QStringLiteral("Serveur injoignable. Vérifiez l\u2019adresse et votre connexion.")},
        {"en", QStringLiteral("Server unreachable. Check the address and your connection.")},
    };
    for (const auto &[code, attendu] : cas) {
        SCOPED_TRACE(code);
        langue(code);
        EXPECT_TRUE(attendreQue([&] { return erreur() == attendu; }, 15000)) << erreur().toStdString();
        EXPECT_TRUE(trouver(QStringLiteral("erreurDuCompte"))->isVisible());
        capturer(QStringLiteral("reglages-compte-injoignable-") + QString::fromLatin1(code));
    }
    EXPECT_EQ(compte_.connexions.load(), 0);
}

TEST_F(ReglagesEnService, LaPageDuCompteAttendLeTrousseauSansFigerPuisMontreLeCompte)
{
    // Signed in on an earlier run; this time the keyring answers late.
    auto retenu = std::make_shared<CoffreRetenu>();
    // The token is written on the vault's own thread, the one meant to talk to it. The last check
    // of the test relies on this: the test's thread must not appear among those that asked.
    surLeFilDuCoffre([&] { retenu->ecrire(kCleDuJeton, "jeton-1"); });
    conteneurCourant()->remplacer(coffreDuCompteProvider, [retenu](Creation &) { return retenu; });
    // A signed-in account has two halves: the address in the database, readable at once, and the
    // token in the vault, which answers late. The page may not conclude from the first alone.
    db_->setKv(QStringLiteral("sync_email"), QStringLiteral("ana@exemple.fr"));
    const auto montre = [&](const char *nom) {
        QQuickItem *item = trouver(QString::fromLatin1(nom));
        return item && item->isVisible();
    };
    for (const char *code : {"en", "fr"}) {
        SCOPED_TRACE(code);
        langue(code);
        montrer(QStringLiteral("/settings/account"), "AccountSettingsPage");
        // Neither signed out (the form) nor signed in: the keyring's answer is awaited.
        EXPECT_TRUE(montre("attenteDuTrousseau"));
        EXPECT_FALSE(montre("seConnecter"));
        EXPECT_FALSE(montre("seDeconnecter"));
        capturer(QStringLiteral("reglages-compte-attente-") + QString::fromLatin1(code));
        fenetre_.reset();
    }
    montrer(QStringLiteral("/settings/account"), "AccountSettingsPage");
    // Opened while a page is already waiting, so the answer has to reach a page on show, which
    // must then switch by itself.
    retenu->ouvrir();
    ASSERT_TRUE(attendreQue([&] { return montre("seDeconnecter"); }, 10000));
    EXPECT_FALSE(montre("attenteDuTrousseau"));
    EXPECT_FALSE(montre("seConnecter"));
    // A read of the vault from the interface thread would have blocked the window for as long as
    // the vault was held. This proves that none was made from there.
    EXPECT_FALSE(retenu->demandeDepuis(QThread::currentThread()));
}

TEST_F(ReglagesEnService, UnProfilEnfantDonneLeCodeDUnAdultePourLesReglages)
{
    Repo &repo = conteneurCourant()->lire(repoProvider);
    repo.addProfile(QStringLiteral("Parent"), OptionsDeProfil{.pin = QStringLiteral("1234")});
    const qint64 enfant = repo.addProfile(QStringLiteral("Lou"), OptionsDeProfil{.kids = true});
    // addProfile() gives back an id, whereas the active profile provider takes a whole Profile, so
    // the new one is looked up in the stored list. The optional stays empty if it is not found,
    // and the assertion below stops the test.
    std::optional<Profile> actif;
    for (const Profile &p : repo.profiles())
        if (p.id == enfant)
            actif = p;
    ASSERT_TRUE(actif && actif->isKids);
    conteneurCourant()->poser(activeProfileProvider, actif);
    // The redirect conditions are held apart from the container, so the kids profile has to be
    // stated here as well as in activeProfileProvider, with the same id.
    ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                               .profilEntre = true, .profilEnfant = true, .idProfilActif = enfant});
    for (const char *code : {"en", "fr"}) {
        SCOPED_TRACE(code);
        langue(code);
        fenetre_ = std::make_unique<FenetreQml>(kSceneDuNavigateur);
        ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
        // Starts from the live page so that the settings are entered from elsewhere. Cancelling
        // must then lead to "/", neither to the settings nor back to the live page.
        TorvRouteur::instance()->go(QStringLiteral("/live"));
        fenetre_->item(QStringLiteral("chargeur"))->setProperty("active", true);
        QTest::qWait(50);
        TorvRouteur::instance()->go(QStringLiteral("/settings"));
        ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("champCode")) != nullptr; }, 10000));
        QQuickItem *titre = trouver(QStringLiteral("titre"));
        ASSERT_TRUE(titre);
        EXPECT_EQ(titre->property("text").toString(), QByteArray(code) == "fr"
                                                           ? QStringLiteral("Code parental — gérer les profils")
                                                           : QStringLiteral("Parental code — manage profiles"));
        capturer(QStringLiteral("reglages-code-enfant-%1").arg(QLatin1String(code)));
        // Cancelled: back to the start, not into the settings.
        fenetre_->taper(Qt::Key_Escape);
        ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("champCode")) == nullptr; }));
        EXPECT_TRUE(attendreQue([&] { return TorvRouteur::instance()->emplacement() == QStringLiteral("/"); }))
            << TorvRouteur::instance()->emplacement().toStdString();
        fenetre_.reset();
    }
    // The adult's code opens them; moving between settings pages asks nothing more.
    fenetre_ = std::make_unique<FenetreQml>(kSceneDuNavigateur);
    ASSERT_TRUE(fenetre_->ok());
    fenetre_->item(QStringLiteral("chargeur"))->setProperty("active", true);
    TorvRouteur::instance()->go(QStringLiteral("/settings"));
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("champCode")) != nullptr; }, 10000));
    // The prompt can exist before its field has the focus. Digits typed in between would be lost
    // and the code would be refused.
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("champCode"))->hasActiveFocus(); }));
    ecrire(QStringLiteral("1234"));
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return TorvRouteur::instance()->emplacement() == QStringLiteral("/settings"); }, 10000))
        << TorvRouteur::instance()->emplacement().toStdString();
    TorvRouteur::instance()->go(QStringLiteral("/settings/account"));
    EXPECT_TRUE(attendreQue([&] { return TorvRouteur::instance()->emplacement() == QStringLiteral("/settings/account"); }));
    EXPECT_EQ(trouver(QStringLiteral("champCode")), nullptr);
}

TEST_F(ReglagesEnService, LaColonneRendLeClavierALaPageQuElleOuvre)
{
    ajouterSourceM3u(QStringLiteral("Maison"));
    for (const char *code : {"fr", "en"}) {
        SCOPED_TRACE(code);
        langue(code);
        const bool fr = QByteArray(code) == "fr";
        // The entries are named after their translated label, so the account entry has one name
        // per language, while "Sources" reads the same in both.
        const QString compte = fr ? QStringLiteral("entree:Compte") : QStringLiteral("entree:Account");
        montrer(QStringLiteral("/settings/sources"), "SourcesSettingsPage");
        // Arrows walk the side column down to the account entry, Return opens it.
        QQuickItem *sources = trouver(QStringLiteral("entree:Sources"));
        ASSERT_TRUE(sources && sources->isVisible());
        sources->forceActiveFocus();
        // At most 12 presses, so a broken key order ends in the assertion below and not in an
        // endless loop. The entry is looked up at each step and the walk stops as soon as it has
        // the focus.
        for (int i = 0; i < 12 && !(trouver(compte) && trouver(compte)->hasActiveFocus()); ++i) {
            fenetre_->taper(Qt::Key_Down);
            QTest::qWait(20);
        }
        ASSERT_TRUE(trouver(compte)->hasActiveFocus());
        fenetre_->taper(Qt::Key_Return);
        ASSERT_TRUE(attendreQue([&] { return page() && page()->objectName() == QLatin1String("AccountSettingsPage"); }, 10000));
        // Searched inside the new page and not in the whole window, where the entry of the page
        // just left, which had the focus, could be found in its place. The text after << is
        // evaluated on failure alone, so the walk up the focus chain costs nothing otherwise.
        EXPECT_TRUE(attendreQue([&] { QQuickItem *e = chercher(page(), compte); return e && e->hasActiveFocus(); }))
            << "the new page's entry takes the focus back; focus on " << [&] {
                   std::string s;
                   for (QQuickItem *i = fenetre_->focus(); i; i = i->parentItem())
                       s += std::string(i->metaObject()->className()) + ":" + i->objectName().toStdString() + " < ";
                   QQuickItem *e = chercher(page(), compte);
                   s += e ? (e->hasFocus() ? " entry has focus" : " entry without focus") : " no entry"; if (e) s += " autofocus=" + e->property("autofocus").toString().toStdString() + " reprendre=" + (ReglagesKit::instance()->routeAReprendre() ? ReglagesKit::instance()->routeAReprendre()->toStdString() : "none");
                   return s;
               }();
        capturer(QStringLiteral("reglages-colonne-clavier-%1").arg(QLatin1String(code)));
        // A click moves there without taking the focus for the column.
        QQuickItem *versSources = chercher(page(), QStringLiteral("entree:Sources"));
        ASSERT_TRUE(versSources);
        QTest::mouseClick(fenetre_->fenetre(), Qt::LeftButton, {},
                          versSources->mapToScene(QPointF(versSources->width() / 2, versSources->height() / 2)).toPoint());
        ASSERT_TRUE(attendreQue([&] { return page() && page()->objectName() == QLatin1String("SourcesSettingsPage"); }, 10000));
        // The check is for something that must not happen, so the page is first given time in
        // which it could have taken the focus.
        QTest::qWait(300);
        QQuickItem *nouvelle = chercher(page(), QStringLiteral("entree:Sources"));
        ASSERT_TRUE(nouvelle);
        EXPECT_FALSE(nouvelle->hasActiveFocus());
        fenetre_.reset();
    }
}

TEST_F(ReglagesEnService, LaNoteDeContratPourLesNiveauxUnAQuatre)
{
    // The note is expected for levels 1 to 4 inclusive. 0 and 5 test the two edges from outside,
    // and "x" stands for a stored value that is not a number, which must give no note.
    const std::pair<const char *, bool> niveaux[] = {{"0", false}, {"1", true}, {"4", true}, {"5", false}, {"x", false}};
    EtatDuCompte compte;
    int notifications = 0;
    QObject::connect(&compte, &EtatDuCompte::etatDeSynchro, [&] { ++notifications; });
    for (const auto &[niveau, note] : niveaux) {
        SCOPED_TRACE(niveau);
        // The level is written before the version is raised, so that the object, on being
        // notified, already finds the new value.
        db_->setKv(QStringLiteral("sync_contrat"), QString::fromLatin1(niveau));
        const int avant = notifications;
        // A pass that merged the account's data raises the mirror version.
        conteneurCourant()->monter(miroirVersionProvider);
        // Read straight after monter(), with no wait, so the notification has to come during that
        // call. The comparison is with the count before it because the number of signals per
        // change is not fixed here.
        EXPECT_GT(notifications, avant);
        EXPECT_EQ(compte.contratAncien(), note);
    }
}
