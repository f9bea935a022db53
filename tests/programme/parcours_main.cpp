// labels: ui
// The end-to-end suite's own main: the program runs exactly as its entry point
// runs it (the same function, hooks and start-up steps, the real window), and
// GoogleTest runs inside its event loop, one road per process (chosen with
// --gtest_filter), against a loopback panel made before the program starts.
// The program's data folder is a fresh one; the account and metadata service is
// a refused port, which the program must cope with.
#include "app/demarrage.h"
#include "app/programme.h"
#include "l10n/localisation.h"
#include "programme/parcours.h"
#include "support/capture_gui.h"
#include "support/ecran_prive.h"
#include "support/journal_de_test.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>

Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

namespace quelso::test {

namespace {

std::unique_ptr<PanelDuParcours> lePanel;

} // namespace

PanelDuParcours &panel() { return *lePanel; }

QStringList journalDuProgramme() { return lignesDuJournal(dossierDeLApplication()); }

// The messages of start-up, or of what happened between two steps, fall to the next step.
void Parcours::SetUp() {}

void Parcours::TearDown()
{
    QCoreApplication::processEvents();
    const QStringList messages = GardeDesMessagesQml::prendre();
    EXPECT_TRUE(messages.isEmpty()) << "QML messages during this step:\n"
                                    << messages.join(QLatin1Char('\n')).toStdString();
}

bool Parcours::attendreEmplacement(const QString &emplacement, int ms)
{
    return attendreQue([&] { return Pilote::emplacement() == emplacement; }, ms);
}

bool Parcours::attendreEmplacementQui(const std::function<bool(const QString &)> &condition, int ms)
{
    return attendreQue([&] { return condition(Pilote::emplacement()); }, ms);
}

std::string Parcours::finDuJournal(int lignes)
{
    const QStringList tout = journalDuProgramme();
    return "\n--- log ---\n" + tout.mid(std::max<qsizetype>(0, tout.size() - lignes)).join(QLatin1Char('\n')).toStdString();
}

void Parcours::capturer(const QString &nom)
{
    // Two frames, so that what the last event changed is drawn.
    QQuickWindow *f = Pilote::fenetre();
    if (f) {
        CompteurDImages compteur(f);
        compteur.attendreUneImage(2000);
        compteur.attendreUneImage(2000);
    }
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_suite();
    const QString route = info ? QString::fromUtf8(info->name()).toLower() : QStringLiteral("parcours");
    const QString langue = L10n::instance() ? L10n::instance()->langue() : QStringLiteral("xx");
    Pilote::capturer(route + QLatin1Char('-') + nom + QLatin1Char('-') + langue);
}

} // namespace quelso::test

int main(int argc, char **argv)
{
    using namespace quelso;
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    // A display of its own: the other test programs' windows run beside it.
    test::EcranPrive ecran;
    const std::string affichage = ecran.demarrer();
    if (affichage.empty()) {
        std::cerr << "test: no X display of its own (Xvfb did not start)" << std::endl;
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(affichage));
    qputenv("QT_QPA_PLATFORM", "xcb");

    // A fresh data folder for this road, whatever the session gives.
    QTemporaryDir donnees;
    qputenv("XDG_DATA_HOME", donnees.path().toLocal8Bit());
    // The interface starts in English, whatever the machine's language; the
    // roads switch it to French and back themselves. QUELSO_PARCOURS_LANGUE=fr
    // starts it in French, for a look at the screens in that language (the
    // steps find some items by their English text and fail there).
    qputenv("LANGUAGE", qEnvironmentVariable("QUELSO_PARCOURS_LANGUE", QStringLiteral("en")).toLatin1());
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("LANG", "C.UTF-8");
    // The discard port, where nobody listens: the service refuses every connection.
    qputenv("QUELSO_SERVICE_DE_COMPTE", QByteArrayLiteral("http://127.0.0.1:9"));

    try {
        test::lePanel = std::make_unique<test::PanelDuParcours>();
    } catch (const std::exception &e) {
        std::cerr << "panel: " << e.what() << std::endl;
        return 1;
    }

    test::GardeDesMessagesQml::installer();
    int resultat = 1;
    AccrochesDuProgramme accroches;
    accroches.avantLaBoucle = [&resultat] {
        QTimer::singleShot(0, [&resultat] {
            resultat = RUN_ALL_TESTS();
            QCoreApplication::exit(resultat);
        });
    };
    const int code = executerLeProgramme(argc, argv, accroches);
    test::lePanel.reset();
    // What the program says while it quits counts too.
    const QStringList fin = test::GardeDesMessagesQml::prendre();
    if (!fin.isEmpty()) {
        std::cerr << "QML messages while quitting:\n" << fin.join(QLatin1Char('\n')).toStdString() << std::endl;
        return 1;
    }
    return resultat != 0 ? resultat : code;
}
