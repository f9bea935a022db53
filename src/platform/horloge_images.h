#pragma once
// The program's one frame layer: what the interface needs to know of the
// frames Qt Quick draws, and when in a frame its code runs.
//
// A frame starts on the interface thread (before polish and sync), ends its
// build once polish is done, then is drawn. Per frame the layer gives a number
// and the timings of its phases (vertical sync, build, raster) in batches; it
// runs callbacks at the start of the next frame, at the end of every frame's
// build, after this frame and after the next one, and one "after the current
// task"; it asks for frames and says in which phase the thread is.
//
// This part needs no window: the window's own layer (horloge_images_gui.h)
// feeds it from QQuickWindow's signals, and the fake below is stepped by tests
// frame by frame.
#include <QtGlobal>

#include <functional>
#include <map>
#include <vector>

namespace quelso {

// One frame's timings, in microseconds of a monotonic clock.
struct MinutageImage {
    qint64 numero = -1;
    qint64 vsyncUs = 0;              // vertical sync (approximated on desktops)
    qint64 debutConstructionUs = 0;
    qint64 finConstructionUs = 0;
    qint64 debutDessinUs = 0;
    qint64 finDessinUs = 0;

    double constructionMs() const { return double(finConstructionUs - debutConstructionUs) / 1000.0; }
    double dessinMs() const { return double(finDessinUs - debutDessinUs) / 1000.0; }
    // From vertical sync to build start.
    double attenteMs() const { return double(debutConstructionUs - vsyncUs) / 1000.0; }
};

// Where the interface thread stands in the frame cycle.
enum class PhaseDImage {
    repos,        // between frames
    debutDImage,  // running the frame-start callbacks
    construction, // polish and the end-of-build callbacks
    apresImage,   // the frame is built: its post-frame callbacks
};

class HorlogeDImages {
public:
    using Rappel = std::function<void()>;
    using RappelDImage = std::function<void(qint64 vsyncUs)>;
    using RappelDeMinutages = std::function<void(const std::vector<MinutageImage> &lot)>;

    HorlogeDImages() = default;
    virtual ~HorlogeDImages();
    HorlogeDImages(const HorlogeDImages &) = delete;
    HorlogeDImages &operator=(const HorlogeDImages &) = delete;

    // The number of the frame in progress, else of the last one; -1 before the first.
    qint64 numeroImage() const { return numero_; }
    PhaseDImage phase() const { return phase_; }
    // Idle or running post-frame callbacks: outside a frame's build.
    bool horsImage() const { return phase_ == PhaseDImage::repos || phase_ == PhaseDImage::apresImage; }
    // The vertical-sync stamp of the last frame that began (the clock of the
    // frame timings); 0 before the first.
    qint64 debutDerniereImageUs() const { return debutDerniereUs_; }

    // Once, at the start of the next frame, before polish and sync; asks for a
    // frame. Answers a number for `annulerDebut`.
    quint64 auDebutDeLImage(RappelDImage rappel);
    // Forgets a frame-start callback that has not run; an unknown or spent
    // number is ignored. The frame already asked for is still drawn.
    void annulerDebut(quint64 numero);
    // At the end of every frame's build; answers a number for `retirer`.
    quint64 aChaqueImage(RappelDImage rappel);
    // Once, after the frame in progress, or after the next one between frames.
    // Asks for no frame.
    void apresCetteImage(Rappel rappel);
    // Once, after the next frame to start (never the one in progress); asks for it.
    void apresLImageSuivante(Rappel rappel);
    // Once, at the next turn of the thread's loop.
    void apresLaTacheCourante(Rappel rappel);
    // Every batch of frame timings; answers a number for `retirer`.
    quint64 surMinutages(RappelDeMinutages rappel);
    void retirer(quint64 numero);

    // Asks for a frame.
    virtual void demanderImage() = 0;

protected:
    // What the window's layer (or a test) says of a frame, on the interface
    // thread and in this order.
    void commencerImage(qint64 vsyncUs);
    void finirConstruction(qint64 vsyncUs);
    void finirImage();
    void livrer(const std::vector<MinutageImage> &lot);

private:
    qint64 numero_ = -1;
    qint64 debutDerniereUs_ = 0;
    PhaseDImage phase_ = PhaseDImage::repos;
    quint64 dernierNumero_ = 0;
    std::map<quint64, RappelDImage> auDebut_;
    // The frame-start callbacks of the frame that is starting, while they run.
    std::map<quint64, RappelDImage> *enCours_ = nullptr;
    std::map<quint64, RappelDImage> persistants_;
    std::vector<Rappel> apresCette_;
    std::vector<Rappel> apresSuivante_;
    std::map<quint64, RappelDeMinutages> minutages_;
};

// The interface thread's frame layer: the installed one, else one that never
// draws (no window yet).
HorlogeDImages &horlogeDImages();
// Installs `horloge` (kept alive by the caller); nullptr puts the idle one back.
void poserHorlogeDImages(HorlogeDImages *horloge);

// For tests: frames are stepped by hand. Each `image` runs one whole frame
// (start, end of build, post-frame) on the calling thread and keeps its timing
// for the next `livrerMinutages`.
class HorlogeDImagesFactice final : public HorlogeDImages {
public:
    void demanderImage() override { ++imagesDemandees; }

    // One frame whose build and raster take the given milliseconds, `attente`
    // after its vertical sync; the fake's clock then moves past its raster
    // plus `pause`. `pendant` runs during the build, before the end-of-build
    // callbacks. Answers the frame's timing.
    MinutageImage image(double construction = 4, double dessin = 4, double attente = 0, double pause = 0,
                        const std::function<void()> &pendant = {});
    // Gives the kept timings to the listeners as one batch.
    void livrerMinutages();
    // Runs the parts of a frame one by one.
    void commencer() { commencerImage(horlogeUs); }
    void finir() { finirConstruction(horlogeUs); }
    void apres() { finirImage(); }

    int imagesDemandees = 0;
    qint64 horlogeUs = 1'000'000;
    std::vector<MinutageImage> enAttente;
};

} // namespace quelso
