/*
 * Drives a banner that shows one work at a time from a list supplied by QML and passes to the next
 * when the countdown in m_fil ends. Nothing runs until componentComplete has joined the banner to
 * its window, its scroll area and the lifecycle. Hover, focus, a recent gesture, the background
 * and stopped tickers are merged by majPause into one pause flag, and armer starts or stops the
 * countdown from it. Wheel, drag, keys and the countdown all end in choisirInterne, which changes
 * the index and launches the slide and the fade. Pictures arrive later through surVisuel, so a
 * fade may have to wait for them. The free functions at the top hold the arithmetic and take their
 * inputs as arguments.
 */
#include "widgets/heros.h"

#include "app/onglets_montes.h"
#include "app/televiseur.h"
#include "app/theme.h"
#include "app/theme_qml.h"
#include "core/journal_defilement.h"
#include "core/minuteries.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"
#include "platform/cycle_de_vie.h"
#include "platform/defilement_visible_gui.h"
#include "platform/focus_parcours_gui.h"
#include "widgets/common.h"
#include "widgets/heros_peintre.h"
#include "widgets/heros_visuels.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStyleHints>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quelso {

// ---- Rules

QString libellePrincipal(bool fr, bool aPrincipal, const std::optional<RepriseDuHeros> &reprise, bool compact)
{
    // Without a main action the button can only lead to the details, so it takes the information
    // label, shorter when compact.
    if (!aPrincipal)
        return compact ? textes(fr).commonInfo()
                       : textes(fr).commonMoreInfo();
    if (!reprise)
        return textes(fr).commonPlay();
    // The minutes are left out when space is short, and also when the resume point came without a
    // remaining time.
    if (compact || !reprise->resteMin)
        return textes(fr).commonResume();
    const QString n = QString::number(*reprise->resteMin);
    return textes(fr).heroResumeMinutesLeft(n);
}

QString valeurDuTitre(bool fr, int index, int nombre)
{
    // Indices count from 0 but titles are announced from 1: index 0 of 5 gives "1" and "5".
    return textes(fr).heroGoToTitle(QString::number(index + 1), QString::number(nombre));
}

double courbeDuPassage(double t)
{
    // Cubic ease-out: fast at first, slow at the end. Half way, t = 0.5 gives 1 - 0.125 = 0.875.
    // The clamp keeps a value outside 0 to 1 from overshooting the ends.
    t = std::clamp(t, 0.0, 1.0);
    const double u = 1 - t;
    return 1 - u * u * u;
}

double alphaDuTexte(int i, int courant, int precedent, double v)
{
    // Equal indices mean that no passage is under way, so the text is opaque whatever v says.
    if (i == courant)
        return courant == precedent ? 1.0 : v;
    // The outgoing text fades faster than the incoming one appears: 0.2 is left at v = 0.5, and it
    // is gone from v = 0.625, which limits the overlap of the two texts.
    if (i == precedent)
        return std::clamp(1 - 1.6 * v, 0.0, 1.0);
    return 0;
}

double decalageDuTexte(int i, int courant, int precedent, int sens, double v, double d, double doigt)
{
    // The incoming text starts at sens * d and ends at 0: with sens 1, d 24 and v 0.25 it stands
    // at 18. Only the current text follows the finger.
    if (i == courant)
        return (courant == precedent ? 0.0 : sens * d * (1 - v)) + doigt;
    // The outgoing text leaves on the side opposite to the one the new text comes from, reaching
    // -24 for sens 1 and d 24.
    if (i == precedent)
        return -sens * d * v;
    return 0;
}

double decalageDuDoigt(double cumul, double s)
{
    // The text follows the finger at 0.45 of its travel, then at a fifth of that past the limit L.
    // With s = 1, a travel of 200 gives 90, held back to 40 + 50 * 0.2 = 50.
    double a = 0.45 * cumul;
    const double L = 40 * s;
    if (std::abs(a) > L)
        a = (a > 0 ? 1 : -1) * (L + (std::abs(a) - L) * 0.2);
    return a;
}

int sensDeLaFin(double cumul, double vitesse, double s)
{
    // Distance is judged before speed: at s = 1, a travel of 60 with a speed of -500 still returns
    // -1. A move to the right asks for the previous work, hence the reversed sign.
    if (cumul >= 56 * s)
        return -1;
    if (cumul <= -56 * s)
        return 1;
    // A short but quick flick also counts. This threshold, unlike the distance, does not grow with
    // the scale.
    if (vitesse >= 320)
        return -1;
    if (vitesse <= -320)
        return 1;
    return 0;
}

DispositionDeLaRangee disposerLaRangee(double w, double s, const QList<double> &avecMots, const QList<double> &icones)
{
    // Each button costs its own width plus one gap g. The fixed share b is 22 + 48 + 8 + 30 = 108
    // at s = 1.
    const double g = 10 * s;
    const double b = 22 * s + 48 + 8 + 30 * s;
    double mots = 0, seules = 0;
    for (double l : avecMots)
        mots += l + g;
    for (double l : icones)
        seules += l + g;
    DispositionDeLaRangee d;
    // Labels are kept only if all of them fit, and the reduced form is judged on the variant
    // retained. With s = 1 and w = 300, labels of 100 and 90 need 108 + 210 = 318, so icons are
    // used; icons of 40 and 40 need 208, so the row is not reduced.
    d.mots = w >= b + mots;
    d.reduite = w < b + (d.mots ? mots : seules);
    return d;
}

bool adresseDeLogoPermise(const QString &adresse)
{
    const QUrl url(adresse, QUrl::StrictMode);
    const QString schema = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (schema == QLatin1String("http") || schema == QLatin1String("https"));
}

