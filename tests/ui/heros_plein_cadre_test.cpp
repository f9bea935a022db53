// labels: ui net
// The record page's hero in a real 1440×900 window, with backdrops served over
// loopback: the gradients and the dissolving edge on the screenshot, the
// metadata line and the three-line synopsis with its full-text dialog, the
// parallax, the colour reflection read once per picture, and the veils.
#include "app/couches.h"
#include "app/reglages_interface.h"
#include "core/pool_reseau.h"
#include "data/images/cache_affiches.h"
#include "design/polices.h"
#include "features/detail/fiche_plein_cadre.h"
#include "platform/horloge_images_gui.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/images_unies_gui.h"
#include "support/serveur_http.h"
#include "widgets/images_en_cache.h"

#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace quelso;
using namespace quelso::test;

namespace {

// Opaque (200, 60, 40). The served picture and the pixel checks share it; its red of 200 stands
// far from the page's 11, so a drop in red shows how much a gradient covers.
constexpr QRgb kRouge = 0xFFC83C28;

// Returns the QML of a whole record page, with the backdrop address in place of %1 and the
// synopsis in place of %2. Both are replaced in a single arg call, so a "%1" inside the synopsis
// would stay as text. The synopsis lands between double quotes in the source, so it must hold no
// double quote, backslash or line break.
QByteArray scene(const QString &fond, const QString &synopsis)
{
    // Stacking follows declaration order: the reflection lies behind the Flickable, and the two
    // veils, declared last, lie over it and can take clicks first. The MouseArea in the content
    // counts the clicks that get through, which is how the tests tell a veil that blocks from one
    // that does not.
    return QStringLiteral(R"(
import QtQuick
import Quelso
Window {
    id: w
    width: 1440; height: 900; visible: true; color: "#0B0A0F"
    property int clicsDuContenu: 0
    property int resumesOuverts: 0
    readonly property var cotes: KitDeFiche.cotes(width, width, false, 1)
    readonly property var plan: KitDeFiche.plan(height, height, 78, 0, cotes, 1)
    readonly property string note: ReglesPleinCadre.noteLisible(7.8)
    readonly property var badges: ReglesPleinCadre.badges("12+", true, ["VF", "VOST"], true)
    property string synopsis: "%2"
    CouleursDuReflet { id: couleurs; objectName: "couleurs" }
    RefletDeCouleur {
        id: reflet
        objectName: "reflet"
        width: parent.width; height: w.height
        adresse: "%1"
        notificateur: couleurs
        force: 0.84; debutDuFondu: 0.40
        readonly property real decalage: ReglesPleinCadre.decalage(flick.contentY - flick.originY, w.height, Screen.devicePixelRatio)
        y: -decalage
        visible: decalage < height
    }
    Flickable {
        id: flick
        objectName: "flick"
        anchors.fill: parent
        contentHeight: colonne.height
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: colonne
            width: flick.width
            HerosPleinCadre {
                objectName: "heros"
                width: parent.width
                plan: w.plan; cotes: w.cotes; defilement: flick
                fond: Component {
                    VisuelAuGivre {
                        adresse: "%1"
                        TorvImage { anchors.fill: parent; adresse: "%1"; titre: "Le Grand Voyage"; alignement: Qt.AlignTop | Qt.AlignHCenter }
                    }
                }
                haut: Component {
                    Text { objectName: "titre"; text: "Le Grand Voyage"; color: "#F4F2F8"; font.family: "Outfit"; font.pixelSize: 55; font.weight: 600 }
                }
                bas: Component {
                    Column {
                        width: w.cotes.colonne
                        spacing: 12
                        TraitDeReprise { objectName: "reprise"; cotes: w.cotes; fraction: 0.4; libelle: ReglesPleinCadre.resteDeReprise(3900) }
                        LigneMetaFiche {
                            objectName: "ligneMeta"; width: parent.width; cotes: w.cotes; note: w.note
                            items: ["2024", "VF · VOST", "1 h 35", L10n.francais ? "Drame, Aventure" : "Drama, Adventure"]
                            badges: w.badges
                        }
                        ResumeFiche {
                            objectName: "resume"; width: parent.width; cotes: w.cotes; texte: w.synopsis
                            action: ReglesPleinCadre.deborde(w.cotes, w.synopsis, width)
                                    ? function() { w.resumesOuverts++; ReglesPleinCadre.ouvrirResumeComplet(w.contentItem, w.synopsis, "Le Grand Voyage") }
                                    : null
                        }
                    }
                }
            }
            Rectangle {
                objectName: "contenu"
                width: parent.width; height: 1600; color: "#1B1A22"
                MouseArea { anchors.fill: parent; onClicked: w.clicsDuContenu++ }
            }
        }
    }
    VoileHaut {
        objectName: "voileHaut"
        width: parent.width
        defilement: flick; hauteurDuHeros: w.plan.hauteurDuHeros; reflet: reflet; hauteurPage: w.height
        retraitHaut: w.plan.retraitHaut
    }
    VoileBas {
        objectName: "voileBas"
        anchors.bottom: parent.bottom
        width: parent.width
        reflet: reflet; hauteurPage: w.height; defilement: flick; insetBas: 0
    }
}
)")
        .arg(fond, synopsis)
        .toUtf8();
}

