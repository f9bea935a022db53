#pragma once
// The statistics panel's lines: what the engine plays, read again at each of
// its position events (several a second) and at once when the panel shows.
#include "player/player_service.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqml.h>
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

// One line of the panel: what is measured and its value.
struct LigneDeStats
{
    Q_GADGET
    QML_VALUE_TYPE(ligneDeStats)
    Q_PROPERTY(QString libelle MEMBER libelle)
    Q_PROPERTY(QString valeur MEMBER valeur)

public:
    QString libelle;
    QString valeur;
    bool operator==(const LigneDeStats &) const = default;
};

struct LignesDeStatsQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::LigneDeStats>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::LigneDeStats)
};

// The lines of the panel, in their order.
QList<LigneDeStats> lignesDesStats(const ReleveStats &r, bool francais);
// "×1.0", "×1.25": the rate in its shortest form with at least one decimal.
QString vitesseDesStats(double vitesse);

class StatsDuLecteur : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelso::PlayerService *service READ service WRITE setService NOTIFY serviceChange)
    Q_PROPERTY(QList<quelso::LigneDeStats> lignes READ lignes NOTIFY lignesChange)

public:
    explicit StatsDuLecteur(QObject *parent = nullptr);
    PlayerService *service() const { return service_; }
    void setService(PlayerService *service);
    QList<LigneDeStats> lignes() const;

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