namespace {

// The French texts when the active message set is the French one.
bool estFrancais()
{
    return L10n::instance()->francais();
}

std::optional<QString> texte(const QJSValue &v)
{
    // An empty string counts as absent, so callers have a single case to handle.
    if (v.isString() && !v.toString().isEmpty())
        return v.toString();
    return std::nullopt;
}

} // namespace

MesuresDuHeros MesuresDuHeros::de(const GeometrieDuHeros &g)
{
    // Without a card, its four measures become 0, which gives QML plain numbers rather than an
    // optional.
    const QRectF carte = g.zoneDeLaCarte.value_or(QRectF());
    return {.largeur = g.largeur,
            .echelle = g.echelle,
            .marge = g.marge,
            .haut = g.haut,
            .carte = g.carte,
            .hauteur = g.hauteur,
            .basDuVisuel = g.basDuVisuel,
            .carteX = carte.x(),
            .carteY = carte.y(),
            .carteL = carte.width(),
            .carteH = carte.height(),
            .vignettes = g.vignettes,
            .largeurVignette = g.largeurVignette,
            .largeurDuTexte = g.largeurDuTexte,
            .largeurDuLogo = g.largeurDuLogo,
            .hauteurDuLogo = g.hauteurDuLogo,
            .basDesTextes = g.basDesTextes,
            .aLaPlaceDuSynopsis = g.aLaPlaceDuSynopsis,
            .largeurDeLaFile = g.largeurDeLaFile()};
}

// ---- State

TorvHerosState::TorvHerosState(QQuickItem *parent)
    : QQuickItem(parent)
    , m_fil(new PiloteDAnimation(8000, 0, this))
    , m_fondu(new PiloteDAnimation(fonduMs, 1, this))
    , m_glisse(new PiloteDAnimation(glisseMs, 1, this))
    , m_retour(new PiloteDAnimation(retourMs, 0, this))
    , m_geometrieQml(MesuresDuHeros::de(GeometrieDuHeros{}))
{
    // The accessible value follows the language.
    connect(L10n::instance(), &L10n::langueChangee, this, &TorvHerosState::indexChange);
    setFlag(ItemHasContents, false);
    // Lets childMouseEventFilter see presses made on the buttons, so a drag can begin on top of
    // one.
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    // The conditions are tested again when the countdown ends, because the end of a run is not in
    // itself a reason to turn: the list needs two works, a cadence and a visible banner.
    connect(m_fil, &PiloteDAnimation::fini, this, [this] {
        if (m_complet && m_n >= 2 && m_cadence > 0 && m_dansLeChamp)
            aller();
    });
    // The opacity and offset of the texts are computed from m_glisse, so each of its steps must
    // announce that they have changed.
    connect(m_glisse, &PiloteDAnimation::valeurChange, this, &TorvHerosState::toucherPassage);
    // Brings the offset from m_capture back to 0: with 30 captured and the animation at 0.5, the
    // text stands at 15.
    connect(m_retour, &PiloteDAnimation::valeurChange, this,
            [this] { changerDoigt(m_capture * (1 - m_retour->valeur())); });
}

TorvHerosState::~TorvHerosState()
{
    annuler(m_suspension);
    annuler(m_minuterieCalme);
    mesure().fermerGeste();
    // The lifecycle is asked to forget this listener only if it is still the current one; after a
    // replacement the kept pointer is not used.
    if (m_cycle && cycleDeVieCourant() == m_cycle)
        m_cycle->oublier(*this);
    for (const auto &l : std::as_const(m_liensDefilement))
        disconnect(l);
    disconnect(m_lienFenetre);
    disconnect(m_lienFenetreL);
    disconnect(m_lienFenetreH);
    m_fil->arreter();
    m_fondu->arreter();
    m_glisse->arreter();
    m_retour->arreter();
    if (m_visuels)
        m_visuels->dispose();
}

void TorvHerosState::annuler(std::optional<Minuterie> &m)
{
    // An id means something only to the source that issued it. If the thread's source has been
    // replaced since, the record is dropped without calling the old one.
    if (m && m->source == &minuteriesDuFil())
        m->source->annuler(m->id);
    m.reset();
}

MesureDefilement &TorvHerosState::mesure() const
{
    // Read when the banner joins its scene, never while the items above it go away.
    return m_mesure ? *m_mesure : mesureDefilement();
}

VisuelsDuHeros *TorvHerosState::visuels()
{
    // Created on first need, from whichever of the aiming, the fade or the painter asks first. The
    // callback goes through a QPointer, so a late picture does not reach a destroyed banner.
    if (!m_visuels) {
        QPointer<TorvHerosState> moi(this);
        m_visuels = new VisuelsDuHeros([moi](const QString &cle) {
            if (moi)
                moi->surVisuel(cle);
        }, this);
        if (m_peintre)
            m_peintre->setVisuels(m_visuels);
    }
    return m_visuels;
}

void TorvHerosState::brancher(PeintreDuHeros *peintre)
{
    m_peintre = peintre;
    if (!peintre)
        return;
    // The painter may be attached after the geometry was computed, so it is given here what
    // recalculerLaGeometrie could not send it.
    peintre->setVisuels(visuels());
    if (m_geometrie)
        peintre->setGeometrie(*m_geometrie, m_debord);
}

// ---- Parameters