// Gives each test a loopback picture server, an image cache in a temporary folder and an empty
// colour memory. A test picks a language if it matters, opens QML with ouvrir(), finds items by
// objectName and waits with attendreQue() for what arrives later. The cache, image clock, colour
// memory and language are reached through process-wide setters, so TearDown has to undo them for
// the next test.
class HerosFenetre : public DossierTemporaire
{
protected:
    // Runs once before the first test of the suite. The line counts and cut text checked later
    // depend on the fonts in use.
    static void SetUpTestSuite() { enregistrerPolices(); }

    // Routes are added before the server starts, and the address is read after it. The cache is
    // then built and installed before a test can open a window that asks for pictures.
    void SetUp() override
    {
        auto &s = serveur.serveur();
        const std::string rouge = pngUni(1280, 720, QColor::fromRgba(kRouge));
        const std::string bleu = pngUni(640, 360, QColor(40, 60, 200));
        // The picture bytes are captured by value because the handlers run after SetUp has
        // returned and its locals are gone.
        s.Get("/rouge.png", [rouge](const httplib::Request &, httplib::Response &r) { r.set_content(rouge, "image/png"); });
        s.Get("/bleu.png", [bleu](const httplib::Request &, httplib::Response &r) { r.set_content(bleu, "image/png"); });
        s.Get("/absent.png", [](const httplib::Request &, httplib::Response &r) { r.status = 404; });
        const std::string vert = pngUni(64, 36, QColor(30, 160, 60));
        // Holds its answer until liberer() is called, so a test can change the page while the
        // picture is on its way. The predicate covers a release that came before the request.
        // After 30 seconds the picture is sent anyway, which keeps a failed test from hanging.
        s.Get("/lent.png", [this, vert](const httplib::Request &, httplib::Response &r) {
            std::unique_lock verrou(attente);
            signal.wait_for(verrou, std::chrono::seconds(30), [this] { return libere; });
            r.set_content(vert, "image/png");
        });
        // Counts the requests for an address that no page should load; the synopsis test expects
        // zero. The 404 matters less than the count.
        s.Get("/espion.png", [this](const httplib::Request &, httplib::Response &r) {
            ++espions;
            r.status = 404;
        });
        serveur.start();
        base = QString::fromStdString(serveur.base());
        OptionsCacheAffiches o;
        o.dossierApplication = chemin();
        o.premierFichier = [] {};
        cache = std::make_unique<CacheAffiches>(o);
        // Passes a raw pointer while the fixture keeps ownership, so the pointer must be withdrawn
        // before the cache is destroyed.
        definirCacheDesImages(cache.get());
        // The memory outlives a window and a test. An entry left from earlier would let a
        // reflection publish without decoding and upset the counts.
        MemoireDesTeintes::vider();
    }

    // The order matters. The slow handler is released first, or waiting for the network pool could
    // last until its 30-second limit. The window closes next, so it asks for nothing more, then
    // the pool drains while the cache is still installed. The cache is withdrawn last, and French
    // is set again for the next test.
    void TearDown() override
    {
        liberer();
        fermer();
        poolReseau().waitForDone();
        definirCacheDesImages(nullptr);
        MemoireDesTeintes::vider();
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    }

