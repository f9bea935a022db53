#pragma once
// Our URL router for Qt Quick. It keeps the list of matched locations (the one
// reached by "go", then those pushed above it), runs the global redirect before
// every navigation, and tells the navigators which pages they hold: the root
// navigator holds the top-level pages and the shell; each of the shell's six
// branches has its own navigator, whose pages survive while another branch is
// shown and which is not built before the branch's first visit.
//
//   TorvRouteur.go("/live")                     replaces the location
//   TorvRouteur.push("/movie/" + id, apercu)    opens above it
//   TorvRouteur.pop()                           closes the page on top
#include "app/observateur_navigation.h"
#include "app/routes.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <array>

class QQmlEngine;
class QJSEngine;

namespace quelso {

// One page that a navigator must hold.
struct DescriptionDePage
{
    QString cle;
    std::optional<QString> nom; // none for the shell's own page
    QString ecran;
    QUrl url;
    QVariantMap proprietes; // set on the page when they exist on it
    TransitionDePage transition;
};

class TorvRouteur : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The current location (path and query); empty before the first navigation.
    Q_PROPERTY(QString emplacement READ emplacement NOTIFY emplacementChange)
    Q_PROPERTY(QString chemin READ chemin NOTIFY emplacementChange)
    // The shell's shown branch, -1 when the shell is not shown.
    Q_PROPERTY(int brancheCourante READ brancheCourante NOTIFY emplacementChange)
    Q_PROPERTY(bool peutDepiler READ canPop NOTIFY emplacementChange)

public:
    static constexpr int redirectionsMax = 5;
    // The place of the root navigator, beside the branch indexes 0 to 5.
    static constexpr int racine = horsDuShell;

    static TorvRouteur *instance();
    static TorvRouteur *create(QQmlEngine *, QJSEngine *);

    // Replaces the current location within the shell or the top level.
    Q_INVOKABLE void go(const QString &uri, const QVariant &extra = QVariant());
    // Opens the location above the current one.
    Q_INVOKABLE void push(const QString &uri, const QVariant &extra = QVariant());
    // Closes the page on top; false when there is nothing to close.
    Q_INVOKABLE bool pop();
    Q_INVOKABLE bool canPop() const;
    // Shows a branch as it was left (its first route on the first visit).
    Q_INVOKABLE void allerALaBranche(int branche);
    // A Back gesture of the system: pops when possible; otherwise the shell is
    // told that the pop of its route was refused (it then runs Back).
    Q_INVOKABLE void tenterDepiler();
    // The first navigation of the run, to "/", when nothing was navigated yet.
    Q_INVOKABLE void demarrer();

    QString emplacement() const;
    QString chemin() const;
    std::optional<QString> cheminCourant() const;
    int brancheCourante() const;

    QList<DescriptionDePage> pages(int place) const;
    ObservateurNavigation &observateur(int place);

    // The root navigator (its item serves as the key other parts open
    // dialogs above everything with).
    QQuickItem *navigateurRacine() const { return m_navigateurRacine; }
    void poserNavigateurRacine(QQuickItem *navigateur) { m_navigateurRacine = navigateur; }

    // Removes, from the top, at most `max` pages pushed above the first page of
    // a branch that is not shown; how many went.
    int retirerPagesPoussees(int branche, int max);

    // Forgets every location and branch (tests; a new container).
    void recommencer();

signals:
    void emplacementChange();
    void pagesChangees();
    void depilementRefuse();

private:
    friend struct NavigationApresPreuve;
    struct Entree
    {
        int route = -1; // index in the table; -1 when no route matched
        int branche = horsDuShell;
        EtatDeRoute etat;
        ArgumentsDePage arguments;
    };

    explicit TorvRouteur(QObject *parent = nullptr);
    Entree resoudre(const QString &uri, const QVariant &extra, bool poussee);
    Entree entreeDe(const Emplacement &emplacement, const QVariant &extra, bool poussee);
    // Navigates at once, or once the parental proof the location asks for is given.
    void naviguer(const QString &uri, const QVariant &extra, bool poussee);
    void appliquer(const QString &uri, const QVariant &extra, bool poussee);
    void remplacerPile(QList<Entree> pile);
    void situer();
    DescriptionDePage descriptionDe(const Entree &entree) const;
    QList<Entree> entreesDeBranche(int branche) const;

    QList<Entree> m_pile;
    std::array<QList<Entree>, nombreDeBranches> m_branches;
    std::array<ObservateurNavigation, nombreDeBranches + 1> m_observateurs;
    qint64 m_compteurDeCles = 0;
    quint64 m_generation = 0; // every navigation; a late proof of an older one does nothing
    QPointer<QQuickItem> m_navigateurRacine;
};

} // namespace quelso
