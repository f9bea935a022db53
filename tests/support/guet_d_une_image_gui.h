#pragma once
// The picture of the next media an engine plays, as the screen gets it: a
// picture its surface drew after the media first played. The engine stays
// from one channel to the next: a picture of the channel before, drawn or
// told late, never counts.
#include <QObject>
#include <QPointer>

namespace quelso {
class ControleurVideo;
class MoteurLecteur;
} // namespace quelso

namespace quelso::test {

class GuetDUneImage
{
public:
    // Watches from now on: make it before the key or click that changes media.
    GuetDUneImage(MoteurLecteur *moteur, ControleurVideo *video);
    bool vue() const { return vue_; }

private:
    QObject ecoute_;
    QPointer<ControleurVideo> video_;
    qint64 enPlaceNs_ = -1;
    bool vue_ = false;
};

} // namespace quelso::test
