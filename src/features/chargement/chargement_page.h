#pragma once
// The launch page's state. Once the first frame that shows the page has been
// drawn, it starts the launch (see app/lancement.h); from then on it follows
// the loader's state and turns each one into what the launch screen shows:
// the progress, the note under the line once a progress is known, and the
// rows, in the active language. A back request leaves the page in place.
#include "data/chargement/chargeur_du_lancement.h"

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <limits>
#include <optional>

namespace quelso {

// A launch row as the screen shows it.
struct RangeeDuLancement
{
    Q_GADGET
    QML_VALUE_TYPE(rangeeDuLancement)
    Q_PROPERTY(QString libelle MEMBER libelle)
    Q_PROPERTY(QString etat MEMBER etat)
    Q_PROPERTY(QString compte MEMBER compte)

public:
    QString libelle;
    QString etat;   // "faite", "enCours" or "aVenir"
    QString compte; // empty unless the row is done and counted
    bool operator==(const RangeeDuLancement &) const = default;
};

struct RangeesDuLancementQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::RangeeDuLancement>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::RangeeDuLancement)
};

class EtatDeLaPageDeChargement : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // A fraction, or NaN while no progress is known (the running line).
    Q_PROPERTY(double progres READ progres NOTIFY ecranChange)
    Q_PROPERTY(QString note READ note NOTIFY ecranChange)
    Q_PROPERTY(QList<quelso::RangeeDuLancement> lignes READ lignes NOTIFY ecranChange)
    // The loader exists: the screen follows its state.
    Q_PROPERTY(bool lance READ lance NOTIFY ecranChange)

public:
    explicit EtatDeLaPageDeChargement(QQuickItem *parent = nullptr);
    ~EtatDeLaPageDeChargement() override;

    double progres() const { return m_progres.value_or(std::numeric_limits<double>::quiet_NaN()); }
    QString note() const { return m_note; }
    QList<RangeeDuLancement> lignes() const { return m_lignes; }
    bool lance() const { return m_chargeur != nullptr; }

signals:
    void ecranChange();

protected:
    void componentComplete() override;
    void keyPressEvent(QKeyEvent *evenement) override;
    void keyReleaseEvent(QKeyEvent *evenement) override;

private:
    void lancer();
    void suivre();

    QPointer<ChargeurDuLancement> m_chargeur;
    bool m_demande = false;
    std::optional<double> m_progres;
    QString m_note;
    QList<RangeeDuLancement> m_lignes;
};

} // namespace quelso