    // Changes the language for the whole process, in memory. The tests call it before ouvrir(), so
    // the scene is built in that language.
    void langue(const char *l)
    {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(l), QStringLiteral("auto"));
    }

    // Withdraws the image clock before destroying the window it was built on, so that the global
    // pointer does not outlive it. It can be called with no window open, as ouvrir() does the
    // first time.
    void fermer()
    {
        poserHorlogeDImages(nullptr);
        fenetre.reset();
    }

    // Closes the previous window, loads the QML, then installs an image clock tied to the new
    // window. It returns void because ASSERT_TRUE leaves the function with a bare return.
    void ouvrir(const QByteArray &qml)
    {
        fermer();
        fenetre = std::make_unique<FenetreQml>(qml);
        ASSERT_TRUE(fenetre->ok()) << fenetre->erreurs().toStdString();
        horloge = new HorlogeDImagesQt(fenetre->fenetre());
        poserHorlogeDImages(horloge);
    }

    // Needs an open window. The result can be null for an unknown name, which is why several tests
    // assert it first.
    QQuickItem *item(const char *nom) const { return fenetre->item(QString::fromLatin1(nom)); }
    QObject *racine() const { return fenetre->fenetre(); }
    // Writes contentY directly instead of imitating a gesture, so a test lands on an exact offset
    // with no fling, then lets pending events run.
    void defiler(double y)
    {
        item("flick")->setProperty("contentY", y);
        QCoreApplication::processEvents();
    }
    // Looks through the window's QObject children, since the colour notifier is fetched as a plain
    // object and not as a visual item.
    QObject *couleurs() const { return racine()->findChild<QObject *>(u"couleurs"_qs); }

    // The flag is set under the mutex so that a handler cannot miss it between testing the
    // condition and going to sleep. Calling it twice is harmless: TearDown always does it, even
    // after a test that already has.
    void liberer()
    {
        {
            std::lock_guard verrou(attente);
            libere = true;
        }
        signal.notify_all();
    }

    // Guards libere, which the test thread writes and the slow handler reads. The mutex and
    // condition are declared before the server, so they are destroyed after it.
    std::mutex attente;
    std::condition_variable signal;
    bool libere = false;
    ServeurHttpLocal serveur;
    QString base;
    // Atomic because server threads increment it while the test thread reads it.
    std::atomic<int> espions{0};
    std::unique_ptr<CacheAffiches> cache;
    // Declared after the cache, so it would be destroyed first even without TearDown.
    std::unique_ptr<FenetreQml> fenetre;
    // A plain pointer with no delete here; it is replaced at each opening.
    HorlogeDImagesQt *horloge = nullptr;
};

// Long enough to overflow three lines at the column's width, which the cut and the dialog both
// need. It is pasted into a QML string, so it contains apostrophes but no double quote.
const QString kLong = QStringLiteral(
    "Quand une cartographe découvre une carte inachevée dans les archives de son grand-père, elle quitte tout pour "
    "suivre le tracé d'un fleuve qui n'existe sur aucune autre carte. De la côte aux montagnes, le voyage l'oblige à "
    "affronter ce que sa famille a tu pendant trois générations, et à choisir ce qu'elle laissera derrière elle. "
    "Chaque étape révèle un secret de plus, chaque rencontre un nouveau détour.");

} // namespace

