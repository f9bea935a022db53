/*
 * Computes which menu destinations exist, which one is lit and how wide the bar must be, for QML
 * and for the shell. MesuresDuMenu holds the width formulas, in which k scales lengths; TorvNav
 * reads k, the salon flag and the pixel ratio from the calling item and passes them on. An adapter
 * installed during static initialisation gives the shell the same widths. Approach events go from
 * ApprocheDOnglet through TorvNav to approcheDuDirectProvider in the current container.
 */
#include "app/shell_menu.h"

#include "app/conteneur_de_l_application.h"
#include "app/router.h"
#include "app/theme.h"
#include "app/theme_qml.h"
#include "core/journal.h"
#include "data/categorie_du_fil.h"
#include "data/etat/entrees.h"
#include "data/etat/memoires.h"
#include "data/etat/pages.h"
#include "data/memoires/memoire_du_direct.h"
#include "design/quelso_icons.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"
#include "platform/mesure_texte_gui.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

namespace quelso {

// ---- Destinations

QString NavItem::label(bool francais) const
{
    if (route == QLatin1String("/"))
        return textes(francais).commonHome();
    if (route == QLatin1String("/live"))
        return textes(francais).commonChannels();
    if (route == QLatin1String("/guide"))
        return QStringLiteral("Guide");
    if (route == QLatin1String("/movies"))
        return textes(francais).shellMovies();
    if (route == QLatin1String("/series"))
        return textes(francais).shellSeries();
    return route;
}

const QList<NavItem> &NavItem::liste()
{
    // Order matters beyond display: rembourrageHorizontal takes the first and last entries as the
    // two ends of the capsule.
    static const QList<NavItem> liste{
        {QStringLiteral("/"), Icones::iconeAccueil},     {QStringLiteral("/live"), Icones::iconeDirect},
        {QStringLiteral("/guide"), Icones::iconeGuide},  {QStringLiteral("/movies"), Icones::iconeFilms},
        {QStringLiteral("/series"), Icones::iconeSeries},
    };
    return liste;
}

bool ongletAllume(const QString &route, const QString &emplacement)
{
    if (emplacement == route)
        return true;
    if (route == QLatin1String("/"))
        return false;
    // The slash is added first so that only whole path segments match: "/live/5" lights "/live",
    // "/livestream" does not.
    if (emplacement.startsWith(route + QLatin1Char('/')))
        return true;
    // One film's path is in the singular, which the prefix test above cannot match, so "/movie/12"
    // is tied to "/movies" here.
    return route == QLatin1String("/movies") && emplacement.startsWith(QLatin1String("/movie/"));
}

// ---- Widths

double MesuresDuMenu::margeItem(bool libelles, double k)
{
    return (libelles ? 16 : 10) * k;
}

double MesuresDuMenu::margeVerticale(double k)
{
    return 9 * k;
}

double MesuresDuMenu::tailleLibelle(bool salon, double k)
{
    const double taille = buildTorvTheme(salon, k).texte.labelLarge.taille;
    // A theme without a positive size falls back to 14, which k does not scale.
    return taille > 0 ? taille : 14;
}

double MesuresDuMenu::largeurTexte(const QString &texte, double taille)
{
    // Memoised by the text measure (128 entries, emptied when full or when the text scale changes).
    return MesureTexte::largeur(texte, familleDuTheme, taille, 500);
}

// With k = 1 a tab without label takes 2 * 10 + 6 + 20 = 46, a labelled one 38 plus its text.
double MesuresDuMenu::largeurOnglet(const NavItem &item, bool francais, bool libelles, double k, double taille)
{
    // The 6: the 3 on each side that the focus wrapper adds.
    return 2 * margeItem(libelles, k) + 6 + (libelles ? largeurTexte(item.label(francais), taille) : 20 * k);
}

// Padding at one end: the larger of the normal side and the room a zoomed end tab needs. With k =
// 1, no labels, salon false and trait2 = 2, zoom is 46 * 0.04 / 2 + 2 * 1.04 - 1 = 2, so the left
// side is max(16 - 10, 2) = 6 and the right side, next to the actions, is 16.
double MesuresDuMenu::rembourrageHorizontal(bool avecActions, bool gauche, bool libelles, bool salon, double k,
                                            bool francais, double taille, double trait2)
{
    const double z = salon ? 1.08 : 1.04; // the zoom of a focused element in remote mode
    const auto &liste = NavItem::liste();
    const double b = std::max(largeurOnglet(liste.first(), francais, libelles, k, taille),
                              largeurOnglet(liste.last(), francais, libelles, k, taille));
    const double zoom = b * (z - 1) / 2 + trait2 * z - 1;
    double cote = 16 * k;
    // Where a tab is the outermost element, its own inner margin already counts as padding and is
    // taken off. With labels that leaves 16 - 16 = 0, and zoom decides.
    if (gauche || !avecActions)
        cote = std::max(0.0, cote - margeItem(libelles, k));
    return std::max(cote, zoom);
}

// With k = 1, no labels, salon false and trait2 = 2, the tabs make 230, the actions 195, the
// paddings 6 + 16, and the final 2 brings the total to 449.
double MesuresDuMenu::largeurNecessaire(bool avecActions, bool libelles, bool salon, double k, bool francais,
                                        double taille, double trait2)
{
    double somme = 0;
    for (const NavItem &item : NavItem::liste())
        somme += largeurOnglet(item, francais, libelles, k, taille);
    if (avecActions)
        somme += 13 * k + (114 * k + 18) + 6 * k + (38 * k + 6); // rule, actions, gap, profile button
    return somme + rembourrageHorizontal(avecActions, true, libelles, salon, k, francais, taille, trait2)
           + rembourrageHorizontal(avecActions, false, libelles, salon, k, francais, taille, trait2) + 2;
}

double MesuresDuMenu::surcout(double k)
{
    return 2 * (16 * k - 3 + 1);
}

double MesuresDuMenu::besoinRangee(double k)
{
    return 44 * k + (38 * k + 6) + (114 * k + 18) + 2 * surcout(k);
}

double MesuresDuMenu::coeurAvecRetour(double k)
{
    return (114 * k + 18) + (38 * k + 6) + 6 * k + (38 * k + 6);
}

// The second term is the smallest width avecRetour can return, with cote at 16 * k and marge at 12
// * k - 3, so both must change together. At k = 1 it is 32 + 226 + 40 + 12 = 310, against 276 for
// besoinRangee.
double MesuresDuMenu::besoinMinimal(double k)
{
    const double c = coeurAvecRetour(k);
    return std::max(besoinRangee(k), 32 * k + c + 4 * (12 * k - 2) + 12 * k);
}

// Shrinks marge first, then cote, and never returns less than the content needs. At k = 1 marge
// goes from 13 to 9 as the offer falls from 338 to 322, then cote from 22 to 16 down to 310; an
// offer of 300 still gives a largeur of 310.
RangeeAvecRetour MesuresDuMenu::avecRetour(double offerte, double k)
{
    const double c = coeurAvecRetour(k);
    const double a = offerte < 0 ? c + 200 : offerte;
    RangeeAvecRetour r;
    const double f = 44 * k + c + 4 * (16 * k - 2) + 12 * k;
    r.marge = 16 * k - 3;
    if (a < f)
        r.marge = std::max(12 * k - 3, r.marge - (f - a) / 4);
    const double l = 44 * k + c + 4 * (r.marge + 1) + 12 * k;
    r.cote = 22 * k;
    if (a < l)
        r.cote = std::max(16 * k, r.cote - (l - a) / 2);
    r.largeur = std::max(a, 2 * r.cote + c + 4 * (r.marge + 1) + 12 * k);
    return r;
}

double MesuresDuMenu::sansRetour(double offerte, double k)
{
    return std::max(offerte < 0 ? besoinRangee(k) : offerte, besoinRangee(k));
}

namespace {

// Falls back from the item's window to the primary screen, then to 1, so a width can be asked for
// before the item is in a window.
double ratioDe(const QQuickItem *item)
{
    if (item && item->window())
        return item->window()->effectiveDevicePixelRatio();
    const QScreen *ecran = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return ecran ? ecran->devicePixelRatio() : 1.0;
}

bool francais()
{
    return L10n::instance()->francais();
}

// Has no members and reads the language, label size and screen ratio at each call, so one
// installed instance follows their changes.
class MesuresInstallees final : public MesuresDeLaBarre
{
public:
    double largeurNecessaire(bool salon, double k, bool avecActions, bool avecLibelles) const override
    {
        return MesuresDuMenu::largeurNecessaire(avecActions, avecLibelles, salon, k, francais(),
                                                MesuresDuMenu::tailleLibelle(salon, k),
                                                TorvScale::trait(k, 2, ratioDe(nullptr)));
    }
    double besoinMinimal(double k) const override { return MesuresDuMenu::besoinMinimal(k); }
};

// The approach through the live memory of the container: with the viewer's
// key and the guide's last category, as the live pages read them.
class ApprocheParLaMemoire final : public ApprocheDuDirect {
public:
    // Keeps a reference without owning it, so the container must outlive this object.
    explicit ApprocheParLaMemoire(Conteneur &conteneur) : conteneur_(conteneur) {}

