/*
 * Gives folders and files owner-only permissions with POSIX calls. Creation tries to make the file
 * with its mode set from the start, and falls back on setting the mode of the regular file already
 * there.
 */
#include "core/fichiers_prives.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quelso {

bool preparerDossierPrive(const QString &dossier)
{
    if (!QDir().mkpath(dossier))
        return false;
    ::chmod(QFile::encodeName(dossier).constData(), S_IRWXU);
    return true;
}

void rendreFichierPrive(const QString &chemin)
{
    const QByteArray nom = QFile::encodeName(chemin);
    struct stat etat {};
    if (::lstat(nom.constData(), &etat) != 0 || !S_ISREG(etat.st_mode))
        return;
    // The mask covers the setuid, setgid and sticky bits too: 04600 is brought back to 0600.
    if ((etat.st_mode & 07777) != (S_IRUSR | S_IWUSR))
        ::chmod(nom.constData(), S_IRUSR | S_IWUSR);
}

void creerFichierPrive(const QString &chemin)
{
    const QByteArray nom = QFile::encodeName(chemin);
    int fd;
    do {
        fd = ::open(nom.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    rendreFichierPrive(chemin);
}

} // namespace quelso
