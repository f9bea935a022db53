#include "player/surface_video.h"

#include "player/controleur_video.h"
#include "player/moteur_mpv.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <mpv/render_gl.h>

#include <atomic>
#include <mutex>

namespace quelso {

struct SurfaceVideo::Relais {
    std::mutex verrou;
    SurfaceVideo *surface = nullptr;
    // A picture drawn and not told yet: the pictures drawn before it is told
    // are told once, with the instant of the last one.
    std::atomic_bool imageATransmettre = false;
    std::atomic<qint64> derniereImageNs = 0;

    void demanderImage()
    {
        std::lock_guard garde(verrou);
        if (surface)
            QMetaObject::invokeMethod(surface, &QQuickItem::update, Qt::QueuedConnection);
    }
    void imageDessinee()
    {
        derniereImageNs = ControleurVideo::instantNs();
        if (imageATransmettre.exchange(true))
            return;
        std::lock_guard garde(verrou);
        if (surface)
            QMetaObject::invokeMethod(surface, &SurfaceVideo::transmettreImage, Qt::QueuedConnection);
    }
};

namespace {

void *adresseDeFonction(void *, const char *nom)
{
    QOpenGLContext *contexte = QOpenGLContext::currentContext();
    return contexte ? reinterpret_cast<void *>(contexte->getProcAddress(nom)) : nullptr;
}

// Lives on the render thread; holds the engine handle for as long as its render
// context exists, so the engine is never destroyed under it.
class RenduMpv final : public QQuickFramebufferObject::Renderer {
public:
    explicit RenduMpv(std::shared_ptr<SurfaceVideo::Relais> relais) : relais_(std::move(relais)) {}
    ~RenduMpv() override { libererContexte(); }

    void synchronize(QQuickFramebufferObject *item) override
    {
        auto *surface = static_cast<SurfaceVideo *>(item);
        fenetre_ = surface->window();
        ControleurVideo *controleur = surface->controleur();
        MoteurMpv *moteur = controleur ? controleur->moteurMpv() : nullptr;
        std::shared_ptr<mpv_handle> poignee = moteur ? moteur->poignee() : nullptr;
        if (poignee == poignee_)
            return;
        libererContexte();
        poignee_ = std::move(poignee);
        if (!poignee_)
            return;
        mpv_opengl_init_params init{&adresseDeFonction, nullptr};
        int avance = 0;
        mpv_render_param parametres[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
            {MPV_RENDER_PARAM_ADVANCED_CONTROL, &avance},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&contexte_, poignee_.get(), parametres) < 0) {
            contexte_ = nullptr;
            poignee_.reset();
            return;
        }
        mpv_render_context_set_update_callback(
            contexte_, [](void *relais) { static_cast<SurfaceVideo::Relais *>(relais)->demanderImage(); },
            relais_.get());
        // Video may only be turned on once this context exists.
        QMetaObject::invokeMethod(controleur, &ControleurVideo::attacherSurface, Qt::QueuedConnection);
    }

    void render() override
    {
        QOpenGLFramebufferObject *cible = framebufferObject();
        if (!contexte_) {
            QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
        } else {
            // Whether the engine hands a picture of its own, not a redraw of
            // the last one (a pause, a resize): what the viewer sees appear.
            mpv_render_frame_info info{};
            mpv_render_param question{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
            const bool nouvelle = mpv_render_context_get_info(contexte_, question) >= 0
                                  && (info.flags & MPV_RENDER_FRAME_INFO_PRESENT)
                                  && !(info.flags & MPV_RENDER_FRAME_INFO_REDRAW);
            mpv_opengl_fbo fbo{static_cast<int>(cible->handle()), cible->width(), cible->height(), 0};
            // Qt 6 already hands over a framebuffer the right way up.
            int retourner = 0;
            mpv_render_param parametres[] = {
                {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                {MPV_RENDER_PARAM_FLIP_Y, &retourner},
                {MPV_RENDER_PARAM_INVALID, nullptr},
            };
            mpv_render_context_render(contexte_, parametres);
            if (nouvelle)
                relais_->imageDessinee();
        }
        if (fenetre_)
            QQuickOpenGLUtils::resetOpenGLState();
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &taille) override
    {
        return new QOpenGLFramebufferObject(taille);
    }

private:
    void libererContexte()
    {
        if (contexte_) {
            mpv_render_context_set_update_callback(contexte_, nullptr, nullptr);
            mpv_render_context_free(contexte_);
            contexte_ = nullptr;
        }
        poignee_.reset();
    }

    std::shared_ptr<SurfaceVideo::Relais> relais_;
    std::shared_ptr<mpv_handle> poignee_;
    mpv_render_context *contexte_ = nullptr;
    QQuickWindow *fenetre_ = nullptr;
};

} // namespace

SurfaceVideo::SurfaceVideo(QQuickItem *parent)
    : QQuickFramebufferObject(parent), relais_(std::make_shared<Relais>())
{
    relais_->surface = this;
    // The picture is scaled by the engine to the item's size.
    setTextureFollowsItemSize(true);
}

SurfaceVideo::~SurfaceVideo()
{
    std::lock_guard garde(relais_->verrou);
    relais_->surface = nullptr;
}

void SurfaceVideo::setControleur(ControleurVideo *controleur)
{
    if (controleur_ == controleur)
        return;
    if (controleur_)
        disconnect(controleur_, nullptr, this, nullptr);
    controleur_ = controleur;
    if (controleur) {
        // A released engine or a dropped controller: the render context goes now.
        connect(controleur, &QObject::destroyed, this, &QQuickItem::update);
        if (MoteurMpv *moteur = controleur->moteurMpv()) {
            connect(moteur, &MoteurMpv::poigneeLiberee, this, &QQuickItem::update);
            controleur->annoncerSurface();
        }
    }
    emit controleurChange();
    update();
}

QQuickFramebufferObject::Renderer *SurfaceVideo::createRenderer() const { return new RenduMpv(relais_); }

void SurfaceVideo::transmettreImage()
{
    relais_->imageATransmettre = false;
    if (controleur_)
        controleur_->signalerImage(relais_->derniereImageNs);
}

} // namespace quelso