TEST_F(HerosFenetre, HerosEnDeuxLangues)
{
    for (const char *l : {"fr", "en"}) {
        SCOPED_TRACE(l);
        const bool fr = QByteArray(l) == "fr";
        langue(l);
        // Read before opening, because decodages() keeps counting across windows; what is checked
        // is the difference.
        const int avant = RefletDeCouleur::decodages();
        ouvrir(scene(base + u"/rouge.png"_qs, kLong));
        // The line: year first, "4K" and "HDR" badges, the rating in the active language.
        auto *ligne = item("ligneMeta");
        ASSERT_TRUE(ligne);
        const QVariantMap rang = ligne->property("rang").toMap();
        EXPECT_EQ(rang.value(u"items"_qs).toStringList().value(0), u"2024"_qs);
        const QStringList badges = rang.value(u"badges"_qs).toStringList();
        // Asserted before the first two are taken. What follows them in the list is left free.
        ASSERT_GE(badges.size(), 2);
        EXPECT_EQ(badges.mid(0, 2), (QStringList{u"4K"_qs, u"HDR"_qs}));
        // The same 7.8 is written with a comma in French and a point in English.
        EXPECT_EQ(item("note")->property("text").toString(), fr ? u"7,8"_qs : u"7.8"_qs);
        // The scene passes 3900 seconds: 65 minutes, hence 1 h 05 with a two-digit minute.
        EXPECT_EQ(item("libelleDeReprise")->property("text").toString(), fr ? u"Encore 1 h 05"_qs : u"1 h 05 left"_qs);
        // Both gradients over the backdrop, across the whole hero area.
        for (const char *nom : {"degradeGauche", "degradeBas"}) {
            QQuickItem *d = item(nom);
            ASSERT_TRUE(d) << nom;
            EXPECT_TRUE(d->isVisible()) << nom;
            EXPECT_EQ(d->width(), 1440) << nom;
        }
        // Three lines of synopsis, cut.
        auto *resume = item("resume")->findChild<QQuickItem *>(u"texteDuResume"_qs);
        EXPECT_EQ(resume->property("lineCount").toInt(), 3);
        EXPECT_TRUE(resume->property("truncated").toBool());

        // The reflection reads the picture once and publishes its colours.
        EXPECT_TRUE(attendreQue([&] { return couleurs()->property("connues").toBool(); }, 20000));
        // The address is the same in both passes and the memory is keyed by address, so French
        // decodes once and English not at all. Clearing the memory between the passes would break
        // this.
        EXPECT_EQ(RefletDeCouleur::decodages(), avant + (fr ? 1 : 0)); // the second language reuses the memory
        QImage capture;
        // The picture arrives some time after the window opens, so frames are captured until the
        // backdrop shows. The capture is kept outside the lambda, so the checks below all read
        // that same frame.
        ASSERT_TRUE(attendreQue(
            [&] {
                capture = capturerFenetre(fenetre->fenetre());
                // The backdrop's colour at the top right, clear of both gradients.
                return pixelProche(capture, 1400, 20, QColor::fromRgba(kRouge), 10);
            },
            20000));
        // Saved before the pixel checks, so the image is there to look at when one of them fails.
        enregistrerCapture(capture, QStringLiteral("heros_plein_cadre_%1").arg(QLatin1String(l)));
        // The left gradient darkens the text column: far darker than the backdrop at the same height.
        EXPECT_LT(qRed(capture.pixel(20, 20)), qRed(capture.pixel(1400, 20)) / 2);
        // The bottom gradient darkens the lower part at the right.
        const double hauteur = racine()->property("plan").value<PlanPleinCadre>().hauteurDuHeros;
        // Three quarters down and still at the right edge, clear of the left gradient, so the
        // darkening comes from the bottom one. The next check reads 3 px above the hero's end,
        // where a red under 60 is much nearer the page's 11 than the picture's 200.
        EXPECT_LT(qRed(capture.pixel(1400, int(hauteur * 0.75))), qRed(capture.pixel(1400, 20)));
        // The dissolving lower edge: near the hero's bottom the page shows through.
        EXPECT_LT(qRed(capture.pixel(1400, int(hauteur) - 3)), 60);
        fermer();
    }
}

