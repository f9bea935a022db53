#pragma once
// The statistics page: the active profile's watch time, films finished,
// episodes watched, series followed and favourite genres, actors and
// directors. The figures come from the gesture memo, asked again whenever the
// catalogue, the watch data or the active profile change; the memo joins the
// requests of a burst, so a burst costs at most two computations.
#include "data/repo/repo_accueil.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelso {

class Conteneur;

// The watch time as the page writes it: whole hours ("1 h") from one hour
// up, otherwise whole minutes ("59 min").
QString tempsDeVisionnage(qint64 secondes);


class StatsPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "vide" (no profile, or nothing watched), "attente" (no result yet) or "chiffres".
    Q_PROPERTY(QString forme READ forme NOTIFY change)
    // { temps, films, episodes, series, genres, acteurs, realisateurs }; each
    // ranking a list of { libelle, compte, part } with `part` the bar's fill.
    Q_PROPERTY(QVariantMap chiffres READ chiffres NOTIFY change)

public:
    explicit StatsPageState(QObject *parent = nullptr);
    ~StatsPageState() override;

    QString forme() const;
    QVariantMap chiffres() const;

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
