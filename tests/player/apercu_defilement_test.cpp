// labels: unit
// The scrub preview throttle over a fake clock and a fake single-slot scheduler.
#include "player/apercu_defilement.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace Qt::StringLiterals;

namespace {

// Stands in for what the preview throttle calls and owns the throttle under test. Tests aim with
// viser and report a frame with acheve; sends land in envois, and time passes just when avancer
// moves horloge.
class Banc final : public OperationsDApercu {
public:
    explicit Banc(ChoixApercu choix, int plancher = 120)
        : apercu(choix, *this, plancher, plancherTelecommandeDepuis(plancher))
    {
    }

    void envoyer(double p) override { envois.append(p); }
    qint64 maintenant() override { return horloge; }
    void surExtinction() override { ++extinctions; }
    void programmer(int delai, std::function<void()> action) override
    {
        // One slot: a second call replaces the pending action and its due time, so this counter is
        // what shows whether a retry was scheduled twice.
        ++programmations;
        echeance = horloge + delai;
        enAttente = std::move(action);
    }

    // Moves the clock, running the pending action when it falls due.
    void avancer(qint64 ms)
    {
        const qint64 fin = horloge + ms;
        if (enAttente && echeance <= fin) {
            // The action must read its own due time from maintenant(), not the end of the jump.
            horloge = echeance;
            // The slot is emptied before the call because the action may schedule again; clearing
            // it afterwards would drop that new action. At most one action runs per call.
            auto action = std::move(enAttente);
            enAttente = nullptr;
            action();
        }
        horloge = fin;
    }

    // One preview sent and its frame back after `delai` ms.
    void allerRetour(double position, qint64 delai)
    {
        avancer(1000);
        apercu.viser(position);
        avancer(delai);
        apercu.acheve();
    }

    qint64 horloge = 10'000;
    QList<double> envois;
    int extinctions = 0;
    int programmations = 0;
    qint64 echeance = 0;
    std::function<void()> enAttente;
    // Declared last, because its constructor receives *this and the fields behind the callbacks
    // must already exist.
    ApercuDefilement apercu;
};

} // namespace

TEST(ApercuDefilement, PlancherEtMediane)
{
    // Numbers are held within 80 to 800; unreadable or absent text gives 120.
    const std::pair<std::optional<QString>, int> planchers[] = {
        {u"50"_s, 80}, {u"1000"_s, 800}, {u"300"_s, 300}, {u"abc"_s, 120}, {std::nullopt, 120}};
    for (const auto &[texte, attendu] : planchers)
        EXPECT_EQ(plancherBorne(texte), attendu) << texte.value_or(u"-"_s).toStdString();
    EXPECT_EQ(plancherTelecommandeDepuis(120), 250);
    EXPECT_EQ(plancherTelecommandeDepuis(300), 300);
    // With an even count the two middle values are averaged: (200 + 300) / 2 = 250. The next list
    // is unsorted on purpose.
    EXPECT_EQ(medianeMs({100, 200, 300, 400}), 250);
    EXPECT_EQ(medianeMs({700, 650, 620, 100, 900}), 650);
    EXPECT_EQ(medianeMs({}), 0);
    EXPECT_TRUE(imageASuivi(1000, 1250));
    EXPECT_FALSE(imageASuivi(1000, 1249));
    EXPECT_EQ(choixApercuDepuis(u"oui"_s), ChoixApercu::oui);
    EXPECT_EQ(choixApercuDepuis(u"non"_s), ChoixApercu::non);
    EXPECT_EQ(choixApercuDepuis(u"Oui"_s), ChoixApercu::autoApercu);
    EXPECT_EQ(choixApercuDepuis(std::nullopt), ChoixApercu::autoApercu);
}