TEST_F(HerosFenetre, ParallaxeEtVoiles)
{
    ouvrir(scene(base + u"/rouge.png"_qs, u"Court."_qs));
    auto *couche = item("coucheDuFond");
    auto *voile = item("peintreDuVoileHaut");
    ASSERT_TRUE(couche && voile);
    // Taken from the page's own plan, so the scroll offsets and the veil's expected strength
    // follow the layout rather than a copied number.
    const double hauteur = racine()->property("plan").value<PlanPleinCadre>().hauteurDuHeros;
    // A short synopsis is not tappable.
    EXPECT_EQ(item("resume")->property("action").toString(), QString());

    // At the top: no veil, and a click high on the page reaches the content under it.
    EXPECT_FALSE(voile->isVisible());
    EXPECT_FALSE(item("voileBas")->isVisible()); // no bottom inset on a desktop window
    defiler(0);
    // The position at rest is the reference; the check after scrolling is on the shift alone.
    const double y0 = couche->mapToScene(QPointF(0, 0)).y();
    // Scrolling 300 px moves the backdrop up 135 px.
    defiler(300);
    // 300 × 0.45 = 135: the backdrop moves at less than half the speed of the content.
    EXPECT_NEAR(couche->mapToScene(QPointF(0, 0)).y(), y0 - 135, 0.5);
    enregistrerCapture(capturerFenetre(fenetre->fenetre()), u"heros_plein_cadre_300"_qs);
    EXPECT_TRUE(voile->isVisible());
    // Strength grows in proportion to the scroll and reaches 1 at half the hero's height; it is
    // checked here on the way and below at the limit.
    EXPECT_NEAR(voile->property("intensite").toDouble(), 300 / (hauteur / 2), 1e-6);
    // From D = hero height / 2 on, the veil is full and takes the clicks that fall on it.
    defiler(hauteur / 2);
    EXPECT_DOUBLE_EQ(voile->property("intensite").toDouble(), 1);
    defiler(hauteur + 200);
    EXPECT_FALSE(couche->isVisible()); // scrolled past the hero: not painted
    // Two clicks follow, one on the veil at y = 40 and one lower down at y = 600, and the count
    // must rise by one. The veil's click goes first, so it has already been delivered when the
    // content's click is counted.
    const int clics = racine()->property("clicsDuContenu").toInt();
    QTest::mouseClick(fenetre->fenetre(), Qt::LeftButton, {}, QPoint(700, 40));
    QTest::mouseClick(fenetre->fenetre(), Qt::LeftButton, {}, QPoint(700, 600));
    EXPECT_TRUE(attendreQue([&] { return racine()->property("clicsDuContenu").toInt() == clics + 1; }));
    // Leaves time for a late second click, which the wait above would have missed by stopping at
    // the first.
    QTest::qWait(50);
    EXPECT_EQ(racine()->property("clicsDuContenu").toInt(), clics + 1);
    // The veil paints bands of equal opacity, far fewer than its rows.
    EXPECT_TRUE(attendreQue([&] { return voile->property("bandesPeintes").toInt() > 0; }));
    // The count is filled in by painting, hence the wait for a value above 0 before comparing it
    // with the height.
    EXPECT_LT(voile->property("bandesPeintes").toInt(), int(voile->height()));
    enregistrerCapture(capturerFenetre(fenetre->fenetre()), u"heros_plein_cadre_defile"_qs);
}

// Checks in both languages that a synopsis too long for the page opens in a dialog, and that its
// markup is never interpreted, neither on the page nor in the dialog.
TEST_F(HerosFenetre, ResumeCompletEtTexteBrut)
{
    for (const char *l : {"fr", "en"}) {
        SCOPED_TRACE(l);
        const bool fr = QByteArray(l) == "fr";
        // The image tag points at the counting route: if a text item treated this as rich text, it
        // would request the picture and the final count would no longer be 0.
        langue(l);
        // Markup in a provider's synopsis is shown as it stands, and fetches nothing.
        const QString piege = u"<img src='"_qs + base + u"/espion.png'> <b>gras</b> "_qs + kLong;
        ouvrir(scene(base + u"/rouge.png"_qs, kLong));
        // Set as a property after loading, so the markup reaches the text through a binding and
        // not through the QML source.
        racine()->setProperty("synopsis", piege);
        auto *resume = item("resume");
        auto *texte = resume->findChild<QQuickItem *>(u"texteDuResume"_qs);
        EXPECT_TRUE(texte->property("text").toString().startsWith(u"<img src="_qs));
        EXPECT_EQ(texte->property("textFormat").toInt(), int(Qt::PlainText));

        // A click on the cut synopsis opens the whole text with "Fermer" focused.
        capturerFenetre(fenetre->fenetre());
        QTest::mouseClick(fenetre->fenetre(), Qt::LeftButton, {},
                          resume->mapToScene(QPointF(40, resume->height() / 2)).toPoint());
        ASSERT_TRUE(attendreQue([] { return TorvCouches::dialoguesOuverts() == 1; }));
        QQuickItem *boutonFermer = nullptr;
        // The dialog's content may appear after the count changes, so the button is looked up
        // again at each try. Focus counts whether it is on the button itself or on an item inside
        // it.
        ASSERT_TRUE(attendreQue([&] {
            boutonFermer = item("fermerLeResume");
            return boutonFermer && fenetre->focus()
                   && (fenetre->focus() == boutonFermer || boutonFermer->isAncestorOf(fenetre->focus()));
        }));
        EXPECT_EQ(boutonFermer->property("libelle").toString(), fr ? u"Fermer"_qs : u"Close"_qs);
        auto *complet = item("texteComplet");
        ASSERT_TRUE(complet);
        // The dialog must hold the whole text, character for character, not the three lines left
        // on the page.
        EXPECT_EQ(complet->property("text").toString(), piege);
        EXPECT_EQ(complet->property("textFormat").toInt(), int(Qt::PlainText));
        enregistrerCapture(capturerFenetre(fenetre->fenetre()), QStringLiteral("resume_complet_%1").arg(QLatin1String(l)));
        // Return reaches the focused button, so this also shows that the dialog closes without a
        // mouse.
        fenetre->taper(Qt::Key_Return);
        EXPECT_TRUE(attendreQue([] { return TorvCouches::dialoguesOuverts() == 0; }));
        fermer();
    }
    // Read after both languages and both dialogs, so a request from any of these text items would
    // show.
    EXPECT_EQ(espions.load(), 0);
}

