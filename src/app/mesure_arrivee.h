#pragma once
// One diagnostic line per page arrival: how long the page's first frame
// ("image 0") took to build and to draw, what SQL ran on the interface thread
// in that frame, and how smooth the second that followed was. A page starts a
// measure when it is made (kept-alive tabs again each time they are shown);
// the measure listens to the frame timings, finds image 0, keeps the frames of
// the following second and writes its line with the first frame reported more
// than a second after image 0, then stops listening. It gives up silently
// after 600 frames without image 0, and writes nothing while no frame comes.
//
// The measure is not tied to its page: it lives while it listens. Interface
// thread only.
#include "platform/horloge_images.h"

#include "core/horloge.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quelso {

class MesureArrivee : public std::enable_shared_from_this<MesureArrivee> {
public:
    static constexpr int kImagesAvantAbandon = 600;
    static constexpr qint64 kSecondeSuivanteUs = 1'000'000;

    // The run-wide numbering by page label, then the measure, already
    // listening to the frame timings of `horloge`.
    static std::shared_ptr<MesureArrivee> demarrer(const QString &route, std::optional<bool> prechargee = std::nullopt,
                                                   std::optional<bool> rangeesPretes = std::nullopt,
                                                   HorlogeDImages &horloge = horlogeDImages());

    // The SQL summary of a frame number ("SQL fil 3 ms en 12"), installed by
    // the application root; without it lines carry no summary.
    using ResumeSql = std::function<std::optional<QString>(qint64 numeroImage)>;
    static void poserResumeSql(ResumeSql resume);

    // The first call notes the milliseconds since the start; each answers them.
    qint64 donneesArrivees();
    void recevoir(const std::vector<MinutageImage> &lot);
    QString ligne() const;
    bool fini() const { return fini_; }
    int numero() const { return numero_; }

    // A duration in microseconds as milliseconds with one decimal and a
    // decimal comma: 12340 gives "12,3".
    static QString ms(qint64 us);

    // Not for callers: use `demarrer`.
    struct Cle {};
    MesureArrivee(Cle, QString route, int numero, std::optional<bool> prechargee, std::optional<bool> rangeesPretes,
                  qint64 numeroDeDepart, qint64 debutDeDepartUs, HorlogeDImages &horloge);

private:
    void surRapport(const std::vector<MinutageImage> &lot);

    HorlogeDImages &horloge_;
    const QString route_;
    const int numero_;
    const std::optional<bool> prechargee_;
    const std::optional<bool> rangeesPretes_;
    Chrono chrono_;
    std::optional<qint64> donnees_;
    std::optional<QString> resumeSql_;
    bool resumePris_ = false;
    const qint64 numeroDeDepart_;
    const qint64 debutDeDepartUs_;
    std::optional<MinutageImage> image0_;
    std::optional<MinutageImage> derniereAvant_;
    std::vector<MinutageImage> suivantes_;
    int regardees_ = 0;
    bool fini_ = false;
    std::optional<quint64> ecoute_;
};

} // namespace quelso
