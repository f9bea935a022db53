#pragma once
// The launch page's state. Once the first frame that shows the page has been
// drawn, it starts the launch (see app/lancement.h); from then on it follows
// the loader's state and turns each one into what the launch screen shows:
// the progress, the note under the line once a progress is known, and the
// rows, in the active language. A back request leaves the page in place.
#include "data/chargement/chargeur_du_lancement.h"

#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quelso {


class EtatDeLaPageDeChargement : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // A fraction, or undefined while no progress is known (the running line).
    Q_PROPERTY(QVariant progres READ progres NOTIFY ecranChange)
    Q_PROPERTY(QString note READ note NOTIFY ecranChange)
    // [{ libelle, etat: "faite" | "enCours" | "aVenir", compte }]
    Q_PROPERTY(QVariantList lignes READ lignes NOTIFY ecranChange)
    // The loader exists: the screen follows its state.
    Q_PROPERTY(bool lance READ lance NOTIFY ecranChange)

public:
    explicit EtatDeLaPageDeChargement(QQuickItem *parent = nullptr);
    ~EtatDeLaPageDeChargement() override;

    QVariant progres() const { return m_progres; }
    QString note() const { return m_note; }
    QVariantList lignes() const { return m_lignes; }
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
    QVariant m_progres;
    QString m_note;
    QVariantList m_lignes;
};

} // namespace quelso
