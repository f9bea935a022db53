// labels: ui db
// The diagnostics page over the program's own log, with real sources whose
// credentials must never show, and the general and about pages writing real
// preferences. Real windows, keys and clicks; French and English.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "app/window_chrome.h"
#include "core/db.h"
#include "core/journal.h"
#include "core/journal_defilement.h"
#include "core/prefs.h"
#include "data/etat/entrees.h"
#include "data/synchro/sync_service.h"
#include "design/polices.h"
#include "features/settings/diagnostic.h"
#include "features/settings/reglages_kit.h"
#include "l10n/localisation.h"
#include "platform/coffre_secret.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/scene_du_navigateur.h"
#include "support/journal_de_test.h"
#include "support/textes_visibles_gui.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Feeds lines straight from memory to the reader, with a mask that was given no source, so no log
// file or database is needed.
ResumeJournal resumeDe(const QStringList &lignes)
{
    return ResumeJournal::lire(lignes, MasqueJournal());
}

TEST(FaitsDuDiagnostic, ValeursEtPagination)
{
    // The measure gets no gesture and its output is discarded, which is why the smoothness detail
    // below says that none was measured.
    MesureDefilement mesure([](const QString &) {});
    ContexteDiagnostic fr{.francais = true, .avecJournal = true};
    ContexteDiagnostic en{.francais = false, .avecJournal = true};

    // Device: the platform's word; no log path: the coverage says so.
    const ResumeJournal vide;
    // The facts are read by position, so their order matters: device first, then freezes,
    // smoothness, slow operations, playback, and the log's coverage last, at index 6. Inserting a
    // fact shifts the indexes used below.
    const auto sansJournal = faitsDiagnostic(vide, ContexteDiagnostic{.francais = true}, mesure);
    ASSERT_EQ(sansJournal.size(), 7);
    EXPECT_EQ(sansJournal[0].valeur, QStringLiteral("QUELSO 1.44.2+73 · linux"));
    EXPECT_EQ(sansJournal[0].detail, QStringLiteral("Affichage salon : non"));
    EXPECT_EQ(sansJournal[6].valeur, QStringLiteral("aucun journal sur cet appareil"));
    // An empty summary raises no alert on the facts between the device and the coverage, and its
    // verdict is that there is nothing to report.
    for (int i = 1; i < 6; ++i)
        EXPECT_FALSE(sansJournal[i].alerte) << i;
    EXPECT_EQ(texteVerdict(verdictDiagnostic(vide), true), QStringLiteral("Rien à signaler"));

    // The 300000 ms freeze is taken for a sleep of the machine and counted apart, leaving one
    // freeze with a worst of 1500 ms. Drawing outweighs building in the slow frames, in two out of
    // three and in total (64 ms against 54), hence the "dessin" label.
    const ResumeJournal r = resumeDe({"--- demarrage", "GEL interface 1500ms", "GEL interface 300000ms",
                                      "IMAGE LENTE construction 12ms dessin 30ms",
                                      "IMAGE LENTE construction 2ms dessin 31ms",
                                      "IMAGE LENTE construction 40ms dessin 3ms", "LENT ecriture 250ms",
                                      "LECTURE ABANDON flux", "synchro ECHEC 503"});
    const auto f = faitsDiagnostic(r, fr, mesure);
    // The run also has slow frames, a slow write, an abandoned playback and a failed
    // synchronisation, yet the verdict names the freezes.
    EXPECT_EQ(texteVerdict(verdictDiagnostic(r), true), QStringLiteral("Gels"));
    EXPECT_EQ(f[1].valeur, "1, le pire " + dureeCourte(1500));
    EXPECT_EQ(f[1].detail, QStringLiteral("1 veille(s) de la machine, comptées à part"));
    EXPECT_EQ(f[2].libelle, QStringLiteral("Fluidité · dessin"));
    EXPECT_EQ(f[2].valeur, QStringLiteral("3 images lentes"));
    EXPECT_EQ(f[3].valeur, "1, la pire " + dureeCourte(250) + " (ecriture)");
    EXPECT_EQ(f[4].valeur, QStringLiteral("0 panne(s), 1 abandon(s)"));
    // Giving up on a stream is enough for the alert, even with no failure counted.
    EXPECT_TRUE(f[4].alerte);
    EXPECT_EQ(f[5].valeur, QStringLiteral("1"));
    // The coverage counts the lines as read, the start marker included: nine given, nine reported.
    EXPECT_EQ(f[6].valeur, QStringLiteral("1 démarrage(s), 9 lignes"));
    const auto e = faitsDiagnostic(r, en, mesure);
    EXPECT_EQ(e[2].libelle, QStringLiteral("Smoothness · drawing"));
    EXPECT_EQ(e[2].detail, QStringLiteral("No scroll gesture measured since startup"));
    EXPECT_EQ(e[6].detail, QStringLiteral("Covered from the very first startup line."));
    // The English phrases around the same values.
    EXPECT_EQ(e[0].detail, QStringLiteral("Living-room display: no"));
    EXPECT_EQ(e[1].libelle, QStringLiteral("Interface freezes"));
    EXPECT_EQ(e[1].valeur, "1, worst " + dureeCourte(1500));
    EXPECT_EQ(e[1].detail, QStringLiteral("1 machine sleep(s), counted separately"));
    EXPECT_EQ(e[2].valeur, QStringLiteral("3 slow frames"));
    EXPECT_EQ(e[3].valeur, "1, worst " + dureeCourte(250) + " (ecriture)");
    EXPECT_EQ(e[4].valeur, QStringLiteral("0 failure(s), 1 give-up(s)"));
    EXPECT_EQ(e[6].valeur, QStringLiteral("1 start(s), 9 lines"));
    // A television in living-room mode, lines held back before the log was installed.
    for (const bool francais : {true, false}) {
        // The held and lost counts come from the context and not from the summary, which is empty
        // here, so they show even when no line was read.
        const ContexteDiagnostic salon{.francais = francais, .television = true, .salon = true, .avecJournal = true,
                                       .retenuesAvantInstallation = 2, .perduesAvantInstallation = 1};
        const auto t = faitsDiagnostic(vide, salon, mesure);
        EXPECT_EQ(t[0].detail, francais ? QStringLiteral("Téléviseur détecté · affichage salon : oui")
                                        : QStringLiteral("Television detected · living-room display: yes"));
        EXPECT_EQ(t[6].detail, francais ? QStringLiteral("2 retenue(s) avant installation, 1 perdue(s)")
                                        : QStringLiteral("2 buffered before install, 1 lost"));
    }
    // Stutters: one, then several, with the worst to two decimals.
    ResumeJournal saccades;
    // The fields are set directly, with no log text. A kind of trouble with a count of zero gets
    // no entry: one text at first, then two once a slow frame is added, slow frames ahead of
    // stutters. The worst value keeps its decimal point in French too.
    saccades.nombreDefilements = 1;
    saccades.pireDefilement = 0.8;
    EXPECT_EQ(fluidite(saccades, true), QStringList{QStringLiteral("1 saccade (pire 0.80)")});
    saccades.nombreDefilements = 12;
    saccades.nombreImagesLentes = 1;
    EXPECT_EQ(fluidite(saccades, false),
              (QStringList{QStringLiteral("1 slow frame"), QStringLiteral("12 stutters (worst 0.80)")}));

    // Paging over the whole run: 300 lines, back to the first; then 5.
    QStringList longue{"--- demarrage"};
    for (int i = 2; i <= 300; ++i)
        longue << QStringLiteral("l%1").arg(i);
    const ResumeJournal l = resumeDe(longue);
    // The start is a zero-based index while the page prints ranks from one: 288 reads as "289 à
    // 300".
    int debut = 300 - 12;
    EXPECT_EQ(positionDuBloc(l, debut, true), QStringLiteral("lignes 289 à 300 sur 300"));
    // 24 steps of 12 bring 288 down to 0; the six left over check that the start stays there
    // instead of going negative.
    for (int i = 0; i < 30; ++i)
        debut = debutApres(debut, -12, 300);
    EXPECT_EQ(debut, 0);
    EXPECT_EQ(positionDuBloc(l, debut, false), QStringLiteral("lines 1 to 12 of 300"));
    const ResumeJournal cinq = resumeDe({"a", "b", "c", "d", "e"});
    EXPECT_EQ(positionDuBloc(cinq, 0, true), QStringLiteral("lignes 1 à 5 sur 5"));
    // Five lines are less than one page of twelve, so the start stays at 0 in both directions.
    EXPECT_EQ(debutApres(0, -12, 5), 0);
    EXPECT_EQ(debutApres(0, 12, 5), 0);
    // With no lines the text is "0 to 0", not "1 to 0".
    EXPECT_EQ(positionDuBloc(vide, 0, false), QStringLiteral("lines 0 to 0 of 0"));
}

