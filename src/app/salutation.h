#pragma once
// The time-of-day greeting: "Bonjour" until 18:00, "Bonsoir" from then until
// midnight. It switches by itself one second after each turn of the day part,
// and checks again whenever the window comes back to the front (a machine
// woken in the evening greets for the evening at once).
#include "platform/cycle_de_vie.h"

#include <QDateTime>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace quelso {

namespace salutation {
// From 18:00 to 23:59.
bool estLeSoir(const QDateTime &heure);
// Until the next midnight in the evening, else until 18:00 the same day.
std::chrono::milliseconds jusquAuBasculement(const QDateTime &heure);
} // namespace salutation

// The live part of the greeting: `soir` as of the last build, re-armed at
// every switch and every return to the foreground. Reads the wall clock of
// core/horloge.h.
class SalutationVivante : public QQuickItem, private EcouteurDeCycle {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool soir READ soir NOTIFY soirChange)
    Q_PROPERTY(int prochainBasculementMs READ prochainBasculementMs NOTIFY soirChange)

public:
    explicit SalutationVivante(QQuickItem *parent = nullptr);
    ~SalutationVivante() override;

    bool soir() const { return soir_; }
    // The armed timer's interval; -1 when none runs.
    int prochainBasculementMs() const { return minuteur_.isActive() ? minuteur_.interval() : -1; }

signals:
    void soirChange();

protected:
    void componentComplete() override;

private:
    void construire();
    void armer();
    // The window came back to the front.
    void surReprise() override;

    bool soir_ = false;
    QTimer minuteur_;
    CycleDeVie *cycle_ = nullptr;
};

} // namespace quelso