// Covers the choice among several addresses, the reuse of known colours by a second page, and the
// limit on how many addresses are remembered.
TEST_F(HerosFenetre, RefletLuUneFoisParImage)
{
    // Addresses that are not absolute http(s), and one that fails, give way to the next.
    MemoireDesTeintes::vider();
    const int avant = RefletDeCouleur::decodages();
    ouvrir(QStringLiteral(R"(
import QtQuick
import Quelso
Window {
    width: 200; height: 200; visible: true
    CouleursDuReflet { id: a; objectName: "a" }
    CouleursDuReflet { id: b; objectName: "b" }
    RefletDeCouleur { objectName: "premier"; anchors.fill: parent; notificateur: a
                      adresse: "file:///etc/hostname"; adressesDeSecours: ["", "%1/absent.png", "%1/bleu.png"] }
}
)")
               .arg(base)
               .toUtf8());
    QObject *a = racine()->findChild<QObject *>(u"a"_qs);
    // Waiting is needed because the candidates are tried in turn and absent.png has to answer 404
    // before bleu.png is requested.
    ASSERT_TRUE(attendreQue([&] { return a->property("connues").toBool(); }, 20000));
    const QVariantList c = a->property("couleurs").toList();
    ASSERT_EQ(c.size(), 3);
    // An exact comparison works because PNG is lossless and the picture has one colour.
    EXPECT_EQ(c[0].value<QColor>(), QColor(40, 60, 200));
    EXPECT_EQ(item("premier")->property("indice").toInt(), 2);
    // The refused and failed addresses add nothing to the count; just the picture that was read
    // does.
    EXPECT_EQ(RefletDeCouleur::decodages(), avant + 1);
    EXPECT_TRUE(MemoireDesTeintes::lire(base + u"/bleu.png"_qs).has_value());

    // A second page with the same picture publishes at once, without decoding.
    QQmlComponent second(qmlEngine(item("premier")));
    // Built in the first item's engine and context. beginCreate returns the object before it is
    // completed, which leaves room to attach the notifier that completeCreate will then find.
    second.setData(QStringLiteral("import Quelso\nRefletDeCouleur { adresse: \"%1/bleu.png\" }\n").arg(base).toUtf8(), QUrl());
    auto *reflet = qobject_cast<RefletDeCouleur *>(second.beginCreate(qmlContext(item("premier"))));
    ASSERT_TRUE(reflet);
    auto *notifB = qobject_cast<CouleursDuReflet *>(racine()->findChild<QObject *>(u"b"_qs));
    reflet->setNotificateur(notifB);
    second.completeCreate();
    // Checked with no wait: known colours must be published during completion, without a trip
    // through the event loop.
    EXPECT_TRUE(notifB->connues());
    EXPECT_EQ(RefletDeCouleur::decodages(), avant + 1);
    // The object was created by hand and belongs to the test. It goes while the window, its engine
    // and the notifier are still alive.
    delete reflet;

    // The memory keeps 24 addresses: the 25th evicts the oldest inserted.
    MemoireDesTeintes::vider();
    // Starts from an empty memory and reads nothing between insertions. Addresses 0 to 24 make 25
    // entries for 24 places, so 0 goes and 1 becomes the oldest.
    for (int i = 0; i < 25; ++i)
        MemoireDesTeintes::ranger(QStringLiteral("http://h/%1").arg(i), {QColor(Qt::red)});
    EXPECT_EQ(MemoireDesTeintes::taille(), 24);
    EXPECT_FALSE(MemoireDesTeintes::lire(u"http://h/0"_qs));
    EXPECT_TRUE(MemoireDesTeintes::lire(u"http://h/1"_qs));
    EXPECT_TRUE(MemoireDesTeintes::lire(u"http://h/24"_qs));
}

