#pragma once
// The theme as QML sees it: the palette and component styles as constants, the
// scale and layout rules as functions, and the inherited values (salon mode and
// factor, chrome offset, split bar) as publishing items with attached readers:
//   TorvSalon { salon: true; facteur: 2; Text { font: TorvSalon.texte.titleLarge.police } }
#include "app/heritage.h"
#include "app/theme.h"

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace quelso {

class TorvSalonAttache;
class TorvChromeSystemeAttache;
class TorvArrangementAttache;

// Publishes salon mode and the scale factor k to its subtree.
class TorvSalon : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(quelso::TorvSalonAttache)
    Q_PROPERTY(bool salon READ salon WRITE setSalon NOTIFY valeursChangees)
    Q_PROPERTY(double facteur READ facteur WRITE setFacteur NOTIFY valeursChangees)

public:
    explicit TorvSalon(QQuickItem *parent = nullptr);
    static TorvSalonAttache *qmlAttachedProperties(QObject *objet);

    // The nearest publisher above `item`: salon false and factor 1 when there is none.
    static bool of(const QQuickItem *item);
    static double facteurDe(const QQuickItem *item);

    bool salon() const { return m_salon; }
    void setSalon(bool salon);
    double facteur() const { return m_facteur; }
    void setFacteur(double facteur);

signals:
    void valeursChangees();

private:
    bool m_salon = false;
    double m_facteur = 1;
};

class TorvSalonAttache : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool salon READ salon NOTIFY change)
    Q_PROPERTY(double facteur READ facteur NOTIFY change)
    Q_PROPERTY(quelso::TorvTheme theme READ theme NOTIFY change)
    Q_PROPERTY(quelso::ThemeTexte texte READ texte NOTIFY change)
    Q_PROPERTY(quelso::StyleTexte kicker READ kicker NOTIFY change)

public:
    explicit TorvSalonAttache(QObject *objet);
    bool salon() const;
    double facteur() const;
    TorvTheme theme() const { return buildTorvTheme(salon(), facteur()); }
    ThemeTexte texte() const { return theme().texte; }
    StyleTexte kicker() const { return TorvType::kicker(facteur()); }
    // A stroke width times k, on whole device pixels of the item's window.
    Q_INVOKABLE double trait(double largeur) const;

signals:
    void change();

private:
    QQuickItem *m_item = nullptr;
    SuiviDAncetre *m_suivi = nullptr;
};

// Publishes how far the shell's chrome was pushed below its base position.
class TorvChromeSysteme : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(quelso::TorvChromeSystemeAttache)
    Q_PROPERTY(double decalageHaut READ decalageHaut WRITE setDecalageHaut NOTIFY valeursChangees)

public:
    explicit TorvChromeSysteme(QQuickItem *parent = nullptr);
    static TorvChromeSystemeAttache *qmlAttachedProperties(QObject *objet);
    // The nearest value, 0 when none.
    static double decalageHautDe(const QQuickItem *item);

    double decalageHaut() const { return m_decalage; }
    void setDecalageHaut(double decalage);

signals:
    void valeursChangees();

private:
    double m_decalage = 0;
};

class TorvChromeSystemeAttache : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double decalageHaut READ decalageHaut NOTIFY change)
    // Where a page's content starts: under the top bar, wherever the shell put
    // it (lower when a window corner pushed it down), at the item's scale.
    Q_PROPERTY(double hautDePage READ hautDePage NOTIFY change)

public:
    explicit TorvChromeSystemeAttache(QObject *objet);
    double decalageHaut() const;
    double hautDePage() const;

signals:
    void change();

private:
    SuiviDAncetre *m_suivi = nullptr;
    SuiviDAncetre *m_salon = nullptr;
};

// Publishes whether the shell lays its menu out as a split bar.
class TorvArrangement : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(quelso::TorvArrangementAttache)
    Q_PROPERTY(bool barreScindee READ barreScindee WRITE setBarreScindee NOTIFY valeursChangees)
    // The bottom padding pages keep clear (room for the low pill of a split bar).
    Q_PROPERTY(double paddingBas READ paddingBas WRITE setPaddingBas NOTIFY valeursChangees)

public:
    explicit TorvArrangement(QQuickItem *parent = nullptr);
    static TorvArrangementAttache *qmlAttachedProperties(QObject *objet);
    // The nearest flag, false when none.
    static bool barreScindeeDe(const QQuickItem *item);

    bool barreScindee() const { return m_scindee; }
    void setBarreScindee(bool scindee);
    double paddingBas() const { return m_paddingBas; }
    void setPaddingBas(double padding);

signals:
    void valeursChangees();

private:
    bool m_scindee = false;
    double m_paddingBas = 0;
};

class TorvArrangementAttache : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool barreScindee READ barreScindee NOTIFY change)
    Q_PROPERTY(double paddingBas READ paddingBas NOTIFY change)

public:
    explicit TorvArrangementAttache(QObject *objet);
    bool barreScindee() const;
    double paddingBas() const;

signals:
    void change();

private:
    SuiviDAncetre *m_suivi = nullptr;
};

// The palette by name.
class TorvPalette : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor page READ page CONSTANT)
    Q_PROPERTY(QColor toile READ toile CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor filet READ filet CONSTANT)
    Q_PROPERTY(QColor separateur READ separateur CONSTANT)
    Q_PROPERTY(QColor bordureBouton READ bordureBouton CONSTANT)
    Q_PROPERTY(QColor texte READ texte CONSTANT)
    Q_PROPERTY(QColor texteDoux READ texteDoux CONSTANT)
    Q_PROPERTY(QColor texteSecondaire READ texteSecondaire CONSTANT)
    Q_PROPERTY(QColor texteTertiaire READ texteTertiaire CONSTANT)
    Q_PROPERTY(QColor contourFocus READ contourFocus CONSTANT)
    Q_PROPERTY(QColor erreur READ erreur CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor rougeDirect READ rougeDirect CONSTANT)
    Q_PROPERTY(QColor voileFocus READ voileFocus CONSTANT)

