/*
 * Holds the logic behind a custom window frame: its buttons, the strip they occupy, their colours
 * and glyphs, and the report to the native side of where the maximise button lies. Two
 * process-wide switches drive it; a change reaches the frame item, which emits its own signals and
 * schedules a new report. Content reads the corner's size from the frame above it and shifts
 * itself by the rules here. The frame attaches to a window once its component is complete,
 * detaches before attaching to another, and only the latest attached frame handles native calls.
 * Reports wait for a drawn frame, and repeated ones are dropped.
 */
#include "app/window_chrome.h"

#include "app/theme.h"
#include "platform/canal_legende_gui.h"
#include "platform/gestionnaire_fenetre_gui.h"

#include <QJSEngine>
#include <QPainter>
#include <QQuickWindow>

namespace quelso {

// ---- Switches

DrapeauxDeFenetre::DrapeauxDeFenetre(QObject *parent)
    : QObject(parent)
{
}

DrapeauxDeFenetre *DrapeauxDeFenetre::instance()
{
    // Created on first use and not deleted here, so frames can still disconnect from it in their
    // destructors.
    static DrapeauxDeFenetre *unique = new DrapeauxDeFenetre;
    return unique;
}

DrapeauxDeFenetre *DrapeauxDeFenetre::create(QQmlEngine *, QJSEngine *)
{
    // Without explicit C++ ownership the QML engine could delete the object it receives here,
    // leaving `instance()` with a dangling pointer.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

void DrapeauxDeFenetre::setFenetrePleinEcran(bool v)
{
    // An unchanged value emits nothing, so writing the same state again does not make the frame
    // schedule another zone report.
    if (m_pleinEcran == v)
        return;
    m_pleinEcran = v;
    emit change();
}

void DrapeauxDeFenetre::setCoinEnRetrait(bool v)
{
    if (m_retrait == v)
        return;
    m_retrait = v;
    emit change();
}

// ---- Zone

std::optional<ZoneAgrandir> zoneAgrandir(double largeurLogique, double ratioPixels, bool coinMontre, bool retire)
{
    // At 1280 logical pixels wide and a ratio of 1.5, the left edge is (1280 - 92) * 1.5 = 1782,
    // the right edge 1782 + 69 = 1851 and the bottom 48.
    if (!coinMontre || retire)
        return std::nullopt;
    // The maximise button is the middle one: 92 from the right edge, 46 wide.
    const double gauche = (largeurLogique - 2 * TorvCoinFenetre::largeurBouton) * ratioPixels;
    return ZoneAgrandir{gauche, 0, gauche + TorvCoinFenetre::largeurBouton * ratioPixels,
                        TorvCoinFenetre::hauteur * ratioPixels};
}

QVariant argumentDeZone(const std::optional<ZoneAgrandir> &zone)
{
    // An invalid QVariant, not a map of zeros, stands for "no zone".
    if (!zone)
        return QVariant();
    return QVariantMap{{QStringLiteral("gauche"), zone->gauche},
                       {QStringLiteral("haut"), zone->haut},
                       {QStringLiteral("droite"), zone->droite},
                       {QStringLiteral("bas"), zone->bas}};
}

// ---- Corner size

TorvCoinFenetreAttache *TorvCoinFenetre::qmlAttachedProperties(QObject *objet)
{
    return new TorvCoinFenetreAttache(objet);
}

QSizeF TorvCoinFenetre::taille(bool pleinEcran)
{
    return pleinEcran ? QSizeF(0, 0) : QSizeF(largeur, hauteur);
}

QSizeF TorvCoinFenetre::de(const QQuickItem *item)
{
    // This reads the size once; a caller that must follow later changes uses the attached object,
    // which has a change signal.
    const auto *cadre = ancetreDeType<EtatDuCadreFenetre>(item);
    return cadre ? cadre->coin() : QSizeF(0, 0);
}

double TorvCoinFenetre::retraitPour(QSizeF coin, double marge, double haut)
{
    // With a 138 × 32 corner and a margin of 8, content at 10 gets 146 and content at 32 gets 0,
    // because the bottom edge itself is already clear.
    if (coin.width() > 0 && coin.height() > 0 && haut < coin.height())
        return coin.width() + marge;
    return 0;
}

double TorvCoinFenetre::retraitDroit(const QQuickItem *item, double marge, double haut)
{
    return retraitPour(de(item), marge, haut);
}

double TorvCoinFenetre::hautDessous(QSizeF coin, double y)
{
    // For a corner 32 high, y = 10 becomes 40, while y = 32 stays 32.
    if (coin.width() <= 0 || coin.height() <= 0 || y >= coin.height())
        return y;
    return coin.height() + 8;
}

// The tracker looks for a frame among the ancestors and relays its `coinChange`. That signal is
// named as a string, so renaming it in the frame would not fail at compile time. On an object that
// is not a QQuickItem, the cast hands the tracker a null item.
TorvCoinFenetreAttache::TorvCoinFenetreAttache(QObject *objet)
    : QObject(objet)
    , m_suivi(new SuiviDAncetre(
          qobject_cast<QQuickItem *>(objet),
          [](const QQuickItem *p) { return qobject_cast<const EtatDuCadreFenetre *>(p) != nullptr; },
          SIGNAL(coinChange()), this))
{
    connect(m_suivi, &SuiviDAncetre::change, this, &TorvCoinFenetreAttache::change);
}

QSizeF TorvCoinFenetreAttache::taille() const
{
    auto *cadre = qobject_cast<EtatDuCadreFenetre *>(m_suivi->trouve());
    return cadre ? cadre->coin() : QSizeF(0, 0);
}

double TorvCoinFenetreAttache::largeur() const
{
    return taille().width();
}

double TorvCoinFenetreAttache::hauteur() const
{
    return taille().height();
}

double TorvCoinFenetreAttache::retraitDroit(double marge, double haut) const
{
    return TorvCoinFenetre::retraitPour(taille(), marge, haut);
}

double TorvCoinFenetreAttache::hautDessous(double y) const
{
    return TorvCoinFenetre::hautDessous(taille(), y);
}

// ---- Button colours

namespace {

QColor surLaPage(QRgb dessus)
{
    // A translucent colour laid over the page colour, as one solid colour.
    const QColor haut = QColor::fromRgba(dessus);
    const QColor bas = QColor::fromRgba(TorvCouleurs::page);
    // Each channel is the top colour times its alpha plus the page colour times the rest; the 0x14
    // alpha of the hover fill gives white a weight of 20/255, about 8 %.
    const double a = haut.alphaF();
    return QColor::fromRgbF(haut.redF() * a + bas.redF() * (1 - a), haut.greenF() * a + bas.greenF() * (1 - a),
                            haut.blueF() * a + bas.blueF() * (1 - a), 1.0);
}

// Linear in all four channels: t = 0 gives `a`, t = 1 gives `b`, and the 0.2 used for a pressed
// red button moves it a fifth of the way to the page colour.
QColor interpoler(QColor a, QColor b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

StyleDuCoin::StyleDuCoin(QObject *parent)
    : QObject(parent)
{
}

QColor StyleDuCoin::couleurDeFond(bool rouge, bool survole, bool presse)
{
    const QColor erreur = QColor::fromRgba(TorvCouleurs::erreur);
    // Pressed is tested first, so it wins over hovered and does not need it.
    if (presse)
        return rouge ? interpoler(erreur, QColor::fromRgba(TorvCouleurs::page), 0.2) : surLaPage(0x0DFFFFFF);
    QColor survol = rouge ? erreur : surLaPage(0x14FFFFFF);
    if (!survole)
        survol.setAlpha(0); // the same colour, so that the fade does not pass through black
    return survol;
}

QColor StyleDuCoin::couleurDIcone(bool rouge, bool survole, bool presse, bool fenetreFocalisee)
{
    // The red button turns white when hovered or pressed. The others brighten on hover only;
    // pressed without hover, they keep the colour set by the window's focus.
    if (rouge && (survole || presse))
        return Qt::white;
    if (survole)
        return QColor::fromRgba(TorvCouleurs::texte);
    return QColor::fromRgba(fenetreFocalisee ? TorvCouleurs::texteSecondaire : TorvCouleurs::texteTertiaire);
}

// ---- Frame state

namespace {

QPointer<EtatDuCadreFenetre> &proprietaire()
{
    // The QPointer becomes null by itself when the frame is destroyed, so no caller reads a dead
    // owner.
    static QPointer<EtatDuCadreFenetre> p;
    return p;
}

} // namespace

EtatDuCadreFenetre::EtatDuCadreFenetre(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope);
    // The starting size is the baseline for `surDrapeau`, which emits `coinChange` only when the
    // size differs from it.
    m_dernierCoin = coin();
}

EtatDuCadreFenetre::~EtatDuCadreFenetre()
{
    // Detaching from here still finds this frame as channel owner, since a QPointer is cleared
    // only later, in the QObject destructor.
    disconnect(DrapeauxDeFenetre::instance(), nullptr, this, nullptr);
    debrancher();
}

EtatDuCadreFenetre *EtatDuCadreFenetre::proprietaireDuCanal()
{
    return proprietaire();
}

bool EtatDuCadreFenetre::coinMontre() const
{
    return !DrapeauxDeFenetre::instance()->fenetrePleinEcran();
}

bool EtatDuCadreFenetre::coinRetire() const
{
    // Withdrawn counts only while the corner is shown: in full screen both answers are false.
    return coinMontre() && DrapeauxDeFenetre::instance()->coinEnRetrait();
}

GestionnaireDeFenetre *EtatDuCadreFenetre::gestionnaire() const
{
    return GestionnaireDeFenetre::pour(m_fenetre);
}

void EtatDuCadreFenetre::componentComplete()
{
    QQuickItem::componentComplete();
    connect(DrapeauxDeFenetre::instance(), &DrapeauxDeFenetre::change, this, &EtatDuCadreFenetre::surDrapeau);
    // Scene changes before completion are ignored by `itemChange`, so this call attaches to a
    // window that is already there. Without one it does nothing, and a later scene change
    // attaches.
    brancher();
}

void EtatDuCadreFenetre::itemChange(ItemChange changement, const ItemChangeData &donnee)
{
    QQuickItem::itemChange(changement, donnee);
    if (changement == ItemSceneChange && isComponentComplete()) {
        // Detaching must come first: `brancher` returns at once while `m_branche` is set, and the
        // connections still belong to the old window. If the item has left its scene, the second
        // call does nothing.
        debrancher();
        brancher();
    }
}

void EtatDuCadreFenetre::brancher()
{
    if (m_branche || !window())
        return;
    // Set before `gestionnaire()` is called, since that looks up the manager by `m_fenetre`.
    m_fenetre = window();
    m_branche = true;
    if (GestionnaireDeFenetre *g = gestionnaire()) {
        m_liensFenetre << connect(g, &GestionnaireDeFenetre::focus, this, [this] {
            m_focalisee = true;
            emit etatChange();
        });
        m_liensFenetre << connect(g, &GestionnaireDeFenetre::flou, this, [this] {
            m_focalisee = false;
            emit etatChange();
        });
        m_liensFenetre << connect(g, &GestionnaireDeFenetre::maximisee, this, [this] {
            m_maximisee = true;
            emit etatChange();
        });
        m_liensFenetre << connect(g, &GestionnaireDeFenetre::restauree, this, [this] {
            m_maximisee = false;
            emit etatChange();
        });
    }
    // The zone is counted from the right edge in physical pixels, so it moves with the width and
    // with the pixel ratio, which may differ on another screen. The window's height plays no part.
    m_liensFenetre << connect(m_fenetre.data(), &QWindow::widthChanged, this, &EtatDuCadreFenetre::planifierZone);
    m_liensFenetre << connect(m_fenetre.data(), &QWindow::screenChanged, this, &EtatDuCadreFenetre::planifierZone);
    // The last frame created takes the channel.
    proprietaire() = this;
    // The handler is held by the channel, so it keeps a guarded pointer and does nothing once the
    // frame is gone.
    QPointer<EtatDuCadreFenetre> moi(this);
    CanalDeLegende::actuel().poserGestionnaire([moi](const QString &methode, const QVariant &argument) {
        if (moi)
            moi->surAppelNatif(methode, argument);
    });
    try {
        // The signals connected above report only later changes, so a window that is already
        // maximised has to be asked.
        if (GestionnaireDeFenetre *g = gestionnaire()) {
            const bool maximisee = g->estMaximisee();
            if (maximisee != m_maximisee && isVisible()) {
                m_maximisee = maximisee;
                emit etatChange();
            }
        }
    } catch (const std::exception &) {
        // A window manager that cannot answer leaves the state as it is.
    }
    // Sent even when the maximised state did not change, because `branche` did.
    emit etatChange();
    planifierZone();
}

void EtatDuCadreFenetre::debrancher()
{
    if (!m_branche)
        return;
    m_branche = false;
    for (const auto &lien : std::as_const(m_liensFenetre))
        disconnect(lien);
    m_liensFenetre.clear();
    // A report still waiting for a frame of the old window is cancelled. If `m_zonePrevue` stayed
    // set, `planifierZone` would refuse to schedule again after the next attachment.
    disconnect(m_lienImage);
    m_zonePrevue = false;
    // A newer frame may have taken the channel; only the current owner may remove the handler, or
    // the newer one would lose its native calls.
    if (proprietaire() == this) {
        proprietaire() = nullptr;
        CanalDeLegende::actuel().poserGestionnaire({});
    }
}

void EtatDuCadreFenetre::surDrapeau()
{
    if (!window())
        return;
    emit etatChange();
    // Withdrawing the corner changes the state but not its size, so content kept clear of it does
    // not move; entering or leaving full screen changes both.
    if (coin() != m_dernierCoin) {
        m_dernierCoin = coin();
        emit coinChange();
    }
    planifierZone();
}

void EtatDuCadreFenetre::surAppelNatif(const QString &methode, const QVariant &argument)
{
    if (!window() || !isVisible())
        return;
    // Anything but the boolean true counts as false.
    const bool vrai = argument.typeId() == QMetaType::Bool && argument.toBool();
    // An unknown method or an unchanged value falls through both tests without a signal.
    if (methode == QLatin1String("survol") && m_survolNatif != vrai) {
        m_survolNatif = vrai;
        emit etatChange();
    } else if (methode == QLatin1String("appui") && m_appuiNatif != vrai) {
        m_appuiNatif = vrai;
        emit etatChange();
    }
}

std::optional<ZoneAgrandir> EtatDuCadreFenetre::zoneCourante() const
{
    if (!m_fenetre)
        return std::nullopt;
    return zoneAgrandir(m_fenetre->width(), m_fenetre->effectiveDevicePixelRatio(), coinMontre(), coinRetire());
}

void EtatDuCadreFenetre::planifierZone()
{
    // Several changes before the next frame share one report. The zone is computed when that
    // report is sent, so it carries the latest width and switches.
    if (!m_branche || m_zonePrevue || !m_fenetre)
        return;
    m_zonePrevue = true;
    // Told just after the next frame has been drawn.
    m_lienImage = connect(
        m_fenetre.data(), &QQuickWindow::frameSwapped, this,
        [this] {
            // `frameSwapped` comes with each frame; disconnecting here makes this a single report.
            disconnect(m_lienImage);
            m_zonePrevue = false;
            direLaZone(zoneCourante());
        },
        Qt::QueuedConnection);
    // Asks for a frame, since an idle window might not draw one and the report would keep waiting.
    m_fenetre->update();
}

void EtatDuCadreFenetre::direLaZone(const std::optional<ZoneAgrandir> &zone)
{
    if (m_canalManquant || !m_branche)
        return;
    // `m_zoneEnvoyee` tells "nothing sent yet" from "no zone sent last time", as `m_derniereZone`
    // is empty in both cases. A first empty zone is therefore still sent.
    if (m_zoneEnvoyee && zone == m_derniereZone)
        return;
    m_zoneEnvoyee = true;
    m_derniereZone = zone;
    // No zone means no button to hover or press, so both flags are dropped here without waiting
    // for a native call.
    if (!zone) {
        m_survolNatif = false;
        m_appuiNatif = false;
    }
    const auto resultat = CanalDeLegende::actuel().invoquer(QStringLiteral("zoneAgrandir"), argumentDeZone(zone));
    if (resultat == CanalDeLegende::Resultat::sansGestionnaire) {
        // No native frame: the maximise button keeps its own tooltip, and its
        // hover and press come from the pointer alone.
        m_canalManquant = true;
    }
    emit etatChange();
}

void EtatDuCadreFenetre::minimiser()
{
    try {
        if (GestionnaireDeFenetre *g = gestionnaire())
            g->minimiser();
    } catch (const std::exception &) {
    }
}

void EtatDuCadreFenetre::basculerAgrandissement()
{
    try {
        if (GestionnaireDeFenetre *g = gestionnaire()) {
            // Asks the manager for the real state. `m_maximisee` is not touched here; it follows
            // through the signals connected in `brancher`.
            if (g->estMaximisee())
                g->restaurer();
            else
                g->maximiser();
        }
    } catch (const std::exception &) {
    }
}

void EtatDuCadreFenetre::fermer()
{
    try {
        if (GestionnaireDeFenetre *g = gestionnaire())
            g->fermer();
    } catch (const std::exception &) {
    }
}

// ---- Painted parts

QPainterPath rectangleArrondiEnBasAGauche(const QRectF &r, double rayon)
{
    QPainterPath chemin;
    // Only one corner is rounded, so the radius may reach the full width or height, not half. A
    // zero or negative result gives a square corner.
    rayon = std::min({rayon, r.width(), r.height()});
    chemin.moveTo(r.topLeft());
    chemin.lineTo(r.topRight());
    chemin.lineTo(r.bottomRight());
    if (rayon > 0) {
        chemin.lineTo(r.left() + rayon, r.bottom());
        // For a 46 × 32 rectangle and radius 12, the line stops at (12, 32) and the arc's box is
        // (0, 8, 24, 24). From 270°, its lowest point, the arc turns 90° clockwise to (0, 20), and
        // closing the path draws the left side.
        chemin.arcTo(QRectF(r.left(), r.bottom() - 2 * rayon, 2 * rayon, 2 * rayon), 270, -90);
    } else {
        chemin.lineTo(r.bottomLeft());
    }
    chemin.closeSubpath();
    return chemin;
}

BordDuCoin::BordDuCoin(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BordDuCoin::paint(QPainter *peintre)
{
    peintre->setRenderHint(QPainter::Antialiasing);
    peintre->setPen(Qt::NoPen);
    const QRectF r(0, 0, width(), height());
    // The rim is what the second fill leaves uncovered: one unit at the left and at the bottom.
    // Radius 11 inside radius 12 keeps both arcs on the same centre, so the line is equally thick
    // round the bend.
    peintre->fillPath(rectangleArrondiEnBasAGauche(r, 12), QColor::fromRgba(TorvCouleurs::separateur));
    peintre->fillPath(rectangleArrondiEnBasAGauche(r.adjusted(1, 0, 0, -1), 11),
                      QColor::fromRgba(TorvCouleurs::page));
}

FondDeBoutonDuCoin::FondDeBoutonDuCoin(QQuickItem *parent)
    : ElementTeinte(parent, Qt::transparent)
{
}

void FondDeBoutonDuCoin::paint(QPainter *peintre)
{
    // The resting fill from `couleurDeFond` has alpha 0 and needs no painting.
    if (couleur().alpha() == 0)
        return;
    peintre->setRenderHint(QPainter::Antialiasing);
    peintre->fillPath(rectangleArrondiEnBasAGauche(QRectF(0, 0, width(), height()), m_rayon), couleur());
}

GlypheDuCoin::GlypheDuCoin(QQuickItem *parent)
    : ElementTeinte(parent)
{
}

void GlypheDuCoin::paint(QPainter *peintre)
{
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // One device pixel wide at least, on pixel centres.
    const double trait = std::max(1.0, std::round(ratio)) / ratio;
    const double d = trait / 2;
    const double w = width();
    const double h = height();
    QPen stylo(couleur(), trait);
    stylo.setCapStyle(Qt::FlatCap);
    stylo.setJoinStyle(Qt::MiterJoin);
    peintre->setPen(stylo);
    peintre->setBrush(Qt::NoBrush);
    switch (m_forme) {
    case Forme::Minimiser: {
        const double y = std::floor(h / 2) + d;
        peintre->drawLine(QPointF(0, y), QPointF(w, y));
        break;
    }
    case Forme::Agrandir:
        // Inset by half a stroke on each side, so the outline's outer edge meets the item's bounds
        // and is not clipped.
        peintre->drawRect(QRectF(d, d, w - trait, h - trait));
        break;
    case Forme::Restaurer: {
        // For a 10 × 10 item at ratio 1 the offset is 2: the front square runs from (0.5, 2.5) to
        // (7.5, 9.5). The back one is an open line from (2.5, 2) round to (8, 7.5), leaving out
        // the part the front square hides.
        const double decalage = std::round(w * 0.2);
        peintre->drawRect(QRectF(d, decalage + d, w - decalage - trait, h - decalage - trait));
        QPolygonF arriere;
        arriere << QPointF(decalage + d, decalage) << QPointF(decalage + d, d) << QPointF(w - d, d)
                << QPointF(w - d, h - decalage - d) << QPointF(w - decalage, h - decalage - d);
        peintre->drawPolyline(arriere);
        break;
    }
    case Forme::Fermer:
        // Diagonals cannot follow the pixel grid, so this glyph asks for smoothing.
        peintre->setRenderHint(QPainter::Antialiasing);
        peintre->drawLine(QPointF(0, 0), QPointF(w, h));
        peintre->drawLine(QPointF(w, 0), QPointF(0, h));
        break;
    }
}

ZoneDeDeplacement::ZoneDeDeplacement(QQuickItem *parent)
    : QQuickItem(parent)
{
    // A QQuickItem accepts no mouse buttons by default, so without this no press would arrive.
    setAcceptedMouseButtons(Qt::LeftButton);
}

void ZoneDeDeplacement::mousePressEvent(QMouseEvent *evenement)
{
    // Accepting keeps the press from passing on to items underneath.
    evenement->accept();
    try {
        if (GestionnaireDeFenetre *g = GestionnaireDeFenetre::pour(window()))
            g->deplacer();
    } catch (const std::exception &) {
        // The window stays where it is.
    }
}

} // namespace quelso