TEST_F(HerosFenetre, VoileBasAfficheEtBarreDEtat)
{
    // A window with a bottom inset and a top system inset, and no backdrop:
    // the poster floats beside the text column.
    ouvrir(QStringLiteral(R"(
import QtQuick
import Quelso
Window {
    id: w
    width: 1440; height: 900; visible: true; color: "#0B0A0F"
    property int clics: 0
    readonly property var cotes: KitDeFiche.cotes(width, width, false, 1)
    readonly property var plan: KitDeFiche.plan(height, height, 78, 24, cotes, 1)
    Flickable {
        id: flick
        objectName: "flick"
        anchors.fill: parent
        contentHeight: colonne.height
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: colonne
            width: flick.width
            HerosPleinCadre {
                width: parent.width
                plan: w.plan; cotes: w.cotes; defilement: flick
                fond: Component {
                    AfficheDuHeros { objectName: "affiche"; anchors.fill: parent; adresse: "%1/bleu.png"; titre: "Le Grand Voyage"; plan: w.plan; cotes: w.cotes }
                }
            }
            Rectangle {
                width: parent.width; height: 1600; color: "#1B1A22"
                MouseArea { anchors.fill: parent; onClicked: w.clics++ }
            }
            Item { objectName: "pied"; width: 1; height: ReglesPleinCadre.piedDeFiche(24, false) }
        }
    }
    VoileDeLaBarreDEtat { objectName: "barreDEtat"; width: parent.width; inset: 24 }
    VoileDeLaBarreDEtat { objectName: "sansBarre"; width: parent.width; inset: 0 }
    VoileBas {
        objectName: "voileBas"
        anchors.bottom: parent.bottom
        width: parent.width
        hauteurPage: w.height; defilement: flick; insetBas: 24
    }
}
)")
               .arg(base)
               .toUtf8());
    // This is the poster drawn inside the component; the component itself is named "affiche" in
    // the scene.
    auto *affiche = item("afficheDuHeros");
    ASSERT_TRUE(affiche);
    // The expected place comes from the same rule, fed with the plan and measures of the open
    // page, so the test checks that the drawn item follows it. The result is optional and is
    // asserted before use.
    const auto place = placeDeLAffiche(racine()->property("plan").value<PlanPleinCadre>(),
                                       racine()->property("cotes").value<CotesFiche>());
    ASSERT_TRUE(place);
    EXPECT_TRUE(affiche->isVisible());
    EXPECT_NEAR(affiche->width(), place->width(), 0.01);
    EXPECT_NEAR(affiche->mapToScene(QPointF(0, 0)).x(), place->x(), 0.01);
    // An inset of 24 gives 24 + 18 = 42, while an inset of 0 gives no height at all rather than
    // the bare 18.
    EXPECT_EQ(item("barreDEtat")->height(), 42);
    EXPECT_EQ(item("sansBarre")->height(), 0);
    EXPECT_EQ(item("pied")->height(), 24 + 8 + 42);
    auto *bas = item("voileBas");
    EXPECT_TRUE(bas->isVisible());
    // 58 px in all, so in a 900 px window the band covers y = 842 to 900. The pixel at 895, the
    // click at 890 and the drag from 892 all fall inside it.
    EXPECT_EQ(bas->height(), 24 + 8 + 26);

    QImage capture;
    // Polls because the poster arrives over the network; the sampling point is recomputed from the
    // item at each try.
    ASSERT_TRUE(attendreQue(
        [&] {
            capture = capturerFenetre(fenetre->fenetre());
            // Near its top, above where the bottom gradient starts darkening.
            const QPointF milieu = affiche->mapToScene(QPointF(affiche->width() / 2, 12));
            return pixelProche(capture, int(milieu.x()), int(milieu.y()), QColor(40, 60, 200), 10);
        },
        20000));
    enregistrerCapture(capture, u"heros_affiche_voile_bas"_qs);
    // The status-bar scrim darkens the top, the bottom veil paints the page colour over the content.
    EXPECT_TRUE(pixelProche(capture, 700, 895, QColor(0x0B, 0x0A, 0x0F), 3));

    // Scrolled into the content: a tap on the bottom band does nothing.
    defiler(1200);
    // As with the top veil, the click on the band goes first and the one on the content second,
    // and the count must rise by one.
    const int clics = racine()->property("clics").toInt();
    QTest::mouseClick(fenetre->fenetre(), Qt::LeftButton, {}, QPoint(700, 890));
    QTest::mouseClick(fenetre->fenetre(), Qt::LeftButton, {}, QPoint(700, 500));
    EXPECT_TRUE(attendreQue([&] { return racine()->property("clics").toInt() == clics + 1; }));
    QTest::qWait(50);
    EXPECT_EQ(racine()->property("clics").toInt(), clics + 1);

    // A drag that starts on the band still scrolls the content, and clicks nothing.
    auto *flick = item("flick");
    // The starting offset is read back instead of assuming 1200, so the check measures the
    // distance dragged.
    const double avant = flick->property("contentY").toDouble();
    QTest::mousePress(fenetre->fenetre(), Qt::LeftButton, {}, QPoint(700, 892));
    // Ten steps of 20 px take the pointer from 892 to 692. The events are built by hand to carry
    // the left button as held, without which the moves would not count as a drag; the pauses
    // spread them over time.
    for (int pas = 1; pas <= 10; ++pas) {
        QMouseEvent mouvement(QEvent::MouseMove, QPointF(700, 892 - 20 * pas), QPointF(700, 892 - 20 * pas),
                              Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(fenetre->fenetre(), &mouvement);
        QTest::qWait(20);
    }
    QTest::qWait(200); // rest before letting go: no fling
    QTest::mouseRelease(fenetre->fenetre(), Qt::LeftButton, {}, QPoint(700, 692));
    // 200 px of pointer travel give 200 px of scroll, so nothing may be lost to the drag threshold
    // or added by momentum.
    EXPECT_NEAR(flick->property("contentY").toDouble(), avant + 200, 1);
    EXPECT_EQ(racine()->property("clics").toInt(), clics + 1);
}

