#pragma once
// A box decoration as screens describe one: a fill (colour or vertical
// gradient), a shape (rectangle with corner radii, circle, stadium), a border
// drawn inside the shape (all sides, or the top side only) and soft shadows.
#include "widgets/verre_givre_recette.h"

#include <QColor>
#include <QList>
#include <QPointF>

#include <optional>

namespace quelso {

struct OmbreDeBoite
{
    QColor couleur;
    QPointF decalage;
    double flou = 0;     // blur radius
    double etalement = 0;
};

struct DecorDeBoite
{
    enum class Forme { rectangle, cercle, stade };
    Forme forme = Forme::rectangle;
    double rayon = 0;                    // corner radius of a rectangle (clamped to the half side)
    std::optional<QColor> fond;
    std::optional<DegradeVertical> degrade; // positions relative to the box (debut 0, fin 1)
    std::optional<QColor> bord;
    double largeurDuBord = 0;
    bool bordEnHautSeulement = false;
    QList<OmbreDeBoite> ombres;
};

} // namespace quelso
