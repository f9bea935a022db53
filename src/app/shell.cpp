/*
 * Computes the frame around the pages and handles Back, quitting and the scroll memory. Changes of
 * window size, ancestors, settings or television mode lead to recalculer, which gathers the
 * inputs, runs the pure function calculerCadreDuShell and publishes the result only if it differs.
 * Escape and refused pops both end in retour, which tries each way back in turn before offering to
 * quit. Separately, DefilementDePage finds the shown page's list and passes its offsets to and
 * from TorvMemoireDefilement.
 */
#include "app/shell.h"

#include "app/couches.h"
#include "app/historique.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "app/shell_menu.h"
#include "app/televiseur.h"
#include "app/theme.h"
#include "app/theme_qml.h"
#include "app/window_chrome.h"
#include "platform/focus_crochets_gui.h"
#include "platform/gestionnaire_fenetre_gui.h"

#include <QKeyEvent>
#include <QQuickWindow>

#include <algorithm>
#include <deque>

namespace quelso {

// ---- Television rail

double TorvRail::ligne(double k)
{
    // Only the 40 scales: a row is 46 at k = 1 and 86 at k = 2.
    return 40 * k + 6;
}

double TorvRail::largeurRepliee(double k)
{
    return ligne(k) + 2 * 8 * k;
}

double TorvRail::colonne(double k)
{
    // At k = 1 the folded rail is 46 + 16 = 62 wide and its column 62 + 12 = 74; the page's left
    // margin on a television uses this column.
    return largeurRepliee(k) + 2 * 6 * k;
}

double TorvRail::hauteurCapsule(double k)
{
    // Nine rows plus padding: 9 * 46 + 14 = 428 at k = 1. The count of nine is fixed here, so it
    // must follow the number of rows the rail shows.
    return 9 * ligne(k) + 2 * 7 * k;
}

double TorvRail::hauteurNecessaire(double k, double hauteurHorloge)
{
    return hauteurHorloge + 14 * k + hauteurCapsule(k) + 14 * k + 2 * k;
}

QPointF TorvRail::decalageMenu(double k)
{
    return {largeurRepliee(k) + 6 * k - 8 * k - 3, 0};
}

QString TorvRail::cleLigne(const QString &nom)
{
    return QStringLiteral("torv-rail-") + nom;
}

bool TorvRail::poseSur(const QQuickItem *item)
{
    const RailPose *pose = ancetreDeType<RailPose>(item);
    return pose && pose->actif();
}

RailPose::RailPose(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void RailPose::setActif(bool actif)
{
    if (m_actif == actif)
        return;
    m_actif = actif;
    emit actifChange();
}

// ---- Menu bar measures

namespace {

class SansBarre final : public MesuresDeLaBarre
{
public:
    double largeurNecessaire(bool, double, bool, bool) const override { return 0; }
    double besoinMinimal(double) const override { return 0; }
};

// Built on first use, so installing measures does not depend on the initialisation order of other
// statics.
std::shared_ptr<MesuresDeLaBarre> &mesuresInstallees()
{
    static std::shared_ptr<MesuresDeLaBarre> mesures = std::make_shared<SansBarre>();
    return mesures;
}

} // namespace

const MesuresDeLaBarre &MesuresDeLaBarre::actuelles()
{
    return *mesuresInstallees();
}

void MesuresDeLaBarre::installer(std::shared_ptr<MesuresDeLaBarre> mesures)
{
    // A null argument puts the zero measures back, which keeps the pointer dereferenced by
    // actuelles valid. A reference obtained earlier may dangle after this call.
    mesuresInstallees() = mesures ? std::move(mesures) : std::make_shared<SansBarre>();
}

// ---- Frame layout

CadreDuShell calculerCadreDuShell(const EntreesDuCadre &e, const MesuresDeLaBarre &mesures)
{
    CadreDuShell c;
    const double k = e.k;
    const double largeur = e.fenetre.width();
    const double hauteur = e.fenetre.height();
    if (e.television)
        c.overscan = QMarginsF(0.05 * largeur, 0.05 * hauteur, 0.05 * largeur, 0.05 * hauteur);
    // At k = 1 on a 1920 x 1080 television the overscan is 96 at the sides and 54 above and below,
    // so the page starts at 96 + 74 = 170 from the left.
    c.margesPage = e.television ? c.overscan + QMarginsF(TorvRail::colonne(k), 0, 0, 0) : QMarginsF();
    c.rail = e.television;
    c.clavier = e.insetVueBas > 0;
    c.hauteurPage = hauteur - c.overscan.top() - c.overscan.bottom();
    c.insetBasSysteme = e.padding.bottom();

    double b = TorvChrome::hautDuChrome(k, e.paddingVue.top(), c.overscan.top());
    c.marge = 22 * k;
    c.retrait = TorvCoinFenetre::retraitPour(e.coin, c.marge, b);
    const double droiteSysteme = c.overscan.right() + e.paddingVue.right();
    // The right margin grows to clear the corner, less what the system already keeps there: with a
    // margin of 22, a corner inset of 140 and no system inset it is 140.
    c.margeDroite = std::max(c.marge, c.retrait - droiteSysteme);
    c.largeurUtile = largeur - c.overscan.left() - c.overscan.right() - e.paddingVue.left() - e.paddingVue.right();
    c.placeACote = std::max(0.0, c.largeurUtile - c.marge - c.margeDroite);
    c.placeSansCoin = std::max(0.0, c.largeurUtile - 2 * c.marge);

    const double icones = mesures.largeurNecessaire(e.salon, k, true, false);
    const double libelles = mesures.largeurNecessaire(e.salon, k, true, true);
    const double sansActions = mesures.largeurNecessaire(e.salon, k, false, true);
    // Too narrow for icons splits the bar, wide enough for all labels keeps it whole. In between,
    // it splits only if the labelled bar without actions fits. With needs of 500 (icons), 1000
    // (labels) and 700 (no actions) at k = 1, a usable width of 1000 leaves 956 and splits, as
    // 1000 >= 744; a width of 720 stays whole, with icons.
    if (!e.television) {
        if (c.placeSansCoin < icones)
            c.scindee = true;
        else if (c.placeSansCoin >= libelles)
            c.scindee = false;
        else
            c.scindee = c.largeurUtile >= sansActions + 2 * c.marge;
    }
    // The split must be decided first, because each form has its own test for fitting beside the
    // corner. A split bar loses only the part of the corner that reaches past its margin; a whole
    // bar needs the width of the form it will show, labels or icons.
    if (!e.television && c.retrait > 0) {
        if (c.scindee) {
            const double intrusion = std::max(0.0, c.retrait - c.marge - droiteSysteme);
            c.sousLeCoin = c.largeurUtile - intrusion < mesures.besoinMinimal(k);
        } else {
            const double utilisee = c.placeSansCoin >= libelles ? libelles : icones;
            c.sousLeCoin = c.placeACote < utilisee;
        }
        // A corner 32 high pushes the bar's top to at least 40. The bar then passes under the
        // corner, so reserveDroite drops to 0 below.
        if (c.sousLeCoin)
            b = std::max(b, e.coin.height() + 8);
    }
    c.haut = b;
    c.paddingBasPage = e.padding.bottom() + (c.scindee && !e.television && !c.clavier ? 74 : 0);
    // The pages get the bar's top relative to the overscan or 26, whichever is larger: a top of 40
    // without overscan gives 14.
    c.decalageHaut = b - std::max(c.overscan.top(), 26.0);
    c.reserveDroite = c.sousLeCoin ? 0 : c.retrait;
    return c;
}

// ---- Shell state

EtatDuShell::EtatDuShell(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Key events that the focused descendant leaves unaccepted climb to this item, which is how
    // Escape reaches keyPressEvent from within the page.
    setFlag(ItemIsFocusScope);
    setAcceptedMouseButtons(Qt::NoButton);
}

bool EtatDuShell::salon() const
{
    return ReglagesInterface::instance()->salon();
}

double EtatDuShell::facteur() const
{
    return TorvSalon::facteurDe(this);
}

void EtatDuShell::setMenu(QObject *menu)
{
    if (m_menu == menu)
        return;
    m_menu = menu;
    emit menuChange();
}

void EtatDuShell::setDialogueDeSortie(QQmlComponent *dialogue)
{
    if (m_dialogue == dialogue)
        return;
    m_dialogue = dialogue;
    emit menuChange();
}

void EtatDuShell::componentComplete()
{
    QQuickItem::componentComplete();
    m_salon = new SuiviDAncetre(
        this, [](const QQuickItem *p) { return qobject_cast<const TorvSalon *>(p) != nullptr; },
        SIGNAL(valeursChangees()), this);
    m_coin = new SuiviDAncetre(
        this, [](const QQuickItem *p) { return qobject_cast<const EtatDuCadreFenetre *>(p) != nullptr; },
        SIGNAL(coinChange()), this);
    connect(m_salon, &SuiviDAncetre::change, this, &EtatDuShell::recalculer);
    connect(m_coin, &SuiviDAncetre::change, this, &EtatDuShell::recalculer);
    connect(ReglagesInterface::instance(), &ReglagesInterface::change, this, &EtatDuShell::recalculer);
    connect(Televiseur::instance(), &Televiseur::change, this, &EtatDuShell::recalculer);
    // A page's own back action with nothing left to pop comes back here as Back.
    connect(TorvRouteur::instance(), &TorvRouteur::depilementRefuse, this, &EtatDuShell::retour);
    // The window must be known before the first calculation, which reads its size.
    suivreLaFenetre();
    recalculer();
}

void EtatDuShell::itemChange(ItemChange changement, const ItemChangeData &donnee)
{
    QQuickItem::itemChange(changement, donnee);
    // Scene changes before completion are skipped, because componentComplete creates the trackers
    // and does this same work itself.
    if (changement == ItemSceneChange && isComponentComplete()) {
        suivreLaFenetre();
        recalculer();
    }
}

void EtatDuShell::suivreLaFenetre()
{
    // The old window's links are cut first, so a shell moved to another window no longer reacts to
    // the former one.
    for (const auto &lien : std::as_const(m_liensFenetre))
        disconnect(lien);
    m_liensFenetre.clear();
    m_fenetre = window();
    if (!m_fenetre)
        return;
    m_liensFenetre << connect(m_fenetre.data(), &QWindow::widthChanged, this, &EtatDuShell::recalculer);
    m_liensFenetre << connect(m_fenetre.data(), &QWindow::heightChanged, this, &EtatDuShell::recalculer);
}

void EtatDuShell::recalculer()
{
    EntreesDuCadre e;
    e.salon = salon();
    e.k = facteur();
    // Without a window the item's own size stands in.
    e.fenetre = m_fenetre ? QSizeF(m_fenetre->size()) : size();
    e.television = Televiseur::estTelevision();
    e.coin = TorvCoinFenetre::de(this);
    // A desktop window has no system insets and no on-screen keyboard.
    const CadreDuShell cadre = calculerCadreDuShell(e, MesuresDeLaBarre::actuelles());
    // Stops here when nothing moved, which spares the QML bindings a new layout on every input
    // signal.
    if (cadre == m_cadre)
        return;
    m_cadre = cadre;
    emit cadreChange();
}

void EtatDuShell::keyPressEvent(QKeyEvent *evenement)
{
    // Escape, held or not, is Back.
    if (lireTouche(evenement).touche == Touche::Echap) {
        evenement->accept();
        retour();
        return;
    }
    QQuickItem::keyPressEvent(evenement);
}

void EtatDuShell::retour()
{
    // While the quit dialogue is open Back does nothing here, so no navigation happens behind it.
    if (m_sortieOuverte)
        return;
    // On a television, Back from the rail only gives the focus back to the page.
    if (auto *menu = qobject_cast<EtatDuMenu *>(m_menu.data()); menu && m_fenetre) {
        QQuickItem *focus = m_fenetre->activeFocusItem();
        if (focus && menu->isAncestorOf(focus) && menu->replierLeRail())
            return;
    }
    TorvRouteur *routeur = TorvRouteur::instance();
    const QString courant = routeur->chemin();
    // An entry equal to the current path would lead nowhere, so it counts as no history: Back then
    // goes to "/", or asks to quit when already there.
    if (const auto precedent = TorvHistorique::remonter(); precedent && *precedent != courant) {
        routeur->go(*precedent);
        return;
    }
    if (courant == QLatin1String("/"))
        confirmerSortie();
    else
        routeur->go(QStringLiteral("/"));
}

void EtatDuShell::confirmerSortie()
{
    if (m_sortieOuverte || !m_dialogue || !window())
        return;
    // Set before the dialogue is shown, so that a second Back cannot open another. The answer
    // clears it, whatever it is.
    m_sortieOuverte = true;
    emit sortieChange();
    QPointer<EtatDuShell> moi(this);
    QCoro::connect(torvDialogue(m_dialogue, this), this, [moi](const std::optional<QVariant> &reponse) {
        // The answer arrives later, and the shell may have been destroyed meanwhile.
        if (!moi)
            return;
        moi->m_sortieOuverte = false;
        emit moi->sortieChange();
        // Only a confirmed answer closes the window; the application's exit follows.
        if (reponse && reponse->typeId() == QMetaType::Bool && reponse->toBool())
            if (GestionnaireDeFenetre *g = GestionnaireDeFenetre::pour(moi->window())) {
                // A failed close leaves the window open, and the exception does not leave the
                // answer's handler.
                try {
                    g->fermer();
                } catch (const std::exception &) {
                }
            }
    });
}

// ---- Scroll memory of the shown page

DefilementDePage::DefilementDePage(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void DefilementDePage::setPage(QQuickItem *page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit pageChange();
    chercherLaListe();
}

namespace {

// Works by class name and properties. The orientation test rules out a horizontal ListView whose
// flickableDirection alone would let it pass.
bool estListeVerticale(const QQuickItem *item)
{
    if (!item->inherits("QQuickFlickable"))
        return false;
    // Flickable.HorizontalFlick is 1; anything else may move vertically.
    return item->property("flickableDirection").toInt() != 1
           && !(item->inherits("QQuickListView") && item->property("orientation").toInt() == 1);
}

// The outermost vertical list, breadth first.
QQuickItem *listePrincipale(QQuickItem *racine)
{
    // The queue visits the page level by level, so a list near the root wins over one nested
    // deeper, and the page itself may be the list. Among items on one level, the order of
    // childItems decides.
    std::deque<QQuickItem *> file{racine};
    while (!file.empty()) {
        QQuickItem *item = file.front();
        file.pop_front();
        if (estListeVerticale(item))
            return item;
        const auto enfants = item->childItems();
        for (QQuickItem *enfant : enfants)
            file.push_back(enfant);
    }
    return nullptr;
}

double reel(const QQuickItem *f, const char *nom)
{
    return f->property(nom).toDouble();
}

// The contentY at which the list stands at its top. With originY 0 and a top margin of 20 it is
// -20, so a contentY of 80 is an offset of 100. Offsets are noted relative to this point because
// originY can shift in a ListView.
double debutDe(const QQuickItem *f)
{
    return reel(f, "originY") - reel(f, "topMargin");
}

} // namespace

void DefilementDePage::chercherLaListe()
{
    // Without this the previous page's list would go on writing its offsets into the memory.
    for (const auto &lien : std::as_const(m_liens))
        disconnect(lien);
    m_liens.clear();
    m_liste = m_page ? listePrincipale(m_page) : nullptr;
    if (!m_liste)
        return;
    QQuickItem *liste = m_liste;
    // Flickable's signals are reached by name: its class is not public API.
    m_liens << connect(liste, SIGNAL(contentYChanged()), this, SLOT(surDefilement()));
    m_liens << connect(liste, SIGNAL(dragStarted()), this, SLOT(surGlisser()));
    // Height and content often settle after the page appears, so each change tries the restore
    // again; the direct call at the end covers a list that is already laid out.
    m_liens << connect(liste, SIGNAL(contentHeightChanged()), this, SLOT(reposer()));
    m_liens << connect(liste, &QQuickItem::heightChanged, this, &DefilementDePage::reposer);
    reposer();
}

void DefilementDePage::surDefilement()
{
    if (m_liste)
        TorvMemoireDefilement::noter(reel(m_liste, "contentY") - debutDe(m_liste));
}

void DefilementDePage::surGlisser()
{
    // The user took the list in hand: the restore would fight them.
    TorvMemoireDefilement::annulerRepos();
}

void DefilementDePage::reposer()
{
    if (!m_liste)
        return;
    QQuickItem *liste = m_liste;
    PositionDeDefilement position;
    // A list without height has no usable extent yet; this flag tells the memory so.
    position.aDesPixels = liste->height() > 0;
    position.pixels = reel(liste, "contentY") - debutDe(liste);
    // The furthest offset: content 2000, margins 20 and 30 and height 800 give 1250. Content
    // shorter than the view gives 0.
    position.etendueMax = std::max(0.0, reel(liste, "contentHeight") + reel(liste, "topMargin")
                                            + reel(liste, "bottomMargin") - liste->height());
    // The start is read again at the time of the jump, not when the position was taken. Changing
    // contentY also triggers surDefilement, which notes the new offset. The lambda holds a bare
    // pointer, so it must not outlive the list.
    position.sauter = [liste](double offset) { liste->setProperty("contentY", debutDe(liste) + offset); };
    TorvMemoireDefilement::reposer(position);
}

} // namespace quelso
