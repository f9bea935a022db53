/*
 * Draws glass panels and shares among them the frost images lying beneath. Images are published to
 * SourceDuGivre with a place in the window; a frost panel asks for the topmost one under its
 * rectangle, has peindreVerre work out the layers and turns them into scene-graph quads in
 * updatePaintNode. The source's change signal and a position check made each frame ask for
 * repaints. Publications and the memo have no lock and belong to the interface thread;
 * updatePaintNode may read them because Qt blocks that thread while it runs.
 */
#include "widgets/verre_givre.h"

#include "app/televiseur.h"

#include <QJSEngine>
#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGTexture>
#include <QQuickWindow>

#include <algorithm>
#include <cstring>

namespace quelso {

// ---- Material for a placement

ChoixDuVerre::ChoixDuVerre(QObject *parent)
    : QObject(parent)
{
}

// On a television `flou` is never chosen: a fixed panel turns to frost and a modal one to `sec`.
// The other placements give the same material on both kinds of screen.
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
    // Reached only by a value outside the enumerators; having no default case lets the compiler
    // point out a new placement left unhandled.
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
    // Never deleted, so panels and connections may use it until the program ends.
    static SourceDuGivre *unique = new SourceDuGivre;
    return unique;
}

SourceDuGivre *SourceDuGivre::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine would take ownership of the singleton and delete it with itself,
    // while C++ code still holds the pointer.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

// Each axis starts centred and a flag then moves it to an edge. A size larger than the box is
// allowed and overhangs it, which gives negative offsets.
QRectF placerSelonLAlignement(const QSizeF &taille, const QRectF &boite, Qt::Alignment alignement)
{
    double x = boite.left() + (boite.width() - taille.width()) / 2;
    double y = boite.top() + (boite.height() - taille.height()) / 2;
    if (alignement & Qt::AlignLeft)
        x = boite.left();
    else if (alignement & Qt::AlignRight)
        x = boite.right() - taille.width();
    if (alignement & Qt::AlignTop)
        y = boite.top();
    else if (alignement & Qt::AlignBottom)
        y = boite.bottom() - taille.height();
    return QRectF(QPointF(x, y), taille);
}

// Gives the whole image's rectangle in window coordinates, worked out afresh at each call so that
// it follows a moving anchor. `zoneFixe` is taken as it stands when `dansLaFenetre` is set, and
// relative to the anchor otherwise; without it the image covers the anchor's box.
std::optional<QRectF> PublicationDuGivre::zone() const
{
    if (image.isNull())
        return std::nullopt;
    if (dansLaFenetre)
        return zoneFixe;
    // An anchor gone or out of a window places nothing.
    if (!ancre || !ancre->window())
        return std::nullopt;
    const QPointF origine = ancre->mapToScene(QPointF(0, 0));
    if (zoneFixe)
        return zoneFixe->translated(origine);
    const QSizeF boite = ancre->size();
    if (boite.width() <= 0 || boite.height() <= 0 || !taille || taille->width() <= 0 || taille->height() <= 0)
        return std::nullopt;
    // Cover: the part of the image that fills the box, then that part's
    // scale applied to the whole image.
    const double echelle = std::max(boite.width() / taille->width(), boite.height() / taille->height());
    const QSizeF source = boite / echelle;
    const QRectF dest = placerSelonLAlignement(boite, QRectF(QPointF(0, 0), boite), alignement);
    const QRectF src = placerSelonLAlignement(source, QRectF(QPointF(0, 0), *taille), alignement);
    const double s = dest.width() / src.width();
    return QRectF(origine + dest.topLeft() - src.topLeft() * s, *taille * s);
}

std::optional<GivreTrouve> SourceDuGivre::sous(const QRectF &r) const
{
    // Walked from the end, so the latest publication wins where several overlap.
    for (auto it = m_publications.rbegin(); it != m_publications.rend(); ++it) {
        const PublicationDuGivre &p = **it;
        const std::optional<QRectF> zone = p.zone();
        if (!zone)
            continue;
        // Strict comparisons: zones that only share an edge with `r` do not count. The zone
        // returned is the whole image's, not the overlap.
        if (zone->right() > r.left() && zone->left() < r.right() && zone->bottom() > r.top() && zone->top() < r.bottom())
            return GivreTrouve{p.image, *zone};
    }
    return std::nullopt;
}