TEST_F(HerosFenetre, RefletArriveApresLeChangementDAdresse)
{
    // The page's addresses change while its picture is still on its way: the
    // colours that arrive are remembered but not published.
    ouvrir(QStringLiteral(R"(
import QtQuick
import Quelso
Window {
    width: 200; height: 200; visible: true
    CouleursDuReflet { id: a; objectName: "a" }
    RefletDeCouleur { objectName: "reflet"; anchors.fill: parent; notificateur: a; adresse: "%1/lent.png" }
}
)")
               .arg(base)
               .toUtf8());
    auto *reflet = item("reflet");
    QObject *a = racine()->findChild<QObject *>(u"a"_qs);
    // Gives the request time to leave; the server then keeps it waiting until liberer().
    QTest::qWait(100);
    // Two changes in a row, ending with no address, so nothing current can match the picture that
    // is still expected.
    reflet->setProperty("adresse", QString(base + u"/autre.png"_qs));
    reflet->setProperty("adresse", QString());
    liberer();
    // The stored entry proves that the picture arrived and was read. Without this wait, the check
    // that nothing was published could pass simply because nothing had come yet.
    EXPECT_TRUE(attendreQue([&] { return MemoireDesTeintes::lire(base + u"/lent.png"_qs).has_value(); }, 20000));
    // Leaves time for a wrong publication that might follow the storing.
    QTest::qWait(100);
    EXPECT_FALSE(a->property("connues").toBool());
    // Back to that picture: published from memory.
    const int decodages = RefletDeCouleur::decodages();
    reflet->setProperty("adresse", QString(base + u"/lent.png"_qs));
    // Read right after the address is set, with no event loop in between, so the colours can only
    // have come from the memory; the unchanged count below confirms it.
    EXPECT_TRUE(a->property("connues").toBool());
    EXPECT_EQ(a->property("couleurs").toList().value(0).value<QColor>(), QColor(30, 160, 60));
    EXPECT_EQ(RefletDeCouleur::decodages(), decodages);
}
