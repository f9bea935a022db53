#pragma once
// The drawing surface of the start-up warm-up. It offers the usual canvas
// operations (save and restore, transforms, clips, layers, fills, strokes,
// images, text, glass) and turns each of them into the scene-graph pieces the
// screens use for the same effect: vertex-coloured geometry, stencil or
// scissor clips, opacity nodes, textures filtered linear or with mipmaps,
// Text items in "Outfit", the glass nodes and the live-blur shaders. What it
// builds lives under one container item of the launch window, which the
// warm-up rasterises off-screen and then drops.
#include "widgets/decor_de_boite.h"
#include "widgets/verre_givre_recette.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QPolygonF>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

class QQmlEngine;

namespace quelso {

// A linear gradient between two points, or a sweep around a centre.
struct DegradeDePrechauffage
{
    enum class Genre { lineaire, balayage };
    Genre genre = Genre::lineaire;
    QPointF de, a;                    // linear: from → to
    QList<ArretDeDegrade> arrets;     // stops from 0 to 1
    QPointF centre;                   // sweep: centre, angles in radians
    double angleDebut = 0, angleFin = 6.283185307179586, rotation = 0;

    // The colour at a point, the end colours continuing beyond (clamp).
    QColor couleurEn(QPointF p) const;
    // Linear over `rect` from one side to the other; stops spread evenly when `positions` is empty.
    static DegradeDePrechauffage lineaire(QPointF de, QPointF a, const QList<QRgb> &couleurs,
                                          const QList<double> &positions = {});
};

struct PeintureDePrechauffage
{
    QColor couleur = QColor(0, 0, 0);
    std::optional<DegradeDePrechauffage> degrade;
    double alpha = 1;           // scales the gradient's or the colour's opacity
    bool lisse = true;          // edge smoothing
    bool trait = false;         // stroke instead of fill
    double largeur = 1;         // stroke width
    bool boutsRonds = false;    // round caps
    double flou = 0;            // blur mask sigma (soft shadows)
};

enum class QualiteDImage { basse, moyenne };

// One recorded operation, for tests: its kind and where it went (in the
// container's logical coordinates).
struct TraceDePrechauffage
{
    QString genre;
    QRectF rect;
    QColor couleur;
    bool lisse = true;
};

class DessinDeNoeuds;

class ToileDePrechauffage
{
public:
    // Draws into `conteneur`, whose window must exist; `ratio` is the device pixel ratio of the run.
    ToileDePrechauffage(QQuickItem *conteneur, double ratio);
    ~ToileDePrechauffage();
    ToileDePrechauffage(const ToileDePrechauffage &) = delete;
    ToileDePrechauffage &operator=(const ToileDePrechauffage &) = delete;

    double ratio() const { return m_ratio; }

    void sauver();
    void restaurer();
    void translater(double dx, double dy);
    void echelle(double sx, double sy);

    // Clips the following drawing to the shape (smoothed edges).
    void decouper(const QPainterPath &forme);
    void decouperRect(const QRectF &r);

    void remplir(const QPainterPath &forme, const PeintureDePrechauffage &peinture);
    void remplirRect(const QRectF &r, const PeintureDePrechauffage &peinture);
    // The area between two closed shapes, the second inside the first.
    void anneau(const QPainterPath &exterieur, const QPainterPath &interieur, const PeintureDePrechauffage &peinture);
    void tracer(const QPainterPath &chemin, const PeintureDePrechauffage &peinture);

    // The `source` part of the image (in its pixels) drawn into `cible`.
    void image(const QImage &image, const QRectF &source, const QRectF &cible, QualiteDImage qualite,
               double opacite = 1, std::optional<QColor> teinte = std::nullopt, bool lisse = false);
    // Fit cover, centred.
    void imageCouvrante(const QImage &image, const QRectF &cible, QualiteDImage qualite, double opacite = 1,
                        std::optional<QColor> teinte = std::nullopt, bool lisse = false);

