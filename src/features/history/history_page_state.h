#pragma once
// The state of the watch history page: the active profile's entries (none
// while nothing is known), started from the gesture memo and read again on
// every catalogue, poster and profile change; an answer is installed only
// while the profile it was asked for is still the active one.
#include "features/history/regles_historique.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class QQuickItem;

namespace quelso {

class Conteneur;

class HistoryPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "attente" (nothing known yet), "vide" or "liste".
    Q_PROPERTY(QString forme READ forme NOTIFY change)
    // The head's count, empty unless there is at least one entry.
    Q_PROPERTY(QString fait READ fait NOTIFY change)
    // In order: {entete, premier} for a day header, {index, titre, etiquette,
    // image, ouvrable, heure, vu, progression} for a tile.
    Q_PROPERTY(QVariantList elements READ elements NOTIFY change)

public:
    explicit HistoryPageState(QObject *parent = nullptr);
    ~HistoryPageState() override;

    QString forme() const;
    QString fait() const;
    QVariantList elements() const;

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
