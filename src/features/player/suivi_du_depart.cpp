#include "features/player/suivi_du_depart.h"

#include "core/horloge.h"
#include "core/journal.h"
#include "player/controleur_video.h"
#include "player/moteur_lecteur.h"

#include <QUrl>

#include <algorithm>

namespace quelso {

SuiviDuDepart::SuiviDuDepart(QObject *parent) : QObject(parent)
{
    delai_.setSingleShot(true);
    delai_.setTimerType(Qt::PreciseTimer);
    connect(&delai_, &QTimer::timeout, this, &SuiviDuDepart::surDelai);
}

SuiviDuDepart::~SuiviDuDepart() { arreter(); }

QString SuiviDuDepart::genreDuFlux(const QString &adresse)
{
    const QString chemin = QUrl(adresse).path();
    if (chemin.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive))
        return QStringLiteral("hls");
    if (chemin.endsWith(QLatin1String(".ts"), Qt::CaseInsensitive))
        return QStringLiteral("ts");
    return QStringLiteral("autre");
}

void SuiviDuDepart::commencer(const PlayLoad &charge, MoteurLecteur *moteur, ControleurVideo *video)
{
    arreter();
    if (!charge.isLive || !moteur || !video)
        return;
    moteur_ = moteur;
    video_ = video;
    commence_ = false;
    instantMs_ = charge.depart ? charge.depart->instantMs : monotoneMs();
    facon_ = charge.depart ? texteDeFacon(charge.depart->facon) : QStringLiteral("autre");
    genre_ = genreDuFlux(charge.url);
    cle_ = charge.itemKey;
    premierMedia_ = video->imagesDessinees() == 0;
    liens_ << connect(moteur, &MoteurLecteur::mediaCommence, this, &SuiviDuDepart::surMediaCommence)
           << connect(moteur, &MoteurLecteur::mediaEnPlace, this, &SuiviDuDepart::surMediaEnPlace)
           << connect(moteur, &MoteurLecteur::pistesChangees, this, &SuiviDuDepart::surPistes)
           << connect(video, &ControleurVideo::imageDessinee, this, &SuiviDuDepart::surImage);
}

void SuiviDuDepart::arreter()
{
    for (const QMetaObject::Connection &lien : std::as_const(liens_))
        disconnect(lien);
    liens_.clear();
    delai_.stop();
    moteur_ = nullptr;
    video_ = nullptr;
    commence_ = false;
    enPlaceNs_.reset();
}

QString SuiviDuDepart::quoi() const
{
    return QStringLiteral(" (") + facon_ + QStringLiteral(", ") + genre_ + QStringLiteral(", ") + cle_ + u')';
}

void SuiviDuDepart::surMediaCommence()
{
    // The bound runs from the moment the engine began the media, so that a
    // wait for the sealing key or for the picture's surface does not count
    // against the stream.
    commence_ = true;
    delai_.start(kSansImageMs);
}

void SuiviDuDepart::surMediaEnPlace()
{
    // The surface may still draw a picture of the channel before, told
    // after this: only a picture drawn from now on is this media's.
    if (commence_)
        enPlaceNs_ = ControleurVideo::instantNs();
}

void SuiviDuDepart::surImage()
{
    if (!video_ || !(premierMedia_ || (enPlaceNs_ && video_->derniereImageNs() > *enPlaceNs_)))
        return;
    const qint64 ms = std::max<qint64>(0, monotoneMs() - instantMs_);
    dernierDelaiMs_ = ms;
    torvJournal(QStringLiteral("direct: image en ") + QString::number(ms) + QStringLiteral("ms") + quoi());
    arreter();
    emit premiereImage(ms);
}

void SuiviDuDepart::surPistes()
{
    if (!commence_ || !moteur_ || moteur_->pistes().isEmpty())
        return;
    const QList<PisteMoteur> &pistes = moteur_->pistes();
    if (std::any_of(pistes.cbegin(), pistes.cend(), [](const PisteMoteur &p) { return p.type == u"video"; }))
        return;
    // A radio: no picture will come, and none is missing.
    torvJournal(QStringLiteral("direct: flux sans image") + quoi());
    arreter();
}

void SuiviDuDepart::surDelai()
{
    if (!moteur_)
        return;
    // Paused by the viewer before the first picture: the stream is not to blame.
    if (!moteur_->enLecture()) {
        delai_.start(kSansImageMs);
        return;
    }
    torvJournal(QStringLiteral("direct: AUCUNE IMAGE en ") + QString::number(monotoneMs() - instantMs_)
                + QStringLiteral("ms") + quoi());
    arreter();
    emit sansImage();
}

} // namespace quelso
