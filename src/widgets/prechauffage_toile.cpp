/*
 * Turns canvas-style calls (fills, strokes, images, text, glass, layers) into Qt Quick items and
 * scene graph nodes under a container item. ToileDePrechauffage keeps a stack of matrix, clips,
 * opacity and tint; a shape is mapped through the top state on the CPU, cut into coloured
 * triangles and queued as a piece of the current DessinDeNoeuds. Text, glass and blur need items
 * of their own, so they end the current segment, and sibling order then keeps paint order. A
 * blurred layer gets its blur item when its state is popped, so saves and restores must balance.
 * ConstructeurDeScene stacks items above this and runs one canvas per image.
 */
#include "widgets/prechauffage_toile.h"

#include "core/erreur.h"
#include "widgets/verre_givre.h"

#include <QHash>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGClipNode>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGTexture>
#include <QSGVertexColorMaterial>
#include <QVector4D>

#include <cmath>

namespace quelso {

// ---- gradients -------------------------------------------------------------------

namespace {

// Mixes the straight, not premultiplied, channels, so a fade to Qt::transparent also drifts
// towards black. `t` is not clamped here; couleurDesArrets passes fractions between 0 and 1.
QColor melange(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// Stops must come in ascending position. When two share a position, `t` exactly on it takes the
// first one's colour and anything beyond starts from the second, which gives a hard step.
QColor couleurDesArrets(const QList<ArretDeDegrade> &arrets, double t)
{
    if (arrets.isEmpty())
        return Qt::transparent;
    if (t <= arrets.first().position)
        return arrets.first().couleur;
    for (int i = 1; i < arrets.size(); ++i) {
        // The first stop at or past `t` closes the interval. With stops at 0, 0.4 and 1, `t` = 0.7
        // stops at i = 2: the width is 0.6 and the fraction 0.3 / 0.6 = 0.5.
        if (t <= arrets[i].position) {
            const double largeur = arrets[i].position - arrets[i - 1].position;
            return largeur <= 0 ? arrets[i].couleur
                                : melange(arrets[i - 1].couleur, arrets[i].couleur, (t - arrets[i - 1].position) / largeur);
        }
    }
    return arrets.last().couleur;
}

} // namespace

// `p` must be in the coordinates the gradient was defined in, which is why the canvas maps its
// vertices back through the inverse matrix before calling this.
QColor DegradeDePrechauffage::couleurEn(QPointF p) const
{
    double t = 0;
    if (genre == Genre::lineaire) {
        const QPointF axe = a - de;
        const double longueur2 = QPointF::dotProduct(axe, axe);
        // Projects `p` on the axis. From (0,0) to (0,10), the point (3,5) gives 50 / 100 = 0.5;
        // its sideways distance does not count. An axis of no length gives 0, hence the first
        // stop.
        t = longueur2 > 0 ? QPointF::dotProduct(p - de, axe) / longueur2 : 0;
    } else {
        constexpr double tour = 6.283185307179586;
        double angle = std::atan2(p.y() - centre.y(), p.x() - centre.x()) - rotation;
        // fmod keeps the sign of its first operand, so a full turn is added and the remainder
        // taken again to land between 0 and one turn: -π/2 becomes 3π/2.
        angle = std::fmod(std::fmod(angle, tour) + tour, tour);
        const double etendue = angleFin - angleDebut;
        // Angles before angleDebut give a negative value and angles past angleFin give more than
        // 1; the clamp below turns both into the end colours.
        t = etendue > 0 ? (angle - angleDebut) / etendue : 0;
    }
    return couleurDesArrets(arrets, std::clamp(t, 0.0, 1.0));
}

DegradeDePrechauffage DegradeDePrechauffage::lineaire(QPointF de, QPointF a, const QList<QRgb> &couleurs,
                                                      const QList<double> &positions)
{
    DegradeDePrechauffage d;
    d.de = de;
    d.a = a;
    for (int i = 0; i < couleurs.size(); ++i) {
        // Colours without a given position are spread evenly by index: three colours and no
        // positions land at 0, 0.5 and 1. A single colour sits at 0, which avoids dividing by
        // zero.
        const double position =
            i < positions.size() ? positions[i] : (couleurs.size() > 1 ? double(i) / (couleurs.size() - 1) : 0);
        // fromRgba keeps the alpha byte, whereas building a QColor straight from a QRgb would make
        // it opaque.
        d.arrets.append({position, QColor::fromRgba(couleurs[i])});
    }
    return d;
}

// ---- geometry --------------------------------------------------------------------

namespace {

// Twice the signed area of the triangle o, a, b. With y pointing down, a positive value is a
// clockwise turn on screen: (0,0), (1,0), (0,1) gives 1.
double croix(QPointF o, QPointF a, QPointF b)
{
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

// The closed polygon without its repeated last point.
QPolygonF ouvert(QPolygonF p)
{
    // A loop, because several copies of the first point can trail. It stops at one point, so
    // first() and last() stay valid.
    while (p.size() > 1 && p.first() == p.last())
        p.removeLast();
    return p;
}

// Convex means that all turns go the same way, whichever way that is, so the winding of the
// polygon does not matter here.
bool estConvexe(const QPolygonF &p)
{
    int signe = 0;
    for (int i = 0; i < p.size(); ++i) {
        const double c = croix(p[i], p[(i + 1) % p.size()], p[(i + 2) % p.size()]);
        // Points in line, or repeated, turn by nearly nothing and have no meaningful sign.
        // Flattened curves and straight edges with extra points would otherwise be refused on
        // rounding noise.
        if (std::abs(c) < 1e-9)
            continue;
        const int s = c > 0 ? 1 : -1;
        if (signe != 0 && s != signe)
            return false;
        signe = s;
    }
    return true;
}

// Shoelace sum, positive when the points run clockwise on screen, the same sign convention as
// croix: the square (0,0), (1,0), (1,1), (0,1) gives 1.
double aireSignee(const QPolygonF &p)
{
    double a = 0;
    for (int i = 0; i < p.size(); ++i)
        a += p[i].x() * p[(i + 1) % p.size()].y() - p[(i + 1) % p.size()].x() * p[i].y();
    return a / 2;
}

// Accepts either winding: a point is outside only when it lies on different sides of two edges. A
// point on an edge counts as inside.
bool dansLeTriangle(QPointF p, QPointF a, QPointF b, QPointF c)
{
    const double d1 = croix(a, b, p), d2 = croix(b, c, p), d3 = croix(c, a, p);
    const bool negatif = d1 < 0 || d2 < 0 || d3 < 0, positif = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negatif && positif);
}

// Triangles of a simple polygon: a fan when convex, else ear clipping.
QList<QPointF> trianguler(QPolygonF p)
{
    QList<QPointF> t;
    p = ouvert(p);
    if (p.size() < 3)
        return t;
    if (estConvexe(p)) {
        // A fan from p[0] makes n - 2 triangles, so a rectangle of four points gives two. It is
        // valid only because the shape is convex.
        for (int i = 1; i + 1 < p.size(); ++i)
            t << p[0] << p[i] << p[i + 1];
        return t;
    }
    // The loop below takes a positive croix as a convex corner, so the points must first run in
    // the positive direction.
    if (aireSignee(p) < 0)
        std::reverse(p.begin(), p.end());
    QList<QPointF> reste(p.begin(), p.end());
    int garde = int(reste.size()) * int(reste.size());
    while (reste.size() > 3 && garde-- > 0) {
        bool coupe = false;
        for (int i = 0; i < reste.size(); ++i) {
            const QPointF a = reste[(i + reste.size() - 1) % reste.size()], b = reste[i], c = reste[(i + 1) % reste.size()];
            // A reflex or flat corner cannot be an ear.
            if (croix(a, b, c) <= 0)
                continue;
            bool vide = true;
            // Corners are recognised by position, not by index, so another point lying on a corner
            // of the ear does not block it. Any other point inside or on the edge does, since
            // cutting there would cover ground outside the polygon.
            for (const QPointF &q : reste)
                if (q != a && q != b && q != c && dansLeTriangle(q, a, b, c)) {
                    vide = false;
                    break;
                }
            if (!vide)
                continue;
            t << a << b << c;
            reste.removeAt(i);
            coupe = true;
            // The list has just lost a point, so the search starts again from the first corner
            // instead of going on with stale indices.
            break;
        }
        // A full pass without an ear means that the remaining outline cannot be cut this way, for
        // example because it crosses itself. The triangles found so far are still returned.
        if (!coupe)
            break;
    }
    if (reste.size() == 3)
        t << reste[0] << reste[1] << reste[2];
    return t;
}

// A convex polygon grown by `d` along its vertex normals.
QPolygonF decaler(const QPolygonF &p, double d)
{
    QPolygonF r;
    const double sens = aireSignee(p) >= 0 ? 1 : -1;
    for (int i = 0; i < p.size(); ++i) {
        const QPointF avant = p[(i + p.size() - 1) % p.size()], ici = p[i], apres = p[(i + 1) % p.size()];
        auto normale = [sens](QPointF a, QPointF b) {
            const QPointF v = b - a;
            const double l = std::hypot(v.x(), v.y());
            // Two points at the same place have no direction. Their normal counts as zero, so the
            // other edge of the vertex decides alone.
            return l > 0 ? QPointF(v.y(), -v.x()) * (sens / l) : QPointF();
        };
        QPointF n = normale(avant, ici) + normale(ici, apres);
        const double l = std::hypot(n.x(), n.y());
        r << (l > 0 ? ici - n * (d / l) : ici);
    }
    return r;
}

// `n` points spread evenly along the closed polygon, from its top-left-most point.
QPolygonF reechantillonner(const QPolygonF &p, int n)
{
    // The smallest x + y is the start. Using the same rule for both outlines of a ring makes
    // points of equal index face each other, so the band between them does not twist.
    int depart = 0;
    for (int i = 1; i < p.size(); ++i)
        if (p[i].y() + p[i].x() < p[depart].y() + p[depart].x())
            depart = i;
    // cumul[i] is the distance at which edge i begins, counted from the start point. There is one
    // entry more than there are edges, and the last one is the perimeter.
    QList<double> cumul{0};
    for (int i = 0; i < p.size(); ++i) {
        const QPointF a = p[(depart + i) % p.size()], b = p[(depart + i + 1) % p.size()];
        cumul << cumul.last() + std::hypot(b.x() - a.x(), b.y() - a.y());
    }
    QPolygonF r;
    const double total = cumul.last();
    int segment = 0;
    for (int k = 0; k < n; ++k) {
        // k stops before n, so the start point is not repeated at the end. Four points on a square
        // of side 10 fall at distances 0, 10, 20 and 30, which are its corners when the outline
        // starts on one.
        const double s = total * k / n;
        // The distances grow with k, so the edge index only moves forward and the whole outline is
        // walked once. The bound keeps segment on the last edge when rounding puts s slightly too
        // far.
        while (segment + 1 < cumul.size() - 1 && cumul[segment + 1] < s)
            ++segment;
        const double l = cumul[segment + 1] - cumul[segment];
        const double t = l > 0 ? (s - cumul[segment]) / l : 0;
        const QPointF a = p[(depart + segment) % p.size()], b = p[(depart + segment + 1) % p.size()];
        r << a + (b - a) * t;
    }
    return r;
}

// Triangles of the band between two closed polygons of the same number of points.
QList<QPointF> bande(const QPolygonF &a, const QPolygonF &b)
{
    // Each side yields six vertices in the order a, a, b, b, a, b. remplir relies on this order to
    // tell the two polygons apart, so changing it means changing the test there as well. `b` needs
    // at least as many points as `a`.
    QList<QPointF> t;
    for (int i = 0; i < a.size(); ++i) {
        const int j = (i + 1) % a.size();
        t << a[i] << a[j] << b[i] << b[i] << a[j] << b[j];
    }
    return t;
}

// Triangles of a stroke of `largeur` along a polyline, with round ends when asked.
QList<QPointF> trait(const QPolygonF &ligne, bool ferme, double largeur, bool boutsRonds)
{
    QList<QPointF> t;
    const double demi = largeur / 2;
    // A closed line has a last segment back to its start, reached through the modulo below. An
    // empty open line gives -1 and the loop does not run.
    const int segments = ferme ? int(ligne.size()) : int(ligne.size()) - 1;
    for (int i = 0; i < segments; ++i) {
        const QPointF a = ligne[i], b = ligne[(i + 1) % ligne.size()];
        const QPointF v = b - a;
        const double l = std::hypot(v.x(), v.y());
        if (l <= 0)
            continue;
        // The perpendicular, scaled to half the width: a horizontal segment with a width of 4 gets
        // (0, 2), and its rectangle reaches 2 to either side.
        const QPointF n(-v.y() / l * demi, v.x() / l * demi);
        t << a + n << b + n << a - n << a - n << b + n << b - n;
    }
    // Each round end is a whole disc of eight triangles, 45 degrees apiece, half of it hidden
    // under the stroke. A line whose points coincide has no rectangle but still leaves a dot. A
    // closed line has no ends.
    if (boutsRonds && !ferme && !ligne.isEmpty()) {
        for (const QPointF &c : {ligne.first(), ligne.last()}) {
            constexpr int pas = 8;
            for (int k = 0; k < pas; ++k) {
                const double a0 = 6.283185307179586 * k / pas, a1 = 6.283185307179586 * (k + 1) / pas;
                t << c << c + QPointF(std::cos(a0), std::sin(a0)) * demi << c + QPointF(std::cos(a1), std::sin(a1)) * demi;
            }
        }
    }
    return t;
}

// Flattens the path with the matrix already applied, so the points come out in the container's
// coordinates. Only the first fill polygon is used, so callers should pass shapes made of one
// piece.
QPolygonF premierPolygone(const QPainterPath &forme, const QTransform &matrice)
{
    const QList<QPolygonF> polygones = forme.toFillPolygons(matrice);
    return polygones.isEmpty() ? QPolygonF() : ouvert(polygones.first());
}

// True for four points lying on the corners of their own bounds, within the tolerance of
// qFuzzyCompare. That comparison is relative and so very strict near zero; a wrongly negative
// answer only loses the clipping shortcut in updatePaintNode.
bool estUnRectangleDroit(const QPolygonF &p)
{
    if (p.size() != 4)
        return false;
    const QRectF r = p.boundingRect();
    for (const QPointF &q : p)
        if (!((qFuzzyCompare(q.x(), r.left()) || qFuzzyCompare(q.x(), r.right()))
              && (qFuzzyCompare(q.y(), r.top()) || qFuzzyCompare(q.y(), r.bottom()))))
            return false;
    return true;
}

} // namespace

// ---- the item that holds the geometry --------------------------------------------------

// Triangles with a colour at each vertex, or one image, each under its own
// clips and opacity. The nodes are built once, at the item's first sync.
class DessinDeNoeuds : public QQuickItem
{
public:
    // Holds either triangles or an image: when `image` is not null, the vertices are ignored.
    // Clips, vertices and `cible` are in the item's coordinates, while `source` is a part of the
    // image.
    struct Piece
    {
        // Three vertices in a row make one triangle. Their colours are already premultiplied and
        // include the opacity of the canvas state.
        QList<QSGGeometry::ColoredPoint2D> sommets;
        QImage image;
        QRectF source, cible;
        bool mipmap = false;
        // Used for images. Coloured pieces leave it at 1, because their opacity is in the vertices
        // and would otherwise be applied twice.
        double opacite = 1;
        QList<QPolygonF> decoupes;
    };

