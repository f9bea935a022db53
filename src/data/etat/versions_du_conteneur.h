#pragma once
// The change counters of the container as properties that screens bind to:
// each follows its changeable value and tells QML when it moves. The flags
// that screens set (the launch has finished) write through to the container.
#include "data/etat/entrees.h"

#include <QObject>
#include <QStringList>

namespace quelso {

class VersionsDuConteneur final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int catalogVersion READ catalogVersion NOTIFY catalogVersionChanged)
    Q_PROPERTY(int watchVersion READ watchVersion NOTIFY watchVersionChanged)
    Q_PROPERTY(int filtreVersion READ filtreVersion NOTIFY filtreVersionChanged)
    Q_PROPERTY(int prefsVersion READ prefsVersion NOTIFY prefsVersionChanged)
    Q_PROPERTY(int miroirVersion READ miroirVersion NOTIFY miroirVersionChanged)
    Q_PROPERTY(int affichesVersion READ affichesVersion NOTIFY affichesVersionChanged)
    // The group keys of the last poster wave (empty: every poster).
    Q_PROPERTY(QStringList clesDesAffiches READ clesDesAffiches NOTIFY affichesVersionChanged)
    Q_PROPERTY(int travauxLourds READ travauxLourds NOTIFY travauxLourdsChanged)
    Q_PROPERTY(bool chargementTermine READ chargementTermine WRITE poserChargementTermine NOTIFY
                   chargementTermineChanged)
    // The active profile's id, -1 without one, and its kids flag.
    Q_PROPERTY(qint64 profilActif READ profilActif NOTIFY profilActifChanged)
    Q_PROPERTY(bool profilEnfant READ profilEnfant NOTIFY profilActifChanged)

public:
    explicit VersionsDuConteneur(Creation &creation);

    int catalogVersion() const { return lire(catalogVersionProvider); }
    int watchVersion() const { return lire(watchVersionProvider); }
    int filtreVersion() const { return lire(filtreVersionProvider); }
    int prefsVersion() const { return lire(prefsVersionProvider); }
    int miroirVersion() const { return lire(miroirVersionProvider); }
    int affichesVersion() const { return lire(affichesVersionProvider); }
    QStringList clesDesAffiches() const;
    int travauxLourds() const { return lire(travauxLourdsProvider); }
    bool chargementTermine() const { return lire(chargementTermineProvider); }
    void poserChargementTermine(bool termine);
    qint64 profilActif() const;
    bool profilEnfant() const;

signals:
    void catalogVersionChanged();
    void watchVersionChanged();
    void filtreVersionChanged();
    void prefsVersionChanged();
    void miroirVersionChanged();
    void affichesVersionChanged();
    void travauxLourdsChanged();
    void chargementTermineChanged();
    void profilActifChanged();

private:
    template <class T>
    const T &lire(const Changeable<T> &entree) const
    {
        return conteneur_.lire(entree);
    }

    Conteneur &conteneur_;
};

extern const Fournisseur<VersionsDuConteneur> versionsProvider;

} // namespace quelso
