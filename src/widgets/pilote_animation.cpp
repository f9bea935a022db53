/*
 * Moves the value by elapsed time, not by counting ticks, so a late tick does not stretch the run.
 * `avancer` notes the start value and time, then each `tic` computes the value and arms the next
 * timer until 1 is reached. `m_minuterie` doubles as the running flag, so it is reset before a
 * stop is announced.
 */
#include "widgets/pilote_animation.h"

#include "core/horloge.h"
#include "core/minuteries.h"

#include <algorithm>

namespace quelso {

PiloteDAnimation::PiloteDAnimation(int dureeMs, double depart, QObject *parent)
    : QObject(parent)
    , m_dureeMs(std::max(1, dureeMs))
    , m_valeur(depart)
{
}

PiloteDAnimation::~PiloteDAnimation()
{
    arreter();
}

void PiloteDAnimation::setDuree(int ms)
{
    ms = std::max(1, ms);
    if (ms == m_dureeMs)
        return;
    m_dureeMs = ms;
    if (enCours()) {
        // Go on from the present value at the new pace.
        m_depart = m_valeur;
        m_debutNs = monotoneNs();
    }
}

void PiloteDAnimation::avancer(std::optional<double> depuis)
{
    if (depuis)
        changerValeur(std::clamp(*depuis, 0.0, 1.0));
    m_depart = m_valeur;
    m_debutNs = monotoneNs();
    // A driver already at 1 still announces `fini`, without arming a timer.
    if (m_valeur >= 1) {
        arreter();
        emit fini();
        return;
    }
    if (!enCours()) {
        armer();
        emit enCoursChange();
    }
}

void PiloteDAnimation::arreter()
{
    if (!m_minuterie)
        return;
    // Cancel through the source that armed it, when it is still the thread's.
    if (m_source == &minuteriesDuFil())
        m_source->annuler(*m_minuterie);
    m_minuterie.reset();
    m_source = nullptr;
    emit enCoursChange();
}

void PiloteDAnimation::poser(double valeur)
{
    arreter();
    changerValeur(std::clamp(valeur, 0.0, 1.0));
}

void PiloteDAnimation::armer()
{
    m_source = &minuteriesDuFil();
    m_minuterie = m_source->armer(std::chrono::milliseconds(ticMs), [this] { tic(); });
}

void PiloteDAnimation::tic()
{
    m_minuterie.reset();
    m_source = nullptr;
    const double ecoule = double(monotoneNs() - m_debutNs) / 1e6;
    // The duration is for the whole way from 0 to 1: from 0.25 with 200 ms, 50 ms later gives 0.5.
    const double v = std::min(1.0, m_depart + ecoule / m_dureeMs);
    if (v >= 1) {
        changerValeur(1);
        emit enCoursChange();
        emit fini();
        return;
    }
    // Armed before the value is announced, so a `valeurChange` handler that calls `arreter` or
    // `poser` has a timer to cancel.
    armer();
    changerValeur(v);
}

void PiloteDAnimation::changerValeur(double v)
{
    if (v == m_valeur)
        return;
    m_valeur = v;
    emit valeurChange();
}

} // namespace quelso
