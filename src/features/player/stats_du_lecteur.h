#pragma once
// The statistics panel's lines: what the engine plays, read again at each of
// its position events (several a second) and at once when the panel shows.
#include "player/player_service.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelso {

// The engine's figures the panel shows; none when the engine gave nothing.
struct ReleveStats
{
    std::optional<int> largeur;
    std::optional<int> hauteur;
    std::optional<QString> format;
    std::optional<double> aspect;
    double tampon = 0;
    double position = 0;
    double duree = 0;
    double volume = 0;
    double vitesse = 1;
    bool materiel = false;
};

// The lines { libelle, valeur } of the panel, in their order.
QVariantList lignesDesStats(const ReleveStats &r, bool francais);
// "×1.0", "×1.25": the rate in its shortest form with at least one decimal.
QString vitesseDesStats(double vitesse);

class StatsDuLecteur : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelso::PlayerService *service READ service WRITE setService NOTIFY serviceChange)
    Q_PROPERTY(QVariantList lignes READ lignes NOTIFY lignesChange)

public:
    explicit StatsDuLecteur(QObject *parent = nullptr);
    PlayerService *service() const { return service_; }
    void setService(PlayerService *service);
    QVariantList lignes() const;

signals:
    void serviceChange();
    void lignesChange();

private:
    void relire();

    QPointer<PlayerService> service_;
    QMetaObject::Connection position_;
    ReleveStats releve_;
    bool enVol_ = false;
    bool encore_ = false;
};

} // namespace quelso
