#pragma once
// The keyboard and remote behaviour of every clickable element: the focus node,
// the ring, shadow and zoom shown while it is focused in remote mode, the
// activation keys (short press, long press), scrolling it into view, and the
// focus-change report. TorvFocusable.qml draws what this state says.
#include "platform/demande_de_focus_gui.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QVariantAnimation;
class QQmlEngine;
class QJSEngine;

namespace quelso {

class SuiviDAncetre;

// Focus-ring metrics, snapped to whole device pixels and grown with k.
class TorvFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit TorvFocus(QObject *parent = nullptr);
    // Ring width: 3 on a television, else 2.
    static double anneauDe(const QQuickItem *item);
    // Gap between the ring and the element's content: 1 on a television, else 2.
    static double ecartDe(const QQuickItem *item);
    Q_INVOKABLE double anneau(QQuickItem *item) const { return anneauDe(item); }
    Q_INVOKABLE double ecart(QQuickItem *item) const { return ecartDe(item); }
};

// Placed around record pages: focus moves there scroll only when the focused
// element is out of view, instead of centring it at every move.
class DefilementSobre : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit DefilementSobre(QQuickItem *parent = nullptr);
    static bool actif(const QQuickItem *item);
};

class EtatFocusable : public QQuickItem, public DemandeDeFocus
{
    Q_OBJECT
    QML_ELEMENT
    // Grows while focused in remote mode.
    Q_PROPERTY(bool zoom READ zoom WRITE setZoom NOTIFY parametresChanges)
    // Counts as focused only while it holds the primary focus itself.
    Q_PROPERTY(bool primaireSeulement READ primaireSeulement WRITE setPrimaireSeulement NOTIFY parametresChanges)
    // Switches the keys to the long-press scheme (connect appuiLong()).
    Q_PROPERTY(bool avecAppuiLong READ avecAppuiLong WRITE setAvecAppuiLong NOTIFY parametresChanges)
    // What the element stands for, when a view may rebuild it under a held key
    // (e.g. a programme of a row redrawn between press and release): a press
    // begun on an element that went away is completed on the element that took
    // its place with the same identity. Empty: presses end with their element.
    Q_PROPERTY(QString identite READ identite WRITE setIdentite NOTIFY parametresChanges)
    // Asks for the focus when first shown, if its scope has no focused child yet.
    Q_PROPERTY(bool autofocus READ autofocus WRITE setAutofocus NOTIFY parametresChanges)
    Q_PROPERTY(bool peutFocaliser READ peutFocaliser WRITE setPeutFocaliser NOTIFY parametresChanges)
    // Corner radius of the element (shadow and ring follow it).
    Q_PROPERTY(double rayon READ rayon WRITE setRayon NOTIFY parametresChanges)

    Q_PROPERTY(bool focalise READ focalise NOTIFY etatChange)
    Q_PROPERTY(bool montre READ montre NOTIFY etatChange)
    Q_PROPERTY(bool vivant READ vivant NOTIFY etatChange)
    Q_PROPERTY(bool flash READ flash NOTIFY etatChange)
    Q_PROPERTY(double largeurAnneau READ largeurAnneau NOTIFY etatChange)
    Q_PROPERTY(double ecartAnneau READ ecartAnneau NOTIFY etatChange)
    // How far the ring's outer edge lies outside the element's box.
    Q_PROPERTY(double debordAnneau READ debordAnneau NOTIFY etatChange)
    Q_PROPERTY(double echelle READ echelle NOTIFY animation)
    Q_PROPERTY(double ombre READ ombre NOTIFY animation)
    // Ring colour from transparent (0) to the focus outline (1).
    Q_PROPERTY(double anneau READ anneau NOTIFY animation)

public:
    explicit EtatFocusable(QQuickItem *parent = nullptr);
    ~EtatFocusable() override;

    static constexpr int dureeFlashMs = 90;
    static constexpr int dureeFonduMs = 140;
    static constexpr double marge = 3;

    bool zoom() const { return m_zoom; }
    void setZoom(bool v);
    bool primaireSeulement() const { return m_primaireSeulement; }
    void setPrimaireSeulement(bool v);
    bool avecAppuiLong() const { return m_avecAppuiLong; }
    void setAvecAppuiLong(bool v);
    QString identite() const { return m_identite; }
    void setIdentite(const QString &v);
    bool autofocus() const override { return m_autofocus; }
    void setAutofocus(bool v);
    bool peutFocaliser() const { return m_peutFocaliser; }
    void setPeutFocaliser(bool v);
    double rayon() const { return m_rayon; }
    void setRayon(double v);

    bool focalise() const { return m_focalise; }
    bool montre() const { return m_montre; }
    bool vivant() const { return m_vivant; }
    bool flash() const { return m_flash; }
    double largeurAnneau() const { return m_largeur; }
    double ecartAnneau() const { return m_ecart; }
    double debordAnneau() const { return m_largeur + m_ecart - marge; }
    double echelle() const { return m_vivant ? m_echelle : 1.0; }
    double ombre() const { return m_vivant ? m_ombre : 0.0; }
    double anneau() const { return m_anneau; }
    // The scale the zoom animation is heading for (nothing while not alive).
    std::optional<double> cibleEchelle() const { return m_cibleEchelle; }

signals:
    void active();
    void appuiLong();
    void focusChange(bool focalise);
    void parametresChanges();
    void etatChange();
    void animation();

protected:
    void itemChange(ItemChange changement, const ItemChangeData &donnee) override;
    void componentComplete() override;
    void keyPressEvent(QKeyEvent *evenement) override;
    void keyReleaseEvent(QKeyEvent *evenement) override;

private:
    bool traiterTouche(QKeyEvent *evenement);
    void laisserLaPression();
    void reprendreLaPression();
    void surFocusDeLaFenetre();
    void reconstruire();
    void lancerFlash();
    void finDuFondu();
    void demanderFocusInitial();
    QVariantAnimation *nouvelleAnimation(double *valeur);
    void deplacer(QVariantAnimation *animation, std::optional<double> &derniere, double cible, int duree,
                  double valeur);

    bool m_zoom = true;
    bool m_primaireSeulement = false;
    bool m_avecAppuiLong = false;
    QString m_identite;
    bool m_autofocus = false;
    bool m_autofocusFait = false;
    bool m_peutFocaliser = true;
    double m_rayon = 0;

    bool m_aLeFocus = false; // itself or a descendant
    bool m_primaire = false;
    bool m_focalise = false;
    bool m_montre = false;
    bool m_vivant = false;
    bool m_flash = false;
    bool m_tenu = false;
    bool m_arme = false;
    double m_largeur = 2;
    double m_ecart = 2;

    double m_echelle = 1;
    double m_ombre = 0;
    double m_anneau = 0;
    std::optional<double> m_cibleEchelle;
    std::optional<double> m_cibleOmbre;
    double m_cibleAnneau = 0;
    QVariantAnimation *m_animEchelle = nullptr;
    QVariantAnimation *m_animOmbre = nullptr;
    QVariantAnimation *m_animAnneau = nullptr;

    QTimer m_minuterieFlash;
    QPointer<QQuickWindow> m_fenetre;
    QMetaObject::Connection m_lienFenetre;
    SuiviDAncetre *m_salon = nullptr;
};

} // namespace quelso