void SourceDuGivre::publier(const std::shared_ptr<PublicationDuGivre> &publication)
{
    if (!publication)
        return;
    // Publishing again moves the entry to the end, which puts it on top, and never leaves it in
    // the list twice.
    std::erase(m_publications, publication);
    m_publications.push_back(publication);
    emit change();
}

void SourceDuGivre::retirer(const std::shared_ptr<PublicationDuGivre> &publication)
{
    // Withdrawing a publication that is not in the list is silent, so it may be done twice.
    if (std::erase(m_publications, publication) == 0)
        return;
    if (!m_enCadre.load()) {
        emit change();
        return;
    }
    // Panels must not change under a frame being laid out or painted: they
    // hear of it once that frame is over, and another frame follows.
    if (m_notificationDue)
        return;
    // Several withdrawals during one frame share a single notification.
    m_notificationDue = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Lowered before the signal, so that a withdrawal made by a listener can still queue
            // its own notification.
            m_notificationDue = false;
            emit change();
            for (const auto &f : std::as_const(m_fenetres))
                if (f)
                    f->update();
        },
        Qt::QueuedConnection);
}

void SourceDuGivre::bouger()
{
    // Zones are not stored, so the signal alone makes the panels look again; with nothing
    // published there is nothing to follow.
    if (!m_publications.empty())
        emit change();
}

