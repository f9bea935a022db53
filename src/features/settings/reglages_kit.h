#pragma once
// The building blocks shared by every settings page: the section catalogue,
// the adaptive row (control beside its text while the text keeps 120 px,
// otherwise under it), the row-to-row arrow moves, and the slot that gives
// the focus back to a side-column entry after a keyboard activation.
#include "features/settings/rubrique_des_reglages.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace quelso {

// The eleven sections, in catalogue order; `email` is the account's subtitle.
QList<RubriqueDesReglages> rubriquesDesReglages(bool francais, const QString &email = {});

// Where the row's two parts go for a given width.
struct DispositionDeRangee
{
    QRectF texte;
    QRectF controle; // empty when the row has no control
    QSizeF taille;
    bool empilee = false;
};

// `hauteurTexte(w)` is the text part's height at width w; `largeurControle`
// the width the control takes within its bound, `hauteurControle` its height.
DispositionDeRangee disposerRangee(double largeur, double retrait, const std::function<double(double)> &hauteurTexte,
                                   std::optional<std::function<QSizeF(double)>> controle);

// Minimum and maximum intrinsic widths of a row.
double largeurIntrinsequeMinDeRangee(double retrait);
double largeurIntrinsequeMaxDeRangee(double texteMax, std::optional<double> controleMax);

// The nearest candidate below (or above) the focused rectangle that overlaps it
// horizontally: smallest gap first, then the closest centre; ties keep the earlier.
std::optional<int> choisirRangeeVoisine(const QRectF &focus, const QList<QRectF> &candidats, bool versLeBas);

// The row layout: one text part and an optional control.
class RangeeAdaptative : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double retrait READ retrait WRITE setRetrait NOTIFY retraitChange)
    Q_PROPERTY(QQuickItem *texte READ texte WRITE setTexte NOTIFY enfantsChanges)
    Q_PROPERTY(QQuickItem *controle READ controle WRITE setControle NOTIFY enfantsChanges)
    Q_PROPERTY(bool empilee READ empilee NOTIFY dispose)
    Q_PROPERTY(double largeurIntrinsequeMin READ largeurIntrinsequeMin NOTIFY dispose)
    Q_PROPERTY(double largeurIntrinsequeMax READ largeurIntrinsequeMax NOTIFY dispose)

public:
    explicit RangeeAdaptative(QQuickItem *parent = nullptr);

    double retrait() const { return m_retrait; }
    void setRetrait(double r);
    QQuickItem *texte() const { return m_texte; }
    void setTexte(QQuickItem *t);
    QQuickItem *controle() const { return m_controle; }
    void setControle(QQuickItem *c);
    bool empilee() const { return m_empilee; }
    double largeurIntrinsequeMin() const;
    double largeurIntrinsequeMax() const;

    // Lays the children out now (also done before every frame when asked).
    Q_INVOKABLE void disposer();

signals:
    void retraitChange();
    void enfantsChanges();
    void dispose();

protected:
    void updatePolish() override;
    void geometryChange(const QRectF &nouvelle, const QRectF &ancienne) override;

private:
    void suivre(QQuickItem *enfant);
    void demander();

    double m_retrait = 12;
    QPointer<QQuickItem> m_texte;
    QPointer<QQuickItem> m_controle;
    bool m_empilee = false;
    bool m_enCours = false;
};

// Marks a row's control: arrow moves from other rows never land inside it.
class ActionDeRangee : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *rangee READ rangee WRITE setRangee NOTIFY rangeeChangee)

public:
    explicit ActionDeRangee(QQuickItem *parent = nullptr);
    QQuickItem *rangee() const { return m_rangee; }
    void setRangee(QQuickItem *r);

signals:
    void rangeeChangee();

private:
    QPointer<QQuickItem> m_rangee;
};

// The kit's program-wide part, for the QML pages.
class ReglagesKit : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static ReglagesKit *instance();
    static ReglagesKit *create(QQmlEngine *, QJSEngine *);

    // The catalogue in the language `langue` ("fr", "en"), passed so that the list follows it.
    Q_INVOKABLE QList<quelso::RubriqueDesReglages> rubriques(const QString &langue, const QString &email = {}) const;
    // Goes to the section's route; an empty route opens the diagnostics page.
    Q_INVOKABLE void ouvrirRubrique(const QString &route);
    // A keyboard or remote activation of a side-column entry.
    Q_INVOKABLE void activerAuClavier(const QString &route);
    // True once for the entry whose route was last activated by keyboard.
    Q_INVOKABLE bool prendre(const QString &route, bool choisie);
    std::optional<QString> routeAReprendre() const { return m_routeAReprendre; }
    // A row that opens a page of its own (a source's categories): the route is
    // remembered, so that the row takes the focus back when its page shows again.
    Q_INVOKABLE void ouvrirDepuisLaRangee(const QString &route);
    // True once for the row that opened `route` last.
    Q_INVOKABLE bool reprendreLaRangee(const QString &route);

    // The arrow Up / Down move from a row's text; false when nothing takes it.
    Q_INVOKABLE bool versLaRangeeVoisine(QQuickItem *rangee, int touche);
    // A row's press with a control and no action of its own: the focus onto
    // the control's first button from the left; whether there was one.
    Q_INVOKABLE bool versLeControle(QQuickItem *controle);

signals:
    // The diagnostics page is asked for: the application root shows it above the shell.
    void diagnosticDemande();

private:
    explicit ReglagesKit(QObject *parent = nullptr);
    std::optional<QString> m_routeAReprendre;
    std::optional<QString> m_rangeeAReprendre;
};

} // namespace quelso