    // Without ItemHasContents, Qt Quick would not call updatePaintNode for this item.
    explicit DessinDeNoeuds(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }
    void ajouter(Piece piece)
    {
        m_pieces.append(std::move(piece));
        // Schedules a new sync; pieces added before it happens are all picked up together.
        update();
    }
    int nombre() const { return int(m_pieces.size()); }

protected:
    // Called by Qt during the sync, when the GUI thread is blocked if rendering has its own
    // thread, so m_pieces can be read without a lock.
    QSGNode *updatePaintNode(QSGNode *ancien, UpdatePaintNodeData *) override
    {
        // Deleting the old root frees its whole subtree with the geometry, materials and textures
        // its nodes own. The tree is then rebuilt from all the pieces, so m_pieces must keep them
        // after they are first drawn.
        delete ancien;
        auto *racine = new QSGNode;
        for (const Piece &piece : m_pieces) {
            QSGNode *parent = racine;
            // Each clip node becomes the parent of the next, so the piece shows only where all its
            // clips overlap.
            for (const QPolygonF &decoupe : piece.decoupes) {
                auto *clip = new QSGClipNode;
                const QList<QPointF> triangles = trianguler(decoupe);
                auto *geometrie = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), int(triangles.size()));
                geometrie->setDrawingMode(QSGGeometry::DrawTriangles);
                auto *points = geometrie->vertexDataAsPoint2D();
                for (int i = 0; i < triangles.size(); ++i)
                    points[i].set(float(triangles[i].x()), float(triangles[i].y()));
                clip->setGeometry(geometrie);
                clip->setFlag(QSGNode::OwnsGeometry);
                // A hint that lets the renderer use a scissor rectangle instead of the stencil
                // buffer. Other shapes, and rotated rectangles, keep the triangles as their clip.
                if (estUnRectangleDroit(decoupe)) {
                    clip->setIsRectangular(true);
                    clip->setClipRect(decoupe.boundingRect());
                }
                parent->appendChildNode(clip);
                parent = clip;
            }
            // The node is added only when needed, since an extra node at full opacity would change
            // nothing on screen.
            if (piece.opacite < 1) {
                auto *opacite = new QSGOpacityNode;
                opacite->setOpacity(piece.opacite);
                parent->appendChildNode(opacite);
                parent = opacite;
            }
            if (!piece.image.isNull()) {
                // Image nodes and textures come from the window because they must suit the
                // graphics backend it runs on.
                QSGImageNode *noeud = window()->createImageNode();
                QSGTexture *texture = window()->createTextureFromImage(
                    piece.image, piece.mipmap ? QQuickWindow::TextureHasMipmaps : QQuickWindow::CreateTextureOptions{});
                noeud->setTexture(texture);
                // The texture belongs to this one node and is freed with it at the next rebuild.
                // Nothing else may keep the pointer.
                noeud->setOwnsTexture(true);
                noeud->setFiltering(QSGTexture::Linear);
                // Mipmap filtering goes with the option chosen when the texture was created; a
                // texture without mip levels has nothing to filter between.
                noeud->setMipmapFiltering(piece.mipmap ? QSGTexture::Linear : QSGTexture::None);
                noeud->setSourceRect(piece.source);
                noeud->setRect(piece.cible);
                parent->appendChildNode(noeud);
                continue;
            }
            auto *noeud = new QSGGeometryNode;
            auto *geometrie =
                new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), int(piece.sommets.size()));
            geometrie->setDrawingMode(QSGGeometry::DrawTriangles);
            std::copy(piece.sommets.begin(), piece.sommets.end(), geometrie->vertexDataAsColoredPoint2D());
            noeud->setGeometry(geometrie);
            noeud->setFlag(QSGNode::OwnsGeometry);
            noeud->setMaterial(new QSGVertexColorMaterial);
            noeud->setFlag(QSGNode::OwnsMaterial);
            parent->appendChildNode(noeud);
        }
        return racine;
    }

