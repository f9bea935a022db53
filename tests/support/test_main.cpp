// Shared main of every test program: a Qt application object on the main
// thread (GUI layers get a QGuiApplication on an X display of their own), then
// GoogleTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <memory>

#ifndef QUELSO_TEST_CORE_SEUL
#include "data/projection/projection_oeuvres.h"
#include "data/regles_sql.h"
#endif

#ifdef QUELSO_TEST_GUI
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>
Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <QCoreApplication>
#endif

#ifdef QUELSO_TEST_GUI
namespace {

// A virtual X server of this process alone. Test programs run side by side,
// and on a shared display each window that is activated takes the keyboard
// focus from the windows of the others; with a display each, key events reach
// the window that the case opened. The server picks a free display number
// itself (-displayfd) and ends with this process, even a killed one.
class EcranPrive {
public:
    EcranPrive() = default;
    EcranPrive(const EcranPrive &) = delete;
    EcranPrive &operator=(const EcranPrive &) = delete;

    ~EcranPrive()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        int statut = 0;
        while (::waitpid(pid_, &statut, 0) < 0 && errno == EINTR) {
        }
    }

    // The display's name (":N"), empty when the server did not start.
    std::string demarrer()
    {
        int tube[2];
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
            if (lus <= 0)
                break;
            numero.append(morceau, static_cast<size_t>(lus));
        }
        ::close(tube[0]);
        const auto fin = numero.find('\n');
        if (fin == std::string::npos || fin == 0)
            return {};
        return ':' + numero.substr(0, fin);
    }

private:
    pid_t pid_ = -1;
};

} // namespace
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleMock(&argc, argv);
#ifdef QUELSO_TEST_GUI
    // Listing the cases needs no window.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    EcranPrive ecran;
    const std::string affichage = ecran.demarrer();
    if (affichage.empty()) {
        std::fprintf(stderr, "test: no X display of its own (Xvfb did not start)\n");
        return 1;
    }
    ::setenv("DISPLAY", affichage.c_str(), 1);
    // The program that a case starts as a child inherits both.
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    std::setlocale(LC_NUMERIC, "C");
#ifndef QUELSO_TEST_CORE_SEUL
    quelso::installerReglesSqlDeNommage();
    quelso::installerProjection();
#endif
    return RUN_ALL_TESTS();
}
