#pragma once
// The hero's and the page's drawn facts, computed from the plan and metrics of
// the first screen: the badges and the metadata line that fits its width, the
// gradients over the backdrop, the floating poster, the dissolving edge, the
// parallax and the veils' bands of equal opacity. Pure values.
#include "features/detail/premier_ecran.h"
#include "widgets/degrades_du_heros.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelso {

// The page colour every gradient and veil is made of.
inline constexpr quint32 kFondDeFiche = 0xFF0B0A0Fu;

// "4K", "HDR", the age badge, then the language marks joined by " · ".
QStringList badgesDeLOeuvre(const std::optional<QString> &age, bool hdr, const QStringList &marques, bool quatreK);

// The metadata line: items (most important first), badges and the rating,
// trimmed to the width budget in a fixed order.
struct LigneMeta
{
    QStringList items;
    QStringList badges;
    double largeur = 0;
};
inline const QString kSeparateurMeta = QStringLiteral("  ·  ");
double largeurDeLigneMeta(const MesureDeLibelle &mesure, const CotesFiche &cotes, const std::optional<QString> &note,
                          const QStringList &items, const QStringList &badges);
// `largeurOfferte` is the box's width (infinite when unbounded); the budget is 2 less.
LigneMeta rognerLigneMeta(const MesureDeLibelle &mesure, const CotesFiche &cotes, const std::optional<QString> &note,
                          QStringList items, QStringList badges, double largeurOfferte);
double hauteurDeLigneMeta(const CotesFiche &cotes);
double hauteurDeBadge(const CotesFiche &cotes);

// The hero's gradients (widgets/degrades_du_heros.h) over the page's metrics and plan.
struct DegradesDuHeros
{
    static MesuresDesDegrades mesures(const PlanPleinCadre &plan, const CotesFiche &cotes);
    static QList<Degrade> degrades(const PlanPleinCadre &plan, const CotesFiche &cotes);
    static Degrade gauche(const CotesFiche &cotes);
    static Degrade bas(const PlanPleinCadre &plan, const CotesFiche &cotes);
    static double hautDuTexte(const PlanPleinCadre &plan, const CotesFiche &cotes);
};

// Where the poster floats when there is no backdrop; nothing below 80 px.
std::optional<QRectF> placeDeLAffiche(const PlanPleinCadre &plan, const CotesFiche &cotes);

// The last plainly drawn row of the dissolving edge, snapped to a device pixel.
double coupeDeLaDissolution(double fraction, double hauteur, double dpr);

// The backdrop layer's downward move for a scroll offset (45 % of the page's
// pace on screen); `visible` false once the hero has scrolled away.
struct Parallaxe
{
    double translation = 0;
    bool visible = true;
};
Parallaxe parallaxeDuHeros(double offset, double hauteurDuHeros);

// The shift that turns a row of a veil into a row of the reflection: the
// scroll offset within [0, H], snapped to device pixels.
double decalageDuReflet(std::optional<double> offset, double hauteurPage, double dpr);

// The top veil's strength for a scroll offset: 0 at the top, 1 from D on.
double forceDuVoileHaut(double offset, double hauteurDuHeros);
double distanceDuVoileHaut(double hauteurDuHeros);

// What the veil painter reads of the reflection and of its own box.
struct EntreesDuVoile
{
    bool couleursConnues = false;
    double force = 0.84;        // f: the page colour laid over the colours
    double debutDuFondu = 0.4;  // g
    double hauteurPage = 0;     // H
    double decalage = 0;        // shift
    double bande = 0;           // opaque band height
    double plume = 18;          // feather
    bool bas = false;
    double intensite = 1;       // veil strength
    double dpr = 1;
    double hauteur = 0;         // the canvas height h
};

// One band of rows of equal opacities: page colour at `b`, colours at `c`.
struct BandeDuVoile
{
    double haut = 0;
    double bas = 0;
    double b = 0;
    double c = 0;
};
std::vector<BandeDuVoile> bandesDuVoile(const EntreesDuVoile &e);

// The weight of the colours at a fraction of the reflection's height.
double poidsDesCouleurs(double p, double force, double debutDuFondu);

} // namespace quelso
