#pragma once
// The brand's fade-in, shared by every start-up screen: one process-wide
// progress (0 to 1, only growing) that each fade continues from. A frame
// advances it by at most 33 ms worth of a 700 ms fade, so a stall lengthens
// the fade instead of making the brand jump.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quelso {

class EtatDuFondu : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progres READ progres NOTIFY change)
    Q_PROPERTY(double opacite READ opacite NOTIFY change)
    Q_PROPERTY(bool enMarche READ enMarche NOTIFY change)
    Q_PROPERTY(bool animationsCoupees READ animationsCoupees WRITE setAnimationsCoupees NOTIFY change)

public:
    static constexpr double dureeMs = 700;
    static constexpr double pasMaxMs = 33;

    explicit EtatDuFondu(QObject *parent = nullptr);

    double progres() const { return m_progres; }
    double opacite() const;
    bool enMarche() const { return m_enMarche; }
    bool animationsCoupees() const { return m_coupees; }
    void setAnimationsCoupees(bool coupees);

    // The frame clock started (again): the previous elapsed time goes back to zero.
    Q_INVOKABLE void demarrer();
    // One frame, `ecouleMs` after the frame clock started.
    Q_INVOKABLE void avancer(double ecouleMs);

    static double progresCommun();
    static void remettreAZeroPourLesTests();
    // Ease-out (cubic Bézier 0, 0, 0.58, 1) of a fraction.
    static double adoucir(double t);

signals:
    void change();

private:
    void suivre();
    double m_progres = 0;
    double m_ecouleAvant = 0;
    bool m_enMarche = false;
    bool m_coupees = false;
};

} // namespace quelso