private:
    QList<Piece> m_pieces;
};

// ---- the canvas --------------------------------------------------------------------

namespace {

// Scales the colour channels by alpha and keeps alpha as it is: red 200 at alpha 128 becomes 200 ×
// 0.502, rounded to 100. A colour with alpha 0 therefore ends up with all four channels at 0.
QSGGeometry::ColoredPoint2D sommet(QPointF p, const QColor &c)
{
    QSGGeometry::ColoredPoint2D s;
    const double a = c.alphaF();
    // The vertex-colour material takes premultiplied colours.
    s.set(float(p.x()), float(p.y()), uchar(std::lround(c.red() * a)), uchar(std::lround(c.green() * a)),
          uchar(std::lround(c.blue() * a)), uchar(c.alpha()));
    return s;
}

// Text and blur items come from QML components made once per engine.
QQmlComponent *composant(QQmlEngine *moteur, const QString &cle, const std::function<void(QQmlComponent &)> &faire)
{
    // The key joins the engine's address and a name. The component is a child of its engine, so it
    // dies with it and the QPointer turns null; a later engine at the same address then gets a
    // fresh component.
    static QHash<QString, QPointer<QQmlComponent>> composants;
    const QString cleComplete = QString::number(quintptr(moteur)) + cle;
    QPointer<QQmlComponent> &c = composants[cleComplete];
    if (!c) {
        c = new QQmlComponent(moteur, moteur);
        // Runs only when the component is first made for this engine. Callers that share a name
        // must therefore load the same content, as the two users of "flou" do.
        faire(*c);
        // setData and a qrc URL are loaded on the spot, so errors in the QML are already known
        // here.
        if (c->isError())
            throw ErreurEtat(QStringLiteral("composant ") + cle + QStringLiteral(" : ") + c->errorString().trimmed());
    }
    return c;
}

QQuickItem *creerItem(QQmlComponent *c, QQuickItem *parent)
{
    // An item made in C++ has no QML context; the engine's root context then serves instead.
    QObject *objet = c->beginCreate(qmlContext(parent) ? qmlContext(parent) : c->engine()->rootContext());
    auto *item = qobject_cast<QQuickItem *>(objet);
    if (!item) {
        delete objet;
        throw ErreurEtat(QStringLiteral("composant sans item : ") + c->errorString().trimmed());
    }
    // The visual parent is set between beginCreate and completeCreate, so completion handlers
    // already find the item in its place in the scene.
    item->setParentItem(parent);
    // The visual parent does not own the item. This QObject parent does, and deletes it.
    item->setParent(parent);
    c->completeCreate();
    return item;
}

// Removes the frost publications of a drawing with it.
class GardienDuGivre : public QObject
{
public:
    GardienDuGivre(QObject *parent, std::shared_ptr<PublicationDuGivre> publication)
        : QObject(parent), m_publication(std::move(publication))
    {
    }
    // Runs when the glass item deletes its children, which ties the withdrawal of the publication
    // to the end of that item.
    ~GardienDuGivre() override { sourceDuGivre().retirer(m_publication); }

private:
    std::shared_ptr<PublicationDuGivre> m_publication;
};

} // namespace

