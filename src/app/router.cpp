/*
 * Turns a requested location into a stack of entries and describes to the navigators the pages
 * they must hold. go and push meet in naviguer, which waits for a parental proof when one is asked
 * for; appliquer then resolves the location through the redirects and the route table, and
 * remplacerPile installs the result. Pop and a branch switch end in remplacerPile too, which
 * updates the branch lists, the history and the scroll memory before it signals. m_pile is the
 * stack on show, while m_branches also keeps the pages of branches that were left.
 */
#include "app/router.h"

#include "app/garde_parentale.h"
#include "app/historique.h"
#include "app/redirection.h"
#include "platform/instrument.h"
#include "core/journal.h"
#include "l10n/localisation.h"

#include <QJSEngine>

namespace quelso {

TorvRouteur::TorvRouteur(QObject *parent)
    : QObject(parent)
{
    // The stack is still empty, so this only reports that there is no current path.
    situer();
}

TorvRouteur *TorvRouteur::instance()
{
    static TorvRouteur *unique = new TorvRouteur;
    return unique;
}

TorvRouteur *TorvRouteur::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

TorvRouteur::Entree TorvRouteur::resoudre(const QString &uri, const QVariant &extra, bool poussee)
{
    Emplacement e = Emplacement::lire(uri);
    // Each target is submitted to the redirect again, until it is let through or points to itself.
    // Five redirects are followed; a sixth target gives the error entry, so two rules that send to
    // each other cannot loop for ever.
    for (int redirections = 0;; ++redirections) {
        const auto cible = redirectionGlobale(e.chemin, ConditionsDeRedirection::lire());
        if (!cible)
            break;
        const Emplacement suivant = Emplacement::lire(*cible);
        if (suivant.uri == e.uri)
            break;
        if (redirections == redirectionsMax) {
            // Built as a normal entry to get its key and state, then detached from its route so
            // that the error shows at the top level.
            Entree erreur = entreeDe(e, extra, poussee);
            erreur.route = -1;
            erreur.branche = horsDuShell;
            erreur.arguments = {{}, QStringLiteral("trop de redirections")};
            torvJournal(QStringLiteral("routeur: page impossible a construire %1 (trop de redirections)")
                            .arg(e.chemin));
            return erreur;
        }
        e = suivant;
    }
    Entree entree = entreeDe(e, extra, poussee);
    if (entree.arguments.erreur)
        torvJournal(QStringLiteral("routeur: page impossible a construire %1 (%2)")
                        .arg(entree.etat.chemin, *entree.arguments.erreur));
    return entree;
}

TorvRouteur::Entree TorvRouteur::entreeDe(const Emplacement &e, const QVariant &extra, bool poussee)
{
    Entree entree;
    entree.etat.uri = e.uri;
    entree.etat.chemin = e.chemin;
    entree.etat.nom = e.chemin;
    entree.etat.extra = extra;
    // The first value of a repeated key wins, as in Emplacement::valeur: "?q=a&q=b" keeps "a".
    for (const auto &[cle, valeur] : e.requete)
        if (!entree.etat.requete.contains(cle))
            entree.etat.requete.insert(cle, valeur);
    // The key tells pages apart. Pushing "/movie/7" twice gives two keys such as "p1" and "p2",
    // hence two pages, while go from "/search?q=a" to "/search?q=b" keeps the key "/search".
    entree.etat.cle = poussee ? QStringLiteral("p%1").arg(++m_compteurDeCles) : e.chemin;
    const auto trouvee = trouverRoute(e.chemin);
    if (!trouvee) {
        // route stays -1 and branche stays horsDuShell, so the error page belongs to the root
        // navigator.
        entree.arguments.erreur = QStringLiteral("aucune route");
        return entree;
    }
    const Route &route = tableDesRoutes()[trouvee->index];
    entree.route = trouvee->index;
    entree.branche = route.branche;
    entree.etat.motif = route.chemin;
    entree.etat.parametres = trouvee->parametres;
    // Comes last, because the argument builders read the uri, the parameters and the extra from
    // the state filled above.
    entree.arguments = route.arguments(entree.etat);
    return entree;
}

void TorvRouteur::go(const QString &uri, const QVariant &extra)
{
    naviguer(uri, extra, false);
}

void TorvRouteur::push(const QString &uri, const QVariant &extra)
{
    naviguer(uri, extra, true);
}

struct NavigationApresPreuve
{
    // The parameters are taken by value because the coroutine outlives the call in naviguer:
    // references would dangle once it is suspended. The QPointer tells whether the router still
    // exists when the proof answers.
    static QCoro::Task<> attendre(QPointer<TorvRouteur> routeur, GesteProtege geste, QString uri, QVariant extra,
                                  bool poussee, quint64 generation)
    {
        // The settings pages are where the profiles are managed.
        const QString chemin = Emplacement::lire(uri).chemin;
        const bool reglages = chemin == QLatin1String("/settings") || chemin.startsWith(QLatin1String("/settings/"));
        auto preuve = PreuveParentale::prouver(geste, reglages ? L10n::of().parentalManageTitle() : QString());
        const bool prouve = co_await preuve;
        if (!routeur || routeur->m_generation != generation)
            co_return; // another navigation came first
        if (!prouve) {
            torvJournal(QStringLiteral("routeur: %1 refuse sans le code parental").arg(cheminPourJournal(chemin)));
            // A kids profile turned away from the settings goes back to the start.
            if (reglages)
                routeur->go(QStringLiteral("/"));
            co_return;
        }
        PreuveParentale::tenir(ConditionsDeRedirection::lire());
        // Goes straight to appliquer, since naviguer would ask for the proof a second time.
        routeur->appliquer(uri, extra, poussee);
    }
};

void TorvRouteur::naviguer(const QString &uri, const QVariant &extra, bool poussee)
{
    // Raised even when no proof is needed, so that any go or push cancels a navigation still
    // waiting for its answer.
    const quint64 generation = ++m_generation;
    if (const auto geste = gesteDeLEmplacement(Emplacement::lire(uri), ConditionsDeRedirection::lire())) {
        // Runs on by itself until the proof answers.
        auto attente = NavigationApresPreuve::attendre(this, *geste, uri, extra, poussee, generation);
        return;
    }
    appliquer(uri, extra, poussee);
}

void TorvRouteur::appliquer(const QString &uri, const QVariant &extra, bool poussee)
{
    // go drops the whole stack, pushed pages included, and leaves a single entry.
    if (!poussee) {
        remplacerPile({resoudre(uri, extra, false)});
        return;
    }
    QList<Entree> pile = m_pile;
    pile.append(resoudre(uri, extra, true));
    remplacerPile(std::move(pile));
}

bool TorvRouteur::pop()
{
    if (!canPop())
        return false;
    // Closing a page also cancels a navigation that waits for its proof.
    ++m_generation;
    QList<Entree> pile = m_pile;
    // remplacerPile rewrites only the branches still on the stack. After go("/live") and
    // push("/movie/7"), a pop leaves branch 3 alone there, so the film has to be taken out of
    // branch 5's list here.
    const Entree depilee = pile.takeLast();
    // A popped page is gone for good, also from a branch that is left for another.
    if (depilee.branche != horsDuShell)
        m_branches[depilee.branche].removeIf([&](const Entree &e) { return e.etat.cle == depilee.etat.cle; });
    remplacerPile(std::move(pile));
    return true;
}

bool TorvRouteur::canPop() const
{
    return m_pile.size() > 1;
}

void TorvRouteur::allerALaBranche(int branche)
{
    if (branche < 0 || branche >= nombreDeBranches)
        return;
    const QList<Entree> &gardee = m_branches[branche];
    if (gardee.isEmpty()) {
        go(cheminInitialDeBranche(branche));
        return;
    }
    // The redirect still has its say on the page the branch was left on.
    const FaitsDeRedirection faits = ConditionsDeRedirection::lire();
    // go runs the redirect and the proof again for that page, and brings it back without the pages
    // that were under it.
    if (redirectionGlobale(gardee.last().etat.chemin, faits)
        || gesteDeLEmplacement(Emplacement::lire(gardee.last().etat.uri), faits)) {
        go(gardee.last().etat.uri, gardee.last().etat.extra);
        return;
    }
    remplacerPile(gardee);
}

void TorvRouteur::tenterDepiler()
{
    if (pop())
        return;
    // Only a shell page at the bottom of the stack reports the refusal; a lone top-level page
    // ignores the gesture.
    if (!m_pile.isEmpty() && m_pile.last().branche != horsDuShell)
        emit depilementRefuse();
}

void TorvRouteur::demarrer()
{
    if (m_pile.isEmpty())
        go(QStringLiteral("/"));
}

void TorvRouteur::remplacerPile(QList<Entree> pile)
{
    m_pile = std::move(pile);
    if (!m_pile.isEmpty())
        PreuveParentale::arrivee(Emplacement::lire(m_pile.last().etat.uri), ConditionsDeRedirection::lire());
    // Brings m_branches in line with the new stack. A branch on the stack takes its entries from
    // it, and one that is absent keeps its list for allerALaBranche: going from "/live" to branch
    // 4 leaves "/live" in branch 3. With no shell page on the stack, all the lists are emptied.
    bool coquille = false;
    std::array<bool, nombreDeBranches> presentes{};
    for (const Entree &e : std::as_const(m_pile))
        if (e.branche != horsDuShell) {
            coquille = true;
            presentes[e.branche] = true;
        }
    for (int b = 0; b < nombreDeBranches; ++b) {
        if (!coquille)
            m_branches[b].clear(); // the shell went away with its branches
        else if (presentes[b])
            m_branches[b] = entreesDeBranche(b);
    }
    // The history and the scroll memory hear of the arrival before the pages
    // are built, so that a page laid out at once can already be restored.
    situer();
    emit pagesChangees();
    emit emplacementChange();
}

QList<TorvRouteur::Entree> TorvRouteur::entreesDeBranche(int branche) const
{
    QList<Entree> entrees;
    for (const Entree &e : m_pile)
        if (e.branche == branche)
            entrees.append(e);
    return entrees;
}

void TorvRouteur::situer()
{
    const auto chemin = cheminCourant();
    // Passed on even when there is no path, before the return, so that an emptied stack does not
    // leave the former path in force.
    poserCheminDeMesureDefilement(chemin);
    if (!chemin)
        return;
    TorvHistorique::visiter(*chemin);
    TorvMemoireDefilement::arriver(*chemin);
}

QString TorvRouteur::emplacement() const
{
    return m_pile.isEmpty() ? QString() : m_pile.last().etat.uri;
}

QString TorvRouteur::chemin() const
{
    return cheminCourant().value_or(QString());
}

std::optional<QString> TorvRouteur::cheminCourant() const
{
    if (m_pile.isEmpty())
        return std::nullopt;
    return m_pile.last().etat.chemin;
}

int TorvRouteur::brancheCourante() const
{
    // Read from the top down past the pages outside the shell: with "/player" pushed over "/live"
    // the answer is still 3.
    for (auto it = m_pile.crbegin(); it != m_pile.crend(); ++it)
        if (it->branche != horsDuShell)
            return it->branche;
    return horsDuShell;
}

DescriptionDePage TorvRouteur::descriptionDe(const Entree &entree) const
{
    DescriptionDePage page;
    page.cle = entree.etat.cle;
    page.nom = entree.etat.nom;
    QVariantMap &p = page.proprietes;
    p.insert(QStringLiteral("etatDeRoute"), QVariant::fromValue(entree.etat));
    p.insert(QStringLiteral("dansLeShell"), entree.branche != horsDuShell);
    // Must return before the table is read, as route may be -1 here.
    if (entree.arguments.erreur) {
        page.ecran = QStringLiteral("erreur");
        page.url = EcransDesRoutes::pageDErreur();
        page.transition = TransitionDePage::coquille();
        p.insert(QStringLiteral("erreur"), *entree.arguments.erreur);
        return page;
    }
    const Route &route = tableDesRoutes()[entree.route];
    page.ecran = route.ecran;
    page.url = EcransDesRoutes::url(route.ecran).value_or(EcransDesRoutes::pageProvisoire());
    page.transition = route.transition;
    p.insert(QStringLiteral("ecran"), route.ecran);
    p.insert(QStringLiteral("arguments"), entree.arguments.valeurs);
    // Each argument is also set as a property of its own. As these come last, one named "ecran" or
    // "arguments" would replace the entry above.
    for (auto it = entree.arguments.valeurs.cbegin(); it != entree.arguments.valeurs.cend(); ++it)
        p.insert(it.key(), it.value());
    return page;
}

QList<DescriptionDePage> TorvRouteur::pages(int place) const
{
    QList<DescriptionDePage> pages;
    if (place == racine) {
        bool coquille = false;
        // All shell entries stand for one shell page, placed where the first of them is: "/live",
        // "/movie/7" and "/player" stacked give the shell, then the player.
        for (const Entree &e : m_pile) {
            if (e.branche == horsDuShell) {
                pages.append(descriptionDe(e));
            } else if (!coquille) {
                coquille = true;
                DescriptionDePage shell;
                shell.cle = QStringLiteral("coquille");
                shell.ecran = QStringLiteral("TorvShell");
                shell.url = EcransDesRoutes::coquille();
                shell.transition = TransitionDePage::coquille();
                pages.append(shell);
            }
        }
        return pages;
    }
    if (place < 0 || place >= nombreDeBranches)
        return pages;
    // Read from m_branches and not from the stack, so that a hidden branch keeps its pages.
    for (const Entree &e : m_branches[place])
        pages.append(descriptionDe(e));
    return pages;
}

ObservateurNavigation &TorvRouteur::observateur(int place)
{
    // The root has the last slot; it is tested first because clamping would turn its negative
    // place into branch 0.
    return m_observateurs[place == racine ? nombreDeBranches : std::clamp(place, 0, nombreDeBranches - 1)];
}

int TorvRouteur::retirerPagesPoussees(int branche, int max)
{
    if (branche < 0 || branche >= nombreDeBranches || branche == brancheCourante())
        return 0;
    QList<Entree> &entrees = m_branches[branche];
    int retirees = 0;
    // The first page stays: with four pages, a max of 2 leaves two and a max of 10 leaves one.
    while (retirees < max && entrees.size() > 1) {
        entrees.removeLast();
        ++retirees;
    }
    if (retirees > 0)
        emit pagesChangees();
    return retirees;
}

// The key counter is not reset, so a page pushed afterwards never takes the key of an earlier one.
void TorvRouteur::recommencer()
{
    m_pile.clear();
    for (auto &b : m_branches)
        b.clear();
    m_observateurs = {};
    emit pagesChangees();
    emit emplacementChange();
    situer();
}

} // namespace quelso