void TorvHerosState::setItems(const QJSValue &items)
{
    // Arrays are compared by identity, so a new list is noticed only when it comes as a new array.
    if (items.strictlyEquals(m_items))
        return;
    // The key has to be read before recalculerLaListe replaces the works and clamps the index, or
    // it could name another work.
    const QString ancienne = m_n > 0 ? cleA(std::clamp(m_courant, 0, m_n - 1)) : QString();
    m_items = items;
    recalculerLaListe();
    emit itemsChange();
    // Before completion the list is only stored; componentComplete does the aiming and arming once
    // the window is known.
    if (!m_complet)
        return;
    if (m_n == 0) {
        m_courant = m_precedent = 0;
    } else {
        // The shown work is looked up by key, as its place may have changed: with B shown in A, B,
        // C, the new list B, D puts the index at 0. The first match wins.
        int trouve = -1;
        for (int i = 0; i < m_n && trouve < 0; ++i)
            if (!ancienne.isEmpty() && cleA(i) == ancienne)
                trouve = i;
        if (trouve >= 0) {
            // The work on screen stays, without a passage; the bar keeps its progress.
            m_courant = m_precedent = trouve;
        } else {
            // The shown work has gone: start from the first one, with the countdown at 0 and the
            // fade and slide already at their end, so that no passage from the old work is played.
            m_courant = m_precedent = 0;
            m_fil->poser(0);
            m_fondu->poser(1);
            m_glisse->poser(1);
        }
    }
    emit indexChange();
    viser();
    publierLeGivre();
    armer();
    toucherPassage();
}

void TorvHerosState::recalculerLaListe()
{
    // A value that is not an array counts as an empty list.
    const int longueur = m_items.isArray() ? m_items.property(QStringLiteral("length")).toInt() : 0;
    m_n = std::min(longueur, maximum);
    // A list within the limit is passed on as it is; only a longer one needs an engine, to build a
    // shortened copy.
    if (longueur <= maximum || !qmlEngine(this)) {
        m_affiches = m_items.isArray() ? m_items : QJSValue();
        if (longueur > maximum)
            m_n = 0; // no engine to copy into: nothing shown rather than too much
    } else {
        QJSValue copie = qmlEngine(this)->newArray(maximum);
        for (int i = 0; i < maximum; ++i)
            copie.setProperty(quint32(i), m_items.property(quint32(i)));
        m_affiches = copie;
    }
    // Both indices are brought into the new range before affichesChange is emitted, since bindings
    // may read them at once. An empty list gives 0.
    m_courant = std::clamp(m_courant, 0, std::max(0, m_n - 1));
    m_precedent = std::clamp(m_precedent, 0, std::max(0, m_n - 1));
    emit affichesChange();
    // An empty list gives no height, so the banner leaves no blank space in the page.
    setImplicitHeight(m_n > 0 && m_geometrie ? m_geometrie->hauteur : 0);
}

void TorvHerosState::setCadence(int ms)
{
    if (ms == m_cadence)
        return;
    m_cadence = ms;
    // With rotation off, the animation still gets a positive duration; armer then holds it at its
    // end instead of running it.
    m_fil->setDuree(ms > 0 ? ms : 1000);
    m_fil->poser(0);
    emit cadenceChange();
    armer();
}

void TorvHerosState::setHauteurVisible(double h)
{
    if (h == m_hauteurVisible)
        return;
    m_hauteurVisible = h;
    emit mesuresChange();
    recalculerLaGeometrie();
}

void TorvHerosState::setHaut(double h)
{
    if (h == m_haut)
        return;
    m_haut = h;
    emit mesuresChange();
    recalculerLaGeometrie();
}

void TorvHerosState::setSurprise(const QJSValue &action)
{
    m_surprise = action;
    emit surpriseChange();
}

QString TorvHerosState::cleA(int i) const
{
    // Also covers the empty list, where the current index is 0 but no work exists.
    if (i < 0 || i >= m_n)
        return {};
    return m_affiches.property(quint32(i)).property(QStringLiteral("cle")).toString();
}

QJSValue TorvHerosState::oeuvreA(int i) const
{
    if (i < 0 || i >= m_n)
        return {};
    return m_affiches.property(quint32(i));
}

QString TorvHerosState::valeur() const
{
    return m_n > 0 ? valeurDuTitre(estFrancais(), m_courant, m_n) : QString();
}

// ---- Geometry

void TorvHerosState::recalculerLaGeometrie()
{
    QQuickWindow *w = window();
    // A call made too early is simply dropped: componentComplete and the arrival in a scene both
    // call this again.
    if (!m_complet || !w)
        return;
    const double largeurFenetre = w->width();
    // Before layout the width may still be 0, so the window's width stands in for it; an unset
    // visible height likewise falls back to the window's.
    const double W = width() > 0 ? width() : largeurFenetre;
    const double H = m_hauteurVisible > 0 ? m_hauteurVisible : w->height();
    const GeometrieDuHeros g = GeometrieDuHeros::de(TorvSalon::facteurDe(this), H, W, TorvSpace::page(largeurFenetre), m_haut);
    QMarginsF debord;
    if (Televiseur::estTelevision()) {
        const double ecranL = w->width(), ecranH = w->height();
        // On a television the picture reaches past the item over a 5 % screen margin. For a 1920
        // by 1080 window and W = 1728, the left gets 1920 - 1728 - 96 = 96, the top 54 and the
        // right 96.
        debord = QMarginsF(std::max(0.0, ecranL - W - 0.05 * ecranL), 0.05 * ecranH, 0.05 * ecranL, 0);
    }
    // Identical results stop here, so resize events that change nothing do not update the painter
    // or aim the pictures again.
    const bool change = !m_geometrie || !(*m_geometrie == g) || debord != m_debord;
    if (!change)
        return;
    m_geometrie = g;
    m_debord = debord;
    m_geometrieQml = MesuresDuHeros::de(g);
    setImplicitHeight(m_n > 0 ? g.hauteur : 0);
    if (m_peintre)
        m_peintre->setGeometrie(g, debord);
    emit geometrieChange();
    // Aim the pictures at the new zone once the frame is laid out.
    QPointer<TorvHerosState> moi(this);
    QMetaObject::invokeMethod(this, [moi] {
        if (moi) {
            moi->viser();
            moi->publierLeGivre();
        }
    }, Qt::QueuedConnection);
    demanderJugement();
}

