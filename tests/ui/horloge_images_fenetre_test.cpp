// labels: ui
// The frame and lifecycle layers on a real window under Xvfb (threaded render
// loop), and the frame instrument fed by them.
#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "platform/instrument.h"
#include "platform/cycle_de_vie_gui.h"
#include "platform/horloge_images_gui.h"
#include "platform/mesures_systeme.h"
#include "support/fenetre_qml_gui.h"

#include <QCoroTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace quelso;
using namespace quelso::test;

namespace {

// The animation never ends, so the scene keeps changing and Qt keeps producing frames. The tests
// wait on frame counts and frame callbacks, and with a still scene those waits could run to their
// limits.
const QByteArray kFenetreAnimee = R"(
import QtQuick
Window {
    width: 320; height: 200; visible: true; color: "#202020"
    Rectangle {
        width: 40; height: 40; color: "orange"
        NumberAnimation on x { from: 0; to: 280; duration: 400; loops: Animation.Infinite }
    }
}
)";

TEST(HorlogeDImagesFenetre, ImagesNumeroteesMinuteesEtRappelsALeurPlace)
{
    FenetreQml fenetre(kFenetreAnimee);
    ASSERT_TRUE(fenetre.ok()) << fenetre.erreurs().toStdString();
    auto *horloge = new HorlogeDImagesQt(fenetre.fenetre());

    std::vector<MinutageImage> minutages;
    std::set<qint64> finies;
    QStringList vu;
    // Timings arrive in batches, between frames, so a batch may describe frames already past. They
    // are matched to their frame by numero, not by the moment they arrive.
    horloge->surMinutages([&](const std::vector<MinutageImage> &lot) {
        EXPECT_TRUE(horloge->horsImage());
        minutages.insert(minutages.end(), lot.begin(), lot.end());
    });
    // The numbers kept here are the reference for the rest of the test: a frame counts as built
    // once its number is in finies.
    horloge->aChaqueImage([&](qint64 vsync) {
        EXPECT_EQ(horloge->phase(), PhaseDImage::construction);
        EXPECT_GT(vsync, 0);
        finies.insert(horloge->numeroImage());
    });
    qint64 debut = -1;
    // Registered once and expected to run for one frame only. The two callbacks nested in it are
    // registered while that frame is starting, which is what gives "this frame" and "the next"
    // their meaning.
    horloge->auDebutDeLImage([&](qint64) {
        EXPECT_EQ(horloge->phase(), PhaseDImage::debutDImage);
        debut = horloge->numeroImage();
        vu << "debut";
        horloge->apresCetteImage([&] {
            EXPECT_EQ(horloge->phase(), PhaseDImage::apresImage);
            EXPECT_TRUE(finies.count(debut));
            vu << "apres";
        });
        // The number must be strictly greater than debut: running at the end of the same frame
        // would not do.
        horloge->apresLImageSuivante([&] {
            EXPECT_GT(horloge->numeroImage(), debut);
            vu << "suivante";
        });
    });
    bool tache = false;
    horloge->apresLaTacheCourante([&] { tache = true; });

    // Twenty timings span many frames, so a callback that wrongly ran again would push vu past
    // three entries. The exact size and the list compared below both catch that.
    EXPECT_TRUE(attendreQue([&] { return minutages.size() >= 20 && vu.size() == 3; }, 10000));
    EXPECT_TRUE(tache);
    EXPECT_EQ(vu, QStringList({"debut", "apres", "suivante"}));
    EXPECT_TRUE(horloge->horsImage());
    // Starting at -1 lets a first frame numbered 0 pass. The strict comparison then rules out a
    // frame reported twice or out of order, across batches too.
    qint64 precedent = -1;
    for (const MinutageImage &m : minutages) {
        EXPECT_GT(m.numero, precedent);
        precedent = m.numero;
        EXPECT_TRUE(finies.count(m.numero)) << m.numero;
        EXPECT_LE(m.vsyncUs, m.debutConstructionUs);
        EXPECT_LE(m.debutConstructionUs, m.finConstructionUs);
        // One microsecond of overlap is accepted: construction ending at 1001 with drawing
        // starting at 1000 passes, starting at 999 fails.
        EXPECT_LE(m.finConstructionUs, m.debutDessinUs + 1);
        EXPECT_LE(m.debutDessinUs, m.finDessinUs);
        EXPECT_LT(m.dessinMs(), 1000);
    }
    // Qt's render thread now carries the name the system measures look for.
    EXPECT_TRUE(MesuresSystemeLinux::chercherFil("/proc/self/task", HorlogeDImagesQt::kNomDuRendu));
}