TEST(FaitsDuDiagnostic, ReglagesGenerauxAffiches)
{
    struct Cas {
        const char *stockee;
        const char *langue;
        const char *salon;
    };
    // Each stored text goes through both functions, so the valid values of one setting serve as
    // unknown values for the other: "on" shows no chosen language, and "fr" shows "auto" for the
    // salon.
    for (const Cas &c : {Cas{"", "", "auto"}, Cas{"fr", "fr", "auto"}, Cas{"en", "en", "auto"},
                         Cas{"de", "", "auto"}, Cas{"maybe", "", "auto"}, Cas{"on", "", "on"},
                         Cas{"off", "", "off"}}) {
        SCOPED_TRACE(c.stockee);
        EXPECT_EQ(langueAffichee(QString::fromLatin1(c.stockee)), QString::fromLatin1(c.langue));
        EXPECT_EQ(salonAffiche(QString::fromLatin1(c.stockee)), QString::fromLatin1(c.salon));
    }
    EXPECT_EQ(texteAPropos(true),
              QStringLiteral("Lecteur IPTV — v0.1 · moteur libmpv (MoteurMpv). QUELSO ne fournit aucun contenu : "
                             "vous connectez votre propre abonnement."));
    EXPECT_EQ(texteAPropos(false), QStringLiteral("IPTV player — v0.1 · libmpv engine (MoteurMpv). QUELSO provides "
                                                  "no content: you connect your own subscription."));
}

