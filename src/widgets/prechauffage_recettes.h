#pragma once
// The warm-up's series: the 36 general recipes, the 34 record-page recipes
// and the four composited scenes, with the shapes and gradients they share.
// Only the warm-up's driver and its tests read this header.
#include "widgets/prechauffage_gpu.h"
#include "widgets/prechauffage_toile.h"

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <functional>

namespace quelso::prechauffage {

struct Recette
{
    std::function<void(ToileDePrechauffage &, const MaterielDePrechauffage &)> dessin;
};

struct RecetteDeScene
{
    QSizeF taille;
    std::function<void(ConstructeurDeScene &, const MaterielDePrechauffage &)> construire;
};

// The shared rectangles.
inline const QRectF P(QPointF(10.25, 8.75), QPointF(128.75, 159.0));
inline const QRectF Pp(QPointF(10.3, 8.7), QPointF(128.7, 158.9));
inline const QRectF W(QPointF(8.25, 8.25), QPointF(148.75, 108.75));
inline const QRectF S(QPointF(8.0, 8.0), QPointF(104.0, 104.0));

// The gradients G1 to G7 laid over a rectangle.
enum class Degrade { G1 = 1, G2, G3, G4, G5, G6, G7 };
DegradeDePrechauffage degradeSur(Degrade g, const QRectF &r);

QPainterPath arrondi(const QRectF &r, double rayon = 12);
// The lower part of a card, overhanging it by 2 left, right and bottom.
QRectF bande(const QRectF &r);
QPainterPath complexe(const QRectF &r);
void degrade(ToileDePrechauffage &t, const QRectF &r, const DegradeDePrechauffage &g, double alpha = 1,
             bool lisse = true);
void affiche(ToileDePrechauffage &t, const MaterielDePrechauffage &m, const QRectF &r, bool lisse = false,
             std::optional<QColor> filtre = std::nullopt, double opacite = 1);

// The colour of a portrait without a picture: the palette indexed by the sum
// of the name's UTF-16 code units modulo 6.
QRgb couleurDePortrait(const QString &nom);

// The general recipes followed by the record-page recipes: 70.
QList<Recette> recettes();
const QList<Recette> &recettesFiche();
QList<RecetteDeScene> scenes();
// The first drawing: a dry glass pill.
void pilule(ToileDePrechauffage &t);

} // namespace quelso::prechauffage
