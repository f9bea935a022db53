#pragma once
// The menu around every tab page: on a desk monitor a bar at the top (one
// frosted capsule with the five destinations, the actions and the profile
// button, or, when the window is narrow, a split bar whose destinations move to
// a low capsule), on a television the side rail. This file holds the menu's
// rules: the destinations, which one is lit, the capsule and split-bar widths,
// going to a destination, the prefetch on approach, and (shell_menu_focus.cpp)
// how the arrow keys move the focus between the page and the menu.
// TorvMenu.qml draws what EtatDuMenu and MesuresDuMenu say.
#include "app/destination_du_menu.h"
#include "app/rangee_avec_retour.h"
#include "app/shell.h"
#include "data/etat/conteneur.h"
#include "platform/focus_parcours_gui.h"

#include <QElapsedTimer>
#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace quelso {

// One destination of the menu.
struct NavItem
{
    QString route;
    QString icone; // SVG text, drawn tinted
    QString label(bool francais) const;

    // Home, channels, guide, films, series, in this order.
    static const QList<NavItem> &liste();
};

// Whether the destination `route` is lit for the current location's path.
bool ongletAllume(const QString &route, const QString &emplacement);

// Widths of the capsule and of the split bar. `taille` is the label font size
// of the theme (its large label style).
struct MesuresDuMenu
{
    static double margeItem(bool libelles, double k);
    static double margeVerticale(double k);
    static double tailleLibelle(bool salon, double k);
    // The label's width on one line, medium body style at that size, weight 500.
    static double largeurTexte(const QString &texte, double taille);
    static double largeurOnglet(const NavItem &item, bool francais, bool libelles, double k, double taille);
    // `trait2` is the theme's 2-pixel stroke at this scale, on whole device pixels.
    static double rembourrageHorizontal(bool avecActions, bool gauche, bool libelles, bool salon, double k,
                                        bool francais, double taille, double trait2);
    static double largeurNecessaire(bool avecActions, bool libelles, bool salon, double k, bool francais,
                                    double taille, double trait2);

    // The split bar.
    static double surcout(double k);
    static double besoinRangee(double k);
    static double coeurAvecRetour(double k);
    static double besoinMinimal(double k);
    // `offerte` < 0: unbounded.
    static RangeeAvecRetour avecRetour(double offerte, double k);
    static double sansRetour(double offerte, double k);

    // Installs these widths as the ones the shell chooses its bar with.
    static void installer();
};

// The menu's rules for QML.
class TorvNav : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit TorvNav(QObject *parent = nullptr);
    static TorvNav *create(QQmlEngine *, QJSEngine *);

    // The destinations in the active language.
    // The functions below whose result depends on the language take its code
    // ("fr", "en": `L10n.langue`) from the caller, so that a binding that
    // calls them is re-evaluated when the language changes.
    Q_INVOKABLE QList<quelso::DestinationDuMenu> destinations(const QString &langue) const;
    Q_INVOKABLE QString label(const QString &route) const;
    Q_INVOKABLE bool allume(const QString &route, const QString &emplacement) const { return ongletAllume(route, emplacement); }
    Q_INVOKABLE double largeurNecessaire(QQuickItem *contexte, bool avecActions, bool libelles) const;
    double largeurNecessaire(QQuickItem *contexte, bool avecActions, bool libelles, bool fr) const;
    // Whether the capsule offered `offerte` (< 0: unbounded) shows labels.
    Q_INVOKABLE bool libellesTiennent(QQuickItem *contexte, bool avecActions, double offerte,
                                      const QString &langue) const;
    Q_INVOKABLE double rembourrage(QQuickItem *contexte, bool avecActions, bool gauche, bool libelles,
                                   const QString &langue) const;
    Q_INVOKABLE double largeurOnglet(QQuickItem *contexte, const QString &route, bool libelles,
                                     const QString &langue) const;
    Q_INVOKABLE double tailleLibelle(QQuickItem *contexte) const;
    Q_INVOKABLE quelso::RangeeAvecRetour rangeeAvecRetour(QQuickItem *contexte, double offerte) const;
    Q_INVOKABLE double rangeeSansRetour(QQuickItem *contexte, double offerte) const;
    // The reserve left to the capsule, and its place in the bar (x).
    Q_INVOKABLE double placeDeLaPilule(double largeurBarre, double retrait, double largeurPilule) const;

    // Goes to a destination or action (a go, not a push), then lets the menu
    // above `contexte` take the focus on (a television moves it into the page).
    Q_INVOKABLE void allerEtRendreLaMain(QQuickItem *contexte, const QString &route) const;
    // The bar's search action: "/search" with its field ready for the keys,
    // also when the page shows again as it was left (a film opened from it).
    Q_INVOKABLE void allerALaRecherche(QQuickItem *contexte);
    // Prefetches the live data of "/live" and "/guide"; nothing for others.
    Q_INVOKABLE void approcherDuDirect(const QString &route) const;