public:
    explicit TorvPalette(QObject *parent = nullptr);
    static QColor page() { return QColor::fromRgba(TorvCouleurs::page); }
    static QColor toile() { return QColor::fromRgba(TorvCouleurs::toile); }
    static QColor surface() { return QColor::fromRgba(TorvCouleurs::surface); }
    static QColor filet() { return QColor::fromRgba(TorvCouleurs::filet); }
    static QColor separateur() { return QColor::fromRgba(TorvCouleurs::separateur); }
    static QColor bordureBouton() { return QColor::fromRgba(TorvCouleurs::bordureBouton); }
    static QColor texte() { return QColor::fromRgba(TorvCouleurs::texte); }
    static QColor texteDoux() { return QColor::fromRgba(TorvCouleurs::texteDoux); }
    static QColor texteSecondaire() { return QColor::fromRgba(TorvCouleurs::texteSecondaire); }
    static QColor texteTertiaire() { return QColor::fromRgba(TorvCouleurs::texteTertiaire); }
    static QColor contourFocus() { return QColor::fromRgba(TorvCouleurs::contourFocus); }
    static QColor erreur() { return QColor::fromRgba(TorvCouleurs::erreur); }
    static QColor accent() { return QColor::fromRgba(TorvCouleurs::accent); }
    static QColor rougeDirect() { return QColor::fromRgba(TorvCouleurs::rougeDirect); }
    static QColor voileFocus() { return TorvFocusChrome::voile(); }
};

// The theme's rules for QML: scale law, stroke snapping, margins, chrome top,
// text styles, focus chrome and glass gradients.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Theme(QObject *parent = nullptr);

    Q_INVOKABLE double k(double largeur, double hauteur, bool salon) const;
    Q_INVOKABLE double trait(double k, double largeur, double ratioPixels) const;
    Q_INVOKABLE double page(double largeurFenetre, double paddingGauche = 0, double paddingDroit = 0) const;
    Q_INVOKABLE double hautDuChrome(double k, double paddingHaut, double overscanHaut) const;
    Q_INVOKABLE quelso::TorvTheme theme(bool salon, double facteur) const;
    Q_INVOKABLE quelso::StyleTexte kicker(double k) const;
    // Overlay colour of a control (transparent when none).
    Q_INVOKABLE QColor calque(const QColor &couleur, bool focus, bool presse, bool survole) const;
    Q_INVOKABLE QList<QColor> verre(const QColor &couleur) const;
    Q_INVOKABLE QList<double> arretsDuVerre(double hauteur) const;
};

// Component styles of the theme (not multiplied by k).
class TorvStyles : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int barreEpaisseur MEMBER barreEpaisseur CONSTANT)
    Q_PROPERTY(int barreRayon MEMBER barreRayon CONSTANT)
    Q_PROPERTY(int infobulleTexte MEMBER infobulleTexte CONSTANT)
    Q_PROPERTY(int infobulleAttenteMs MEMBER infobulleAttenteMs CONSTANT)
    Q_PROPERTY(int infobulleRayon MEMBER infobulleRayon CONSTANT)
    Q_PROPERTY(int dialogueRayon MEMBER dialogueRayon CONSTANT)
    Q_PROPERTY(int messageTexte MEMBER messageTexte CONSTANT)
    Q_PROPERTY(int messageRayon MEMBER messageRayon CONSTANT)
    Q_PROPERTY(int menuRayon MEMBER menuRayon CONSTANT)
    Q_PROPERTY(int menuTexte MEMBER menuTexte CONSTANT)
    Q_PROPERTY(int feuilleRayon MEMBER feuilleRayon CONSTANT)
    Q_PROPERTY(int boutonTexte MEMBER boutonTexte CONSTANT)
    Q_PROPERTY(int boutonHauteurMin MEMBER boutonHauteurMin CONSTANT)
    Q_PROPERTY(int boutonPleinMarge MEMBER boutonPleinMarge CONSTANT)
    Q_PROPERTY(int boutonContourMarge MEMBER boutonContourMarge CONSTANT)
    Q_PROPERTY(int boutonTexteTexte MEMBER boutonTexteTexte CONSTANT)
    Q_PROPERTY(int saisieTexte MEMBER saisieTexte CONSTANT)
    Q_PROPERTY(int saisieMargeH MEMBER saisieMargeH CONSTANT)
    Q_PROPERTY(int saisieMargeV MEMBER saisieMargeV CONSTANT)
    Q_PROPERTY(double saisieBordureFocus MEMBER saisieBordureFocus CONSTANT)
    Q_PROPERTY(double saisieOpaciteFocus MEMBER saisieOpaciteFocus CONSTANT)

public:
    explicit TorvStyles(QObject *parent = nullptr);
    int barreEpaisseur = 6, barreRayon = 4;
    int infobulleTexte = 12, infobulleAttenteMs = 500, infobulleRayon = 6;
    int dialogueRayon = 20;
    int messageTexte = 14, messageRayon = 12;
    int menuRayon = 20, menuTexte = 14;
    int feuilleRayon = 20;
    int boutonTexte = 15, boutonHauteurMin = 48, boutonPleinMarge = 24, boutonContourMarge = 22;
    int boutonTexteTexte = 14;
    int saisieTexte = 15, saisieMargeH = 20, saisieMargeV = 15;
    double saisieBordureFocus = 1.5, saisieOpaciteFocus = 0.6;
};

} // namespace quelso
