#include "widgets/verre_givre.h"

#include "app/televiseur.h"

#include <QJSEngine>
#include <QPainter>
#include <QQuickWindow>

#include <algorithm>

namespace quelso {

// ---- Material for a placement

ChoixDuVerre::ChoixDuVerre(QObject *parent)
    : QObject(parent)
{
}

MatiereDuVerre ChoixDuVerre::pour(PoseDuVerre pose, bool television)
{
    switch (pose) {
    case PoseDuVerre::chrome:
    case PoseDuVerre::surImage:
        return MatiereDuVerre::givre;
    case PoseDuVerre::panneauFixe:
        return television ? MatiereDuVerre::givre : MatiereDuVerre::flou;
    case PoseDuVerre::video:
        return MatiereDuVerre::sec;
    case PoseDuVerre::modale:
        return television ? MatiereDuVerre::sec : MatiereDuVerre::flou;
    }
    return MatiereDuVerre::sec;
}

MatiereDuVerre ChoixDuVerre::pour(PoseDuVerre pose)
{
    return pour(pose, Televiseur::estTelevision());
}

// ---- Frost source

SourceDuGivre::SourceDuGivre(QObject *parent)
    : QObject(parent)
{
}

SourceDuGivre *SourceDuGivre::instance()
{
    static SourceDuGivre *unique = new SourceDuGivre;
    return unique;
}

SourceDuGivre *SourceDuGivre::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

std::optional<GivreTrouve> SourceDuGivre::sous(const QRectF &r) const
{
    for (auto it = m_publications.rbegin(); it != m_publications.rend(); ++it) {
        const PublicationDuGivre &p = **it;
        if (p.image.isNull() || !p.zone)
            continue;
        const std::optional<QRectF> zone = p.zone();
        if (!zone)
            continue;
        if (zone->right() > r.left() && zone->left() < r.right() && zone->bottom() > r.top() && zone->top() < r.bottom())
            return GivreTrouve{p.image, *zone};
    }
    return std::nullopt;
}

void SourceDuGivre::publier(const std::shared_ptr<PublicationDuGivre> &publication)
{
    if (!publication)
        return;
    std::erase(m_publications, publication);
    m_publications.push_back(publication);
    emit change();
}

void SourceDuGivre::retirer(const std::shared_ptr<PublicationDuGivre> &publication)
{
    if (std::erase(m_publications, publication) > 0)
        emit change();
}

void SourceDuGivre::bouger()
{
    if (!m_publications.empty())
        emit change();
}

std::shared_ptr<PublicationDuGivre> SourceDuGivre::publierFixe(const QImage &image, const QRectF &zoneGlobale)
{
    auto publication = std::make_shared<PublicationDuGivre>();
    publication->image = image;
    publication->zone = [zoneGlobale]() -> std::optional<QRectF> { return zoneGlobale; };
    publier(publication);
    return publication;
}

void SourceDuGivre::vider()
{
    if (m_publications.empty())
        return;
    m_publications.clear();
    emit change();
}

// ---- One panel's glass

RenduVerre::RenduVerre(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    // A framebuffer of the panel's size: a repaint is a few GPU fills, no upload.
    setRenderTarget(QQuickPaintedItem::FramebufferObject);
    setAntialiasing(true);
    setOpaquePainting(false);
}

RenduVerre::~RenduVerre()
{
    QObject::disconnect(m_lienSource);
    QObject::disconnect(m_lienFenetre);
}

void RenduVerre::setOpacite(double v)
{
    if (v == m_opacite)
        return;
    m_opacite = v;
    emit opaciteChange();
    update();
}

void RenduVerre::setRayon(double v)
{
    if (v == m_rayon)
        return;
    m_rayon = v;
    emit rayonChange();
    update();
}

void RenduVerre::setSeulementEnHaut(bool v)
{
    if (v == m_enHaut)
        return;
    m_enHaut = v;
    emit rayonChange();
    update();
}

void RenduVerre::setMatiere(MatiereDuVerre m)
{
    if (m == m_matiere)
        return;
    m_matiere = m;
    emit matiereChange();
    reevaluerAbonnement(window() != nullptr);
    update();
}

void RenduVerre::setFond(QQuickItem *fond)
{
    if (m_fond == fond)
        return;
    m_fond = fond;
    emit fondChange();
    avantLaSynchro();
}

RayonsDuVerre RenduVerre::rayons() const
{
    return m_enHaut ? RayonsDuVerre::enHaut(m_rayon) : RayonsDuVerre::tous(m_rayon);
}

CouchesDuVerre RenduVerre::couches(QImage *givre) const
{
    std::optional<QSize> taille;
    std::optional<QRectF> zone;
    if (m_matiere == MatiereDuVerre::givre && window()) {
        const QPointF origine = mapToScene(QPointF(0, 0));
        if (const auto trouve = sourceDuGivre().sous(QRectF(origine, size()))) {
            taille = trouve->image.size();
            // From the window's coordinates into the panel's own.
            zone = trouve->zone.translated(-origine);
            if (givre)
                *givre = trouve->image;
        }
    }
    return peindreVerre(QRectF(QPointF(0, 0), size()), rayons(), m_matiere, taille, zone, m_opacite);
}

void RenduVerre::paint(QPainter *peintre)
{
    QImage givre;
    const CouchesDuVerre c = couches(&givre);
    rejouerVerre(*peintre, c, givre);
}

QQuickItem *RenduVerre::fondParDefaut() const
{
    QQuickWindow *fenetre = window();
    if (!fenetre)
        return nullptr;
    const auto enfants = fenetre->contentItem()->childItems();
    for (QQuickItem *enfant : enfants) {
        if (enfant == this || enfant->isAncestorOf(this) || !enfant->isVisible())
            continue;
        // The popup layer holds the dialogs themselves, never their backdrop.
        if (QByteArray(enfant->metaObject()->className()).contains("Overlay"))
            continue;
        return enfant;
    }
    return nullptr;
}

QMatrix4x4 RenduVerre::matriceDuFlou()
{
    const FiltreDuFlou f = filtreDuFlou();
    const auto &m = f.matrice;
    return QMatrix4x4(float(m[0]), float(m[1]), float(m[2]), float(m[3]), //
                      float(m[5]), float(m[6]), float(m[7]), float(m[8]), //
                      float(m[10]), float(m[11]), float(m[12]), float(m[13]), //
                      float(m[15]), float(m[16]), float(m[17]), float(m[18]));
}

QVector4D RenduVerre::decalageDuFlou()
{
    const FiltreDuFlou f = filtreDuFlou();
    const auto &m = f.matrice;
    return QVector4D(float(m[4] / 255), float(m[9] / 255), float(m[14] / 255), float(m[19] / 255));
}

void RenduVerre::reevaluerAbonnement(bool dansUneFenetre)
{
    const bool voulu = m_matiere == MatiereDuVerre::givre && dansUneFenetre;
    if (voulu == m_abonne)
        return;
    m_abonne = voulu;
    if (voulu)
        m_lienSource = connect(SourceDuGivre::instance(), &SourceDuGivre::change, this, [this] { update(); });
    else
        QObject::disconnect(m_lienSource);
    emit abonneChange();
}

void RenduVerre::suivreLaFenetre(QQuickWindow *fenetre)
{
    QObject::disconnect(m_lienFenetre);
    m_origineGlobale = QPointF(qQNaN(), qQNaN());
    if (fenetre)
        m_lienFenetre = connect(fenetre, &QQuickWindow::afterAnimating, this, &RenduVerre::avantLaSynchro);
}

void RenduVerre::avantLaSynchro()
{
    // Qt Quick tells no item that it moved with an ancestor: each frame compares
    // where the panel lies now with where it lay.
    if (!window())
        return;
    const QPointF origine = mapToScene(QPointF(0, 0));
    if (origine != m_origineGlobale) {
        m_origineGlobale = origine;
        if (m_matiere == MatiereDuVerre::givre)
            update();
    }
    QRectF dansLeFond;
    if (m_fond)
        dansLeFond = mapRectToItem(m_fond, QRectF(QPointF(0, 0), size()));
    if (dansLeFond != m_rectDansLeFond) {
        m_rectDansLeFond = dansLeFond;
        emit rectDansLeFondChange();
    }
}

void RenduVerre::itemChange(ItemChange changement, const ItemChangeData &donnee)
{
    QQuickPaintedItem::itemChange(changement, donnee);
    if (changement == ItemSceneChange) {
        suivreLaFenetre(donnee.window);
        reevaluerAbonnement(donnee.window != nullptr);
        avantLaSynchro();
    }
}

void RenduVerre::geometryChange(const QRectF &nouvelle, const QRectF &ancienne)
{
    QQuickPaintedItem::geometryChange(nouvelle, ancienne);
    avantLaSynchro();
    update();
}

} // namespace quelso
