#pragma once
// The termination signals a desktop or a terminal sends (SIGTERM at logout or
// shutdown, SIGINT for Ctrl+C, SIGHUP when the terminal goes) end the run the
// way closing the window does, not on the spot. The handler itself only writes
// the signal's number into a pipe; the thread that made this object reads it
// from its event loop and calls `demande` there, where the exit may run.
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace quelso {

class SignauxDeSortie final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; `demande` hears each signal received, in order.
    explicit SignauxDeSortie(std::function<void(int numero)> demande, QObject *parent = nullptr);
    // Puts back the handlers found at installation. One object at a time.
    ~SignauxDeSortie() override;

    // "SIGTERM", "SIGINT", "SIGHUP", else the number.
    static QString nom(int numero);

private:
    void lire();

    std::function<void(int)> demande_;
    std::unique_ptr<QSocketNotifier> lecteur_;
};

} // namespace quelso