// The shell's language and salon read from the container's preferences, as
// the application installs them.
class ReglagesDuTest final : public SourceDesReglages {
public:
    // Both values are read from the current container at each call, so a changed preference shows
    // without installing the source again. A container has to be open when they are called.
    QString langueApp() const override { return conteneurCourant()->lire(prefsProvider).appLanguage(); }
    QString salon() const override { return conteneurCourant()->lire(prefsProvider).salon(); }
};

// The shell's scene with the diagnostics layer laid over it. The height is changed by replacing
// text: if the scene no longer contains exactly "height: 740;", the replacement does nothing and
// the window keeps its own height.
const QByteArray kScene = sceneDuNavigateur("                CoucheDuDiagnostic { anchors.fill: parent }\n")
                              .replace("height: 740;", "height: 900;");

// The two pages side by side in a window, as the router mounts them.
const QByteArray kSceneDesPages = R"(
import QtQuick
import Quelso
Window {
    width: 1180; height: 760; color: "#0B0A0F"; visible: true
    flags: Qt.Window | Qt.FramelessWindowHint
    TorvSalon {
        anchors.fill: parent
        RacineDuFocus {
            anchors.fill: parent
            focus: true
            Loader {
                objectName: "pile"
                property int index: 0
                anchors.fill: parent
                focus: true
                sourceComponent: index === 0 ? general : about
                Component { id: general; GeneralSettingsPage { focus: true } }
                Component { id: about; AboutSettingsPage { focus: true } }
            }
        }
    }
})";

// Gives each test a fresh database, container and router state on top of an installed log. A test
// then mounts the scene it needs, finds items by object name, drives them with real clicks and
// keys, and waits for the result, since pages load and the log is read asynchronously.
class PagesDuDiagnostic : public AvecJournal {
protected:
    // Fonts belong to the process, so registering them once for the suite is enough.
    static void SetUpTestSuite() { enregistrerPolices(); }