TEST(HorlogeDImagesFenetre, ResumeSqlDUneImageRendueEtMesuresDuSysteme)
{
    FenetreQml fenetre(kFenetreAnimee);
    ASSERT_TRUE(fenetre.ok()) << fenetre.erreurs().toStdString();
    auto *horloge = new HorlogeDImagesQt(fenetre.fenetre());
    MesuresSystemeLinux mesures;
    // The program's clock; this window's frames and measures; no log.
    class SourcesDeLaFenetre final : public SourcesDuProgramme {
    public:
        // Keeps references only, so the clock and the measures must outlive this object.
        SourcesDeLaFenetre(HorlogeDImagesQt &horloge, MesuresSysteme &mesures) : horloge_(horloge), mesures_(mesures) {}
        void ecrire(const QString &, std::optional<bool>) override {}
        bool horsImage() override { return horloge_.horsImage(); }
        qint64 numeroImage() override { return horloge_.numeroImage(); }
        MesuresSysteme &mesures() override { return mesures_; }

    private:
        HorlogeDImagesQt &horloge_;
        MesuresSysteme &mesures_;
    } sources(*horloge, mesures);
    InstrumentImages instrument(sources);
    int images = 0;
    horloge->aChaqueImage([&](qint64 v) {
        instrument.finDeConstruction(v);
        ++images;
    });
    // Keyed by frame number, so the test can wait for the timing of one given frame.
    std::map<qint64, MinutageImage> minutages;
    horloge->surMinutages([&](const std::vector<MinutageImage> &lot) {
        for (const MinutageImage &m : lot)
            minutages[m.numero] = m;
    });

    // The interface connection, observed as start-up wires it.
    QTemporaryDir dossier;
    // The callback holds a reference to instrument, which is declared earlier and so destroyed
    // after db. Keep that order, since the connection reports its statements through it.
    auto db = TorvDb::open(dossier.path(), ConnexionInstrumentee::enveloppe(
                                               [&](double ms, const QString &libelle, const std::optional<QString> &cle) {
                                                   instrument.sql(ms, libelle, cle);
                                               }));
    // Opening ran its statements between frames; they belong to the next one.
    const int apresOuverture = images;
    // Lets the opening statements be charged to a frame that is not the one measured. With 7
    // frames counted after opening, the wait ends at 9.
    EXPECT_TRUE(attendreQue([&] { return images >= apresOuverture + 2; }, 5000));
    // Three statements during one frame, one after it.
    qint64 image = -1;
    horloge->auDebutDeLImage([&](qint64) {
        image = horloge->numeroImage();
        db->setKv("essai.a", "1");
        db->getKv("essai.a");
        db->connexion().lire("SELECT count(*) FROM kv");
        // Runs once the frame is over, so this read must stay out of its summary. Counted there,
        // it would make 4 statements instead of 3.
        horloge->apresCetteImage([&] { db->getKv("essai.b"); });
    });
    // image stays at -1 until the callback has run, and the timing for that number shows the frame
    // was also drawn.
    EXPECT_TRUE(attendreQue([&] { return image >= 0 && minutages.count(image); }, 10000));
    const std::optional<QString> resume = instrument.resumeSqlImage(image);
    ASSERT_TRUE(resume);
    // The duration may be any whole number of milliseconds, 0 included, but the count must be
    // exactly 3: one write and two reads.
    EXPECT_TRUE(QRegularExpression("^SQL fil \\d+ ms en 3$").match(*resume).hasMatch()) << resume->toStdString();

    EXPECT_TRUE(mesures.cpuFilMicros());
    EXPECT_TRUE(mesures.cpuProcessusMicros());
    EXPECT_TRUE(mesures.memoirePhysiqueOctets());
    EXPECT_FALSE(mesures.cpuRasterMicros()); // starts the search
    // Each poll calls the measure again until the search begun by the first call has found the
    // render thread.
    EXPECT_TRUE(attendreQue([&] { return mesures.cpuRasterMicros().has_value(); }, 5000));
    EXPECT_EQ(mesures.filDuRendu(),
              MesuresSystemeLinux::chercherFil("/proc/self/task", HorlogeDImagesQt::kNomDuRendu));
}

