// labels: ui
// Start-up's pieces that need a real window: the bounds saver with its 600 ms
// debounce over a real deferred-write handle, the bounds file restored from the
// key-value copy, and the crash and launch screens as drawn.
#include "app/demarrage.h"
#include "app/demarrage_bornes.h"
#include "app/reglages_interface.h"
#include "app/televiseur.h"
#include "core/db.h"
#include "core/erreur.h"
#include "core/journal.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/journal_de_test.h"
#include "support/surveillance_factice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Runs start-up's window parts in the test process, with real windows, real files and a real
// database in temporary folders. The first tests move a window or remove the bounds file and
// compare what reaches the disk and the key-value store; the next load single screens from inline
// QML and read their items by object name. The last ones run the whole sequence through Demarrage,
// with SuiteDuTest standing in for the program's parts and the log file telling how far it got.
// Nothing advances unless events are processed, so waiting is done by pumping the event loop and
// not by sleeping.
QString lireFichier(const QString &chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Keeps the event loop turning for the whole wait, so that timers fire and the display's answers
// arrive. A plain sleep would hold back the very debounce these tests measure.
void patienter(int ms)
{
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// True once the window's geometry reads `attendu` (the display confirms moves
// a little later).
bool attendreGeometrie(QWindow &fenetre, QRect attendu)
{
    QElapsedTimer chrono;
    chrono.start();
    while (fenetre.geometry() != attendu && chrono.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Read once more after the loop, so running out of the two seconds gives false and a match on
    // the last turn still gives true.
    return fenetre.geometry() == attendu;
}

} // namespace

TEST(EnregistreurDeBornes, UneRafaleDeDeplacementsDonneUneEcritureEnBaseEtUneDansLeFichier)
{
    QTemporaryDir dossier;
    auto db = TorvDb::open(dossier.path());
    // In this mode a write is queued and not carried out at once, which is what lets the test look
    // at gestesEnAttente below.
    db->poserModeDiffere(true);
    int ecrituresEnBase = 0; // each queued deferred write wakes the writer once
    db->poserReveil([&] { ++ecrituresEnBase; });

    QQuickWindow fenetre;
    fenetre.setFlags(Qt::Window | Qt::FramelessWindowHint);
    fenetre.setGeometry(50, 30, 1180, 740);
    fenetre.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
    // Lets the events of the first showing pass before the saver exists, so that they do not count
    // as moves.
    patienter(100);

    EnregistreurDeBornes enregistreur(&fenetre, *db, dossier.path());
    QSignalSpy enregistrements(&enregistreur, &EnregistreurDeBornes::enregistre);
    // Five moves and a resize, 80 ms apart: 480 ms in all, never 600 ms of calm.
    QElapsedTimer rafale;
    rafale.start();
    for (int i = 1; i <= 5; ++i) {
        fenetre.setPosition(50 + 10 * i, 30 + 5 * i);
        patienter(80);
    }
    fenetre.resize(1300, 800);
    // The last of the five moves is 50 + 10 x 5 and 30 + 5 x 5, hence 100, 55.
    ASSERT_TRUE(attendreGeometrie(fenetre, QRect(100, 55, 1300, 800)));
    // Checks the test's own premise: on a machine so slow that the burst outlasts the debounce, a
    // save could rightly have happened, and the count of zero below would prove nothing.
    ASSERT_LT(rafale.elapsed(), EnregistreurDeBornes::kAttenteMs);
    EXPECT_EQ(enregistrements.count(), 0);

    // Longer than the debounce, counted from the last change, with a margin for the write itself.
    patienter(900);
    EXPECT_EQ(enregistrements.count(), 1);
    EXPECT_EQ(ecrituresEnBase, 1);
    const QString attendu = QString::fromLatin1(R"({"w":1300.0,"h":800.0,"x":100.0,"y":55.0,"max":false})");
    // Compared as exact text: the numbers are written with a decimal part, and the database must
    // hold the same string as the file.
    EXPECT_EQ(lireFichier(cheminBornes(dossier.path())), attendu);
    ASSERT_EQ(db->gestesEnAttente().size(), 1u);
    EXPECT_EQ(db->gestesEnAttente().front().cle, QStringLiteral("kv:window_bounds"));
    // The write is still queued here, yet reading the key already gives the new value.
    EXPECT_EQ(db->getKv(kCleBornes), attendu);

    // A later move is saved again, alone.
    fenetre.setPosition(200, 100);
    patienter(900);
    EXPECT_EQ(enregistrements.count(), 2);
    EXPECT_EQ(ecrituresEnBase, 2);
    // Read back through the parser this time, which shows that the file written can be loaded
    // again. The size of the earlier resize is kept along with the new position.
    EXPECT_EQ(lireBornes(lireFichier(cheminBornes(dossier.path()))),
              (BornesSauvees{{1300, 800}, QPoint(200, 100), false}));
}

TEST(EnregistreurDeBornes, LeFichierDisparuEstRefaitDepuisLaCopieEnBase)
{
    QTemporaryDir dossier;
    const QString chemin = cheminBornes(dossier.path());
    const QString copie = QString::fromLatin1(R"({"w":1400.0,"h":900.0,"x":12.0,"y":34.0,"max":true})");
    auto db = TorvDb::open(dossier.path());

    restaurerFichierBornes(*db, dossier.path()); // nothing to restore from
    EXPECT_FALSE(QFile::exists(chemin));

    db->setKv(kCleBornes, copie);
    // With a copy in the database and no file, the text is put back unchanged, not parsed and
    // written anew.
    restaurerFichierBornes(*db, dossier.path());
    EXPECT_EQ(lireFichier(chemin), copie);

    // A file that exists is the newer truth and stays.
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(R"({"w":"1200"})");
    f.close();
    restaurerFichierBornes(*db, dossier.path());
    // Existence alone decides. This content is not valid bounds, since the width is a string, and
    // it is still not replaced by the good copy in the database; reading it as bounds gives
    // nothing.
    EXPECT_EQ(lireFichier(chemin), QString::fromLatin1(R"({"w":"1200"})"));
    EXPECT_EQ(lireFichierBornes(dossier.path()), std::nullopt);
}

TEST(EcranDePanne, MontreLeTitreLErreurSelectionnableEtLeConseil)
{
    FenetreQml fenetre(R"(
        import QtQuick
        import QtQuick.Window
        import Quelso
        Window {
            width: 1180; height: 740; visible: true; color: "#0B0A0F"
            EcranDePanne { message: "sqlite 14 (code 14) : unable to open database file" }
        })");
    ASSERT_TRUE(fenetre.ok()) << qPrintable(fenetre.erreurs());
    EXPECT_EQ(fenetre.item(QStringLiteral("titreDePanne"))->property("text").toString(),
              QStringLiteral("QUELSO ne peut pas demarrer"));
    QQuickItem *message = fenetre.item(QStringLiteral("messageDePanne"));
    EXPECT_EQ(message->property("text").toString(),
              QStringLiteral("sqlite 14 (code 14) : unable to open database file"));
    // Together these two let the user select the error text to copy it, without being able to
    // change it.
    EXPECT_TRUE(message->property("selectByMouse").toBool());
    EXPECT_TRUE(message->property("readOnly").toBool());
    EXPECT_EQ(fenetre.item(QStringLiteral("conseilDePanne"))->property("text").toString(),
              QStringLiteral("Le detail est dans quelso.log, a cote de la base."));
    QQuickItem *icone = fenetre.item(QStringLiteral("iconeDePanne"));
    EXPECT_EQ(icone->width(), 46);

    const QImage image = capturerFenetre(fenetre.fenetre());
    enregistrerCapture(image, QStringLiteral("ecran_de_panne"));
    ASSERT_FALSE(image.isNull());
    // The ring's left edge, on the icon's middle line, is the error red.
    const QPointF centre = icone->mapToScene(QPointF(23, 23));
    // From the centre back 23 to the left edge, then 46 x 2 / 24 + 2, about 5.8 pixels inwards, to
    // land on the ring's stroke and not on its edge.
    EXPECT_TRUE(pixelProche(image, qRound(centre.x() - 23 + 46 * 2.0 / 24 + 2), qRound(centre.y()), QColor(0xFF, 0x5C, 0x5C), 40));
    EXPECT_TRUE(pixelProche(image, 10, 10, QColor(0x0B, 0x0A, 0x0F)));
}

TEST(TorvSplash, LaNoteNeParaitQuePendantUneMontee)
{
    FenetreQml fenetre(R"(
        import QtQuick
        import QtQuick.Window
        import Quelso
        Window {
            width: 1180; height: 740; visible: true
            TorvSplash { objectName: "sans" }
            TorvSplash { objectName: "avec"; note: "Mise à jour de la base…" }
        })");
    ASSERT_TRUE(fenetre.ok()) << qPrintable(fenetre.erreurs());
    const auto note = [&](const QString &ecran) {
        // Searched under one splash at a time, because both hold an item with this same object
        // name. The item exists even without a note and is merely hidden, so isVisible can be
        // asked in both cases.
        return fenetre.item(ecran)->findChild<QQuickItem *>(QStringLiteral("noteDeLancement"));
    };
    EXPECT_FALSE(note(QStringLiteral("sans"))->isVisible());
    EXPECT_TRUE(note(QStringLiteral("avec"))->isVisible());
    EXPECT_EQ(note(QStringLiteral("avec"))->property("text").toString(), QStringLiteral("Mise à jour de la base…"));
}

TEST(TorvSplash, UneRacineSombreEnAnglaisDansLeCadreDeLaFenetre)
{
    // French is set first, so that the en_US locale expected below cannot simply come from the
    // program's language.
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    FenetreQml fenetre(R"(
        import QtQuick
        import QtQuick.Window
        import Quelso
        Window {
            width: 1180; height: 740; visible: true
            TorvSplash { objectName: "splash" }
        })");
    ASSERT_TRUE(fenetre.ok()) << qPrintable(fenetre.erreurs());
    QQuickItem *splash = fenetre.item(QStringLiteral("splash"));
    // The toolkit's own texts in US English, whatever the program's language.
    EXPECT_EQ(splash->property("locale").value<QLocale>().name(), QStringLiteral("en_US"));
    // Read as a plain QObject and by property name, so the test needs no private toolkit type.
    const auto palette = splash->property("palette").value<QObject *>();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->property("window").value<QColor>(), QColor(0x0B, 0x0A, 0x0F));
    // Its single page inside the window frame: the window buttons are there.
    QQuickItem *cadre = splash->findChild<QQuickItem *>(QStringLiteral("cadreDuSplash"));
    ASSERT_NE(cadre, nullptr);
    EXPECT_NE(cadre->findChild<QQuickItem *>(QStringLiteral("coinQuiSeRetire")), nullptr);
    EXPECT_TRUE(cadre->isAncestorOf(splash->findChild<QQuickItem *>(QStringLiteral("compositionDeLancement"))));
}

// ---- the whole sequence in this process, with the program's parts recorded ----------

namespace {

QFuture<void> echecHorsDuFil(const QString &texte)
{
    // The exception is stored between start and finish, so the future is handed back already
    // finished and failed. Whoever waits on it gets the exception at once, with no thread
    // involved.
    QPromise<void> promesse;
    promesse.start();
    promesse.setException(std::make_exception_ptr(ErreurEtat(texte)));
    promesse.finish();
    return promesse.future();
}

// What start-up calls of the program, as a case sees it: every call noted in
// order with what it was given, and nothing else done unless the case asks.
class SuiteDuTest final : public SuiteDuDemarrage {
public:
    void observerSql(double, const QString &, const std::optional<QString> &) override {}
    void marquerFilDeLInterface() override { appels << QStringLiteral("fil"); }
    void interrompreLesTravaux() override {}
    QFuture<void> renormaliser(const QString &chemin) override
    {
        // Only the file name is noted, since the folder is temporary and changes with each run.
        appels << QStringLiteral("renormaliser ") + QFileInfo(chemin).fileName();
        return echecDeRenormalisation ? echecHorsDuFil(*echecDeRenormalisation) : QtFuture::makeReadyFuture();
    }
    void chargerEtiquettesMemorisees(Connexion &) override { appels << QStringLiteral("etiquettes"); }
    void verifierProjection(TorvDb &db) override
    {
        // The mode is noted as 1 or 0, so the list of calls also proves that deferred writing was
        // on by this step. The call is noted before the throw, so a failing step still appears in
        // the list.
        appels << QStringLiteral("projection ") + QString::number(db.modeDiffere());
        if (echecDeProjection)
            throw ErreurEtat(*echecDeProjection);
    }
    bool estTelevision() override
    {
        appels << QStringLiteral("televiseur");
        return television;
    }
    std::optional<QFuture<int>> prechaufferLeGpu(std::function<bool()> arret) override
    {
        appels << QStringLiteral("prechauffage");
        // Kept so that the test can call it after start-up and see whether it follows a change of
        // profile.
        arretDuPrechauffage = std::move(arret);
        // An arbitrary value that the test looks for later, to recognise this very future.
        return QtFuture::makeReadyFuture(7);
    }
    bool profilEntre() override { return entre; }
    void creerConteneur(const ValeursDuConteneur &v, QQmlEngine &) override
    {
        appels << QStringLiteral("conteneur");
        valeurs = v;
    }
    void apresLaPremiereImage() override {}

    QStringList appels;
    // The two failures travel differently: this one comes back inside the future, while
    // echecDeProjection is thrown straight from the call.
    std::optional<QString> echecDeRenormalisation;
    std::optional<QString> echecDeProjection;
    bool television = false;
    bool entre = false;
    std::function<bool()> arretDuPrechauffage;
    ValeursDuConteneur valeurs;
};

// Runs start-up in this process on a data folder of its own, with what a case
// asks of the program's parts, and puts everything back afterwards.
class DemarrageIci : public ::testing::Test {
protected:
    void SetUp() override
    {
        xdgAvant_ = qgetenv("XDG_DATA_HOME");
        // Must be set before Demarrage is built, since the data folder is found from this variable
        // and the two names below. The log and the database then land in this fixture's temporary
        // folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(donnees_.path()));
        // The names that make the application folder, as the program sets them.
        nomAvant_ = QCoreApplication::applicationName();
        organisationAvant_ = QCoreApplication::organizationName();
        QCoreApplication::setApplicationName(QStringLiteral("Quelso"));
        QCoreApplication::setOrganizationName(QStringLiteral("Quelso"));
    }
    void TearDown() override
    {
        // Destroyed first, while the folder, the names and the log are still the ones it ran with.
        demarrage_.reset();
        qputenv("XDG_DATA_HOME", xdgAvant_);
        QCoreApplication::setApplicationName(nomAvant_);
        QCoreApplication::setOrganizationName(organisationAvant_);
        // These three are shared by the whole process, so they are put back to neutral for the
        // tests that follow.
        Televiseur::definir(false);
        installerJournal(std::nullopt);
        publierDossierDuJournal(std::nullopt);
    }

    QString dossierApplication() const { return QDir(donnees_.path()).filePath(QStringLiteral("Quelso/Quelso")); }
    QStringList journal() const { return lignesDuJournal(dossierApplication()); }

    // Starts and waits until a line holds `fin`.
    bool lancerJusqua(const QString &fin)
    {
        demarrage_ = std::make_unique<Demarrage>(suivi_, chien_, suite_);
        // Start-up is a coroutine, so this returns before it is done. It goes on as the loop below
        // processes events, and the task is kept in the fixture meanwhile.
        tache_.emplace(demarrage_->lancer());
        QElapsedTimer chrono;
        chrono.start();
        while (chrono.elapsed() < 15000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // The log file is the only signal of progress used here. A line that never comes ends
            // the wait after 15 s with false, and the caller's ASSERT stops the test.
            if (journalContient(dossierApplication(), fin))
                return true;
        }
        return false;
    }

    QTemporaryDir donnees_;
    SuiviDesEtapes suivi_;
    SurveillanceFactice surveillance_;
    // Takes surveillance_ in its initialiser, so it has to be declared after it: members are built
    // in the order they are declared.
    ChienDeGarde chien_{surveillance_, std::chrono::seconds(40)};
    SuiteDuTest suite_;
    // Declared after the parts handed to its constructor, so that it never outlives them.
    std::unique_ptr<Demarrage> demarrage_;
    std::optional<QCoro::Task<>> tache_;

private:
    QByteArray xdgAvant_;
    QString nomAvant_;
    QString organisationAvant_;
};

} // namespace

TEST_F(DemarrageIci, LesPartiesSuivantesSontAppeleesDansLOrdreAvecLeursValeurs)
{
    // This failure must not stop start-up: the calls expected below go on from the labels to the
    // container.
    suite_.echecDeRenormalisation = QStringLiteral("regles de noms illisibles");
    suite_.television = true;

    ASSERT_TRUE(lancerJusqua(QStringLiteral("demarrage: logo affiche pendant ")));
    // The order is the point. GPU warming begins before the interface thread is marked, and the
    // container comes last, once the television answer is known.
    EXPECT_EQ(suite_.appels, (QStringList{QStringLiteral("prechauffage"), QStringLiteral("fil"),
                                          QStringLiteral("renormaliser torv.sqlite"), QStringLiteral("etiquettes"),
                                          QStringLiteral("projection 1"), QStringLiteral("televiseur"),
                                          QStringLiteral("conteneur")}));
    EXPECT_EQ(suite_.valeurs.dossierBase, dossierApplication());
    EXPECT_FALSE(suite_.valeurs.dossierTemporaire.isEmpty());
    // The container receives the very database that start-up opened, not a second handle on the
    // same file.
    EXPECT_EQ(suite_.valeurs.db, demarrage_->db());
    EXPECT_TRUE(Televiseur::estTelevision());
    ASSERT_TRUE(prechauffageLance().has_value());
    EXPECT_EQ(prechauffageLance()->result(), 7);
    // The stop condition reads the profile state at each call: false now, true once entre changes,
    // with the same callback.
    EXPECT_FALSE(suite_.arretDuPrechauffage());
    suite_.entre = true;
    EXPECT_TRUE(suite_.arretDuPrechauffage());
    // A missing count is taken as 0 and fails the check like a count of zero.
    EXPECT_GE(imagesDepuisLeLogo().value_or(0), 1);

    // The failed renormalisation is logged with where it was made, and start-up went on.
    const QStringList lignes = journal();
    const qsizetype i = lignes.indexOf(
        QStringLiteral("renormalisation: ECHEC au demarrage (ErreurEtat : regles de noms illisibles)"));
    ASSERT_GE(i, 0) << qPrintable(lignes.join(QLatin1Char('\n')));
    // The line after the failure is a stack frame, indented by three spaces. If the log ended
    // there, value() would give an empty string and the check would fail without reading out of
    // range.
    EXPECT_TRUE(lignes.value(i + 1).startsWith(QStringLiteral("   ") + marqueurDuProgramme()));
    EXPECT_TRUE(lignes.filter(QStringLiteral("estTelevision=true")).size() == 1);
    // The application root is what the window shows now, in place of the splash.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto racines = demarrage_->fenetre()->findChildren<QQuickItem *>();
    EXPECT_TRUE(std::any_of(racines.begin(), racines.end(), [](QQuickItem *item) {
        // Only the end of the class name is compared, which leaves room for a namespace in front.
        // The root must also hold the focus, not merely exist.
        return QByteArray(item->metaObject()->className()).endsWith("RacineDuFocus") && item->hasFocus();
    }));
    EXPECT_EQ(demarrage_->fenetre()->findChild<QQuickItem *>(QStringLiteral("noteDeLancement")), nullptr);
}

TEST_F(DemarrageIci, UneEtapeQuiEchoueRemplaceLeLancementParLEcranDePanne)
{
    // Unlike the renormalisation failure above, this one ends start-up.
    suite_.echecDeProjection = QStringLiteral("projection introuvable");
    ASSERT_TRUE(lancerJusqua(QStringLiteral("DEMARRAGE ECHOUE")));
    // The log line carries both the step's name and the error text, and the screen below shows the
    // error text alone.
    EXPECT_TRUE(journal().contains(
        QStringLiteral("DEMARRAGE ECHOUE a l etape \"projection des oeuvres\" : projection introuvable")));
    // The logo line belongs to a start-up that succeeded, so it must be absent here.
    EXPECT_TRUE(journal().filter(QStringLiteral("logo affiche")).isEmpty());
    QQuickWindow *fenetre = demarrage_->fenetre();
    ASSERT_NE(fenetre, nullptr);
    // Removes the launch screen that was only scheduled for deletion, before looking for what is
    // left of it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *message = fenetre->findChild<QQuickItem *>(QStringLiteral("messageDePanne"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->property("text").toString(), QStringLiteral("projection introuvable"));
    // Nothing of the launch screen is left under it.
    EXPECT_EQ(fenetre->findChild<QQuickItem *>(QStringLiteral("noteDeLancement")), nullptr);
    // The same window stays open with the crash screen in it, so the user can read the message.
    EXPECT_TRUE(fenetre->isVisible());
}
