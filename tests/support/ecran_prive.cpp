/*
 * Forks a child that becomes Xvfb and reads back, over a pipe, the display number it chose.
 * demarrer() leaves the child's pid in pid_, and the destructor uses it to stop and reap the
 * server, even when demarrer() returned an empty name.
 */
#include "support/ecran_prive.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quelso::test {

EcranPrive::~EcranPrive()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int statut = 0;
    while (::waitpid(pid_, &statut, 0) < 0 && errno == EINTR) {
    }
}

std::string EcranPrive::demarrer()
{
    int tube[2];
    // Both ends close on exec; the child clears that flag on the write end alone, so Xvfb inherits
    // just that one.
    if (::pipe2(tube, O_CLOEXEC) != 0)
        return {};
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(tube[0]);
        ::close(tube[1]);
        return {};
    }
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect, and then no death signal would come;
        // a changed parent pid reveals it.
        if (::getppid() != parent)
            ::_exit(1);
        ::close(tube[0]);
        ::fcntl(tube[1], F_SETFD, 0);
        const int nul = ::open("/dev/null", O_RDWR);
        if (nul >= 0) {
            ::dup2(nul, STDIN_FILENO);
            ::dup2(nul, STDOUT_FILENO);
            ::dup2(nul, STDERR_FILENO);
        }
        const std::string fd = std::to_string(tube[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(tube[1]);
    // The server writes the number once it accepts connections; it can be
    // slow to come on a crowded machine.
    std::string numero;
    pollfd attente{tube[0], POLLIN, 0};
    while (numero.find('\n') == std::string::npos) {
        const int pret = ::poll(&attente, 1, 60000);
        if (pret < 0 && errno == EINTR)
            continue;
        if (pret <= 0)
            break;
        char morceau[16];
        const ssize_t lus = ::read(tube[0], morceau, sizeof morceau);
        if (lus < 0 && errno == EINTR)
            continue;
        // Zero is end of file: the child ended before writing a full line, for instance when
        // execlp failed.
        if (lus <= 0)
            break;
        numero.append(morceau, static_cast<size_t>(lus));
    }
    ::close(tube[0]);
    const auto fin = numero.find('\n');
    if (fin == std::string::npos || fin == 0)
        return {};
    // "42\n" gives ":42".
    return ':' + numero.substr(0, fin);
}

} // namespace quelso::test