// Tries the item's own engine, then that of a top-level item in the same window, and only then a
// private one shared by all callers. Reusing the window's engine spares a second set of
// components.
QQmlEngine *ToileDePrechauffage::moteurPour(QQuickItem *item)
{
    if (QQmlEngine *moteur = qmlEngine(item))
        return moteur;
    if (QQuickWindow *fenetre = item->window())
        for (QQuickItem *enfant : fenetre->contentItem()->childItems())
            if (QQmlEngine *moteur = qmlEngine(enfant))
                return moteur;
    // The engine is a child of the application object and is deleted with it; the QPointer then
    // reads as null instead of dangling.
    static QPointer<QQmlEngine> propre;
    if (!propre)
        propre = new QQmlEngine(QCoreApplication::instance());
    return propre;
}

// The container must already be in a window, since finding the engine relies on it. Until a
// blurred layer opens, everything is drawn directly under the container.
ToileDePrechauffage::ToileDePrechauffage(QQuickItem *conteneur, double ratio)
    : m_conteneur(conteneur), m_ratio(ratio), m_parent(conteneur)
{
    if (!conteneur || !conteneur->window())
        throw ErreurEtat(QStringLiteral("toile sans fenetre"));
    // The base state. restaurer refuses to pop it, so m_pile.back() is valid in all the drawing
    // methods.
    m_pile.push_back({});
}

ToileDePrechauffage::~ToileDePrechauffage() = default;

// The copy inherits matrix, clips, opacity and tint but not the layer marks. Otherwise restoring a
// plain save made inside a blurred layer would close that layer too early.
void ToileDePrechauffage::sauver()
{
    Etat etat = m_pile.back();
    etat.calque = false;
    etat.calqueFlou = false;
    m_pile.push_back(etat);
}

// A restore without a matching save is ignored. The state is copied before the pop because closing
// a blurred layer still needs its zone and former parent.
void ToileDePrechauffage::restaurer()
{
    if (m_pile.size() <= 1)
        return;
    Etat etat = m_pile.back();
    m_pile.pop_back();
    if (etat.calque)
        fermerLeCalqueDe(etat);
}

void ToileDePrechauffage::translater(double dx, double dy)
{
    // QTransform applies the left operand first, so the new step acts in the current local
    // coordinates. translater(10, 0) followed by echelle(2, 2) sends (1, 1) to (2, 2) and then to
    // (12, 2).
    m_pile.back().matrice = QTransform::fromTranslate(dx, dy) * m_pile.back().matrice;
}

