/*
 * Checks the Linux readings of power supply, physical memory and processor time. Power and memory
 * come from small files that the fixture writes in a temporary folder, while processor times come
 * from the running process. The memory size and the search for the render thread are each settled
 * once per object, so the tests make a new object whenever they need a fresh answer. The thread
 * search runs in the background, and its test polls until a result appears.
 */
#include "core/isolat_ponctuel.h"
#include "platform/mesures_systeme.h"
#include "support/dossier_temporaire.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace quelso;
using namespace std::chrono_literals;

namespace {

class MesuresSystemeTest : public test::DossierTemporaire {
protected:
    // One entry of a folder shaped like /sys/class/power_supply.
    void alimentationSysteme(const QString &nom, const QMap<QString, QString> &fichiers)
    {
        // An entry that exists is kept: a second call with the same name rewrites the files it
        // lists and leaves the others.
        const QString dossier = chemin() + "/power_supply/" + nom;
        QDir().mkpath(dossier);
        // The newline after each value is what the real system files have, so the reader must cope
        // with it before comparing or converting.
        for (auto it = fichiers.begin(); it != fichiers.end(); ++it)
            ecrire(dossier + "/" + it.key(), it.value() + "\n");
    }
    static void ecrire(const QString &fichier, const QString &contenu)
    {
        QFile f(fichier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contenu.toUtf8());
    }
    MesuresSystemeLinux mesures(const QString &nomDuRendu = "QSGRenderThread")
    {
        // Only the thread list points at the real system; power and memory stay in the temporary
        // folder, where they are absent until a test writes them.
        return MesuresSystemeLinux({.alimentations = chemin() + "/power_supply",
                                    .memoire = chemin() + "/meminfo",
                                    .fils = "/proc/self/task",
                                    .nomDuRendu = nomDuRendu});
    }
};

TEST_F(MesuresSystemeTest, AlimentationDepuisLeDossierDesSources)
{
    struct Cas {
        const char *nom;
        std::function<void()> preparer;
        std::optional<Alimentation> attendu;
        QString libelle;
    };
    // The cases share one folder and build on each other, so their order matters. "sur batterie"
    // turns AC off and still finds the 57 % of BAT0 from the case before.
    const std::vector<Cas> cas = {
        {"aucune ligne secteur", [] {}, std::nullopt, ""},
        {"secteur", [&] { alimentationSysteme("AC", {{"type", "Mains"}, {"online", "1"}}); },
         Alimentation{true, std::nullopt}, "secteur"},
        {"secteur avec batterie",
         [&] { alimentationSysteme("BAT0", {{"type", "Battery"}, {"capacity", "57"}, {"scope", "System"}}); },
         Alimentation{true, 57}, "secteur"},
        {"sur batterie", [&] { alimentationSysteme("AC", {{"type", "Mains"}, {"online", "0"}}); },
         Alimentation{false, 57}, "batterie 57 %"},
        {"sans pourcentage",
         [&] {
             // BAT0 has to go, or its 57 would still be found. The "x" of BAT1 is not a number, so
             // the battery is reported without a percentage.
             QDir(chemin() + "/power_supply/BAT0").removeRecursively();
             alimentationSysteme("BAT1", {{"type", "Battery"}, {"capacity", "x"}});
         },
         Alimentation{false, std::nullopt}, "batterie"},
        {"batterie d une souris ignoree",
         [&] { alimentationSysteme("hid-souris", {{"type", "Battery"}, {"capacity", "12"}, {"scope", "Device"}}); },
         Alimentation{false, std::nullopt}, "batterie"},
    };
    for (const Cas &c : cas) {
        c.preparer();
        // A new object for each case, made after the folder is ready, so nothing read for an
        // earlier case can be carried over.
        auto m = mesures();
        EXPECT_EQ(m.alimentation(), c.attendu) << c.nom;
        // With no supply known there is no object to ask for a label.
        if (c.attendu) {
            EXPECT_EQ(c.attendu->libelle(), c.libelle) << c.nom;
        }
    }
}

TEST_F(MesuresSystemeTest, MemoirePhysiqueLueUneFois)
{
    // The file does not exist yet, so the first read fails, and that failure is remembered like a
    // value.
    auto m = mesures();
    EXPECT_FALSE(m.memoirePhysiqueOctets());
    // Written after a failed first read: not read again.
    ecrire(chemin() + "/meminfo", "MemTotal:       16318412 kB\nMemFree: 1 kB\n");
    EXPECT_FALSE(m.memoirePhysiqueOctets());
    // A new object has no remembered failure and reads the file; the figure is in kB, hence the
    // factor of 1024. Deleting the file afterwards changes nothing for it.
    auto n = mesures();
    EXPECT_EQ(n.memoirePhysiqueOctets(), 16318412LL * 1024);
    QFile::remove(chemin() + "/meminfo");
    EXPECT_EQ(n.memoirePhysiqueOctets(), 16318412LL * 1024);
}

TEST_F(MesuresSystemeTest, TempsProcesseurDuSysteme)
{
    MesuresSystemeLinux reelles;
    const auto fil = reelles.cpuFilMicros();
    const auto processus = reelles.cpuProcessusMicros();
    ASSERT_TRUE(fil && processus);
    // volatile keeps the compiler from removing the loop, which has to use real processor time.
    volatile double x = 0;
    for (int i = 0; i < 20'000'000; ++i)
        x = x + i * 0.5;
    EXPECT_GT(*reelles.cpuFilMicros(), *fil);
    // The process total includes this thread and must grow with it. Only half of the thread's gain
    // is asked for, as the two clocks are read at different moments.
    EXPECT_GE(*reelles.cpuProcessusMicros(), *processus + (*reelles.cpuFilMicros() - *fil) / 2);
    EXPECT_GT(reelles.memoirePhysiqueOctets().value_or(0), 0);
    EXPECT_GT(memoireResidenteOctets().value_or(0), 1 << 20);
}

TEST_F(MesuresSystemeTest, FilDeRenduChercheUneFoisParSonNom)
{
    // A busy thread of this process named as the render thread would be.
    std::atomic<bool> fin = false;
    std::thread rendu([&] {
        // Linux keeps 15 characters of a thread name; this one has 13, so the search can match it
        // whole.
        nommerLeFil("TorvRenduTest");
        volatile double x = 0;
        while (!fin)
            x = x + 1;
    });
    // The search runs once, so the thread must carry its name before it starts.
    std::this_thread::sleep_for(50ms);

    auto m = mesures("TorvRenduTest");
    EXPECT_FALSE(m.cpuRasterMicros()); // starts the search
    std::optional<qint64> premiere;
    // Polls for up to 30 seconds, 3000 × 10 ms, and stops at the first value.
    for (int i = 0; i < 3000 && !premiere; ++i) {
        std::this_thread::sleep_for(10ms);
        premiere = m.cpuRasterMicros();
    }
    ASSERT_TRUE(premiere);
    EXPECT_TRUE(m.filDuRendu());
    // The busy thread's time grows (in clock ticks, so give a loaded machine
    // time to schedule it).
    qint64 ensuite = *premiere;
    for (int i = 0; i < 3000 && ensuite <= *premiere; ++i) {
        std::this_thread::sleep_for(10ms);
        ensuite = m.cpuRasterMicros().value_or(0);
    }
    EXPECT_GT(ensuite, *premiere);

    // No such thread: absent for the whole run, the search never repeated.
    auto sans = mesures("PasDeCeFil");
    EXPECT_FALSE(sans.cpuRasterMicros());
    // Each call made while the search runs must also return nothing, rather than wait or start
    // another.
    for (int i = 0; i < 3000 && !sans.rechercheFinie(); ++i) {
        std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(sans.cpuRasterMicros());
    }
    EXPECT_TRUE(sans.rechercheFinie());
    EXPECT_FALSE(sans.cpuRasterMicros());

    // The flag comes first: the busy loop ends only on it, and join would otherwise wait for ever.
    fin = true;
    rendu.join();
    EXPECT_FALSE(MesuresSystemeLinux::cpuDuFil(0));
}

} // namespace
