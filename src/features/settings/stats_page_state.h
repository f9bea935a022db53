#pragma once
// The statistics page: the active profile's watch time, films finished,
// episodes watched, series followed and favourite genres, actors and
// directors. The figures come from the gesture memo, asked again whenever the
// catalogue, the watch data or the active profile change; the memo joins the
// requests of a burst, so a burst costs at most two computations.
#include "data/repo/repo_accueil.h"

#include <QObject>
#include <QList>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelso {

class Conteneur;

// The watch time as the page writes it: whole hours ("1 h") from one hour
// up, otherwise whole minutes ("59 min").
QString tempsDeVisionnage(qint64 secondes);


// A line of a ranking.
struct LigneDeClassement
{
    Q_GADGET
    QML_VALUE_TYPE(ligneDeClassement)
    Q_PROPERTY(QString libelle MEMBER libelle)
    Q_PROPERTY(qint64 compte MEMBER compte)
    Q_PROPERTY(double part MEMBER part)

public:
    QString libelle;
    qint64 compte = 0;
    double part = 0; // the bar's fill: the count over the first line's
    bool operator==(const LigneDeClassement &) const = default;
};

struct LignesDeClassementQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::LigneDeClassement>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::LigneDeClassement)
};

// The figures of the page, all empty before the first result.
struct ChiffresDuProfil
{
    Q_GADGET
    QML_VALUE_TYPE(chiffresDuProfil)
    Q_PROPERTY(QString temps MEMBER temps)
    Q_PROPERTY(QString films MEMBER films)
    Q_PROPERTY(QString episodes MEMBER episodes)
    Q_PROPERTY(QString series MEMBER series)
    Q_PROPERTY(QList<quelso::LigneDeClassement> genres MEMBER genres)
    Q_PROPERTY(QList<quelso::LigneDeClassement> acteurs MEMBER acteurs)
    Q_PROPERTY(QList<quelso::LigneDeClassement> realisateurs MEMBER realisateurs)

public:
    QString temps; // see tempsDeVisionnage()
    QString films;
    QString episodes;
    QString series;
    QList<LigneDeClassement> genres;
    QList<LigneDeClassement> acteurs;
    QList<LigneDeClassement> realisateurs;
    bool operator==(const ChiffresDuProfil &) const = default;
};

class StatsPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "vide" (no profile, or nothing watched), "attente" (no result yet) or "chiffres".
    Q_PROPERTY(QString forme READ forme NOTIFY change)
    Q_PROPERTY(quelso::ChiffresDuProfil chiffres READ chiffres NOTIFY change)

public:
    explicit StatsPageState(QObject *parent = nullptr);
    ~StatsPageState() override;

    QString forme() const;
    ChiffresDuProfil chiffres() const;

    // Asks the memo for the active profile's figures (nothing without a profile).
    void _demander();
    // A tap on an actor or a director.
    Q_INVOKABLE void ouvrirPersonne(const QString &nom);

signals:
    void change();

private:
    std::optional<StatistiquesDuProfil> resultat() const;

    Conteneur *m_conteneur = nullptr;
    QList<quint64> m_ecoutes;
};

} // namespace quelso