void ToileDePrechauffage::echelle(double sx, double sy)
{
    m_pile.back().matrice = QTransform::fromScale(sx, sy) * m_pile.back().matrice;
}

// The clip is stored already mapped, so later changes of the matrix do not move it. Clips add up
// until the state that holds them is restored.
void ToileDePrechauffage::decouper(const QPainterPath &forme)
{
    const QPolygonF p = premierPolygone(forme, m_pile.back().matrice);
    m_pile.back().decoupes.append(p);
    m_traces.append({QStringLiteral("decoupe"), p.boundingRect(), {}, true});
}

void ToileDePrechauffage::decouperRect(const QRectF &r)
{
    QPainterPath p;
    p.addRect(r);
    decouper(p);
}

// Made on demand: a null m_segment means that something else was placed since, so a new item must
// follow it to be painted above. It sits at the parent's origin with the container's size, which
// keeps mapped coordinates usable as they are.
DessinDeNoeuds *ToileDePrechauffage::segment()
{
    if (!m_segment) {
        m_segment = new DessinDeNoeuds(m_parent);
        m_segment->setParent(m_parent);
        m_segment->setSize(m_conteneur->size());
    }
    return m_segment;
}

// Works out colours at the vertices only, and the GPU blends between them. A shape with fewer than
// three points draws nothing and leaves no trace.
void ToileDePrechauffage::remplir(const QPainterPath &forme, const PeintureDePrechauffage &peinture)
{
    const Etat &etat = m_pile.back();
    const QPolygonF p = premierPolygone(forme, etat.matrice);
    if (p.size() < 3)
        return;
    auto couleur = [&](QPointF q) {
        // The gradient is laid in the drawing's own coordinates.
        QColor c = peinture.degrade ? peinture.degrade->couleurEn(etat.matrice.inverted().map(q)) : peinture.couleur;
        // The tint replaces the hue but keeps the shape's own transparency: alpha 128 under a tint
        // at half opacity becomes 64.
        if (etat.teinte)
            c = QColor(etat.teinte->red(), etat.teinte->green(), etat.teinte->blue(),
                       int(std::lround(c.alpha() * etat.teinte->alphaF())));
        c.setAlphaF(float(c.alphaF() * peinture.alpha * etat.opacite));
        return c;
    };
    DessinDeNoeuds::Piece piece;
    piece.decoupes = etat.decoupes;
    for (const QPointF &q : trianguler(p))
        piece.sommets.append(sommet(q, couleur(q)));
    // Smoothed edges and blur masks fade out over a band around a convex shape.
    const double frange = peinture.flou > 0 ? 2 * peinture.flou : (peinture.lisse ? 1.0 / m_ratio : 0);
    // The fade is two sigmas wide for a blur, so a sigma of 4 gives 8. For a smoothed edge it is
    // one device pixel, or 0.5 units at a ratio of 2. Blur wins when both are asked for, and
    // concave shapes get no fade.
    if (frange > 0 && estConvexe(p)) {
        const QPolygonF dedans = p;
        const QPolygonF dehors = decaler(p, frange);
        const QList<QPointF> t = bande(dedans, dehors);
        // The remainders 2, 3 and 5 follow the vertex order that bande writes for each side.
        for (int i = 0; i < t.size(); ++i) {
            // Vertices of the outer polygon are transparent.
            const bool exterieur = (i % 6 == 2 || i % 6 == 3 || i % 6 == 5);
            QColor c = couleur(t[i]);
            if (exterieur)
                c.setAlpha(0);
            piece.sommets.append(sommet(t[i], c));
        }
    }
    // A gradient is logged with an invalid colour, since no single colour describes it.
    m_traces.append({peinture.trait ? QStringLiteral("trait") : QStringLiteral("remplissage"), p.boundingRect(),
                     peinture.degrade ? QColor() : peinture.couleur, peinture.lisse});
    segment()->ajouter(std::move(piece));
}

void ToileDePrechauffage::remplirRect(const QRectF &r, const PeintureDePrechauffage &peinture)
{
    QPainterPath p;
    p.addRect(r);
    remplir(p, peinture);
}

void ToileDePrechauffage::anneau(const QPainterPath &exterieur, const QPainterPath &interieur,
                                 const PeintureDePrechauffage &peinture)
{
    const Etat &etat = m_pile.back();
    constexpr int points = 96;
    // Both outlines are brought to the same number of points because bande joins them index by
    // index, while the original paths may have very different counts.
    const QPolygonF a = reechantillonner(premierPolygone(exterieur, etat.matrice), points);
    const QPolygonF b = reechantillonner(premierPolygone(interieur, etat.matrice), points);
    if (a.size() != points || b.size() != points)
        return;
    // Here the tint replaces the colour whole, alpha included, while remplir multiplies the two
    // alphas. A gradient in the paint is not read.
    QColor c = etat.teinte ? *etat.teinte : peinture.couleur;
    c.setAlphaF(float(c.alphaF() * peinture.alpha * etat.opacite));
    DessinDeNoeuds::Piece piece;
    piece.decoupes = etat.decoupes;
    for (const QPointF &q : bande(a, b))
        piece.sommets.append(sommet(q, c));
    m_traces.append({QStringLiteral("anneau"), a.boundingRect(), peinture.couleur, peinture.lisse});
    segment()->ajouter(std::move(piece));
}

void ToileDePrechauffage::tracer(const QPainterPath &chemin, const PeintureDePrechauffage &peinture)
{
    const Etat &etat = m_pile.back();
    DessinDeNoeuds::Piece piece;
    piece.decoupes = etat.decoupes;
    // The square root of the determinant is the mean scale of the matrix: echelle(2, 2) turns a
    // width of 3 into 6, and echelle(4, 1) also doubles it. The sign is dropped so that mirroring
    // keeps the width.
    const double largeur = peinture.largeur * std::sqrt(std::abs(etat.matrice.determinant()));
    QRectF etendue;
    // Subpaths stay separate here, unlike in the fill polygons, so one path can hold several
    // strokes.
    for (const QPolygonF &ligne : chemin.toSubpathPolygons(etat.matrice)) {
        const bool ferme = ligne.size() > 2 && ligne.first() == ligne.last();
        // The repeated last point goes because trait already joins the end to the start when told
        // that the line is closed.
        const QPolygonF l = ferme ? ouvert(ligne) : ligne;
        etendue |= l.boundingRect();
        for (const QPointF &q : trait(l, ferme, largeur, peinture.boutsRonds)) {
            QColor c = peinture.degrade ? peinture.degrade->couleurEn(etat.matrice.inverted().map(q)) : peinture.couleur;
            if (etat.teinte)
                c = QColor(etat.teinte->red(), etat.teinte->green(), etat.teinte->blue(),
                           int(std::lround(c.alpha() * etat.teinte->alphaF())));
            c.setAlphaF(float(c.alphaF() * peinture.alpha * etat.opacite));
            piece.sommets.append(sommet(q, c));
        }
    }
    m_traces.append({QStringLiteral("trait"), etendue, peinture.degrade ? QColor() : peinture.couleur, peinture.lisse});
    segment()->ajouter(std::move(piece));
}