    void SetUp() override
    {
        AvecJournal::SetUp();
        installerLeScellement(coffre_);
        langue("fr");
        TorvRouteur::instance()->recommencer();
        db_ = TorvDb::open(chemin());
        // The container gets a plain pointer to the database, which the fixture owns, so the
        // database has to be opened before it and closed after it.
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        // The account's vault is replaced by one in memory, so the tests neither read nor write
        // stored secrets of the machine.
        conteneurCourant()->remplacer(coffreDuCompteProvider,
                                      [](Creation &) { return std::make_shared<CoffreEnMemoire>(); });
        // Describes a user past the start-up stages: sources present, loading finished, a profile
        // that is not a child's entered. The tests that ask for a route expect to stay on it.
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 0});
    }
    void TearDown() override
    {
        // Teardown runs against the order of creation. The window goes first, as its pages use the
        // container; the listener is removed while the container still exists; the database closes
        // after the container that points to it.
        fenetre_.reset();
        if (ecoute_)
            conteneurCourant()->oublierEcoute(*ecoute_);
        fermerLeConteneur();
        ConditionsDeRedirection::installer(nullptr);
        TorvRouteur::instance()->recommencer();
        langue("fr");
        db_.reset();
        AvecJournal::TearDown();
    }
    static void langue(const char *code)
    {
        // The salon value is put back to "auto" together with the language, so a test starts from
        // both.
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
    }
    void fenetre()
    {
        // An `ASSERT_` macro returns from the function that holds it, which is why this helper
        // returns nothing.
        fenetre_ = std::make_unique<FenetreQml>(kScene);
        ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
    }
    QQuickItem *trouver(const QString &nom) const
    {
        // The window's own lookup is tried first; the walk through the visual tree then covers
        // items it does not return.
        if (QQuickItem *i = fenetre_->item(nom))
            return i;
        return chercher(fenetre_->fenetre()->contentItem(), nom);
    }
    // Depth first, starting with `depuis` itself. The first match in child order wins, so a name
    // used twice gives the earlier item.
    static QQuickItem *chercher(QQuickItem *depuis, const QString &nom)
    {
        if (depuis->objectName() == nom)
            return depuis;
        for (QQuickItem *enfant : depuis->childItems())
            if (QQuickItem *trouve = chercher(enfant, nom))
                return trouve;
        return nullptr;
    }
    void cliquer(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        // The click goes to the middle of the item in scene coordinates, through the window. An
        // item scrolled out of view or covered by another does not receive it, so callers scroll
        // first.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(fenetre_->fenetre(), Qt::LeftButton, {}, centre.toPoint());
    }
    void cliquer(const QString &nom) { cliquer(trouver(nom)); }
    // The chip of a segmented choice that reads `libelle`.
    QQuickItem *puce(const char *segments, const QString &libelle) const
    {
        QQuickItem *s = trouver(QString::fromLatin1(segments));
        // A `std::function`, so that the search can call itself. Finding nothing gives null, which
        // the language tests rely on: a chip named "System" exists once the page has been
        // translated.
        std::function<QQuickItem *(QQuickItem *)> dans = [&](QQuickItem *i) -> QQuickItem * {
            if (i->property("libelle").toString() == libelle)
                return i;
            for (QQuickItem *e : i->childItems())
                if (QQuickItem *t = dans(e))
                    return t;
            return nullptr;
        };
        return s ? dans(s) : nullptr;
    }
    // The shell at "/settings/general", as the router mounts it: the top bar,
    // the settings' side column and the page.
    void ouvrirLesReglagesGeneraux()
    {
        // Called again, this replaces the window in view with a new one, so its texts are built
        // from scratch in the current language.
        fenetre_ = std::make_unique<FenetreQml>(kSceneDuNavigateur);
        ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
        // The route is set before the loader is activated, so the shell mounts directly on the
        // settings page.
        TorvRouteur::instance()->go(QStringLiteral("/settings/general"));
        fenetre_->item(QStringLiteral("chargeur"))->setProperty("active", true);
        ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("GeneralSettingsPage")) != nullptr; }, 10000));
        laisserPoser();
    }
    // A fixed pause, for callers that compare the whole window and so have no single condition to
    // wait for.
    static void laisserPoser() { QTest::qWait(400); }
    // Follows the stored language preference, as the application does.
    void suivreLesPreferences(const char *langue)
    {
        Conteneur &k = *conteneurCourant();
        // Writing to the database bypasses the preferences object, which has to forget what it
        // read before the new value can be seen.
        db_->setKv(QStringLiteral("pref.app_language"), QString::fromLatin1(langue));
        k.lire(prefsProvider).oublier();
        ReglagesInterface::instance()->installerSource(std::make_shared<ReglagesDuTest>());
        // From here a new preferences version tells the interface to read its settings again. The
        // listener's number is kept for `TearDown`.
        ecoute_ = k.ecouter(prefsVersionProvider, [](int, int) { ReglagesInterface::instance()->signalerChangement(); });
        // The language written above did not go through that listener, so the first change is
        // announced by hand.
        ReglagesInterface::instance()->signalerChangement();
    }
    // Draws the item tree for failure messages, one space of indent per level, and stops below
    // depth 16 to keep the output readable.
    QString sommet() const
    {
        QStringList noms;
        std::function<void(QQuickItem *, int)> visiter = [&](QQuickItem *i, int p) {
            if (p > 16)
                return;
            noms << QString(p, u' ') + i->metaObject()->className() + u':' + i->objectName();
            for (QQuickItem *e : i->childItems())
                visiter(e, p + 1);
        };
        visiter(fenetre_->fenetre()->contentItem(), 0);
        return noms.join(u'\n');
    }
    // Null until the page is mounted, so tests wait for a value before asking it whether a reading
    // is under way.
    EtatDuDiagnostic *etat() const
    {
        QQuickItem *page = trouver(QStringLiteral("DiagnosticPage"));
        return page ? page->findChild<EtatDuDiagnostic *>(QStringLiteral("etatDuDiagnostic")) : nullptr;
    }
    // Gathers the texts a user could see on the page, in tree order, which need not be the order
    // on screen. A hidden item is skipped with its children. The page has to be mounted.
    QStringList textes() const
    {
        QStringList t;
        std::function<void(QQuickItem *)> visiter = [&](QQuickItem *i) {
            if (!i->isVisible())
                return;
            // The class is checked besides the property, because text inputs have a `text` too and
            // are not `QQuickText`.
            if (i->metaObject()->indexOfProperty("text") >= 0 && i->inherits("QQuickText"))
                t << i->property("text").toString();
            for (QQuickItem *e : i->childItems())
                visiter(e);
        };
        visiter(trouver(QStringLiteral("DiagnosticPage")));
        return t;
    }
    void capturer(const QString &nom)
    {
        // Leaves time for the last change to be drawn before the picture is taken.
        QTest::qWait(200);
        enregistrerCapture(capturerFenetre(fenetre_->fenetre()), nom);
    }

    // Members are destroyed in reverse order, so the window stays declared after the database and
    // the engine.
    CoffreEnMemoire coffre_;
    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<FenetreQml> fenetre_;
    // Set by the tests that listen to the preferences; empty in the others, where `TearDown` has
    // nothing to remove.
    std::optional<quint64> ecoute_;
};

