#pragma once
// The state of the watch history page: the active profile's entries (none
// while nothing is known), started from the gesture memo and read again on
// every catalogue, poster and profile change; an answer is installed only
// while the profile it was asked for is still the active one.
#include "features/history/regles_historique.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class QQuickItem;

namespace quelso {

class Conteneur;

// One element of the list: a day header (`entete` set) or an entry's tile.
struct ElementDeLHistorique
{
    Q_GADGET
    QML_VALUE_TYPE(elementDeLHistorique)
    Q_PROPERTY(QString entete MEMBER entete)
    Q_PROPERTY(bool premier MEMBER premier)
    Q_PROPERTY(int index MEMBER index)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString etiquette MEMBER etiquette)
    Q_PROPERTY(QString image MEMBER image)
    Q_PROPERTY(bool ouvrable MEMBER ouvrable)
    Q_PROPERTY(QString heure MEMBER heure)
    Q_PROPERTY(bool vu MEMBER vu)
    Q_PROPERTY(double progression MEMBER progression)

public:
    // A header: the day's name, and whether it heads the list.
    QString entete;
    bool premier = false;
    // A tile: the entry's index in the history, and what it shows.
    int index = -1;
    QString titre;
    QString etiquette; // an episode's, empty for a film
    QString image;
    bool ouvrable = false; // a film or a series still in the catalogue
    QString heure;
    bool vu = false;
    double progression = 0;
    bool operator==(const ElementDeLHistorique &) const = default;
};

struct ElementsDeLHistoriqueQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::ElementDeLHistorique>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::ElementDeLHistorique)
};

class HistoryPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "attente" (nothing known yet), "vide" or "liste".
    Q_PROPERTY(QString forme READ forme NOTIFY change)
    // The head's count, empty unless there is at least one entry.
    Q_PROPERTY(QString fait READ fait NOTIFY change)
    // In order: each day's header, then its entries' tiles.
    Q_PROPERTY(QList<quelso::ElementDeLHistorique> elements READ elements NOTIFY change)

public:
    explicit HistoryPageState(QObject *parent = nullptr);
    ~HistoryPageState() override;

    QString forme() const;
    QString fait() const;
    QList<ElementDeLHistorique> elements() const;

    Q_INVOKABLE bool large(double largeurContenu, bool avecEtiquette) const
    {
        return tuileLarge(largeurContenu, avecEtiquette);
    }
    // A press or an activation on the tile of entry `index`: a film opens its
    // record, an episode its series'; an entry with neither does nothing.
    Q_INVOKABLE void ouvrir(QQuickItem *contexte, int index);

    void _relireEnFond();

signals:
    void change();

private:
    Conteneur *m_conteneur = nullptr;
    QList<quint64> m_ecoutes;
    std::optional<std::vector<HistoryEntry>> m_entrees;
};

} // namespace quelso
