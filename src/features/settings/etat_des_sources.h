#pragma once
// What the sources settings page shows and does: one card per source with its
// import line, counts and status, the refresh through the import controller,
// and the deletions, one after the other on one-shot workers.
#include "data/models.h"
#include "features/settings/cartes_des_sources.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelso {

class Conteneur;

class EtatDesSources : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The cards, kept by source (see cartes_des_sources.h).
    Q_PROPERTY(quelso::ModeleDesCartesDeSources *modeleDesCartes READ modeleDesCartes CONSTANT)
    Q_PROPERTY(bool importEnCours READ importEnCours NOTIFY change)
    // "pref.auto_refresh", true by default.
    Q_PROPERTY(bool autoRefresh READ autoRefresh WRITE setAutoRefresh NOTIFY change)

public:
    explicit EtatDesSources(QObject *parent = nullptr);
    ~EtatDesSources() override;

    // The cards as they read now, one per source.
    QList<CarteDeSource> cartes() const;
    ModeleDesCartesDeSources *modeleDesCartes() const { return m_modele; }
    bool importEnCours() const;
    bool autoRefresh() const;
    void setAutoRefresh(bool valeur);

    // The loss summary of a deletion, from the counts the memo holds; when
    // it holds none yet, they are asked for and awaited (none at all: zero).
    // `perteConnue` gives the summary, unless the page went meanwhile.
    Q_INVOKABLE void preparerSuppression(qint64 id);
    // Deletes a source (after the user confirmed): marks it, deletes it on a
    // one-shot worker, then raises the filter and catalogue versions. While
    // another deletion runs, it waits its turn, its card saying so.
    Q_INVOKABLE void supprimer(qint64 id);
    // Runs a full import of a source; `fini` tells how it ended.
    Q_INVOKABLE void actualiser(qint64 id);

signals:
    void change();
    // After a refresh: the message to show.
    void fini(const QString &message);
    // The loss summary of the source about to be deleted (empty: nothing lost).
    void perteConnue(qint64 id, const QString &nom, const QString &perte);

private:
    std::optional<Source> source(qint64 id) const;
    // Asks for the sources' counts again; the cards show them when they come.
    void demanderLesComptes();
    // The cards follow what they show, then the page is told.
    void suivre();

    Conteneur *m_conteneur = nullptr;
    ModeleDesCartesDeSources *m_modele = nullptr;
    bool m_perteEnAttente = false;
    QList<quint64> m_ecoutes;
    std::shared_ptr<bool> m_vivant = std::make_shared<bool>(true);
};

} // namespace quelso
