#pragma once
// The frame layer of a QQuickWindow (see horloge_images.h).
//
// A frame starts when the window handles its update request (or, for frames
// Qt draws on its own such as exposures, when polish is done), its build ends
// with polish plus the scene-graph sync, and its raster runs from the end of
// the sync to the swap. Desktops report no vertical sync: it is taken as the
// later of the previous swap and the moment the interface thread last woke
// from idle, so that a frame held back by a busy interface thread shows the
// wait, and one asked for after a pause does not.
//
// Render-thread signals are handled in direct connections that only take
// times under a lock and post to the interface thread; nothing awaits them.
// The layer names Qt's render thread "QSGRenderThread" for the system
// measures, which look for it by that name.
#include "platform/horloge_images.h"

#include <QMutex>
#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

class QQuickWindow;

namespace quelso {

class HorlogeDImagesQt final : public QObject, public HorlogeDImages {
    Q_OBJECT

public:
    // Timings reach the listeners at most every 100 ms.
    static constexpr int kLotMs = 100;
    static inline const char *const kNomDuRendu = "QSGRenderThread";

    // Becomes a child of `fenetre`: it goes with the window, once the window's
    // render thread has stopped.
    explicit HorlogeDImagesQt(QQuickWindow *fenetre);
    ~HorlogeDImagesQt() override;

    void demanderImage() override;

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override;

private:
    struct EnVol {
        qint64 numero = -1;
        qint64 vsync = 0;
        qint64 debut = 0;
        qint64 finPolish = 0;
        qint64 debutSynchro = 0;
        qint64 finConstruction = 0;
        qint64 debutDessin = 0;
    };

    void debut();
    void finDePolish();
    void apres();
    // On the render thread (the interface thread with the basic loop).
    void avantSynchro();
    void apresSynchro();
    void imageEchangee();
    void envoyerLeLot();

    QPointer<QQuickWindow> fenetre_;
    // Interface thread only.
    bool enImage_ = false;
    bool apresPoste_ = false;
    qint64 vsyncCourant_ = 0;
    qint64 debutCourant_ = 0;
    qint64 reveil_ = 0;

    // Shared with the render thread.
    QMutex verrou_;
    std::optional<EnVol> aSynchroniser_;
    std::optional<EnVol> enSynchro_;
    std::optional<EnVol> aDessiner_;
    qint64 dernierEchange_ = 0;
    std::vector<MinutageImage> lot_;
    bool lotPrevu_ = false;
    bool renduNomme_ = false;
};

} // namespace quelso
