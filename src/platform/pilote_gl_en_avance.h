#pragma once
// Maps the OpenGL driver's libraries on a worker as soon as the process
// starts. The window's first OpenGL context (Qt makes a throwaway one while the
// main view is built, then the render thread makes its own) loads Mesa's GLX
// vendor library and its DRI driver, which brings LLVM: hundreds of
// milliseconds of mapping and relocating on the interface thread. Done early
// on a worker, the interface thread later finds them mapped and only counts a
// reference. A library missing on this system is skipped: the program then
// loads whatever its driver needs the usual way.
//
//   auto pilote = PiloteGlEnAvance::lancer();
#include <QFuture>
#include <QString>
#include <QStringList>

namespace quelso {

class PiloteGlEnAvance
{
public:
    PiloteGlEnAvance() = delete;

    // What one load needs: the GLX vendor library, and the DRI driver's file
    // name looked for beside it (its dri/ folder) or in LIBGL_DRIVERS_PATH.
    struct Noms
    {
        QString vendeurGlx = QStringLiteral("libGLX_mesa.so.0");
        // Mesa installs its drivers as one shared file under many names: the
        // software one, always built, is the same mapping as the hardware one.
        QString pilote = QStringLiteral("swrast_dri.so");
    };

    // Loads on a worker with the flags the driver's own loaders use; the
    // future gives the paths (or names) that loaded, in order. Nothing is
    // ever unloaded: the handles stay for the whole run.
    static QFuture<QStringList> lancer();
    static QFuture<QStringList> lancer(Noms noms);
    // The same, on the calling thread.
    static QStringList charger(const Noms &noms);
};

} // namespace quelso
