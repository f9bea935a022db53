#pragma once
// One log line per typed search whose results reach the screen: how long
// after the last key the first frame holding them was drawn, and where that
// time went ("recherche: a l ecran 131ms apres la derniere frappe (attente
// 110, lecture 9, pose 4, image 8 dont construction 3 et dessin 4) - 40 films,
// 2 series, 0 chaines"); the frame's own build (polish) and raster are told
// apart from the wait before it.
//
// The measure is started once the answer is installed; it listens to the
// frame timings until the first frame begun after the install is drawn,
// writes its line and stops listening. It gives up silently after
// `kImagesAvantAbandon` frames. Interface thread only.
#include "platform/horloge_images.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quelso {

// The moments of one typed search, in nanoseconds of the monotonic clock.
struct MomentsDeRecherche {
    qint64 derniereFrappeNs = 0;
    qint64 lanceeNs = 0;   // the typing timer fired
    qint64 reponseNs = 0;  // the answer reached the interface thread
    qint64 poseeNs = 0;    // the page had taken the answer
    int films = 0;
    int series = 0;
    int chaines = 0;
};

class MesureDeRecherche : public std::enable_shared_from_this<MesureDeRecherche> {
public:
    static constexpr int kImagesAvantAbandon = 120;

    // Starts listening to `horloge`; the measure holds itself until done.
    static std::shared_ptr<MesureDeRecherche> demarrer(const MomentsDeRecherche &moments,
                                                       HorlogeDImages &horloge = horlogeDImages());

    // The line for a search whose first frame after the install is `image`.
    static QString ligne(const MomentsDeRecherche &moments, const MinutageImage &image);

    bool fini() const { return fini_; }

    struct Cle {};
    MesureDeRecherche(Cle, const MomentsDeRecherche &moments, qint64 numeroDeDepart, HorlogeDImages &horloge);

private:
    void surRapport(const std::vector<MinutageImage> &lot);

    HorlogeDImages &horloge_;
    const MomentsDeRecherche moments_;
    const qint64 numeroDeDepart_;
    int regardees_ = 0;
    bool fini_ = false;
    std::optional<quint64> ecoute_;
};

} // namespace quelso