void TorvHerosState::geometryChange(const QRectF &nouvelle, const QRectF &ancienne)
{
    QQuickItem::geometryChange(nouvelle, ancienne);
    // Of the item's own size only the width enters the geometry. Any move or resize can still
    // change whether the banner is on screen, hence the request below.
    if (nouvelle.width() != ancienne.width())
        recalculerLaGeometrie();
    demanderJugement();
}

// ---- Lifecycle

void TorvHerosState::surEtat(EtatDeCycle etat)
{
    // Being detached does not count as background: only the remaining states pause the rotation.
    poserEntree(m_arrierePlan, etat != EtatDeCycle::repris && etat != EtatDeCycle::detache);
}

void TorvHerosState::componentComplete()
{
    QQuickItem::componentComplete();
    m_complet = true;
    m_mesure = &TorvFenetreDefilement::mesureDe(this);
    m_onglet = new EtatDOngletMonte(this, this);
    connect(m_onglet, &EtatDOngletMonte::tickersChange, this, &TorvHerosState::surTickers);
    m_cycle = cycleDeVieCourant();
    if (m_cycle) {
        m_cycle->ecouter(*this);
        // The state is read at once as well as listened to, so a banner created in the background
        // starts paused.
        const EtatDeCycle etat = m_cycle->etat();
        m_arrierePlan = etat != EtatDeCycle::repris && etat != EtatDeCycle::detache;
    }
    m_animationsCoupees = !m_onglet->tickers();
    // Computed here rather than through majPause, which could call armer before the list and the
    // duration are ready. The signal is therefore emitted by hand further down.
    m_pause = m_survol || m_focusDedans || m_suspendu || m_arrierePlan || m_animationsCoupees;
    recalculerLaListe();
    m_fil->setDuree(m_cadence > 0 ? m_cadence : 1000);
    suivreLaFenetre();
    suivreLeDefilement();
    recalculerLaGeometrie();
    viser();
    armer();
    emit pauseChange();
    demanderJugement();
}

void TorvHerosState::itemChange(ItemChange changement, const ItemChangeData &donnee)
{
    QQuickItem::itemChange(changement, donnee);
    if (!m_complet)
        return;
    if (changement == ItemSceneChange || changement == ItemParentHasChanged)
        m_mesure = &TorvFenetreDefilement::mesureDe(this);
    if (changement == ItemSceneChange) {
        suivreLaFenetre();
        suivreLeDefilement();
        recalculerLaGeometrie();
        demanderJugement();
    } else if (changement == ItemParentHasChanged) {
        // A new parent in the same scene may bring another scroll area, while the window and its
        // links stay the same.
        suivreLeDefilement();
        demanderJugement();
    }
}

void TorvHerosState::suivreLaFenetre()
{
    // The old links go first, otherwise the previous window would go on driving this banner.
    // Outside a scene none are made again.
    disconnect(m_lienFenetre);
    disconnect(m_lienFenetreL);
    disconnect(m_lienFenetreH);
    QQuickWindow *w = window();
    if (!w)
        return;
    m_lienFenetre = connect(w, &QQuickWindow::activeFocusItemChanged, this, &TorvHerosState::surFocus);
    m_lienFenetreL = connect(w, &QWindow::widthChanged, this, [this] { recalculerLaGeometrie(); demanderJugement(); });
    m_lienFenetreH = connect(w, &QWindow::heightChanged, this, [this] { recalculerLaGeometrie(); demanderJugement(); });
    // The focus may already be inside the banner when it joins the window, and no signal would
    // report that.
    surFocus();
}

void TorvHerosState::suivreLeDefilement()
{
    for (const auto &l : std::as_const(m_liensDefilement))
        disconnect(l);
    m_liensDefilement.clear();
    m_defilement = flickableEnglobant(this);
    if (m_defilement) {
        // Connected by name because Qt Quick has no public C++ class for its flickable;
        // jugerLeChamp must therefore remain a slot.
        m_liensDefilement << connect(m_defilement, SIGNAL(contentYChanged()), this, SLOT(jugerLeChamp()));
        m_liensDefilement << connect(m_defilement, SIGNAL(contentXChanged()), this, SLOT(jugerLeChamp()));
    }
}

void TorvHerosState::surFocus()
{
    QQuickWindow *w = window();
    QQuickItem *f = w ? w->activeFocusItem() : nullptr;
    // Entering or leaving the action row: up and down moves start afresh.
    bool dansLaRangee = false;
    for (QQuickItem *n : {m_noeudPrincipal.data(), m_noeudMaListe.data(), m_noeudInfos.data()})
        if (n && f && (n == f || n->isAncestorOf(f)))
            dansLaRangee = true;
    if (dansLaRangee != m_focusDansLaRangee) {
        m_focusDansLaRangee = dansLaRangee;
        // The focus scope is found through the main button, so without that button no history is
        // cleared.
        if (QQuickItem *portee = m_noeudPrincipal ? Parcours::portee(m_noeudPrincipal) : nullptr)
            Parcours::oublierHistorique(portee);
    }
    // Focus on the banner itself does not pause the rotation; focus on one of its descendants
    // does.
    poserEntree(m_focusDedans, f && f != this && isAncestorOf(f));
}

