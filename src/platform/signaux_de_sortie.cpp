/*
 * Turns termination signals into ordinary calls on the event loop. The handler writes one byte per
 * signal into a non-blocking pipe, a socket notifier wakes lire(), and lire() drains the pipe into
 * the callback. The pipe ends and the previous handlers are process-wide, so a second object is
 * refused while g_lecture is set.
 */
#include "platform/signaux_de_sortie.h"

#include "core/erreur.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace quelso {

namespace {

constexpr std::array<int, 3> kSignaux = {SIGTERM, SIGINT, SIGHUP};

// The pipe's two ends, read by the handler: plain integers, set before the
// handlers are installed and cleared after they are put back.
volatile sig_atomic_t g_ecriture = -1;
int g_lecture = -1;
std::array<struct sigaction, kSignaux.size()> g_precedents{};

extern "C" void surSignal(int numero)
{
    // write() may change errno while the interrupted code is about to read it, so the value is
    // saved first and restored last.
    const int sauve = errno;
    const unsigned char octet = static_cast<unsigned char>(numero);
    // A full pipe already holds enough to wake the reader.
    [[maybe_unused]] const ssize_t n = ::write(g_ecriture, &octet, 1);
    errno = sauve;
}

} // namespace

SignauxDeSortie::SignauxDeSortie(std::function<void(int numero)> demande, QObject *parent)
    : QObject(parent), demande_(std::move(demande))
{
    if (g_lecture >= 0)
        throw ErreurEtat(QStringLiteral("signaux de sortie deja installes"));
    int bouts[2];
    if (::pipe2(bouts, O_CLOEXEC | O_NONBLOCK) != 0)
        throw ErreurEtat(QStringLiteral("signaux de sortie: pas de tube (errno ") + QString::number(errno)
                         + QLatin1Char(')'));
    g_lecture = bouts[0];
    g_ecriture = bouts[1];
    lecteur_ = std::make_unique<QSocketNotifier>(g_lecture, QSocketNotifier::Read);
    connect(lecteur_.get(), &QSocketNotifier::activated, this, &SignauxDeSortie::lire);

    struct sigaction action {};
    action.sa_handler = &surSignal;
    sigemptyset(&action.sa_mask);
    // Slow system calls interrupted by the signal go on by themselves.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignaux.size(); ++i)
        ::sigaction(kSignaux[i], &action, &g_precedents[i]);
}

SignauxDeSortie::~SignauxDeSortie()
{
    // The handlers go back first, so that no new signal writes to an end being closed; the
    // notifier goes before the descriptor it watches.
    for (std::size_t i = 0; i < kSignaux.size(); ++i)
        ::sigaction(kSignaux[i], &g_precedents[i], nullptr);
    lecteur_.reset();
    const int ecriture = g_ecriture;
    g_ecriture = -1;
    ::close(ecriture);
    ::close(g_lecture);
    g_lecture = -1;
}

QString SignauxDeSortie::nom(int numero)
{
    switch (numero) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QString::number(numero);
    }
}

void SignauxDeSortie::lire()
{
    unsigned char octets[16];
    for (;;) {
        // Reads until the pipe is empty, when the non-blocking end answers -1 at once; a blocking
        // end would hang the event loop on the last turn.
        const ssize_t n = ::read(g_lecture, octets, sizeof octets);
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            if (demande_)
                demande_(octets[i]);
    }
}

} // namespace quelso
