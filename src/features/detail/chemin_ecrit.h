#pragma once
// Written vertical focus paths of a record page, and the lower sections' rules
// for QML. A `CheminEcrit` wraps part of a page: the Up and Down keys that the
// focused element inside it leaves unhandled go to the first listed row that
// offers a target (its top-left focusable element still on screen), without
// leaving a trail in the directional move's memory.
#include "features/detail/premier_ecran.h"
#include "features/detail/sections_de_fiche.h"

#include <QColor>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quelso {

// Shows the mark-whole-series dialog over the window of `contexte`; `fin` hears
// true when the user confirms, false when the user cancels or dismisses it.
bool confirmerToutVu(QQuickItem *contexte, bool toutVu, qint64 nombre, const QString &profil, const QString &serie,
                     std::function<void(bool)> fin);

// The element of a row that should receive the focus: the row node itself when
// it can take the focus and is not skipped, else its top-left reachable
// descendant whose right edge is on screen; null when there is none.
QQuickItem *premiereDuRang(QQuickItem *rang);
// Focuses the node after forgetting the directional memory of its scopes.
void viserSansHistorique(QQuickItem *noeud);

class CheminEcrit : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // Rows tried in order for Down, then for Up (focus nodes or groups); null entries are passed over.
    Q_PROPERTY(QQmlListProperty<QQuickItem> rangsDessous READ rangsDessous NOTIFY rangsChanges)
    Q_PROPERTY(QQmlListProperty<QQuickItem> rangsDessus READ rangsDessus NOTIFY rangsChanges)
    // Run just before the focus moves along the path.
    Q_PROPERTY(QJSValue action READ action WRITE setAction NOTIFY rangsChanges)

public:
    explicit CheminEcrit(QQuickItem *parent = nullptr);

    QQmlListProperty<QQuickItem> rangsDessous() { return rangs(&m_dessous); }
    QQmlListProperty<QQuickItem> rangsDessus() { return rangs(&m_dessus); }
    QJSValue action() const { return m_action; }
    void setAction(const QJSValue &v);

signals:
    void rangsChanges();

protected:
    void keyPressEvent(QKeyEvent *evenement) override;

private:
    using Rangs = QList<QPointer<QQuickItem>>;
    QQmlListProperty<QQuickItem> rangs(Rangs *liste);

    Rangs m_dessous;
    Rangs m_dessus;
    QJSValue m_action;
};

// The lower sections' words and measures for QML.
class ReglesDeSections : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static ReglesDeSections *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE int colonnes(const quelso::CotesFiche &cotes) const;
    Q_INVOKABLE double largeurDeCellule(const quelso::CotesFiche &cotes) const;
    Q_INVOKABLE double hauteurVoirTout(const quelso::CotesFiche &cotes) const;
    Q_INVOKABLE int tuilesReservees(double largeur, double margeDePage, double largeurTuile, double ecart) const;
    Q_INVOKABLE QString initiales(const QString &nom) const;
    Q_INVOKABLE QColor couleurDeLaPlaque(const QString &nom) const;
    Q_INVOKABLE bool imageAcceptee(const QString &adresse) const;
    Q_INVOKABLE double hauteurDistribution(const quelso::CotesFiche &cotes) const;
    Q_INVOKABLE double largeurSimilaire(const quelso::CotesFiche &cotes) const;
    Q_INVOKABLE double hauteurSimilaire(const quelso::CotesFiche &cotes) const;
    Q_INVOKABLE int parRangee(const quelso::CotesFiche &cotes) const;
    Q_INVOKABLE QString secondeLigne(bool nouveau, const QVariant &annee, bool vu) const;
    Q_INVOKABLE QString synopsisMasque() const;

    // The details cells; `libelles` holds the page's labels under
    // langueOriginale, pays, qualite, realisation, scenario, sortie and
    // sousTitres. Absent texts are null or undefined.
    Q_INVOKABLE QList<quelso::CelluleDeFiche> cellulesDeDetails(const QStringList &languesAudio,
                                                                const QVariant &langueOriginale,
                                                                const QVariantMap &libelles, const QStringList &pays,
                                                                const QStringList &qualites,
                                                                const QStringList &realisation,
                                                                const QStringList &scenario, const QVariant &sortie,
                                                                const QStringList &sousTitres) const;
    // The audio and subtitle language names of a title from its version
    // labels, in the interface's language; the codes are the remembered tracks'.
    Q_INVOKABLE QStringList languesAudio(const QVariantList &versions, const QVariant &nomOriginal,
                                         const QVariant &codeAudio, const QVariant &codeSousTitres) const;
    Q_INVOKABLE QStringList languesSousTitres(const QVariantList &versions, const QVariant &codeAudio,
                                              const QVariant &codeSousTitres) const;
    // "4K", "HDR10", "Dolby Vision", "Dolby Atmos"… offered by some version.
    Q_INVOKABLE QStringList qualites(const QVariantList &versions) const;
    // "Septembre 2019" in the interface's language; null for a date that does not read.
    Q_INVOKABLE QVariant moisEtAnnee(const QVariant &date) const;

    // Trailer names for the page's trailer button and menu.
    Q_INVOKABLE QStringList nomsDeBandesAnnonces(const QVariantList &noms) const;
    // Asks whether the whole series is to be marked watched (unwatched when
    // `toutVu`); `rappel` hears true on confirmation, false on cancel or dismissal.
    Q_INVOKABLE bool confirmerToutVu(QQuickItem *contexte, bool toutVu, int nombre, const QString &profil,
                                     const QString &serie, const QJSValue &rappel);
    // The texts of an open confirmation: { titre, corps, annuler, confirmer }.
    Q_INVOKABLE QVariantMap textesToutVuOuverts(int numero) const;

    // The focus helpers of the written paths, for pages that move by hand.
    Q_INVOKABLE QQuickItem *premiereDuRang(QQuickItem *rang) const { return quelso::premiereDuRang(rang); }
    Q_INVOKABLE void viserSansHistorique(QQuickItem *noeud) const { quelso::viserSansHistorique(noeud); }

private:
    explicit ReglesDeSections(QObject *parent = nullptr);
};

} // namespace quelso
