// labels: ui db
// The update offer in a real window: its sentence in both languages, skipping
// (stored under "maj_ignoree" in a real database), a failing opener and a
// non-web address (the address shown, the buttons renamed), a working opener
// closing it; driven by real keys and clicks.
#include "app/couches.h"
#include "app/fenetre_maj.h"
#include "app/reglages_interface.h"
#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "design/polices.h"
#include "platform/focus_crochets_gui.h"
#include "platform/ouvreur_de_liens_gui.h"
#include "support/capture_gui.h"
#include "support/fenetre_qml_gui.h"
#include "support/journal_de_test.h"

#include <QCoroTask>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Drives the offer from outside: each test opens a window built from this scene, has the fixture
// start afficherFenetreMaj on the item named "page", waits for the dialog's items by object name,
// then presses a key or clicks. The outcome is read from the flag ouvrir returns, the key-value
// store, the addresses the fake opener recorded and the journal. Opener, language and remote mode
// are shared by the whole process, so the fixture resets them between tests.
const QByteArray scene = R"(
import QtQuick
import Quelso
Window {
    width: 1000; height: 640; color: "#0B0A0F"
    flags: Qt.Window | Qt.FramelessWindowHint
    TorvSalon {
        anchors.fill: parent
        RacineDuFocus {
            anchors.fill: parent
            focus: true
            TorvCadreFenetre {
                anchors.fill: parent
                focus: true
                Item { objectName: "page"; anchors.fill: parent; focus: true }
            }
        }
    }
})";

// Gives a preset answer and records each address in a list it does not own: appels must be set
// before the first call, and the list must outlive the opener.
struct OuvreurFactice : OuvreurDeLiens {
    bool reponse = false;
    QList<QUrl> *appels;
    bool ouvrir(const QUrl &url) override
    {
        appels->append(url);
        return reponse;
    }
};

class FenetreMaj : public AvecJournal {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        AvecJournal::SetUp();
        db_ = TorvDb::open(chemin() + QStringLiteral("/q.db"), ConnexionInstrumentee::enveloppe(),
                           TorvDb::Recuperation::permise);
        // A test that an ASSERT ends early can leave the remote mode on, so each one starts with
        // it off.
        ModeTelecommande::definir(false);
        // French is the baseline: the tests that set no language compare against French labels.
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    }
    void TearDown() override
    {
        // The fake points into appels_, so it is dropped while the fixture still exists.
        OuvreurDeLiens::remplacer(nullptr);
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        // The database file lies under chemin(), so it is closed before the base class tears down.
        db_.reset();
        AvecJournal::TearDown();
    }
    void ouvreur(bool reponse)
    {
        auto o = std::make_unique<OuvreurFactice>();
        o->reponse = reponse;
        o->appels = &appels_;
        OuvreurDeLiens::remplacer(std::move(o));
    }
    // Opens the offer; the flag turns true when it closes.
    std::shared_ptr<bool> ouvrir(FenetreQml &f, MiseAJour maj)
    {
        // The callback holds its own share of the flag, so a dialog closing after the caller has
        // returned still writes to live memory.
        auto fini = std::make_shared<bool>(false);
        QCoro::connect(afficherFenetreMaj(f.item("page"), std::move(maj), *db_, false), qApp,
                       [fini] { *fini = true; });
        return fini;
    }
    // The item is dereferenced unchecked: wait until it exists before calling this.
    static QString texte(FenetreQml &f, const char *nom) { return f.item(nom)->property("text").toString(); }
    // Where the screenshots go: QUELSO_CAPTURES when set (to look at them), else the test's folder.
    QString captures() const
    {
        return qEnvironmentVariableIsSet("QUELSO_CAPTURES") ? qEnvironmentVariable("QUELSO_CAPTURES") : chemin();
    }
    // Labels in the order of the dialog's "actions" list. The tests pair that order with the
    // buttons: action0 skips, action1 puts off, action2 updates.
    static QStringList libelles(FenetreQml &f)
    {
        QStringList l;
        for (const QVariant &a : f.item("fenetreMaj")->property("actions").toList())
            l << a.toMap().value(QStringLiteral("texte")).toString();
        return l;
    }
    // Clicks the item's centre once the dialog has stopped moving (it grows in,
    // and grows again when the address shows).
    static void cliquer(FenetreQml &f, QQuickItem *item)
    {
        // No item centre is expected at this point, so the first pass cannot count as stable and
        // at least two readings are compared.
        QPointF avant(-1, -1);
        attendreQue([&] {
            const QPointF ici = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            // Two equal positions 50 ms apart are not enough alone, since the scale must also be
            // back to exactly 1.0. The wait below runs the event loop, which lets the animation
            // advance between readings.
            const bool stable = ici == avant && f.item("fenetreMaj")->scale() == 1.0;
            avant = ici;
            QTest::qWait(50);
            return stable;
        });
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    std::unique_ptr<TorvDb> db_;
    QList<QUrl> appels_;
};