TEST_F(PagesDuDiagnostic, LeJournalSeLitMasqueEtPageParDouze)
{
    // This row is what makes the host, the user name and the password known as secrets: the log
    // lines below give them in plain words and inside an address, and the page has to recognise
    // them in both forms.
    db_->connexion().executer(
        QStringLiteral("INSERT INTO sources(name, kind, server, username, password, created_at) "
                       "VALUES ('Maison', 'xtream', 'http://iptv-secret.example:8080', 'zoe', 'k9x', 0);"));
    // The run as the program logs it, credentials and host included.
    torvJournal(QStringLiteral("--- demarrage 2026-12-15 v1.44.2+73"));
    torvJournal(QStringLiteral("import iptv-secret.example utilisateur zoe mot k9x"));
    torvJournal(QStringLiteral("GET http://iptv-secret.example:8080/player_api.php?username=zoe&password=k9x"));
    torvJournal(QStringLiteral("GEL interface 2300ms"));
    // Forty more lines push the ones with credentials off the last page, so paging back is needed
    // to see them.
    for (int i = 0; i < 40; ++i)
        torvJournal(QStringLiteral("etape %1 de iptv-secret.example").arg(i));

    for (const char *code : {"fr", "en"}) {
        SCOPED_TRACE(code);
        const bool fr = QByteArray(code) == "fr";
        // The same log is shown in each language through a new window, because the lines stay as
        // logged and the labels around them change.
        langue(code);
        fenetre();
        ReglagesKit::instance()->ouvrirRubrique(QString());
        // Two waits, since the page appears before its first reading has finished.
        ASSERT_TRUE(attendreQue([&] { return etat() != nullptr; }, 10000));
        ASSERT_TRUE(attendreQue([&] { return !etat()->lecture(); }, 20000));
        QTest::qWait(100);
        // "Relire le journal" holds the focus; Return reads again, off this thread.
        QQuickItem *relire = trouver(QStringLiteral("relireLeJournal"));
        // The focus may sit on a child of the button rather than on the button itself; both are
        // accepted.
        ASSERT_TRUE(attendreQue([&] { return fenetre_->focus() && (fenetre_->focus() == relire || relire->isAncestorOf(fenetre_->focus())); }))
            << (fenetre_->focus() ? fenetre_->focus()->objectName().toStdString() : "rien");
        // Clear of the window's caption buttons in the top right corner.
        const QRectF bouton = relire->mapRectToScene(QRectF(0, 0, relire->width(), relire->height()));
        const QRectF coin(fenetre_->fenetre()->width() - TorvCoinFenetre::largeur, 0, TorvCoinFenetre::largeur,
                          TorvCoinFenetre::hauteur);
        EXPECT_FALSE(bouton.intersects(coin)) << bouton.x() << ',' << bouton.y() << ' ' << bouton.width() << 'x' << bouton.height();
        // A reading can begin and end between two polls, so the signal records it. The state is
        // also the context object, which ends the connection with the page, before this local flag
        // goes out of scope.
        bool lectureVue = false;
        QObject::connect(etat(), &EtatDuDiagnostic::change, etat(), [&] {
            if (etat()->lecture())
                lectureVue = true;
        });
        fenetre_->taper(Qt::Key_Return);
        // Checked without waiting: the reading must already be marked as started when the key
        // press has been handled.
        EXPECT_TRUE(lectureVue);
        ASSERT_TRUE(attendreQue([&] { return !etat()->lecture(); }, 20000));
        QTest::qWait(100);

        // A reference into the page's state, good for the checks below because nothing there
        // starts another reading.
        const ResumeJournal &r = *etat()->resume();
        EXPECT_EQ(r.nombreGels, 1);
        const QStringList vus = textes();
        const QString tout = vus.join(u'\n');
        EXPECT_TRUE(vus.contains(fr ? QStringLiteral("Gels") : QStringLiteral("Freezes")));
        EXPECT_TRUE(vus.contains(QStringLiteral("QUELSO 1.44.2+73 · linux")));
        const qint64 n = r.lignesDeLaSession.size();
        // The page opens on the newest twelve lines. With 44 lines the start is 32, shown as "33 à
        // 44 sur 44"; the second `arg` fills both places marked %2.
        EXPECT_EQ(etat()->debut(), n - 12);
        EXPECT_TRUE(vus.contains((fr ? QStringLiteral("lignes %1 à %2 sur %2") : QStringLiteral("lines %1 to %2 of %2"))
                                     .arg(r.lignesSession - 11)
                                     .arg(r.lignesSession)))
            << tout.toStdString();
        // Back to the oldest lines with the mouse: the secrets are masked there.
        // Scrolled down to the block's buttons, as a user would.
        QQuickItem *defilement = trouver(QStringLiteral("defilementDuDiagnostic"));
        // Scrolls to the very end; the lower bound of 0 is for content shorter than the view.
        defilement->setProperty("contentY", std::max(0.0, defilement->property("contentHeight").toDouble()
                                                               - defilement->height()));
        QTest::qWait(100);
        // As many pages as the session holds: the program's own lines (more
        // on a busy machine) come on top of the ones written above.
        for (qint64 i = 0; i < (n + 11) / 12; ++i)
            cliquer(QStringLiteral("plusAncien"));
        ASSERT_TRUE(attendreQue([&] { return etat()->debut() == 0; }));
        QTest::qWait(100);
        const QString haut = textes().join(u'\n');
        // The host becomes a token derived from its kind and value, so the same host gives the
        // same token as a bare word and in an address. User name and password are blanked as
        // "<masque>", and what follows the host in an address is cut to "/…".
        const QString hote = MasqueJournal::jeton(QStringLiteral("hote"), QStringLiteral("iptv-secret.example"));
        EXPECT_TRUE(haut.contains(QStringLiteral("utilisateur <masque> mot <masque>"))) << haut.toStdString();
        EXPECT_TRUE(haut.contains("import " + hote)) << haut.toStdString();
        EXPECT_TRUE(haut.contains("GET http://" + hote + "/…")) << haut.toStdString();
        // Goes over the whole session and not just the twelve lines on screen, as a secret could
        // show on another page.
        for (const QString &l : r.lignesMasquees(0, n))
            for (const char *secret : {"iptv-secret", "zoe", "k9x"})
                EXPECT_FALSE(l.contains(QString::fromLatin1(secret))) << l.toStdString();
        capturer(QStringLiteral("diagnostic-%1").arg(QLatin1String(code)));

        // Escape pops the page.
        fenetre_->taper(Qt::Key_Escape);
        EXPECT_TRUE(attendreQue([&] { return trouver(QStringLiteral("DiagnosticPage")) == nullptr; }));
        // Closes the window before the next language is set, so the next round starts from a page
        // that has read nothing.
        fenetre_.reset();
    }
}

