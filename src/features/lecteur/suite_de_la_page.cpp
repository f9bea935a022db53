/*
 * Keeps the state of the next-episode machine and feeds it one event at a time. Each event method
 * converts the page's seconds and milliseconds to the machine's time types, passes the stored
 * state and the event to the transition function, and stores the state it returns. Events must
 * come in the order they happen, since each is judged against the state left by the one before.
 */
#include "features/lecteur/suite_de_la_page.h"

#include "player/enchainement.h"

#include <cmath>

namespace quelso {

namespace {

DureeDeSuite enDuree(double secondes)
{
    // Rounds to the nearest microsecond instead of cutting: 1.5 s gives 1,500,000.
    return DureeDeSuite(static_cast<qint64>(std::llround(secondes * 1'000'000)));
}

InstantDeSuite enInstant(qint64 ms) { return std::chrono::duration_cast<InstantDeSuite>(std::chrono::milliseconds(ms)); }

} // namespace

SuiteDeLaPage::SuiteDeLaPage() : etat_(std::make_unique<EtatDeSuite>()) {}

SuiteDeLaPage::~SuiteDeLaPage() = default;

// Starts again from a fresh state, so whatever earlier events had built up is forgotten.
void SuiteDeLaPage::regler(bool autoSuite, int secondes)
{
    *etat_ = EtatDeSuite(ReglageDeSuite::depuis(autoSuite, secondes));
}

bool SuiteDeLaPage::erreur(double positionS, double dureeS, qint64 instantMs)
{
    const TransitionDeSuite t = enchainer(*etat_, ErreurDeSuite{enDuree(positionS), enDuree(dureeS), enInstant(instantMs)});
    *etat_ = t.etat;
    // The new state is stored whether or not the error was taken as the end.
    return t.erreurPrise;
}

void SuiteDeLaPage::avance(double positionS, double dureeS, bool enLecture, qint64 instantMs,
                           std::optional<std::chrono::microseconds> debutDeFenetre)
{
    AvanceDeSuite a;
    a.position = enDuree(positionS);
    a.duree = enDuree(dureeS);
    a.enLecture = enLecture;
    a.debutDeFenetre = debutDeFenetre;
    a.instant = enInstant(instantMs);
    *etat_ = enchainer(*etat_, a).etat;
}

void SuiteDeLaPage::fin(CauseDeFin cause, qint64 instantMs)
{
    *etat_ = enchainer(*etat_, FinDeSuite{cause, enInstant(instantMs)}).etat;
}

void SuiteDeLaPage::suiteConnue(bool aUneSuite)
{
    *etat_ = enchainer(*etat_, SuiteConnueDeSuite{aUneSuite}).etat;
}

void SuiteDeLaPage::demontage() { *etat_ = enchainer(*etat_, DemontageDeSuite{}).etat; }

} // namespace quelso