    void approcher(const QString &route) override
    {
        if (conteneur_.estDispose())
            return;
        // A std::exception thrown while reading or prefetching ends in the journal, so it does not
        // reach the timer or the press that asked.
        try {
            const auto &profil = conteneur_.lire(activeProfileProvider);
            const int filtre = conteneur_.lire(filtreVersionProvider);
            const int generation = conteneur_.lire(repoProvider).generation();
            const auto categorie = torvDerniereCategorieDuFil(conteneur_.lire(torvDbProvider));
            const QString regard = regardDuDirect(filtre, profil ? std::optional(profil->id) : std::nullopt);
            conteneur_.lire(memoireDuDirectProvider).approcher(route, categorie, generation, regard);
        } catch (const std::exception &e) {
            torvJournal(
                QStringLiteral("menu: prechargement du direct impossible (%1)").arg(QString::fromUtf8(e.what())));
        }
    }

private:
    Conteneur &conteneur_;
};

} // namespace

const Fournisseur<ApprocheDuDirect> approcheDuDirectProvider{
    "approcheDuDirectProvider",
    [](Creation &c) { return std::make_shared<ApprocheParLaMemoire>(c.conteneur()); }};

void MesuresDuMenu::installer()
{
    MesuresDeLaBarre::installer(std::make_shared<MesuresInstallees>());
}

namespace {
// The shell chooses its bar with these widths as soon as the menu is part of the program.
void installerLesMesures()
{
    MesuresDuMenu::installer();
}
// Runs before main, so installer must not need the application object.
Q_CONSTRUCTOR_FUNCTION(installerLesMesures)
} // namespace

// ---- For QML

TorvNav::TorvNav(QObject *parent)
    : QObject(parent)
{
}

TorvNav *TorvNav::create(QQmlEngine *, QJSEngine *)
{
    return new TorvNav;
}

QList<DestinationDuMenu> TorvNav::destinations(const QString &langue) const
{
    const bool fr = langue == QLatin1String("fr");
    QList<DestinationDuMenu> liste;
    for (const NavItem &item : NavItem::liste())
        liste << DestinationDuMenu{.route = item.route, .icone = item.icone, .label = item.label(fr)};
    return liste;
}

QString TorvNav::label(const QString &route) const
{
    return NavItem{route, {}}.label(francais());
}

double TorvNav::tailleLibelle(QQuickItem *contexte) const
{
    return MesuresDuMenu::tailleLibelle(TorvSalon::of(contexte), TorvSalon::facteurDe(contexte));
}

double TorvNav::largeurNecessaire(QQuickItem *contexte, bool avecActions, bool libelles) const
{
    return largeurNecessaire(contexte, avecActions, libelles, francais());
}

double TorvNav::largeurNecessaire(QQuickItem *contexte, bool avecActions, bool libelles, bool fr) const
{
    const double k = TorvSalon::facteurDe(contexte);
    const bool salon = TorvSalon::of(contexte);
    return MesuresDuMenu::largeurNecessaire(avecActions, libelles, salon, k, fr, tailleLibelle(contexte),
                                            TorvScale::trait(k, 2, ratioDe(contexte)));
}

// Measures with labels even while they are hidden, so the answer does not depend on what is shown.
// Without actions, 22 * k more is kept free on each side.
bool TorvNav::libellesTiennent(QQuickItem *contexte, bool avecActions, double offerte, const QString &langue) const
{
    if (offerte < 0)
        return true;
    const double extra = avecActions ? 0 : 2 * 22 * TorvSalon::facteurDe(contexte);
    return largeurNecessaire(contexte, avecActions, true, langue == QLatin1String("fr")) + extra <= offerte;
}

double TorvNav::rembourrage(QQuickItem *contexte, bool avecActions, bool gauche, bool libelles,
                            const QString &langue) const
{
    const double k = TorvSalon::facteurDe(contexte);
    return MesuresDuMenu::rembourrageHorizontal(avecActions, gauche, libelles, TorvSalon::of(contexte), k,
                                                langue == QLatin1String("fr"), tailleLibelle(contexte),
                                                TorvScale::trait(k, 2, ratioDe(contexte)));
}

double TorvNav::largeurOnglet(QQuickItem *contexte, const QString &route, bool libelles, const QString &langue) const
{
    return MesuresDuMenu::largeurOnglet(NavItem{route, {}}, langue == QLatin1String("fr"), libelles,
                                        TorvSalon::facteurDe(contexte), tailleLibelle(contexte));
}

RangeeAvecRetour TorvNav::rangeeAvecRetour(QQuickItem *contexte, double offerte) const
{
    return MesuresDuMenu::avecRetour(offerte, TorvSalon::facteurDe(contexte));
}

double TorvNav::rangeeSansRetour(QQuickItem *contexte, double offerte) const
{
    return MesuresDuMenu::sansRetour(offerte, TorvSalon::facteurDe(contexte));
}

double TorvNav::placeDeLaPilule(double largeurBarre, double retrait, double largeurPilule) const
{
    // Centred on the whole bar, slid left just enough to stay clear of the
    // caption buttons, never left of the bar.
    const double a = std::max(0.0, largeurBarre - retrait);
    double x = (largeurBarre - largeurPilule) / 2;
    // With a bar of 1000, a retrait of 150 and a pill of 800, centring gives 100 and this limit
    // lowers it to 50. A pill of 900 would give -50 and is held at 0.
    x = std::min(x, a - largeurPilule);
    return std::max(0.0, x);
}

// The route changes first, because apresActivation then looks for a focus target in the page.
// Without a menu above the item, only the navigation happens.
void TorvNav::allerEtRendreLaMain(QQuickItem *contexte, const QString &route) const
{
    TorvRouteur::instance()->go(route);
    if (EtatDuMenu *menu = EtatDuMenu::de(contexte))
        menu->apresActivation();
}

void TorvNav::allerALaRecherche(QQuickItem *contexte)
{
    allerEtRendreLaMain(contexte, QStringLiteral("/search"));
    emit champDeRechercheDemande();
}

void TorvNav::approcherDuDirect(const QString &route) const
{
    if (route != QLatin1String("/guide") && route != QLatin1String("/live"))
        return;
    Conteneur *c = conteneurVivant(conteneurCourant());
    if (!c)
        return;
    c->lire(approcheDuDirectProvider).approcher(route);
}

// ---- Approach

ApprocheDOnglet::ApprocheDOnglet(QObject *parent)
    : QObject(parent)
{
    // Both timers read m_route when they fire, so a route set during the delay is the one
    // prefetched. A temporary TorvNav is enough because approcherDuDirect uses no member.
    for (QTimer *t : {&m_survol, &m_focus}) {
        t->setSingleShot(true);
        connect(t, &QTimer::timeout, this, [this] { TorvNav().approcherDuDirect(m_route); });
    }
    m_survol.setInterval(survolMs);
    m_focus.setInterval(focusMs);
}

void ApprocheDOnglet::setRoute(const QString &route)
{
    if (m_route == route)
        return;
    m_route = route;
    emit routeChange();
}

void ApprocheDOnglet::entree()
{
    m_survol.start();
}

void ApprocheDOnglet::sortie()
{
    m_survol.stop();
}

// Losing the focus cancels the wait, so passing over a tab in less than 150 ms prefetches nothing
// through this timer.
void ApprocheDOnglet::focus(bool focalise)
{
    m_focus.stop();
    if (focalise)
        m_focus.start();
}

void ApprocheDOnglet::appui()
{
    TorvNav().approcherDuDirect(m_route);
}

// ---- Rail rows

LigneDuRail::LigneDuRail(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void LigneDuRail::setAllumee(bool allumee)
{
    if (m_allumee == allumee)
        return;
    m_allumee = allumee;
    emit allumeeChange();
}

} // namespace quelso