signals:
    // The search page puts the focus in its field.
    void champDeRechercheDemande();
};

// The prefetch of the live data of "/live" or "/guide" when the user
// approaches its destination.
class ApprocheDuDirect {
public:
    virtual ~ApprocheDuDirect() = default;
    virtual void approcher(const QString &route) = 0;
};
// The live memory's, in the program's container (a test may give its own).
extern const Fournisseur<ApprocheDuDirect> approcheDuDirectProvider;

// The approach of a destination (a pill item or a rail row): the pointer resting
// 100 ms, the focus resting 150 ms or a press prefetches its live data.
class ApprocheDOnglet : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString route READ route WRITE setRoute NOTIFY routeChange)

public:
    static constexpr int survolMs = 100;
    static constexpr int focusMs = 150;

    explicit ApprocheDOnglet(QObject *parent = nullptr);
    QString route() const { return m_route; }
    void setRoute(const QString &route);

    Q_INVOKABLE void entree();
    Q_INVOKABLE void sortie();
    Q_INVOKABLE void focus(bool focalise);
    Q_INVOKABLE void appui();

signals:
    void routeChange();

private:
    QString m_route;
    QTimer m_survol;
    QTimer m_focus;
};

// A row of the television rail; the lit one is where the focus goes in.
class LigneDuRail : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool allumee READ allumee WRITE setAllumee NOTIFY allumeeChange)

public:
    explicit LigneDuRail(QQuickItem *parent = nullptr);
    bool allumee() const { return m_allumee; }
    void setAllumee(bool allumee);

signals:
    void allumeeChange();

private:
    bool m_allumee = false;
};

// The state of the menu: its settings as the shell gives them, the menu's
// focus scope, and the focus choreography between the menu and the page.
class EtatDuMenu : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool rail READ rail WRITE setRail NOTIFY reglagesChange)
    Q_PROPERTY(bool focusGuide READ guide WRITE setGuide NOTIFY reglagesChange)
    Q_PROPERTY(bool scindee READ scindee WRITE setScindee NOTIFY reglagesChange)
    Q_PROPERTY(double hauteurPage READ hauteurPage WRITE setHauteurPage NOTIFY reglagesChange)
    // The overscan margins (a television's 5 %), and their sides for QML.
    Q_PROPERTY(QMarginsF overscan READ overscan WRITE setOverscan NOTIFY reglagesChange)
    Q_PROPERTY(double overscanGauche READ overscanGauche NOTIFY reglagesChange)
    Q_PROPERTY(double overscanHaut READ overscanHaut NOTIFY reglagesChange)
    Q_PROPERTY(double overscanDroite READ overscanDroite NOTIFY reglagesChange)
    Q_PROPERTY(double overscanBas READ overscanBas NOTIFY reglagesChange)
    // The focus scope that holds the whole menu (bar, low pill or rail).
    Q_PROPERTY(QQuickItem *porteeDuMenu READ porteeDuMenu WRITE setPorteeDuMenu NOTIFY porteeChange)
    // Asks the television rail to unfold.
    Q_PROPERTY(bool deploiement READ deploiement WRITE setDeploiement NOTIFY deploiementChange)