void TorvHerosState::surTickers()
{
    poserEntree(m_animationsCoupees, m_onglet && !m_onglet->tickers());
}

void TorvHerosState::setPointeurDessus(bool dessus)
{
    poserEntree(m_survol, dessus);
}

void TorvHerosState::poserEntree(bool &entree, bool valeur)
{
    // entree refers to one of the pause flags: the caller picks the flag and the pause is
    // recomputed only if it really changes.
    if (entree == valeur)
        return;
    entree = valeur;
    majPause();
}

void TorvHerosState::majPause()
{
    const bool p = m_survol || m_focusDedans || m_suspendu || m_arrierePlan || m_animationsCoupees;
    // The reasons overlap: if the pointer leaves while a gesture suspension is running, the pause
    // holds and nothing restarts.
    if (p == m_pause)
        return;
    m_pause = p;
    emit pauseChange();
    armer();
}

// ---- Rotation

void TorvHerosState::armer()
{
    if (!m_complet)
        return;
    if (m_cadence > 0) {
        const bool possible = m_n >= 2 && m_dansLeChamp;
        if (possible && !m_pause) {
            // A countdown already running is left alone, so armer can be called after any change
            // without sending the progress back to the start.
            if (!m_fil->enCours())
                m_fil->avancer();
        } else {
            m_fil->arreter();
        }
    } else {
        m_fil->arreter();
        // Without a cadence there is nothing to count down, so the progress is set to its full
        // value.
        m_fil->poser(1);
    }
}

void TorvHerosState::aller()
{
    if (m_n < 2)
        return;
    // Automatic rotation wraps round: from index 2 of 3 it goes to 0. The direction stays 1, so
    // the first work still comes in as the next one.
    choisirInterne((m_courant + 1) % m_n, 1, true);
}

void TorvHerosState::choisir(int index, int sens)
{
    choisirInterne(index, sens, false);
}

void TorvHerosState::choisirInterne(int index, int sens, bool automatique)
{
    if (index < 0 || index >= m_n)
        return;
    if (index != m_courant) {
        m_precedent = m_courant;
        m_courant = index;
        // A direction of 0 is worked out from the positions: going from 3 to 1 gives -1.
        m_sens = sens != 0 ? sens : (m_precedent < index ? 1 : -1);
        emit indexChange();
        // The return animation must stop before the offset is cleared, as its next step would
        // write an offset again.
        m_retour->arreter();
        changerDoigt(0);
        m_glisse->avancer(0);
        lancerLeFondu();
        viser();
    }
    // Done even when the index is unchanged: choosing the work already shown gives it a full
    // countdown again.
    m_fil->poser(0);
    armer();
    // Only a choice made by the user counts as activity for the scroll measure.
    if (!automatique)
        mesure().activite();
    toucherPassage();
}

void TorvHerosState::lancerLeFondu()
{
    VisuelsDuHeros *v = visuels();
    v->precedent = cleA(m_precedent);
    // If the picture is already there the fade starts now; otherwise it is held at 0 until
    // surVisuel reports that picture.
    if (!v->image(cleA(m_courant)).isNull()) {
        m_attendLeVisuel = false;
        m_fondu->avancer(0);
    } else {
        // The painter keeps the outgoing picture until the new one is there.
        m_fondu->poser(0);
        m_attendLeVisuel = true;
    }
}

void TorvHerosState::surVisuel(const QString &cle)
{
    if (!m_complet || m_n == 0)
        return;
    // The frost, made small from the plain backdrop, often comes before the
    // picture: only the picture ends the wait.
    if (m_attendLeVisuel && cle == cleA(m_courant) && !visuels()->image(cle).isNull()) {
        // A picture arriving for another work, for instance one the user has already left, does
        // not end the wait.
        m_attendLeVisuel = false;
        m_fondu->avancer(0);
    }
    // Called for each arrival, since the news may concern the frost alone.
    publierLeGivre();
}

void TorvHerosState::viser()
{
    if (!m_complet)
        return;
    QList<ImagesDuHeros> liste;
    for (int i = 0; i < m_n; ++i) {
        const QJSValue o = oeuvreA(i);
        // Works without pictures stay in the list, so that its positions match m_courant.
        liste << ImagesDuHeros{o.property(QStringLiteral("cle")).toString(), texte(o.property(QStringLiteral("fond"))),
                               texte(o.property(QStringLiteral("fondNet")))};
    }
    MesuresDuVisuel mesures;
    // Until the geometry is known, the works are aimed with the default measures;
    // recalculerLaGeometrie aims again afterwards.
    if (m_geometrie) {
        const QRectF zone = m_geometrie->zoneDuVisuel(m_debord);
        mesures.ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        mesures.hauteur = zone.height();
        mesures.largeur = zone.width();
    }
    visuels()->viser(liste, m_courant, mesures);
}

void TorvHerosState::publierLeGivre()
{
    QImage givre;
    QRectF rect;
    if (m_geometrie && m_n > 0) {
        const QString cle = cleA(m_courant);
        givre = visuels()->givre(cle);
        if (!givre.isNull()) {
            const QImage image = visuels()->image(cle);
            // The frost is placed from the real picture's size once that is loaded, so both cover
            // the same area. Until then its own size is used.
            const QSizeF taille = image.isNull() ? QSizeF(givre.size()) : QSizeF(image.size());
            rect = rectDuVisuel(m_geometrie->zoneDuVisuel(m_debord), taille);
        }
    }
    // The cache key tells whether the image is the same without comparing pixels. Two null images
    // share one key, so an absent frost is not announced repeatedly.
    if (givre.cacheKey() == m_givre.cacheKey() && rect == m_rectDuGivre)
        return;
    m_givre = givre;
    m_rectDuGivre = rect;
    emit givreChange();
}