// A long run: "Older", pressed as often as it moves, goes back to the run's
// first line, its start marker; "Newer" comes back to the newest twelve.
TEST_F(PagesDuDiagnostic, PlusAncienRemonteJusquALaPremiereLigneDeLaSession)
{
    torvJournal(QStringLiteral("--- demarrage 2026-12-16 v1.44.2+73"));
    for (int i = 2; i <= 273; ++i)
        torvJournal(QStringLiteral("ligne %1 de la session").arg(i));
    fenetre();
    ReglagesKit::instance()->ouvrirRubrique(QString());
    ASSERT_TRUE(attendreQue([&] { return etat() != nullptr && !etat()->lecture(); }, 20000));
    const qint64 n = etat()->resume()->lignesSession;
    // A lower bound, because the program may add lines of its own to the same run.
    ASSERT_GE(n, 273);
    QQuickItem *defilement = trouver(QStringLiteral("defilementDuDiagnostic"));
    // The page may still grow as its sections fill: scrolled to its end
    // until "Older" stands inside the window, as a user scrolls to it.
    const auto plusAncienALEcran = [&] {
        defilement->setProperty("contentY", std::max(0.0, defilement->property("contentHeight").toDouble()
                                                               - defilement->height()));
        QQuickItem *bouton = trouver(QStringLiteral("plusAncien"));
        const QPointF centre = bouton->mapToScene(QPointF(bouton->width() / 2, bouton->height() / 2));
        // The centre is tested because that is the point `cliquer` aims at; a button half in view
        // is good enough if its middle is.
        return QRectF(QPointF(0, 0), QSizeF(fenetre_->fenetre()->size())).contains(centre);
    };
    int clics = 0;
    // With 273 lines the start is 261 and 22 clicks reach 0, so 40 leaves room for extra lines
    // while still ending the loop if the start stopped short.
    while (etat()->debut() > 0 && clics < 40) {
        const int avant = etat()->debut();
        ASSERT_TRUE(attendreQue(plusAncienALEcran, 5000)) << "\"Older\" never came into the window";
        cliquer(QStringLiteral("plusAncien"));
        ++clics;
        // Waits for this click to move the start before the next one, so that a stalled button is
        // reported at the line where it stopped.
        ASSERT_TRUE(attendreQue([&] { return etat()->debut() < avant; }, 2000))
            << "\"Older\" stopped at line " << avant + 1 << " of " << n;
    }
    QTest::qWait(100);
    const QStringList haut = textes();
    const QString tout = haut.join(u'\n');
    EXPECT_TRUE(haut.contains(QStringLiteral("lignes 1 à 12 sur %1").arg(n))) << tout.toStdString();
    EXPECT_TRUE(tout.contains(QStringLiteral("--- demarrage 2026-12-16 v1.44.2+73"))) << tout.toStdString();
    EXPECT_TRUE(tout.contains(QStringLiteral("ligne 12 de la session"))) << tout.toStdString();
    EXPECT_FALSE(tout.contains(QStringLiteral("ligne 13 de la session"))) << tout.toStdString();
    capturer(QStringLiteral("diagnostic-premieres-lignes-fr"));
    // As many clicks forward as back. The last step back was cut short at 0, so the way forward
    // overshoots by a little and has to stop at the newest page: 22 x 12 = 264 against a start of
    // 261.
    while (clics-- > 0)
        cliquer(QStringLiteral("plusRecent"));
    EXPECT_TRUE(attendreQue([&] { return textes().contains(QStringLiteral("lignes %1 à %2 sur %2").arg(n - 11).arg(n)); }, 3000))
        << textes().join(u'|').toStdString();
}

