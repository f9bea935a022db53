#include "platform/pilote_gl_en_avance.h"

#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <dlfcn.h>
#include <limits.h>

namespace quelso {

namespace {

// The folders where Mesa looks for its DRI drivers: those of
// LIBGL_DRIVERS_PATH when set, else dri/ beside the vendor library.
QStringList dossiersDesPilotes(void *vendeur)
{
    const QString variable = qEnvironmentVariable("LIBGL_DRIVERS_PATH");
    if (!variable.isEmpty())
        return variable.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    char origine[PATH_MAX] = {};
    if (!vendeur || ::dlinfo(vendeur, RTLD_DI_ORIGIN, origine) != 0)
        return {};
    return {QDir(QFile::decodeName(origine)).filePath(QStringLiteral("dri"))};
}

} // namespace

QStringList PiloteGlEnAvance::charger(const Noms &noms)
{
    QStringList charges;
    // libglvnd opens its vendor lazily, Mesa its driver now and global: asked
    // now here, the relocations are all done on this thread.
    void *vendeur = nullptr;
    if (!noms.vendeurGlx.isEmpty()) {
        vendeur = ::dlopen(QFile::encodeName(noms.vendeurGlx).constData(), RTLD_NOW | RTLD_LOCAL);
        if (vendeur)
            charges << noms.vendeurGlx;
    }
    if (noms.pilote.isEmpty())
        return charges;
    for (const QString &dossier : dossiersDesPilotes(vendeur)) {
        const QString chemin = QDir(dossier).filePath(noms.pilote);
        if (!QFile::exists(chemin))
            continue;
        if (::dlopen(QFile::encodeName(chemin).constData(), RTLD_NOW | RTLD_GLOBAL)) {
            charges << chemin;
            break;
        }
    }
    return charges;
}

QFuture<QStringList> PiloteGlEnAvance::lancer()
{
    return lancer(Noms{});
}

QFuture<QStringList> PiloteGlEnAvance::lancer(Noms noms)
{
    return QtConcurrent::run([noms = std::move(noms)] { return charger(noms); });
}

} // namespace quelso