TEST(CycleDeVieFenetre, CacherMontrerEtFermer)
{
    FenetreQml fenetre(kFenetreAnimee);
    ASSERT_TRUE(fenetre.ok()) << fenetre.erreurs().toStdString();
    QQuickWindow *w = fenetre.fenetre();
    CycleDeVieQt cycle(w);
    EXPECT_EQ(cycle.etat(), EtatDeCycle::repris);

    // Notes the states, the two visibility moves and its exit work, which
    // looks at the window 100 ms in.
    class Ecouteur final : public EcouteurDeCycle {
    public:
        explicit Ecouteur(QQuickWindow *w) : w_(w) {}
        void surEtat(EtatDeCycle e) override { vu << motDeLEtat(e); }
        void surMontre() override { vu << "(montre)"; }
        void surCache() override { vu << "(cache)"; }
        QCoro::Task<> surDemandeDeSortie() override
        {
            vu << "sortie";
            QTimer minuterie;
            minuterie.setSingleShot(true);
            minuterie.start(100);
            // Suspends the exit work and gives control back to the event loop, so close() can
            // return before the work is done. The timer lives in the coroutine's frame and
            // survives the wait.
            co_await minuterie;
            // The window is still there while the exit work runs.
            vu << QString("visible %1").arg(w_->isVisible());
            // Set last, so the test can tell finished work from work merely started.
            travailFini = true;
        }

        QStringList vu;
        bool travailFini = false;

    private:
        QQuickWindow *w_;
    } ecouteur(w);
    cycle.ecouter(ecouteur);
    QStringList &vu = ecouteur.vu;
    bool &travailFini = ecouteur.travailFini;

    w->hide();
    EXPECT_TRUE(attendreQue([&] { return cycle.etat() == EtatDeCycle::cache; }));
    w->show();
    w->requestActivate();
    EXPECT_TRUE(attendreQue([&] { return cycle.etat() == EtatDeCycle::repris; }));
    // Shown, it may be inactive for a moment before it gets the focus.
    EXPECT_EQ(vu.mid(0, 3), QStringList({"(cache)", "cachee", "(montre)"}));
    EXPECT_EQ(vu.last(), "active");

    // Drops the hide and show entries, so the exit sequence can be compared whole.
    vu.clear();
    w->close();
    // The first close() returns with the window still shown, because the exit work has yet to
    // finish.
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(attendreQue([&] { return travailFini && cycle.etat() == EtatDeCycle::detache; }));
    // The order matters: the detached state is announced only after the exit work has looked at
    // the window.
    EXPECT_EQ(vu, QStringList({"sortie", "visible 1", "detachee"}));
    // A second close goes through: the exit was never refused, only held back.
    QCoreApplication::processEvents();
    w->close();
    EXPECT_FALSE(w->isVisible());
}

} // namespace