// The page covers the shell: the pointer resting where the top bar's actions
// lie under it lights nothing and shows none of their labels.
TEST_F(PagesDuDiagnostic, LaBarreCacheeNeMontreAucuneBulle)
{
    fenetre();
    TorvRouteur::instance()->go(QStringLiteral("/movies"));
    fenetre_->item(QStringLiteral("chargeur"))->setProperty("active", true);
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("action:Recherche")) != nullptr; }, 10000));
    QTest::qWait(300);
    QList<QPointF> actions;
    QStringList noms;
    // The places of the actions are noted while the bar is in view, because the page will lie over
    // it afterwards. An item without width is left out, as it has no place to point at.
    std::function<void(QQuickItem *)> visiter = [&](QQuickItem *i) {
        if (!i->isVisible())
            return;
        if (i->objectName().startsWith(QLatin1String("action:")) && i->width() > 0) {
            actions << i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
            noms << i->objectName();
        }
        for (QQuickItem *e : i->childItems())
            visiter(e);
    };
    visiter(fenetre_->fenetre()->contentItem());
    // Search and the notifications bell at least.
    ASSERT_GE(actions.size(), 2) << sommet().toStdString();
    // Without the page, resting on an action shows its label: the check sees tooltips.
    QTest::mouseMove(fenetre_->fenetre(), actions.first().toPoint());
    ASSERT_TRUE(attendreQue([&] { return !bulleALEcran(fenetre_->fenetre()->contentItem()).isEmpty(); }, 3000));
    // The pointer leaves the bar and the label has to vanish first, or one left over could be
    // mistaken for one shown through the page.
    QTest::mouseMove(fenetre_->fenetre(), QPoint(fenetre_->fenetre()->width() / 2, fenetre_->fenetre()->height() / 2));
    ASSERT_TRUE(attendreQue([&] { return bulleALEcran(fenetre_->fenetre()->contentItem()).isEmpty(); }, 3000));

    ReglagesKit::instance()->ouvrirRubrique(QString());
    ASSERT_TRUE(attendreQue([&] { return etat() != nullptr; }, 10000));
    // The reading is over before the pointer moves, so the page is complete above the bar during
    // the checks.
    ASSERT_TRUE(attendreQue([&] { return !etat()->lecture(); }, 20000));
    for (qsizetype n = 0; n < actions.size(); ++n) {
        QTest::mouseMove(fenetre_->fenetre(), actions.at(n).toPoint());
        // Past the labels' own delay.
        QTest::qWait(700);
        const QString bulle = bulleALEcran(fenetre_->fenetre()->contentItem());
        EXPECT_TRUE(bulle.isEmpty()) << noms.at(n).toStdString() << ": " << bulle.toStdString();
    }
    capturer(QStringLiteral("diagnostic-barre-survolee"));
}

TEST_F(PagesDuDiagnostic, SansJournalInstalleRienDansCetteSession)
{
    // Takes away the log that the fixture installed. The page must then show its empty texts
    // instead of waiting for a reading that has no file, and the log is installed again at the
    // end.
    installerJournal(std::nullopt);
    fenetre();
    ReglagesKit::instance()->ouvrirRubrique(QString());
    ASSERT_TRUE(attendreQue([&] { return etat() != nullptr; }, 10000));
    ASSERT_TRUE(attendreQue([&] { return !etat()->lecture(); }, 20000));
    QTest::qWait(100);
    const QStringList vus = textes();
    EXPECT_TRUE(vus.contains(QStringLiteral("aucun journal sur cet appareil")));
    EXPECT_TRUE(vus.contains(QStringLiteral("Rien dans cette session.")));
    EXPECT_TRUE(vus.contains(QStringLiteral("Rien à signaler")));
    EXPECT_TRUE(vus.contains(QStringLiteral("lignes 0 à 0 sur 0")));
    // The back button pops it.
    cliquer(QStringLiteral("retourDuDiagnostic"));
    EXPECT_TRUE(attendreQue([&] { return trouver(QStringLiteral("DiagnosticPage")) == nullptr; }));
    installerJournal(chemin());
}