// ---- Visibility

void TorvHerosState::demanderJugement()
{
    // Several requests in the same turn of the event loop give one judgement. The flag is lowered
    // before judging, so a request made meanwhile is queued again.
    if (m_jugementEnAttente)
        return;
    m_jugementEnAttente = true;
    QPointer<TorvHerosState> moi(this);
    QMetaObject::invokeMethod(this, [moi] {
        if (!moi)
            return;
        moi->m_jugementEnAttente = false;
        moi->jugerLeChamp();
    }, Qt::QueuedConnection);
}

void TorvHerosState::jugerLeChamp()
{
    QQuickWindow *w = window();
    if (!w)
        return;
    // Before layout the height can be 0; the implicit height then keeps a banner that is about to
    // appear from being judged out of view.
    const QRectF ici = mapRectToScene(QRectF(0, 0, width(), std::max(height(), implicitHeight())));
    const QRectF ecran(0, 0, w->width(), w->height());
    const QRectF commun = ici.intersected(ecran);
    // Sharing an edge with the window is not enough: the common area must have both width and
    // height.
    const bool dedans = commun.width() > 0 && commun.height() > 0;
    if (dedans == m_dansLeChamp)
        return;
    m_dansLeChamp = dedans;
    emit dansLeChampChange();
    armer();
}

// ---- Texts

void TorvHerosState::toucherPassage()
{
    // alphaDuTexte and decalageDuTexte read the animation and the finger offset through plain
    // calls; this counter is what signals that their results may have changed.
    ++m_passage;
    emit passageChange();
}

void TorvHerosState::changerDoigt(double v)
{
    if (v == m_doigt)
        return;
    m_doigt = v;
    emit decalageDoigtChange();
    toucherPassage();
}

double TorvHerosState::alphaDuTexte(int i) const
{
    return quelso::alphaDuTexte(i, m_courant, m_precedent, courbeDuPassage(m_glisse->valeur()));
}

double TorvHerosState::decalageDuTexte(int i) const
{
    return quelso::decalageDuTexte(i, m_courant, m_precedent, m_sens, courbeDuPassage(m_glisse->valeur()), 24 * s(), m_doigt);
}

QString TorvHerosState::libellePrincipal(const QJSValue &oeuvre, bool compact) const
{
    std::optional<RepriseDuHeros> reprise;
    const QJSValue r = oeuvre.property(QStringLiteral("reprise"));
    if (r.isObject()) {
        RepriseDuHeros d;
        d.progression = r.property(QStringLiteral("progression")).toNumber();
        const QJSValue reste = r.property(QStringLiteral("resteMin"));
        // If the remaining time is not a number it stays unset, and the label then does without
        // minutes.
        if (reste.isNumber())
            d.resteMin = reste.toInt();
        reprise = d;
    }
    return quelso::libellePrincipal(estFrancais(), oeuvre.property(QStringLiteral("onPrincipal")).isCallable(), reprise,
                                    compact);
}

QString TorvHerosState::valeurDeLEntree(int i) const
{
    return valeurDuTitre(estFrancais(), i, m_n);
}

bool TorvHerosState::dansLaListe(const QJSValue &oeuvre) const
{
    const QJSValue liste = oeuvre.property(QStringLiteral("maListe"));
    if (!liste.isObject())
        return false;
    const QString cle = oeuvre.property(QStringLiteral("cle")).toString();
    const auto trouve = m_dansLaListe.constFind(cle);
    // An answer remembered from basculerLaListe wins over the work's own "dans" field, which that
    // method does not rewrite.
    if (trouve != m_dansLaListe.constEnd())
        return *trouve;
    return liste.property(QStringLiteral("dans")).toBool();
}

void TorvHerosState::basculerLaListe(const QJSValue &oeuvre)
{
    QJSValue basculer = oeuvre.property(QStringLiteral("maListe")).property(QStringLiteral("basculer"));
    // Also covers a work without "maListe": a property of an undefined value is itself undefined,
    // hence not callable.
    if (!basculer.isCallable())
        return;
    // The function receives the present state and returns the new one. If it throws, the
    // remembered state is left as it was.
    const QJSValue r = basculer.call({QJSValue(dansLaListe(oeuvre))});
    if (r.isError())
        return;
    m_dansLaListe.insert(oeuvre.property(QStringLiteral("cle")).toString(), r.toBool());
    ++m_revisionListe;
    emit listeChange();
}

DispositionDeLaRangee TorvHerosState::disposerLaRangee(double largeur, const QList<double> &avecMots,
                                                       const QList<double> &icones) const
{
    return quelso::disposerLaRangee(largeur, s(), avecMots, icones);
}

void TorvHerosState::ouvrirCourant()
{
    QJSValue ouvrir = oeuvreA(m_courant).property(QStringLiteral("onOuvrir"));
    // With an empty list the work is undefined, and this test turns the call into a no-op.
    if (ouvrir.isCallable())
        ouvrir.call();
}

// ---- Gestures

