/*
 * An eventfd counter carries the wake-up: a ring makes the descriptor readable, the notifier fires
 * in its thread's event loop, and one read resets the count however many rings came before. The
 * bell must outlive its watch.
 */
#include "core/port_du_fil.h"

#include "core/erreur.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quelso::detail {

SonnetteDuFil::SonnetteDuFil() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (fd_ < 0)
        throw ErreurEtat(QStringLiteral("eventfd impossible (") + QString::fromUtf8(std::strerror(errno))
                         + QLatin1Char(')'));
}

SonnetteDuFil::~SonnetteDuFil() { ::close(fd_); }

void SonnetteDuFil::sonner() const
{
    const std::uint64_t un = 1;
    // Fails only when the count would overflow, and then a ring is pending anyway.
    while (::write(fd_, &un, sizeof un) < 0 && errno == EINTR) {
    }
}

void SonnetteDuFil::taire() const
{
    std::uint64_t compte = 0;
    // The descriptor is non-blocking, so at a zero count the read fails at once and the loop ends.
    while (::read(fd_, &compte, sizeof compte) < 0 && errno == EINTR) {
    }
}

GuetDuFil::GuetDuFil(const SonnetteDuFil &sonnette, std::function<void()> surSonnerie)
    : guet_(std::make_unique<QSocketNotifier>(sonnette.descripteur(), QSocketNotifier::Read))
{
    QObject::connect(guet_.get(), &QSocketNotifier::activated, guet_.get(),
                     [surSonnerie = std::move(surSonnerie)] { surSonnerie(); });
}

// Defined here because unique_ptr needs the complete QSocketNotifier to delete it.
GuetDuFil::~GuetDuFil() = default;

} // namespace quelso::detail
