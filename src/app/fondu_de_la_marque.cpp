/*
 * Advances a fade frame by frame and eases it into an opacity. An EtatDuFondu starts from the
 * process-wide progress and pushes it forward, so a later screen resumes where an earlier one got
 * to. Call demarrer when the frame clock restarts, before avancer receives the smaller elapsed
 * times.
 */
#include "app/fondu_de_la_marque.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>

namespace quelso {

namespace {
double commun = 0;
} // namespace

EtatDuFondu::EtatDuFondu(QObject *parent)
    : QObject(parent)
    , m_progres(commun)
{
    suivre();
}

double EtatDuFondu::adoucir(double t)
{
    static const QEasingCurve courbe = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return courbe.valueForProgress(std::clamp(t, 0.0, 1.0));
}

double EtatDuFondu::opacite() const
{
    return adoucir(m_progres);
}

void EtatDuFondu::setAnimationsCoupees(bool coupees)
{
    if (m_coupees == coupees)
        return;
    m_coupees = coupees;
    suivre();
    emit change();
}

void EtatDuFondu::suivre()
{
    if (m_coupees) {
        m_enMarche = false;
        m_progres = 1;
        // Fades created later then start complete as well.
        commun = 1;
    } else if (m_progres < 1 && !m_enMarche) {
        m_ecouleAvant = 0;
        m_enMarche = true;
    }
}

void EtatDuFondu::demarrer()
{
    m_ecouleAvant = 0;
}

void EtatDuFondu::avancer(double ecouleMs)
{
    if (!m_enMarche)
        return;
    // A 16 ms frame adds 16/700, about 0.023; a 200 ms stall adds only 33/700, about 0.047.
    const double pas = std::min(ecouleMs - m_ecouleAvant, pasMaxMs) / dureeMs;
    m_ecouleAvant = ecouleMs;
    m_progres = std::min(m_progres + std::max(pas, 0.0), 1.0);
    // The maximum keeps a fade that lags behind another from pulling the shared value back.
    commun = std::max(commun, m_progres);
    if (m_progres >= 1)
        m_enMarche = false;
    emit change();
}

double EtatDuFondu::progresCommun()
{
    return commun;
}

void EtatDuFondu::remettreAZeroPourLesTests()
{
    commun = 0;
}

} // namespace quelso