void ToileDePrechauffage::image(const QImage &image, const QRectF &source, const QRectF &cible, QualiteDImage qualite,
                                double opacite, std::optional<QColor> teinte, bool lisse)
{
    if (image.isNull())
        throw ErreurEtat(QStringLiteral("image liberee"));
    const Etat &etat = m_pile.back();
    // A tint passed to the call takes precedence over the one in the state.
    const std::optional<QColor> couleur = teinte ? teinte : etat.teinte;
    if (couleur) {
        // Src-in over an opaque picture leaves the colour over the whole target.
        PeintureDePrechauffage p;
        p.couleur = *couleur;
        p.alpha = opacite;
        p.lisse = lisse;
        remplirRect(cible, p);
        m_traces.last().genre = QStringLiteral("image teintee");
        return;
    }
    DessinDeNoeuds::Piece piece;
    piece.decoupes = etat.decoupes;
    piece.image = image;
    piece.source = source;
    // translater and echelle keep rectangles upright, so taking the bounds of the mapped target
    // loses nothing.
    piece.cible = etat.matrice.mapRect(cible);
    piece.mipmap = qualite == QualiteDImage::moyenne;
    // An image has no vertex colours to carry the opacity, so it goes to an opacity node.
    piece.opacite = opacite * etat.opacite;
    m_traces.append({QStringLiteral("image"), piece.cible, {}, lisse});
    segment()->ajouter(std::move(piece));
}

void ToileDePrechauffage::imageCouvrante(const QImage &img, const QRectF &cible, QualiteDImage qualite, double opacite,
                                         std::optional<QColor> teinte, bool lisse)
{
    if (img.isNull())
        throw ErreurEtat(QStringLiteral("image liberee"));
    const QSizeF taille = img.size();
    // The larger ratio fills the target in both directions, and the excess is cropped evenly. An
    // image of 400 × 200 in a 100 × 100 target gives 0.5, a view of 200 × 200 and a source
    // starting at (100, 0).
    const double echelle = std::max(cible.width() / taille.width(), cible.height() / taille.height());
    const QSizeF vue(cible.width() / echelle, cible.height() / echelle);
    const QRectF source(QPointF((taille.width() - vue.width()) / 2, (taille.height() - vue.height()) / 2), vue);
    image(img, source, cible, qualite, opacite, teinte, lisse);
}

// Opacity and tint go into the state and so into each drawing made inside, not onto the layer as a
// whole: 0.5 inside a state at 0.8 draws at 0.4. Without blur, `zone` serves only the trace; it
// does not clip.
void ToileDePrechauffage::calque(const QRectF &zone, double opacite, std::optional<QColor> teinte, bool flou,
                                 RayonsDuVerre rayons)
{
    // The layer is a saved state with a mark on it, so restaurer as well as fermerCalque can close
    // it.
    sauver();
    Etat &etat = m_pile.back();
    etat.calque = true;
    etat.opacite *= opacite;
    if (teinte)
        etat.teinte = teinte;
    m_traces.append({flou ? QStringLiteral("calque flou") : QStringLiteral("calque"), etat.matrice.mapRect(zone), {}, true});
    if (!flou)
        return;
    // What the layer holds is drawn into an item of its own, which the blur samples.
    etat.calqueFlou = true;
    // Mapped now, because the matrix may change before the layer is closed.
    etat.zoneDuCalque = etat.matrice.mapRect(zone);
    etat.rayonsDuCalque = rayons;
    // Kept in the state, not in one shared field, so that blurred layers can be nested.
    etat.parentAvant = m_parent;
    auto *source = new QQuickItem(m_parent);
    source->setParent(m_parent);
    source->setSize(m_conteneur->size());
    m_parent = source;
    // Forces the next drawing to open a segment inside the new source item instead of adding to
    // the one below the layer.
    m_segment = nullptr;
}

// Also pops plain saves left open inside the layer. If no layer is open, it unwinds down to the
// base state.
void ToileDePrechauffage::fermerCalque()
{
    while (m_pile.size() > 1) {
        // Read before restaurer, which removes this state.
        const bool calque = m_pile.back().calque;
        restaurer();
        if (calque)
            return;
    }
}

// A plain layer needs nothing more, as its effects ended with its state. For a blurred one, the
// source item is still m_parent at this point.
void ToileDePrechauffage::fermerLeCalqueDe(Etat &etat)
{
    if (!etat.calqueFlou)
        return;
    QQuickItem *source = m_parent;
    m_parent = etat.parentAvant;
    // Later drawings must go into a new segment created after the blur item, so that they are
    // painted over it.
    m_segment = nullptr;
    QQmlEngine *moteur = moteurPour(m_conteneur);
    QQmlComponent *c = composant(moteur, QStringLiteral("flou"), [](QQmlComponent &comp) {
        comp.loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/Quelso/DessinFlou.qml")));
    });
    QQuickItem *flou = creerItem(c, m_parent);
    flou->setPosition(etat.zoneDuCalque.topLeft());
    flou->setSize(etat.zoneDuCalque.size());
    flou->setProperty("source", QVariant::fromValue(source));
    flou->setProperty("sourceRect", etat.zoneDuCalque);
    const RayonsDuVerre &r = etat.rayonsDuCalque;
    // The corners go clockwise from the top left; the shader side has to read them in the same
    // order.
    flou->setProperty("rayons", QVector4D(float(r.hautGauche), float(r.hautDroit), float(r.basDroit), float(r.basGauche)));
    flou->setProperty("sigma", filtreDuFlou().sigma);
    flou->setProperty("matrice", RenduVerre::matriceDuFlou());
    flou->setProperty("decalage", RenduVerre::decalageDuFlou());
}