TEST_F(PagesDuDiagnostic, LaLangueChoisieChangeToutAussitot)
{
    Conteneur &k = *conteneurCourant();
    // Neither stored text is a value that the page offers. Both are written directly to the
    // database, so the preferences have to forget what they hold before they are read.
    db_->setKv(QStringLiteral("pref.app_language"), QStringLiteral("de"));
    db_->setKv(QStringLiteral("pref.salon"), QStringLiteral("maybe"));
    k.lire(prefsProvider).oublier();
    ReglagesInterface::instance()->installerSource(std::make_shared<ReglagesDuTest>());
    ecoute_ = k.ecouter(prefsVersionProvider, [](int, int) { ReglagesInterface::instance()->signalerChangement(); });
    ReglagesInterface::instance()->signalerChangement();
    fenetre_ = std::make_unique<FenetreQml>(kSceneDesPages);
    ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("GeneralSettingsPage")) != nullptr; }, 10000));
    QTest::qWait(200);
    // The stored "de" follows the system's language.
    const QString systeme = L10n::instance()->francais() ? QStringLiteral("Système") : QStringLiteral("System");
    // Unknown stored texts show "Système" and "Auto", and stay stored.
    ASSERT_TRUE(puce("choixLangue", systeme));
    EXPECT_TRUE(puce("choixLangue", systeme)->property("selectionnee").toBool());
    EXPECT_TRUE(puce("choixSalon", QStringLiteral("Auto"))->property("selectionnee").toBool());
    // Showing a fallback must not write it: the unknown text is still stored after the page has
    // been displayed.
    EXPECT_EQ(db_->getKv(QStringLiteral("pref.app_language")), QStringLiteral("de"));
    capturer(QStringLiteral("general-fr"));

    // Noted before the click, so that the wait below sees the change this click makes and not an
    // earlier one.
    const int version = k.lire(prefsVersionProvider);
    cliquer(puce("choixLangue", QStringLiteral("English")));
    ASSERT_TRUE(attendreQue([&] { return k.lire(prefsVersionProvider) > version; }));
    EXPECT_EQ(db_->getKv(QStringLiteral("pref.app_language")), QStringLiteral("en"));
    EXPECT_TRUE(db_->getKv(QStringLiteral("pref.at.app_language")).has_value());
    // The page itself switched.
    ASSERT_TRUE(attendreQue([&] { return puce("choixLangue", QStringLiteral("System")) != nullptr; }));
    EXPECT_TRUE(puce("choixLangue", QStringLiteral("English"))->property("selectionnee").toBool());
    EXPECT_TRUE(puce("choixSalon", QStringLiteral("Yes")) != nullptr);
    capturer(QStringLiteral("general-en"));
    // The selected chip writes again.
    const int apres = k.lire(prefsVersionProvider);
    cliquer(puce("choixLangue", QStringLiteral("English")));
    EXPECT_TRUE(attendreQue([&] { return k.lire(prefsVersionProvider) > apres; }));
    // The salon choice.
    cliquer(puce("choixSalon", QStringLiteral("No")));
    // The label shown and the text stored differ: "No" is kept as "off".
    EXPECT_TRUE(attendreQue([&] { return db_->getKv(QStringLiteral("pref.salon")) == QStringLiteral("off"); }));

    // The about page, in English now.
    fenetre_->item(QStringLiteral("pile"))->setProperty("index", 1);
    ASSERT_TRUE(attendreQue([&] { return trouver(QStringLiteral("AboutSettingsPage")) != nullptr; }, 10000));
    QTest::qWait(200);
    QQuickItem *rangee = trouver(QStringLiteral("rangeeAPropos"));
    ASSERT_TRUE(rangee);
    EXPECT_EQ(rangee->property("subtitle").toString(), texteAPropos(false));
    capturer(QStringLiteral("apropos-en"));
    // The source is taken out again, since it reads from the container that this test's teardown
    // closes.
    ReglagesInterface::instance()->installerSource(nullptr);
}

// Choosing a language in Settings › General turns every text in view to it at
// once, the top bar and the settings' side column included: the window then
// reads as it reads when opened in that language, both ways.
TEST_F(PagesDuDiagnostic, LaLangueChoisieChangeLaBarreEtLeMenuDesReglages)
{
    // The preference is followed before the window opens, so the first texts are already English
    // and can serve as the reference for the way back.
    suivreLesPreferences("en");
    ouvrirLesReglagesGeneraux();
    const QStringList anglais = textesVisiblesTries(fenetre_->fenetre());
    // Proves that the reference covers the top bar, the side column and the page; comparing lists
    // that lacked one of them would show nothing.
    for (const char *attendu : {"Home", "Movies", "Settings", "General", "Interface language"})
        EXPECT_TRUE(anglais.contains(QString::fromUtf8(attendu))) << attendu << "\n" << anglais.join(u'\n').toStdString();

    cliquer(puce("choixLangue", QStringLiteral("Français")));
    ASSERT_TRUE(attendreQue([&] { return L10n::instance()->francais(); }));
    laisserPoser();
    // Kept in detail for the failure message, while the comparison uses the sorted texts, because
    // a live change and a fresh window may list the same items in another order.
    const QList<TexteVisible> bascule = textesVisibles(fenetre_->fenetre());
    capturer(QStringLiteral("langue-vivante-fr"));
    QStringList basculeTries;
    for (const TexteVisible &t : bascule)
        basculeTries << t.texte;
    std::sort(basculeTries.begin(), basculeTries.end());

    // A second window, opened in French, gives the expected texts. Comparing full lists catches a
    // label that stayed in English without naming the labels one by one.
    ouvrirLesReglagesGeneraux();
    const QStringList francais = textesVisiblesTries(fenetre_->fenetre());
    EXPECT_TRUE(francais.contains(QStringLiteral("Accueil")) && francais.contains(QStringLiteral("Réglages")))
        << francais.join(u'\n').toStdString();
    EXPECT_EQ(basculeTries, francais) << decrire(bascule).toStdString();

    // And back, from a window opened in French.
    cliquer(puce("choixLangue", QStringLiteral("English")));
    // `L10n` switches first and the items follow, hence the pause after this wait and before the
    // texts are read.
    ASSERT_TRUE(attendreQue([&] { return !L10n::instance()->francais(); }));
    laisserPoser();
    const QList<TexteVisible> retour = textesVisibles(fenetre_->fenetre());
    capturer(QStringLiteral("langue-vivante-en"));
    // Compared with the list from the first English window, so going to French and back must leave
    // no trace.
    EXPECT_EQ(textesVisiblesTries(fenetre_->fenetre()), anglais) << decrire(retour).toStdString();
}

} // namespace