// `zoneGlobale` is in window coordinates and needs no anchor. The source keeps a reference of its
// own, so dropping the returned pointer does not withdraw the image: pass it to retirer for that.
std::shared_ptr<PublicationDuGivre> SourceDuGivre::publierFixe(const QImage &image, const QRectF &zoneGlobale)
{
    auto publication = std::make_shared<PublicationDuGivre>();
    publication->image = image;
    publication->taille = QSizeF(image.size());
    publication->zoneFixe = zoneGlobale;
    publication->dansLaFenetre = true;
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

std::optional<QImage> SourceDuGivre::faite(const QString &image)
{
    const auto it = std::find_if(m_memo.begin(), m_memo.end(), [&](const auto &e) { return e.first == image; });
    if (it == m_memo.end())
        return std::nullopt;
    // A hit moves the entry to the end, which keeps the memo ordered from least to most recently
    // used. The entry is moved out first because erase shifts the ones after it.
    auto entree = std::move(*it);
    m_memo.erase(it);
    m_memo.push_back(std::move(entree));
    return m_memo.back().second;
}

QImage SourceDuGivre::garder(const QString &image, const QImage &givre)
{
    // A frost already kept wins over the new one, so callers should show the returned image: its
    // cacheKey stays the same and panels need no new texture.
    if (auto deja = faite(image))
        return *deja;
    m_memo.emplace_back(image, givre);
    // QImage is shared: a publication still showing an evicted frost holds
    // its own reference, so the frost stays drawn until it changes.
    while (m_memo.size() > std::size_t(memoMax))
        m_memo.erase(m_memo.begin());
    return givre;
}

QStringList SourceDuGivre::cleDuMemo() const
{
    QStringList cles;
    for (const auto &e : m_memo)
        cles << e.first;
    return cles;
}

void SourceDuGivre::suivreLaFenetre(QQuickWindow *fenetre)
{
    if (!fenetre)
        return;
    // Drops the windows that are gone; the test that follows keeps one window from being connected
    // twice.
    m_fenetres.removeAll(nullptr);
    if (m_fenetres.contains(fenetre))
        return;
    m_fenetres.append(fenetre);
    // A frame runs from the animation tick through polish and sync in one
    // turn of the interface thread's loop: the flag falls once it returns.
    connect(
        fenetre, &QQuickWindow::afterAnimating, this,
        [this] {
            // Runs directly, since a queued call would raise the flag only after the frame it has
            // to cover. If the flag is already up, its lowering is already queued.
            if (m_enCadre.exchange(true))
                return;
            QMetaObject::invokeMethod(this, [this] { m_enCadre.store(false); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

// ---- One panel's glass

RenduVerre::RenduVerre(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Qt calls updatePaintNode only for items that carry this flag.
    setFlag(ItemHasContents, true);
}

RenduVerre::~RenduVerre()
{
    // Cut while the object is still whole: QObject's destructor would cut them only after this
    // class's members are gone.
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
    // Shares the radius signal because rayons() depends on both values.
    emit rayonChange();
    update();
}

void RenduVerre::setMatiere(MatiereDuVerre m)
{
    if (m == m_matiere)
        return;
    m_matiere = m;
    emit matiereChange();
    // Only frost listens to the source, so a change of material may open or close that connection.
    reevaluerAbonnement(window() != nullptr);
    update();
}

void RenduVerre::setFond(QQuickItem *fond)
{
    if (m_fond == fond)
        return;
    m_fond = fond;
    emit fondChange();
    // Works out the panel's place in the new backdrop at once instead of waiting for the next
    // frame.
    avantLaSynchro();
}

RayonsDuVerre RenduVerre::rayons() const
{
    return m_enHaut ? RayonsDuVerre::enHaut(m_rayon) : RayonsDuVerre::tous(m_rayon);
}

// Writes `givre` only when a frost is found under the panel; otherwise the caller's image keeps
// what it held. The other layers are worked out for each material, frost or not.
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

namespace {

// The glass material: a fill (or the border ring) cut to the rounded shape,
// or the frost texture cut the same way.
class MateriauDuVerre : public QSGMaterial
{
public:
    explicit MateriauDuVerre(bool avecTexture)
        : m_avecTexture(avecTexture)
    {
        // The shader cuts by the panel-local position: vertices stay in the
        // item's coordinates (no merging into world-space batches).
        setFlag(Blending, true);
        setFlag(RequiresFullMatrix, true);
    }
    QSGMaterialType *type() const override
    {
        // Qt keeps one shader per material type, and the textured and plain variants use different
        // fragment shaders, so each needs a type of its own.
        static QSGMaterialType types[2];
        return &types[m_avecTexture ? 1 : 0];
    }
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *autre) const override
    {
        // Returning 0 lets the renderer draw both materials with the same uniforms and texture, so
        // whatever the shader takes from the material must be compared here. A new field read by
        // the shader has to be added.
        const auto *m = static_cast<const MateriauDuVerre *>(autre);
        if (m->bord != bord)
            return bord ? 1 : -1;
        if (m->texture != texture)
            return m->texture < texture ? 1 : -1;
        // Sizes and radii have no natural order; the addresses only serve to say that the two
        // differ.
        if (m->taille != taille || !(m->rayons == rayons))
            return this < m ? -1 : 1;
        return 0;
    }

    bool bord = false;
    QSizeF taille;
    RayonsDuVerre rayons;
    QSGTexture *texture = nullptr;

private:
    bool m_avecTexture;
};

class ShaderDuVerre : public QSGMaterialShader
{
public:
    explicit ShaderDuVerre(bool avecTexture)
    {
        setShaderFileName(VertexStage, QStringLiteral(":/qt/qml/Quelso/shaders/verre.vert.qsb"));
        setShaderFileName(FragmentStage, avecTexture ? QStringLiteral(":/qt/qml/Quelso/shaders/verre_givre.frag.qsb")
                                                     : QStringLiteral(":/qt/qml/Quelso/shaders/verre.frag.qsb"));
    }

    bool updateUniformData(RenderState &etat, QSGMaterial *nouveau, QSGMaterial *) override
    {
        // The offsets must match the shaders' uniform block: matrix at 0, opacity at 64, mode at
        // 68, size at 72, radii at 80, 96 bytes in all.
        QByteArray *tampon = etat.uniformData();
        Q_ASSERT(tampon->size() >= 96);
        char *d = tampon->data();
        // The buffer keeps its bytes between calls, so matrix and opacity are copied only when
        // they have changed.
        if (etat.isMatrixDirty())
            std::memcpy(d, etat.combinedMatrix().constData(), 64);
        if (etat.isOpacityDirty()) {
            const float opacite = etat.opacity();
            std::memcpy(d + 64, &opacite, 4);
        }
        const auto *m = static_cast<MateriauDuVerre *>(nouveau);
        const RayonsDuVerre r = m->rayons.bornes(m->taille);
        const float valeurs[7] = {m->bord ? 1.f : 0.f,           float(m->taille.width()), float(m->taille.height()),
                                  float(r.hautGauche),            float(r.hautDroit),       float(r.basDroit),
                                  float(r.basGauche)};
        std::memcpy(d + 68, valeurs, 4);      // mode
        std::memcpy(d + 72, valeurs + 1, 8);  // taille (vec2, 8-aligned)
        std::memcpy(d + 80, valeurs + 3, 16); // rayons (vec4, 16-aligned)
        // True tells the renderer that the buffer was written; the material's values are rewritten
        // at each call without comparing them.
        return true;
    }

    void updateSampledImage(RenderState &etat, int binding, QSGTexture **texture, QSGMaterial *nouveau,
                            QSGMaterial *) override
    {
        // The frost is the only texture, at binding 1.
        if (binding != 1)
            return;
        auto *m = static_cast<MateriauDuVerre *>(nouveau);
        // Queues the pending upload of the image; without it the texture would be sampled before
        // it holds any pixels.
        if (m->texture)
            m->texture->commitTextureOperations(etat.rhi(), etat.resourceUpdateBatch());
        *texture = m->texture;
    }
};

QSGMaterialShader *MateriauDuVerre::createShader(QSGRendererInterface::RenderMode) const
{
    return new ShaderDuVerre(m_avecTexture);
}

const QSGGeometry::AttributeSet &attributsDuVerre()
{
    static const QSGGeometry::Attribute attributs[] = {
        QSGGeometry::Attribute::createWithAttributeType(0, 2, QSGGeometry::FloatType, QSGGeometry::PositionAttribute),
        QSGGeometry::Attribute::createWithAttributeType(1, 2, QSGGeometry::FloatType, QSGGeometry::TexCoordAttribute),
        QSGGeometry::Attribute::createWithAttributeType(2, 4, QSGGeometry::FloatType, QSGGeometry::ColorAttribute),
    };
    // The stride is 8 floats: 2 for position, 2 for texture coordinates, 4 for colour. Sommet must
    // keep that order and hold nothing else.
    static const QSGGeometry::AttributeSet ensemble = {3, 8 * sizeof(float), attributs};
    return ensemble;
}

struct Sommet
{
    float x, y, u, v, r, g, b, a;
};

// White at alpha 0.5 becomes (0.5, 0.5, 0.5, 0.5).
Sommet sommet(QPointF p, QPointF uv, QColor c)
{
    // Premultiplied, as the scene graph blends.
    const float a = c.alphaF();
    return {float(p.x()), float(p.y()), float(uv.x()), float(uv.y()), c.redF() * a, c.greenF() * a, c.blueF() * a, a};
}

// The root of a panel's nodes; it owns the frost texture (released on the render thread with it).
class NoeudDuVerre : public QSGNode
{
public:
    std::unique_ptr<QSGTexture> texture;
    // cacheKey of the image the texture was made from, 0 when there is none.
    qint64 cleDuGivre = 0;
};

// One quad from `haut` colour to `bas` colour (vertical), texture coordinates from `uv`.
QSGGeometryNode *quad(const QRectF &r, QColor haut, QColor bas, const QRectF &uv, MateriauDuVerre *materiau)
{
    auto *geometrie = new QSGGeometry(attributsDuVerre(), 4);
    geometrie->setDrawingMode(QSGGeometry::DrawTriangleStrip);
    auto *s = static_cast<Sommet *>(geometrie->vertexData());
    // Top left, bottom left, top right, bottom right: the order in which a strip of four vertices
    // forms two triangles filling the rectangle.
    s[0] = sommet(r.topLeft(), uv.topLeft(), haut);
    s[1] = sommet(r.bottomLeft(), uv.bottomLeft(), bas);
    s[2] = sommet(r.topRight(), uv.topRight(), haut);
    s[3] = sommet(r.bottomRight(), uv.bottomRight(), bas);
    auto *noeud = new QSGGeometryNode;
    noeud->setGeometry(geometrie);
    noeud->setFlag(QSGNode::OwnsGeometry);
    noeud->setMaterial(materiau);
    // The node deletes its material, so each quad needs a new one; sharing one between two quads
    // would delete it twice.
    noeud->setFlag(QSGNode::OwnsMaterial);
    return noeud;
}

} // namespace

QSGNode *RenduVerre::updatePaintNode(QSGNode *ancien, UpdatePaintNodeData *)
{
    // Qt passes back what this method returned last time, so the cast holds; null means a first
    // paint or an empty one before.
    auto *racine = static_cast<NoeudDuVerre *>(ancien);
    const CouchesDuVerre c = couches(&m_givre);
    // Returning null tells Qt that the item has no node any more; deleting the root also frees its
    // texture.
    if (c.vide) {
        delete racine;
        return nullptr;
    }
    if (!racine)
        racine = new NoeudDuVerre;
    racine->removeAllChildNodes();
    auto materiau = [&](bool bord, QSGTexture *texture) {
        auto *m = new MateriauDuVerre(texture != nullptr);
        m->bord = bord;
        // The size is the whole panel's, not the quad's, so the layers are all cut to the same
        // rounded outline.
        m->taille = c.exterieur.size();
        m->rayons = c.rayons;
        m->texture = texture;
        return m;
    };
    // Children are painted in the order they are added: frost, fallback rectangles, veil,
    // reflection, then the border on top.
    auto ajouter = [&](QSGGeometryNode *n) {
        racine->appendChildNode(n);
        n->setFlag(QSGNode::OwnedByParent);
    };

    if (c.sourceGivre && c.cibleGivre && !m_givre.isNull()) {
        // The texture is made once per frost image; moving only changes the quad's coordinates.
        if (!racine->texture || racine->cleDuGivre != m_givre.cacheKey()) {
            racine->texture.reset(window()->createTextureFromImage(m_givre));
            racine->cleDuGivre = m_givre.cacheKey();
        }
        if (racine->texture) {
            racine->texture->setFiltering(QSGTexture::Linear);
            const QRectF &src = *c.sourceGivre;
            // Pixels of the image become fractions of it: a source starting at 100 and 200 wide in
            // a 400-wide image gives 0.25 and 0.5. This holds because the texture is created
            // without the atlas option and so has the whole range to itself.
            const QRectF uv(src.x() / m_givre.width(), src.y() / m_givre.height(), src.width() / m_givre.width(),
                            src.height() / m_givre.height());
            QColor blanc = Qt::white;
            // The frost's opacity travels in the vertex colours, so a change of opacity needs no
            // new texture.
            blanc.setAlphaF(float(c.opaciteGivre));
            ajouter(quad(*c.cibleGivre, blanc, blanc, uv, materiau(false, racine->texture.get())));
        }
    } else {
        // Drops the texture as soon as no frost is drawn; the key goes with it, so the next frost
        // is uploaded again.
        racine->texture.reset();
        racine->cleDuGivre = 0;
    }
    for (const QRectF &r : c.replis)
        ajouter(quad(r, c.couleurRepli, c.couleurRepli, {}, materiau(false, nullptr)));
    ajouter(quad(c.exterieur, c.voile, c.voile, {}, materiau(false, nullptr)));

    // Reflection: from the top down to 45 % of the height, transparent below.
    {
        const DegradeVertical &d = c.reflet;
        // Only the first and last stops are used; a stop in between would need the splitting done
        // for the border.
        ajouter(quad(QRectF(QPointF(c.exterieur.left(), d.debut), QPointF(c.exterieur.right(), d.fin)),
                     d.arrets.first().couleur, d.arrets.last().couleur, {}, materiau(false, nullptr)));
    }
    // Border: one quad per gradient segment, the ring cut by the shader.
    {
        const DegradeVertical &d = c.bord;
        // n stops give n - 1 quads, since a quad can only blend two colours. From 0 to 200 with
        // stops at 0, 0.25 and 1, they span 0 to 50 and 50 to 200.
        for (int i = 0; i + 1 < d.arrets.size(); ++i) {
            const double y0 = d.debut + (d.fin - d.debut) * d.arrets[i].position;
            const double y1 = d.debut + (d.fin - d.debut) * d.arrets[i + 1].position;
            ajouter(quad(QRectF(QPointF(c.exterieur.left(), y0), QPointF(c.exterieur.right(), y1)), d.arrets[i].couleur,
                         d.arrets[i + 1].couleur, {}, materiau(true, nullptr)));
        }
    }
    return racine;
}

// Takes the first visible child of the window's content that is neither the panel, nor one of its
// ancestors, nor a popup layer; null when there is none or no window.
QQuickItem *RenduVerre::fondParDefaut() const
{
    QQuickWindow *fenetre = window();
    if (!fenetre)
        return nullptr;
    const auto enfants = fenetre->contentItem()->childItems();
    for (QQuickItem *enfant : enfants) {
        // A backdrop that contained the panel would show the panel beneath itself.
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
    // The filter has four rows of five values; the fifth of each row (indices 4, 9, 14 and 19) is
    // an offset, which a 4x4 matrix has no place for and decalageDuFlou returns. QMatrix4x4 takes
    // its values row by row.
    return QMatrix4x4(float(m[0]), float(m[1]), float(m[2]), float(m[3]), //
                      float(m[5]), float(m[6]), float(m[7]), float(m[8]), //
                      float(m[10]), float(m[11]), float(m[12]), float(m[13]), //
                      float(m[15]), float(m[16]), float(m[17]), float(m[18]));
}

QVector4D RenduVerre::decalageDuFlou()
{
    const FiltreDuFlou f = filtreDuFlou();
    const auto &m = f.matrice;
    // The offsets are on the 0 to 255 scale and are brought to 0 to 1: 51 becomes 0.2.
    return QVector4D(float(m[4] / 255), float(m[9] / 255), float(m[14] / 255), float(m[19] / 255));
}

void RenduVerre::reevaluerAbonnement(bool dansUneFenetre)
{
    const bool voulu = m_matiere == MatiereDuVerre::givre && dansUneFenetre;
    // Acts only when the answer changes, so the source is never connected twice.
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
    // NaN equals nothing, so the first check in the new window counts as a move even if the panel
    // lies at the same point.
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
        // Only frost depends on where the panel lies in the window; the other materials are drawn
        // in the panel's own coordinates and need no repaint when it moves.
        if (m_matiere == MatiereDuVerre::givre)
            update();
    }
    // Stays empty without a backdrop, so removing the backdrop is announced like a move.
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
    QQuickItem::itemChange(changement, donnee);
    if (changement == ItemSceneChange) {
        // Comes before avantLaSynchro, which compares with the origin reset here. Leaving a window
        // passes null: both connections are cut and the check returns at once.
        suivreLaFenetre(donnee.window);
        reevaluerAbonnement(donnee.window != nullptr);
        avantLaSynchro();
    }
}

void RenduVerre::geometryChange(const QRectF &nouvelle, const QRectF &ancienne)
{
    QQuickItem::geometryChange(nouvelle, ancienne);
    avantLaSynchro();
    // Asked for with any material, since the layers are computed from the size and a resize may
    // leave the origin where it was.
    update();
}

} // namespace quelso