void TorvHerosState::suspendre()
{
    mesure().activite();
    // Each gesture replaces the running timer, so the rotation resumes suspensionMs after the last
    // gesture, not after the first.
    annuler(m_suspension);
    poserEntree(m_suspendu, true);
    QPointer<TorvHerosState> moi(this);
    SourceDeMinuteries &source = minuteriesDuFil();
    m_suspension = Minuterie{&source, source.armer(std::chrono::milliseconds(suspensionMs), [moi] {
        if (!moi)
            return;
        moi->m_suspension.reset();
        // Leftover wheel travel is dropped, or it would count towards a turn begun much later.
        moi->m_roue = 0;
        moi->poserEntree(moi->m_suspendu, false);
    })};
}

void TorvHerosState::ouvrirLeCalme()
{
    m_calme = true;
    // Each call starts the calm again, so a long burst of wheel deltas stays absorbed until it has
    // been quiet for calmeMs.
    annuler(m_minuterieCalme);
    QPointer<TorvHerosState> moi(this);
    SourceDeMinuteries &source = minuteriesDuFil();
    m_minuterieCalme = Minuterie{&source, source.armer(std::chrono::milliseconds(calmeMs), [moi] {
        if (!moi)
            return;
        moi->m_minuterieCalme.reset();
        moi->m_calme = false;
        moi->m_roue = 0;
    })};
}

void TorvHerosState::wheelEvent(QWheelEvent *e)
{
    if (m_n < 2) {
        // With nothing to turn, the wheel is left to the page.
        e->ignore();
        return;
    }
    // Our deltas count as the content's travel: positive to the right and down.
    const QPointF d = !e->pixelDelta().isNull() ? QPointF(-e->pixelDelta()) : QPointF(-e->angleDelta()) / 8.0 * 3.0;
    // When there is no pixel delta, a wheel notch of 120 counts as 120 / 8 * 3 = 45. Devices that
    // report inverted deltas get their sign turned back.
    const double dx = e->inverted() ? -d.x() : d.x();
    const double dy = e->inverted() ? -d.y() : d.y();
    // The move must be clearly horizontal: 30 across and 10 down turns the banner, 30 across and
    // 20 down scrolls the page.
    if (std::abs(dx) > 2 * std::abs(dy)) {
        e->accept();
        tourner(dx);
        return;
    }
    // A vertical move breaks off the horizontal travel gathered so far, so stray sideways deltas
    // do not add up while the page scrolls.
    if (dy != 0)
        m_roue = 0;
    e->ignore();
}

void TorvHerosState::tourner(double dx)
{
    suspendre();
    if (m_calme) {
        // A burst of wheel deltas turns one work.
        ouvrirLeCalme();
        return;
    }
    // Small trackpad deltas add up here until they reach pasDeRoue; opposite ones cancel out.
    m_roue += dx;
    if (std::abs(m_roue) < pasDeRoue)
        return;
    const int direction = m_roue > 0 ? 1 : -1;
    m_roue = 0;
    ouvrirLeCalme();
    const int cible = m_courant + direction;
    // Unlike the automatic rotation, the wheel stops at both ends. The calm is already open by
    // then, so the rest of the burst is absorbed there too.
    if (cible >= 0 && cible < m_n)
        choisirInterne(cible, direction, false);
}

void TorvHerosState::glisserDebut()
{
    m_cumul = 0;
    // A return still running would fight the finger over the same offset.
    m_retour->arreter();
    suspendre();
}

void TorvHerosState::glisserSuite(double dx)
{
    suspendre();
    if (!m_glisse_ || m_n < 2)
        return;
    m_cumul += dx;
    // Computed from the whole travel rather than step by step, because the resistance past the
    // limit is not proportional.
    changerDoigt(decalageDuDoigt(m_cumul, s()));
}

void TorvHerosState::glisserFin(double vitesse)
{
    mesure().activite();
    const double cumul = m_cumul;
    m_cumul = 0;
    const int direction = sensDeLaFin(cumul, vitesse, s());
    // Wheel deltas that trail the end of a drag are absorbed and do not turn a second work.
    ouvrirLeCalme();
    const int cible = m_courant + direction;
    // With too little travel and speed, or no work on that side, the text goes back to its place.
    if (direction != 0 && cible >= 0 && cible < m_n)
        choisirInterne(cible, direction, false);
    else
        rendreLeDoigt();
}

void TorvHerosState::rendreLeDoigt()
{
    // The handler of m_retour multiplies this value, so it must be set before the animation
    // starts. At 0 there is nothing to bring back.
    m_capture = m_doigt;
    if (m_capture != 0)
        m_retour->avancer(0);
}

void TorvHerosState::rebondir(int direction)
{
    m_retour->arreter();
    // Shows that the list ends here: going right at s = 1, the text jumps to -12 and comes back.
    changerDoigt(-direction * 12 * s());
    rendreLeDoigt();
}

bool TorvHerosState::childMouseEventFilter(QQuickItem *, QEvent *evenement)
{
    switch (evenement->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return suivrePointeur(static_cast<QMouseEvent *>(evenement), true);
    default:
        return false;
    }
}

void TorvHerosState::mousePressEvent(QMouseEvent *e)
{
    suivrePointeur(e, false);
    // An accepted press is what makes Qt send the following moves and the release to this item.
    e->accept();
}

void TorvHerosState::mouseMoveEvent(QMouseEvent *e)
{
    suivrePointeur(e, false);
    e->accept();
}

void TorvHerosState::mouseReleaseEvent(QMouseEvent *e)
{
    suivrePointeur(e, false);
    e->accept();
}

void TorvHerosState::mouseUngrabEvent()
{
    // Something else took the pointer in mid-drag: the drag ends with no speed, so only the
    // distance covered can change the work.
    if (m_glisse_) {
        m_glisse_ = false;
        emit glisseEnCoursChange();
        glisserFin(0);
    }
    m_appuye = false;
}