public:
    static constexpr int reessaiMs = 120;
    static constexpr int viseeHerosMs = 700;
    static constexpr qint64 guetMaxMs = 8000;

    explicit EtatDuMenu(QQuickItem *parent = nullptr);
    ~EtatDuMenu() override;

    bool rail() const { return m_rail; }
    void setRail(bool v);
    bool guide() const { return m_guide; }
    void setGuide(bool v);
    bool scindee() const { return m_scindee; }
    void setScindee(bool v);
    double hauteurPage() const { return m_hauteurPage; }
    void setHauteurPage(double v);
    QMarginsF overscan() const { return m_overscan; }
    void setOverscan(const QMarginsF &v);
    double overscanGauche() const { return m_overscan.left(); }
    double overscanHaut() const { return m_overscan.top(); }
    double overscanDroite() const { return m_overscan.right(); }
    double overscanBas() const { return m_overscan.bottom(); }
    QQuickItem *porteeDuMenu() const { return m_portee; }
    void setPorteeDuMenu(QQuickItem *portee);
    bool deploiement() const { return m_deploiement; }
    void setDeploiement(bool v);

    // Moves the focus from the page into the menu, or back.
    bool entrer(Direction d);
    bool sortir(Direction d);
    Q_INVOKABLE bool entrer(int direction) { return entrer(Direction(direction)); }
    Q_INVOKABLE bool sortir(int direction) { return sortir(Direction(direction)); }
    // On a television with the focus in the rail: gives it back to the page.
    Q_INVOKABLE bool replierLeRail();
    // After every destination or action chosen from the menu.
    Q_INVOKABLE void apresActivation();
    // A page that handles its own arrows hands one over at its edge (television only).
    static bool entrerDepuis(const QQuickItem *contexte, Direction d);
    // The menu above an item, or null.
    static EtatDuMenu *de(const QQuickItem *item);

    // What tests look at.
    QQuickItem *focusDeLaPage() const { return m_focusPage; }
    bool guetEnCours() const { return m_guetEnCours; }

signals:
    void reglagesChange();
    void porteeChange();
    void deploiementChange();

protected:
    void componentComplete() override;
    void itemChange(ItemChange changement, const ItemChangeData &donnee) override;
    void keyPressEvent(QKeyEvent *evenement) override;

private:
    QList<Direction> entreesVerticales() const;
    QList<Direction> entrees() const;
    std::optional<Direction> sortie() const;
    QQuickItem *porteeDeLaRoute() const;
    bool dansLeMenu(const QQuickItem *n) const;
    bool sousLaMemeRoute(const QQuickItem *n) const;
    static bool sousUneRouteCouverte(const QQuickItem *n);
    QQuickItem *priseDuMenu(Direction d, const QRectF &depuis) const;
    QQuickItem *priseDeLaPage(Direction d, const QRectF &depuis) const;
    QQuickItem *premierePriseDeLaPage() const;
    QQuickItem *ligneOuverte() const;
    bool menuALeFocus() const;
    void franchir(Direction d, QKeyEvent *evenement);
    void focaliserLaPorteeDuMenu();

    void surFocus();
    void rattraper(QQuickItem *portee);
    void premiereVisee();
    void garderLaMainDansLeRail();
    void guetterLaPage(QQuickItem *cible);
    void tourDeGuet();
    void finirLeGuet();
    void viserLaPage(int essai);
    void attendreEtRecommencer(int essai);
    void viserLeHerosQuandIlArrive(QQuickItem *noeud);
    void suivreLaFenetre();

    bool m_rail = false;
    bool m_guide = false;
    bool m_scindee = false;
    double m_hauteurPage = 0;
    QMarginsF m_overscan;
    QPointer<QQuickItem> m_portee;
    bool m_deploiement = false;

    QPointer<QQuickItem> m_focusPage;
    bool m_premiereViseeFaite = false;
    bool m_focusDansLeMenu = false;
    QTimer m_heros;
    QTimer m_reessai;
    int m_essaiSuivant = 0;
    QPointer<QQuickItem> m_cibleDuGuet;
    bool m_guetEnCours = false;
    QElapsedTimer m_horlogeDuGuet;
    QPointer<QQuickItem> m_noeudDuHeros;
    QPointer<QQuickWindow> m_fenetre;
    QMetaObject::Connection m_lienFocus;
    std::shared_ptr<bool> m_vivant = std::make_shared<bool>(true);
};

} // namespace quelso