// The 74 is the build, and it is what skipping stores; the version text only appears in the
// sentence and the journal.
const MiseAJour kMaj{QStringLiteral("1.45.0"), 74, QStringLiteral("https://quelso.example/dl/1.45.0"),
                     QStringLiteral("Corrections du guide.")};

} // namespace

// Runs the same offer once per language, with notes in the French row and none in the English one,
// so the notes block is checked both shown and hidden.
TEST_F(FenetreMaj, LaPhraseDesVersionsDansLesDeuxLangues)
{
    struct Cas {
        const char *langue;
        std::optional<QString> notes;
        QString phrase, titre, ignorer, plusTard, mettre;
    };
    const Cas table[] = {
        {"fr", kMaj.notes, QStringLiteral("QUELSO 1.45.0 est disponible. Vous utilisez la 1.44.2."),
         QStringLiteral("Mise à jour disponible"), QStringLiteral("Ignorer cette version"),
         QStringLiteral("Plus tard"), QStringLiteral("Mettre à jour")},
        {"en", std::nullopt, QStringLiteral("QUELSO 1.45.0 is available. You are running 1.44.2."),
         QStringLiteral("Update available"), QStringLiteral("Skip this version"), QStringLiteral("Later"),
         QStringLiteral("Update")},
    };
    for (const Cas &c : table) {
        SCOPED_TRACE(c.langue);
        // Set before the window is built, so that its texts are created in this row's language.
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(c.langue), QStringLiteral("auto"));
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        MiseAJour maj = kMaj;
        maj.notes = c.notes;
        auto fini = ouvrir(f, maj);
        // action2 is the last of the three buttons; its presence means the row can be read.
        ASSERT_TRUE(attendreQue([&] { return f.item("phraseDesVersions") && f.item("action2"); }));
        EXPECT_EQ(texte(f, "phraseDesVersions"), c.phrase);
        EXPECT_EQ(texte(f, "titre"), c.titre);
        EXPECT_EQ(f.item("notes")->isVisible(), c.notes.has_value());
        EXPECT_EQ(libelles(f), (QStringList{c.ignorer, c.plusTard, c.mettre}));
        EXPECT_FALSE(f.item("adresse")->isVisible());
        // Lets the opening animation finish so the screenshot shows the dialog at rest.
        QTest::qWait(400);
        capturerFenetre(f.fenetre()).save(captures() + QStringLiteral("/fenetre_maj_%1.png").arg(QLatin1String(c.langue)));
        // Escape dismisses it and stores nothing.
        f.taper(Qt::Key_Escape);
        EXPECT_TRUE(attendreQue([&] { return *fini; }));
        EXPECT_FALSE(db_->getKv(QStringLiteral("maj_ignoree")).has_value());
    }
}

// Skipping must store the build and close without opening the address.
TEST_F(FenetreMaj, IgnorerRetientLeBuild)
{
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    // The opener would accept, so an address opened by mistake would show up in appels_ instead of
    // failing quietly.
    ouvreur(true);
    auto fini = ouvrir(f, kMaj);
    ASSERT_TRUE(attendreQue([&] { return f.item("action0") != nullptr; }));
    QTest::qWait(300);
    cliquer(f, f.item("action0"));
    ASSERT_TRUE(attendreQue([&] { return *fini; }));
    EXPECT_EQ(db_->getKv(QStringLiteral("maj_ignoree")), QStringLiteral("74"));
    EXPECT_TRUE(journalContient(QStringLiteral("maj: version 1.45.0 ignoree")));
    EXPECT_TRUE(appels_.isEmpty());
}