bool TorvHerosState::suivrePointeur(QMouseEvent *e, bool depuisUnEnfant)
{
    // An event filtered from a child carries positions local to that child; going through the
    // scene puts them all in the banner's coordinates.
    const QPointF ici = mapFromScene(e->scenePosition());
    const quint64 t = e->timestamp();
    const auto echantillon = [&] {
        // At least two samples are kept whatever their age, as a speed needs two points.
        m_echantillons << Echantillon{t, ici.x()};
        // The release speed is read over the last 100 ms.
        while (m_echantillons.size() > 2 && t - m_echantillons.first().t > 100)
            m_echantillons.removeFirst();
    };
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        if (e->button() != Qt::LeftButton)
            return false;
        m_appuye = true;
        m_depart = ici;
        m_dernierX = ici.x();
        m_echantillons = {Echantillon{t, ici.x()}};
        // The press is not consumed, so a button underneath still receives it and a plain click
        // works.
        return false;
    case QEvent::MouseMove: {
        if (!m_appuye || !(e->buttons() & Qt::LeftButton))
            return false;
        echantillon();
        if (!m_glisse_) {
            const QPointF d = ici - m_depart;
            // A drag needs more than the platform's drag distance and more width than height;
            // otherwise the move is left to the child or the page.
            if (std::abs(d.x()) <= QGuiApplication::styleHints()->startDragDistance() || std::abs(d.x()) <= std::abs(d.y()))
                return false;
            // A horizontal drag: the banner takes the pointer from the child.
            m_glisse_ = true;
            emit glisseEnCoursChange();
            if (depuisUnEnfant || !keepMouseGrab())
                grabMouse();
            // m_glisse_ is already true at this point, which glisserSuite requires. The first call
            // passes the whole distance since the press, so the travel used to recognise the drag
            // is not lost.
            glisserDebut();
            m_dernierX = ici.x();
            glisserSuite(d.x());
            return true;
        }
        glisserSuite(ici.x() - m_dernierX);
        m_dernierX = ici.x();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        m_appuye = false;
        // Without a drag the release goes on to the child, which completes its click.
        if (!m_glisse_)
            return false;
        // The release may land further than the last move, and that remainder belongs to the
        // travel.
        if (ici.x() != m_dernierX)
            glisserSuite(ici.x() - m_dernierX);
        // The speed of the last 100 ms of moves; none when the pointer
        // rested more than 40 ms before it was lifted.
        double vitesse = 0;
        if (m_echantillons.size() >= 2 && t - m_echantillons.last().t <= 40) {
            const Echantillon &a = m_echantillons.first();
            const Echantillon &b = m_echantillons.last();
            // A move of 40 over 80 ms gives 500 per second, above the 320 that sensDeLaFin asks
            // for. The test on the times avoids dividing by zero.
            if (b.t > a.t)
                vitesse = (b.x - a.x) / (double(b.t - a.t) / 1000.0);
        }
        // Lowered before ungrabMouse, which can trigger mouseUngrabEvent: with the flag still
        // raised, glisserFin would run twice.
        m_glisse_ = false;
        emit glisseEnCoursChange();
        ungrabMouse();
        glisserFin(vitesse);
        return true;
    }
    default:
        return false;
    }
}

// ---- Keys

QList<QQuickItem *> TorvHerosState::rangee() const
{
    // Built from left to right, since touche takes the first and last entries as the edges of the
    // row.
    QList<QQuickItem *> r;
    const QJSValue o = oeuvreA(m_courant);
    if (m_noeudPrincipal)
        r << m_noeudPrincipal;
    if (m_noeudMaListe && o.property(QStringLiteral("maListe")).isObject())
        r << m_noeudMaListe;
    // Without a main action the main button already carries the information label, so this one is
    // left out, as it is in the card layout.
    if (m_noeudInfos && o.property(QStringLiteral("onPrincipal")).isCallable() && !(m_geometrie && m_geometrie->carte))
        r << m_noeudInfos;
    return r;
}

bool TorvHerosState::touche(int touche, bool repetition)
{
    const int direction = touche == Qt::Key_Left ? -1 : touche == Qt::Key_Right ? 1 : 0;
    if (direction == 0)
        return false;
    const QList<QQuickItem *> ordre = rangee();
    QQuickItem *focus = window() ? window()->activeFocusItem() : nullptr;
    if (ordre.isEmpty() || !focus)
        return false;
    QQuickItem *bord = direction > 0 ? ordre.last() : ordre.first();
    // Inside the row the arrows keep moving the focus between buttons; the work changes only from
    // the edge button on the side of the key.
    if (focus != bord && !bord->isAncestorOf(focus))
        return false;
    // Holding the key does not race through the works.
    if (repetition)
        return true;
    const int cible = m_courant + direction;
    if (cible >= 0 && cible < m_n) {
        suspendre();
        choisirInterne(cible, direction, false);
        return true;
    }
    if (direction < 0) {
        // On the first work, left first tries to take the focus out of the banner. The bounce
        // comes only if nothing lies there; right on the last work bounces directly.
        if (Parcours::deplacer(bord, Direction::Gauche))
            return true;
        if (Televiseur::estTelevision())
            return false; // the shell opens its rail
    }
    rebondir(direction);
    return true;
}

void TorvHerosState::surLaFile(int index)
{
    suspendre();
    // The direction 0 lets choisirInterne derive the slide from the positions.
    choisirInterne(index, 0, false);
}

} // namespace quelso
