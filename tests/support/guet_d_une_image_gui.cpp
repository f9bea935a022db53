/*
 * Latches vue_ once a drawn picture's time is later than the instant noted at the latest
 * mediaEnPlace.
 */
#include "support/guet_d_une_image_gui.h"

#include "player/controleur_video.h"
#include "player/moteur_lecteur.h"

namespace quelso::test {

GuetDUneImage::GuetDUneImage(MoteurLecteur *moteur, ControleurVideo *video) : video_(video)
{
    QObject::connect(moteur, &MoteurLecteur::mediaEnPlace, &ecoute_,
                     [this] { enPlaceNs_ = ControleurVideo::instantNs(); });
    QObject::connect(video, &ControleurVideo::imageDessinee, &ecoute_, [this] {
        // Until mediaEnPlace has set a time, the initial -1 rejects every picture.
        if (enPlaceNs_ >= 0 && video_ && video_->derniereImageNs() > enPlaceNs_)
            vue_ = true;
    });
}

} // namespace quelso::test