// Returns m_parent, or a new clipping item whose origin is the corner of the clip. In the second
// case the caller must subtract the parent's position from its own coordinates.
QQuickItem *ToileDePrechauffage::parentPourUnItem(QRectF rect)
{
    // What is drawn after the item belongs above it, so the current segment ends here even when
    // there is no clip.
    m_segment = nullptr;
    const Etat &etat = m_pile.back();
    if (etat.decoupes.isEmpty())
        return m_parent;
    // Items take the scissor of their clips' bounds; glass and blur cut their own rounded shapes.
    QRectF borne = etat.decoupes.first().boundingRect();
    for (const QPolygonF &d : etat.decoupes)
        borne &= d.boundingRect();
    auto *clip = new QQuickItem(m_parent);
    clip->setParent(m_parent);
    clip->setClip(true);
    clip->setPosition(borne.topLeft());
    clip->setSize(borne.size());
    Q_UNUSED(rect);
    return clip;
}

// Only the position goes through the matrix; the font and the maximum width are used as given.
void ToileDePrechauffage::texte(const QString &texte, const QFont &police, QColor couleur, QPointF position,
                                std::optional<double> largeurMax)
{
    const Etat &etat = m_pile.back();
    const QPointF ici = etat.matrice.map(position);
    QQuickItem *parent = parentPourUnItem({});
    QQmlEngine *moteur = moteurPour(m_conteneur);
    QQmlComponent *c = composant(moteur, QStringLiteral("texte"), [](QQmlComponent &comp) {
        // PlainText shows angle brackets and other markup in the string literally.
        comp.setData("import QtQuick\nText { textFormat: Text.PlainText }\n", QUrl());
    });
    QQuickItem *item = creerItem(c, parent);
    // Moves the point into the clip item's coordinates: with a clip starting at (20, 10), text at
    // (25, 30) is placed at (5, 20).
    item->setPosition(ici - (parent == m_parent ? QPointF() : parent->position()));
    item->setProperty("text", texte);
    item->setProperty("font", police);
    if (etat.teinte)
        couleur = *etat.teinte;
    item->setProperty("color", couleur);
    item->setOpacity(etat.opacite);
    if (largeurMax) {
        // Wrapping needs a width to break against, so both are set together or not at all.
        item->setWidth(*largeurMax);
        item->setProperty("wrapMode", 4); // Text.Wrap
    }
    m_traces.append({QStringLiteral("texte"), QRectF(ici, QSizeF(largeurMax.value_or(0), 0)), couleur, true});
}

void ToileDePrechauffage::verre(const QRectF &rect, const RayonsDuVerre &rayons, MatiereDuVerre matiere,
                                const QImage &givre, std::optional<QRectF> zoneGivre)
{
    const Etat &etat = m_pile.back();
    const QRectF ici = etat.matrice.mapRect(rect);
    QQuickItem *parent = parentPourUnItem(ici);
    auto *verre = new RenduVerre(parent);
    verre->setParent(parent);
    verre->setPosition(ici.topLeft() - (parent == m_parent ? QPointF() : parent->position()));
    verre->setSize(ici.size());
    // A single radius is passed on, that of the top left corner. The bottom corners only decide
    // whether the rounding is limited to the top.
    verre->setRayon(rayons.hautGauche);
    verre->setSeulementEnHaut(rayons.basDroit == 0 && rayons.basGauche == 0 && rayons.hautGauche > 0);
    verre->setMatiere(matiere);
    verre->setOpacite(etat.opacite);
    if (matiere == MatiereDuVerre::givre && !givre.isNull() && zoneGivre) {
        // The zone is converted to scene coordinates at this moment, so moving the container later
        // does not move the published zone.
        const QRectF zone = m_conteneur->mapRectToScene(etat.matrice.mapRect(*zoneGivre));
        // Owned by the glass item, which is why the pointer is not kept.
        new GardienDuGivre(verre, sourceDuGivre().publierFixe(givre, zone));
    }
    m_traces.append({QStringLiteral("verre"), ici, {}, true});
}

// Radii are capped at half the shorter side. In a 30 × 20 box, the circle has radius 10 and is
// centred, the stadium has fully round ends, and a rectangle asking for 15 gets 10.
QPainterPath ToileDePrechauffage::formeDe(const QRectF &r, const DecorDeBoite &decor)
{
    QPainterPath p;
    const double demi = std::min(r.width(), r.height()) / 2;
    switch (decor.forme) {
    case DecorDeBoite::Forme::cercle: {
        const QPointF c = r.center();
        p.addEllipse(c, demi, demi);
        break;
    }
    case DecorDeBoite::Forme::stade:
        p.addRoundedRect(r, demi, demi);
        break;
    case DecorDeBoite::Forme::rectangle:
        if (decor.rayon > 0)
            p.addRoundedRect(r, std::min(decor.rayon, demi), std::min(decor.rayon, demi));
        else
            p.addRect(r);
        break;
    }
    return p;
}

