#pragma once
// An animation driver of our own: a value that runs from where it stands to 1
// over a duration, ticking on the thread's timer source and reading the
// thread's monotonic clock (core/minuteries.h, core/horloge.h). A test that
// installs simulated time steps it frame by frame; a stopped driver arms no
// timer at all, so it never asks the window for a frame.
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelso {

class SourceDeMinuteries;

class PiloteDAnimation : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double valeur READ valeur NOTIFY valeurChange)
    Q_PROPERTY(bool enCours READ enCours NOTIFY enCoursChange)

public:
    // One tick per frame of a 60 Hz screen.
    static constexpr int ticMs = 16;

    PiloteDAnimation(int dureeMs, double depart, QObject *parent = nullptr);
    ~PiloteDAnimation() override;

    double valeur() const { return m_valeur; }
    bool enCours() const { return m_minuterie.has_value(); }
    int duree() const { return m_dureeMs; }
    // A running driver keeps its value and goes on at the new pace.
    void setDuree(int ms);

    // Runs forward to 1, from `depuis` when given, else from where it stands.
    void avancer(std::optional<double> depuis = std::nullopt);
    // Stops where it stands.
    void arreter();
    // Stops and takes the value.
    void poser(double valeur);

signals:
    void valeurChange();
    void enCoursChange();
    // Reached 1 while running.
    void fini();

private:
    void armer();
    void tic();
    void changerValeur(double v);

    int m_dureeMs;
    double m_valeur;
    double m_depart = 0;
    qint64 m_debutNs = 0;
    std::optional<quint64> m_minuterie;
    SourceDeMinuteries *m_source = nullptr;
};

} // namespace quelso