TEST(ApercuDefilement, UnSeulEssaiProgrammeAvecLaDerniereCible)
{
    Banc b(ChoixApercu::autoApercu);
    EXPECT_TRUE(b.apercu.ouvrir(false, SourceDefilement::pointeur, 100));
    b.apercu.viser(101);
    ASSERT_EQ(b.envois, QList<double>{101}); // the first leaves at once
    b.avancer(20);
    b.apercu.acheve();
    b.avancer(30); // 50 ms after the send
    // The 120 ms floor still has 70 ms to run, so 102 waits; 103 and 104 just replace the target
    // of the retry already scheduled.
    b.apercu.viser(102);
    b.avancer(10);
    b.apercu.viser(103);
    b.apercu.viser(104);
    EXPECT_EQ(b.programmations, 1);
    // The clock minus 10 is the moment 102 was aimed: 10050 + 70 = 10120, which is 120 ms after
    // the first send.
    EXPECT_EQ(b.echeance, b.horloge - 10 + 70);
    EXPECT_EQ(b.envois.size(), 1);
    b.avancer(60);
    EXPECT_EQ(b.envois, (QList<double>{101, 104}));

    // In flight: moves send nothing; the frame brings the catch-up when far enough.
    b.apercu.viser(104.2);
    // 0.3 s from the 104 already sent is enough for a catch-up send.
    b.apercu.viser(104.3);
    EXPECT_EQ(b.envois.size(), 2);
    b.avancer(200);
    b.apercu.acheve();
    EXPECT_EQ(b.envois, (QList<double>{101, 104, 104.3}));
    b.avancer(200);
    b.apercu.viser(104.5);
    b.apercu.acheve(); // 0.2 s away: nothing more
    EXPECT_EQ(b.envois.size(), 3);

    // The last target is returned although 104.5 was never sent as a preview.
    const ApercuDefilement::Fin fin = b.apercu.fermer();
    EXPECT_TRUE(fin.reprendre);
    EXPECT_EQ(fin.position, 104.5);
    EXPECT_FALSE(b.apercu.fermer().reprendre);
}

TEST(ApercuDefilement, TelecommandeEtAnnulation)
{
    Banc b(ChoixApercu::oui);
    EXPECT_FALSE(b.apercu.ouvrir(true, SourceDefilement::telecommande, 50)); // paused: no resume
    b.apercu.viser(60);
    b.apercu.acheve();
    b.avancer(200);
    b.apercu.viser(70);
    // 60 left 200 ms ago, so 250 - 200 = 50 ms remain.
    EXPECT_EQ(b.echeance, b.horloge + 50); // the remote's 250 ms
    const ApercuDefilement::Fin fin = b.apercu.annuler();
    EXPECT_FALSE(fin.reprendre);
    // Cancelling gives back the position at opening, not the last target 70.
    EXPECT_EQ(fin.position, 50);
    b.avancer(100); // the retry finds the scrub closed
    EXPECT_EQ(b.envois, QList<double>{60});
}

TEST(ApercuDefilement, ExtinctionSurLaMedianeDeCinqMesures)
{
    struct Cas {
        ChoixApercu choix;
        QList<int> delais;
        bool eteint;
    };
    // Sorted, the first row has median 650 and switches off; the second has 300 and stays on
    // despite two slow frames. A forced "oui" ignores even 900.
    const Cas cas[] = {
        {ChoixApercu::autoApercu, {700, 650, 620, 100, 900}, true},
        {ChoixApercu::autoApercu, {100, 200, 300, 700, 900}, false},
        {ChoixApercu::oui, {900, 900, 900, 900, 900}, false},
    };
    for (const Cas &c : cas) {
        Banc b(c.choix);
        b.apercu.ouvrir(false, SourceDefilement::pointeur, 0);
        double p = 0;
        for (int d : c.delais)
            b.allerRetour(p += 10, d);
        EXPECT_EQ(b.apercu.eteint(), c.eteint);
        EXPECT_EQ(b.extinctions, c.eteint ? 1 : 0);
        // A sixth measure is not taken: in the second row it would make the median 700, above the
        // 650 that switched off the first.
        b.allerRetour(p += 10, 5000);
        EXPECT_EQ(b.apercu.mesures().size(), c.choix == ChoixApercu::autoApercu ? 5 : 0);
        EXPECT_EQ(b.envois.size(), c.eteint ? 5 : 6);
        EXPECT_EQ(b.extinctions, c.eteint ? 1 : 0);
        // Switched off: a new scrub no longer pauses the engine.
        b.apercu.fermer();
        // Closing the scrub does not undo the switch-off.
        EXPECT_EQ(b.apercu.ouvrir(false, SourceDefilement::pointeur, 0), !c.eteint);
    }

    Banc non(ChoixApercu::non);
    EXPECT_FALSE(non.apercu.ouvrir(false, SourceDefilement::pointeur, 0));
    non.apercu.viser(30);
    EXPECT_TRUE(non.envois.isEmpty());
}
