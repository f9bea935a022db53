// labels: ui
// The greeting: the day part and the wait to the next switch, the switch on
// its own one second after 18:00 and after midnight, and a window resumed in
// the evening after a morning sleep greeting for the evening at once; in a
// real window, in French and English, next to the home screen's frame marker.
#include "app/reglages_interface.h"
#include "app/salutation.h"
#include "core/horloge.h"
#include "platform/instrument.h"
#include "design/polices.h"
#include "platform/cycle_de_vie.h"
#include "support/fenetre_qml_gui.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;

namespace {

const QByteArray scene = R"(
import QtQuick
import Quelso
Window {
    width: 400; height: 200; color: "#0B0A0F"
    Salutation { objectName: "salutation"; color: "white"; font.pixelSize: 32 }
    MarqueImage { nom: "Accueil" }
})";

QDateTime a(int jour, int h, int m, int s) { return QDateTime(QDate(2026, 3, jour), QTime(h, m, s)); }

// A wall clock the test moves by hand.
class HorlogeReglable {
public:
    explicit HorlogeReglable(QDateTime depart) : heure_(std::move(depart))
    {
        poserHorlogeMurale([this] {
            std::lock_guard verrou(m_);
            return heure_;
        });
    }
    ~HorlogeReglable() { poserHorlogeMurale({}); }
    void regler(QDateTime heure)
    {
        std::lock_guard verrou(m_);
        heure_ = std::move(heure);
    }

private:
    std::mutex m_;
    QDateTime heure_;
};

class Salutations : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void TearDown() override
    {
        poserCycleDeVie(nullptr);
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    }
};

} // namespace

TEST_F(Salutations, LeSoirEtLAttenteDuBasculement)
{
    struct Cas {
        QDateTime heure;
        bool soir;
        std::chrono::milliseconds attente;
    };
    const Cas table[] = {
        {a(10, 0, 0, 0), false, 18h},
        {a(10, 17, 59, 59), false, 1s},
        {a(10, 18, 0, 0), true, 6h},
        {a(10, 23, 59, 59), true, 1s},
        {a(10, 0, 0, 1), false, 18h - 1s},
        {a(10, 10, 30, 0), false, 7h + 30min},
    };
    for (const Cas &c : table) {
        SCOPED_TRACE(c.heure.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(salutation::estLeSoir(c.heure), c.soir);
        EXPECT_EQ(salutation::jusquAuBasculement(c.heure), c.attente);
    }
}

TEST_F(Salutations, BasculeSeuleEtALaReprise)
{
    struct Langue {
        const char *code;
        QString jour, soir;
    };
    const Langue langues[] = {{"fr", QStringLiteral("Bonjour"), QStringLiteral("Bonsoir")},
                              {"en", QStringLiteral("Good morning"), QStringLiteral("Good evening")}};
    for (const Langue &l : langues) {
        SCOPED_TRACE(l.code);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(l.code), QStringLiteral("auto"));
        CycleDeVieFactice cycle;
        poserCycleDeVie(&cycle);
        HorlogeReglable horloge(a(10, 17, 59, 59));
        FenetreQml f(scene);
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        // The home screen's marker notes its build in the open frame slice.
        const auto &construits = instrumentImages().trancheOuverte().construits;
        EXPECT_NE(std::find(construits.begin(), construits.end(), QStringLiteral("Accueil")), construits.end());
        QQuickItem *texte = f.item("salutation");
        QQuickItem *vivante = f.item("salutationVivante");
        const auto lu = [&] { return texte->property("text").toString(); };
        EXPECT_EQ(lu(), l.jour);
        // One second to 18:00, then one more.
        EXPECT_EQ(vivante->property("prochainBasculementMs").toInt(), 2000);
        horloge.regler(a(10, 18, 0, 1));
        EXPECT_TRUE(attendreQue([&] { return lu() == l.soir; }, 10000)) << lu().toStdString();
        // Re-armed until one second after midnight.
        EXPECT_EQ(vivante->property("prochainBasculementMs").toInt(), (6h - 1s + 1s) / 1ms);

        // Just after midnight, through the same timer path: the clock moves, the resume re-reads it.
        horloge.regler(a(11, 0, 0, 1));
        cycle.simuler(EtatDeCycle::cache);
        cycle.simuler(EtatDeCycle::repris);
        EXPECT_EQ(lu(), l.jour);

        // Asleep since 10:00, woken at 19:00: the resume shows the evening before any timer.
        horloge.regler(a(11, 10, 0, 0));
        cycle.simuler(EtatDeCycle::cache);
        cycle.simuler(EtatDeCycle::repris);
        EXPECT_EQ(lu(), l.jour);
        horloge.regler(a(11, 19, 0, 0));
        cycle.simuler(EtatDeCycle::cache);
        cycle.simuler(EtatDeCycle::repris);
        EXPECT_EQ(lu(), l.soir);
        EXPECT_EQ(vivante->property("prochainBasculementMs").toInt(), (5h + 1s) / 1ms);
        poserCycleDeVie(nullptr);
    }
}