// Each row must end the same way on screen: dialog still open, address shown as given, buttons
// renamed. Only the number of opener calls differs, 1 for the refused web address and 0 for the
// others, which are turned down before the opener is asked.
TEST_F(FenetreMaj, UneOuvertureManqueeMontreLAdresse)
{
    // A refusing opener, and addresses that never reach it.
    struct Cas {
        const char *nom;
        QString url;
        bool appele;
    };
    const Cas table[] = {
        {"refused", kMaj.url, true},
        {"local file", QStringLiteral("file:///etc/passwd"), false},
        {"no scheme", QStringLiteral("quelso.example/dl"), false},
        {"other scheme", QStringLiteral("javascript:alert(1)"), false},
    };
    for (const Cas &c : table) {
        SCOPED_TRACE(c.nom);
        // The rows share the fixture's list, so without this the refused row's call would be
        // counted in the next one.
        appels_.clear();
        ouvreur(false);
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        // Must come before the dialog opens, because the initial focus awaited below depends on
        // it.
        ModeTelecommande::definir(true);
        MiseAJour maj = kMaj;
        maj.url = c.url;
        auto fini = ouvrir(f, maj);
        // With the remote, "Mettre à jour" has the focus first; OK presses it.
        ASSERT_TRUE(attendreQue([&] { return f.item("action2") && f.item("action2")->hasActiveFocus(); }))
            << (f.focus() ? f.focus()->metaObject()->className() : "none") << " " << (f.focus() ? f.focus()->objectName().toStdString() : "");
        f.taper(Qt::Key_Return);
        ASSERT_TRUE(attendreQue([&] { return f.item("adresse")->isVisible(); }));
        EXPECT_FALSE(*fini);
        EXPECT_EQ(texte(f, "adresse"), c.url);
        EXPECT_EQ(appels_.size(), c.appele ? 1 : 0);
        // Nothing here empties the journal between rows; the address at the end of the line ties
        // it to the current one.
        EXPECT_TRUE(journalContient(QStringLiteral("maj: ECHEC rien pour ouvrir ") + c.url));
        EXPECT_EQ(libelles(f), (QStringList{QStringLiteral("Ignorer cette version"), QStringLiteral("Fermer"),
                                            QStringLiteral("Réessayer")}));
        // One picture is enough, and the file name is the same for every row.
        if (c.appele) {
            QTest::qWait(300);
            capturerFenetre(f.fenetre()).save(captures() + QStringLiteral("/fenetre_maj_echec.png"));
        }
        // "Fermer" closes and stores nothing.
        cliquer(f, f.item("action1"));
        EXPECT_TRUE(attendreQue([&] { return *fini; }));
        EXPECT_FALSE(db_->getKv(QStringLiteral("maj_ignoree")).has_value());
        ModeTelecommande::definir(false);
    }
}

// With an opener that accepts, one click on the update button must hand over the address once and
// close the dialog.
TEST_F(FenetreMaj, UneOuvertureReussieFerme)
{
    ouvreur(true);
    FenetreQml f(scene);
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    auto fini = ouvrir(f, kMaj);
    ASSERT_TRUE(attendreQue([&] { return f.item("action2") != nullptr; }));
    QTest::qWait(300);
    cliquer(f, f.item("action2"));
    ASSERT_TRUE(attendreQue([&] { return *fini; }));
    // Fatal because front() on an empty list is undefined; a second entry would mean one click
    // opened the address twice.
    ASSERT_EQ(appels_.size(), 1);
    EXPECT_EQ(appels_.front(), QUrl(kMaj.url));
    EXPECT_TRUE(journalContient(QStringLiteral("maj: ") + kMaj.url + QStringLiteral(" ouvert dans le navigateur")));
}
