#pragma once
// Every live start of the player page is watched the same way, however it was
// asked (a list, the guide, Home, search, the channel panel, the arrows, a
// typed number, a retry): from the key or click that asked to the first
// picture the engine draws for it, told in one log line
//   "direct: image en 640ms (liste, hls, l:12)"
// A start whose media began but drew no picture within `kSansImageMs` is a
// failing stream ("direct: AUCUNE IMAGE ..."), unless the stream carries no
// picture at all (a radio) or the viewer paused it.
#include "data/models.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace quelso {

class ControleurVideo;
class MoteurLecteur;

class SuiviDuDepart : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSansImageMs = 6000;

    explicit SuiviDuDepart(QObject *parent = nullptr);
    ~SuiviDuDepart() override;

    // `charge` was just handed to `moteur`, whose drawn pictures `video`
    // tells. The start watched before is forgotten; a load that is not live
    // is not watched.
    void commencer(const PlayLoad &charge, MoteurLecteur *moteur, ControleurVideo *video);
    // Watches nothing any more (a failure is being handled, the page goes).
    void arreter();
    bool enCours() const { return moteur_ != nullptr; }
    // The time from the key or click to the first picture of the last start
    // that drew one.
    std::optional<qint64> dernierDelaiMs() const { return dernierDelaiMs_; }

    // "hls", "ts" or "autre", from the address's path.
    static QString genreDuFlux(const QString &adresse);

signals:
    void premiereImage(qint64 ms);
    // The start drew no picture in time: a failing stream.
    void sansImage();

private:
    void surMediaCommence();
    void surMediaEnPlace();
    void surImage();
    void surPistes();
    void surDelai();
    QString quoi() const;

    QPointer<MoteurLecteur> moteur_;
    QPointer<ControleurVideo> video_;
    QList<QMetaObject::Connection> liens_;
    QTimer delai_;
    bool commence_ = false;
    // From the media's first playback: pictures drawn after that instant are
    // its own. On an engine that never drew before, every picture is.
    std::optional<qint64> enPlaceNs_;
    bool premierMedia_ = false;
    qint64 instantMs_ = 0;
    QString facon_;
    QString genre_;
    QString cle_;
    std::optional<qint64> dernierDelaiMs_;
};

} // namespace quelso