    // A layer over `zone`: laid down at `opacite`, recoloured to `teinte`
    // (src-in) when given, blurred by the glass's live blur when `flou`, cut to
    // `rayons` then. Closed by fermerCalque or by the matching restaurer.
    void calque(const QRectF &zone, double opacite = 1, std::optional<QColor> teinte = std::nullopt,
                bool flou = false, RayonsDuVerre rayons = {});
    void fermerCalque();

    // Text laid out left to right from `position`, wrapped at `largeurMax` when given.
    void texte(const QString &texte, const QFont &police, QColor couleur, QPointF position,
               std::optional<double> largeurMax = std::nullopt);
    // A glass panel as the screens draw it; `givre` with `zoneGivre` for the frost material.
    void verre(const QRectF &rect, const RayonsDuVerre &rayons, MatiereDuVerre matiere,
               const QImage &givre = {}, std::optional<QRectF> zoneGivre = std::nullopt);

    // A decorated box over `r`: shadows, fill, border inside the shape.
    void boite(const QRectF &r, const DecorDeBoite &decor);
    static QPainterPath formeDe(const QRectF &r, const DecorDeBoite &decor);

    const QList<TraceDePrechauffage> &traces() const { return m_traces; }
    // Every item made so far (for tests: the container's subtree).
    QQuickItem *conteneur() const { return m_conteneur; }

    // The engine that makes the Text and blur items: the window's own when it
    // has one, else one kept for the process.
    static QQmlEngine *moteurPour(QQuickItem *item);

private:
    struct Etat
    {
        QTransform matrice;
        QList<QPolygonF> decoupes; // in the container's coordinates
        double opacite = 1;
        std::optional<QColor> teinte;
        bool calque = false;       // this level opened a layer
        bool calqueFlou = false;
        QRectF zoneDuCalque;
        RayonsDuVerre rayonsDuCalque;
        QQuickItem *parentAvant = nullptr;
    };

    DessinDeNoeuds *segment();
    QQuickItem *parentPourUnItem(QRectF rectDansLeConteneur);
    void fermerLeCalqueDe(Etat &etat);

    QPointer<QQuickItem> m_conteneur;
    double m_ratio = 1;
    QQuickItem *m_parent = nullptr;       // where new pieces go (a hidden source inside a blur layer)
    DessinDeNoeuds *m_segment = nullptr;  // the node item that takes geometry now
    std::vector<Etat> m_pile;
    QList<TraceDePrechauffage> m_traces;
};

// The composition of a scene: pictures placed in layers (opacity, clip,
// backdrop blur) pushed and popped in order. Each picture is drawn on a toile
// of its own without the ratio: the grab at the scene's size times the ratio scales it.
class ConstructeurDeScene
{
public:
    explicit ConstructeurDeScene(QQuickItem *racine, double ratio);
    ~ConstructeurDeScene();

    // The transform layer that scales by the ratio (the rasterisation applies it).
    void pousserTransformation(double ratio);
    // Records a picture with `dessin`, adds it at `decalage` in the current layer.
    void ajouterImage(const std::function<void(ToileDePrechauffage &)> &dessin, QPointF decalage = {});
    void pousserOpacite(int alpha);
    void pousserDecoupe(const QRectF &rect, const RayonsDuVerre &rayons);
    // Blurs what lies under the current clip with the glass's live blur.
    void pousserFiltreArriere();
    void retirer();

    // "transformation", "image", "opacite 128", "decoupe", "filtre", "retirer", in order.
    const QStringList &journal() const { return m_journal; }
    int toilesFaites() const { return m_toiles; }

private:
    struct Couche
    {
        QQuickItem *item = nullptr;
        QRectF rectDansLaRacine;
        RayonsDuVerre rayons;
    };
    QPointer<QQuickItem> m_racine;
    double m_ratio = 1;
    QQuickItem *m_fond = nullptr; // the first picture: what the backdrop filter blurs
    std::vector<Couche> m_pile;
    QStringList m_journal;
    int m_toiles = 0;
};

} // namespace quelso