// Paints from the bottom up: shadows, then background, then border, each covering what came
// before.
void ToileDePrechauffage::boite(const QRectF &r, const DecorDeBoite &decor)
{
    const QPainterPath forme = formeDe(r, decor);
    // A blur of 10 becomes a sigma of 10 × 0.57735 + 0.5 = 6.27, which remplir turns into a fade
    // about 12.5 wide. A blur of 0 leaves the sigma at 0.
    for (const OmbreDeBoite &ombre : decor.ombres) {
        PeintureDePrechauffage p;
        p.couleur = ombre.couleur;
        // The blur radius as a Gaussian's sigma.
        p.flou = ombre.flou > 0 ? ombre.flou * 0.57735 + 0.5 : 0;
        DecorDeBoite d = decor;
        // The corner radius changes with the spread so that the corners stay parallel to those of
        // the box: a radius of 8 spread by 4 gives 12.
        d.rayon += ombre.etalement;
        remplir(formeDe(r.adjusted(-ombre.etalement, -ombre.etalement, ombre.etalement, ombre.etalement)
                            .translated(ombre.decalage),
                        d),
                p);
    }
    if (decor.fond || decor.degrade) {
        PeintureDePrechauffage p;
        if (decor.fond)
            p.couleur = *decor.fond;
        // When both a colour and a gradient are given, remplir uses the gradient.
        if (decor.degrade) {
            DegradeDePrechauffage g;
            // `debut` and `fin` are fractions of the height along a vertical axis: 0.2 in a box
            // with its top at 100 and a height of 50 is y = 110.
            g.de = QPointF(r.center().x(), r.top() + r.height() * decor.degrade->debut);
            g.a = QPointF(r.center().x(), r.top() + r.height() * decor.degrade->fin);
            g.arrets = decor.degrade->arrets;
            p.degrade = g;
        }
        remplir(forme, p);
    }
    if (decor.bord && decor.largeurDuBord > 0) {
        PeintureDePrechauffage p;
        p.couleur = *decor.bord;
        const double l = decor.largeurDuBord;
        if (decor.bordEnHautSeulement) {
            remplirRect(QRectF(r.left(), r.top(), r.width(), l), p);
        } else {
            DecorDeBoite dedans = decor;
            // The border lies inside the box, so the inner radius is the outer one less the border
            // width: 12 with a border of 2 gives 10. It stops at 0 when the border is wider than
            // the radius.
            dedans.rayon = std::max(0.0, decor.rayon - l);
            anneau(forme, formeDe(r.adjusted(l, l, -l, -l), dedans), p);
        }
    }
}

// ---- scenes ------------------------------------------------------------------------

ConstructeurDeScene::ConstructeurDeScene(QQuickItem *racine, double ratio) : m_racine(racine), m_ratio(ratio)
{
    // Each layer pairs an item with its rectangle in the root's coordinates. This first one is
    // never removed, so m_pile.back() stays valid.
    m_pile.push_back({racine, QRectF(QPointF(), racine->size()), {}});
}

ConstructeurDeScene::~ConstructeurDeScene() = default;

// Repeats the current layer so that the matching retirer has something to pop. The ratio goes only
// into the journal.
void ConstructeurDeScene::pousserTransformation(double ratio)
{
    m_pile.push_back(m_pile.back());
    m_journal << QStringLiteral("transformation %1").arg(ratio);
}

void ConstructeurDeScene::ajouterImage(const std::function<void(ToileDePrechauffage &)> &dessin, QPointF decalage)
{
    const Couche &couche = m_pile.back();
    auto *image = new QQuickItem(couche.item);
    image->setParent(couche.item);
    // `decalage` is in root coordinates, so the layer's own origin is taken off. With no offset
    // inside a clip that starts at (40, 60), the image sits at (-40, -60) and lines up with the
    // root again.
    image->setPosition(decalage - couche.rectDansLaRacine.topLeft());
    image->setSize(m_racine->size());
    // The canvas lives only for this call, while the items it makes stay, owned by `image`.
    // `image` must already be in a window through its parent, or the constructor throws.
    ToileDePrechauffage toile(image, m_ratio);
    dessin(toile);
    ++m_toiles;
    // The first image added becomes the backdrop that pousserFiltreArriere blurs; later ones do
    // not replace it.
    if (!m_fond)
        m_fond = image;
    m_journal << QStringLiteral("image");
}

void ConstructeurDeScene::pousserOpacite(int alpha)
{
    const Couche &couche = m_pile.back();
    auto *item = new QQuickItem(couche.item);
    item->setParent(couche.item);
    item->setSize(couche.item->size());
    // The opacity applies to the item's whole subtree, so everything added until retirer is faded:
    // 128 gives about 0.5.
    item->setOpacity(alpha / 255.0);
    // The scene graph's opacity node, as the screens' fading dialogs use it.
    m_pile.push_back({item, couche.rectDansLaRacine, couche.rayons});
    m_journal << QStringLiteral("opacite %1").arg(alpha);
}

// The clip itself is rectangular. The radii are only kept with the layer, for a filter pushed on
// top of it to round its own corners.
void ConstructeurDeScene::pousserDecoupe(const QRectF &rect, const RayonsDuVerre &rayons)
{
    const Couche &couche = m_pile.back();
    auto *item = new QQuickItem(couche.item);
    item->setParent(couche.item);
    item->setClip(true);
    // `rect` is given in root coordinates, while the item's position is relative to its parent
    // layer.
    item->setPosition(rect.topLeft() - couche.rectDansLaRacine.topLeft());
    item->setSize(rect.size());
    m_pile.push_back({item, rect, rayons});
    m_journal << QStringLiteral("decoupe");
}

void ConstructeurDeScene::pousserFiltreArriere()
{
    const Couche couche = m_pile.back();
    // The filter needs something to sample, so an image must have been added first.
    if (!m_fond)
        throw ErreurEtat(QStringLiteral("filtre arriere sans rien dessous"));
    QQmlEngine *moteur = ToileDePrechauffage::moteurPour(m_racine);
    QQmlComponent *c = composant(moteur, QStringLiteral("flou"), [](QQmlComponent &comp) {
        comp.loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/Quelso/DessinFlou.qml")));
    });
    QQuickItem *flou = creerItem(c, couche.item);
    flou->setSize(couche.rectDansLaRacine.size());
    flou->setProperty("source", QVariant::fromValue(m_fond));
    flou->setProperty("sourceRect", couche.rectDansLaRacine);
    const RayonsDuVerre &r = couche.rayons;
    flou->setProperty("rayons", QVector4D(float(r.hautGauche), float(r.hautDroit), float(r.basDroit), float(r.basGauche)));
    flou->setProperty("sigma", filtreDuFlou().sigma);
    flou->setProperty("matrice", RenduVerre::matriceDuFlou());
    flou->setProperty("decalage", RenduVerre::decalageDuFlou());
    // The backdrop stays drawn under the blur.
    flou->setProperty("cacherLaSource", false);
    // The blur item becomes the current layer: whatever is added next is its child and is painted
    // over the blur.
    m_pile.push_back({flou, couche.rectDansLaRacine, couche.rayons});
    m_journal << QStringLiteral("filtre");
}

// Only the stack moves back; the items already made stay in the scene. One call too many throws,
// whereas ToileDePrechauffage::restaurer ignores it.
void ConstructeurDeScene::retirer()
{
    if (m_pile.size() <= 1)
        throw ErreurEtat(QStringLiteral("couche retiree de trop"));
    m_pile.pop_back();
    m_journal << QStringLiteral("retirer");
}

} // namespace quelso
