#pragma once
// The engine's picture in the Qt Quick scene: libmpv's OpenGL render API draws
// into this item's framebuffer, fitted inside the item, centred, on black.
// Qt Quick must run on OpenGL (set before the application object exists).
#include "player/controleur_video.h"

#include <QPointer>
#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace quelso {

class SurfaceVideo : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelso::ControleurVideo *controleur READ controleur WRITE setControleur NOTIFY controleurChange)
public:
    explicit SurfaceVideo(QQuickItem *parent = nullptr);
    ~SurfaceVideo() override;

    ControleurVideo *controleur() const { return controleur_; }
    void setControleur(ControleurVideo *controleur);

    Renderer *createRenderer() const override;

    // Shared with the render thread: libmpv asks for a new frame through it,
    // and it stops asking once this item is gone.
    struct Relais;

signals:
    void controleurChange();

private:
    // The render thread drew a picture of the engine's own: its controller is told.
    void transmettreImage();

    QPointer<ControleurVideo> controleur_;
    std::shared_ptr<Relais> relais_;
};

} // namespace quelso
