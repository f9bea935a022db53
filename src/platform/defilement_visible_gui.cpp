/*
 * Brings items into view by writing the scroll position of the Flickables around them, and tells
 * whether an item is in view already. Targets are computed in content coordinates, kept within the
 * range given by origin, margins and content size, then animated. Each axis has one animation, a
 * child of the Flickable found again by its name, which is how a new scroll replaces the one
 * before. Searches climb from an item through its parents, one Flickable after another.
 */
#include "platform/defilement_visible_gui.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QQuickItem>

#include <algorithm>
#include <utility>

namespace quelso {
namespace {

constexpr double margeVerticale = 24;

bool estFlickable(const QQuickItem *item)
{
    // Tested by class name because Qt Quick keeps the C++ class private; the test also holds for
    // types derived from it, such as ListView and GridView.
    return item->inherits("QQuickFlickable");
}

double reel(const QQuickItem *f, const char *nom)
{
    return f->property(nom).toDouble();
}

bool defileHorizontalement(const QQuickItem *f)
{
    // A view that flicks both ways (3) counts as vertical and as horizontal, so assurerVisible
    // moves both of its axes.
    return !defileVerticalement(f) || f->property("flickableDirection").toInt() == 3;
}

QString nomDeLAnimation(const char *propriete)
{
    return QStringLiteral("quelso.defilement.") + QLatin1String(propriete);
}

void arreterLAnimation(QQuickItem *f, const char *propriete)
{
    if (auto *ancienne = f->findChild<QPropertyAnimation *>(nomDeLAnimation(propriete), Qt::FindDirectChildrenOnly)) {
        ancienne->stop();
        // Stopping only schedules the deletion, so the old animation could still be found by its
        // name until the event loop runs. Deleting it here frees the name at once, and Qt drops
        // the pending deletion along with the object.
        delete ancienne;
    }
}

// Scrolls one axis of a Flickable towards `cible` (a contentX or contentY value).
void animer(QQuickItem *f, const char *propriete, double cible, int dureeMs)
{
    arreterLAnimation(f, propriete);
    // The comparison is relative and too strict near zero: 0 and 1e-14 would differ, while 1 and 1
    // + 1e-14 count as equal, hence the shift by one.
    if (dureeMs <= 0 || qFuzzyCompare(reel(f, propriete) + 1, cible + 1)) {
        f->setProperty(propriete, cible);
        return;
    }
    auto *animation = new QPropertyAnimation(f, propriete, f);
    animation->setObjectName(nomDeLAnimation(propriete));
    // With no start value given, the animation begins at the property's current value, so a scroll
    // that replaces another goes on from where that one had got to.
    animation->setEndValue(cible);
    animation->setDuration(dureeMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The scroll position that places [debut, debut + taille) at `alignement` of a
// view of `vue`, within [mini, maxi].
double positionPour(double debut, double taille, double vue, double alignement, double mini, double maxi)
{
    // For an item of 100 at 500 in a view of 400, alignment 0.5 gives 500 - 0.5 * 300 = 350; 0
    // gives 500 (item at the start of the view) and 1 gives 200 (item at its end).
    const double voulue = debut - alignement * (vue - taille);
    return std::clamp(voulue, mini, std::max(mini, maxi));
}

// The Flickable properties of one scroll axis.
struct Axe
{
    const char *position, *origine, *taille, *margeDebut, *margeFin;
    static const Axe vertical, horizontal;
};
const Axe Axe::vertical{"contentY", "originY", "contentHeight", "topMargin", "bottomMargin"};
const Axe Axe::horizontal{"contentX", "originX", "contentWidth", "leftMargin", "rightMargin"};

// Scrolls one axis so that [debut, debut + taille) sits at `alignement` of the
// view, within the scroll range; returns how far the content will move.
// The scroll range of one axis of a view of `vue`: its lowest and highest position.
std::pair<double, double> etendue(const QQuickItem *f, const Axe &axe, double vue)
{
    // With origin 0, margins 20 and 30, content 1000 and a view of 400, the range is -20 to 630.
    // Content shorter than the view would put the end before the start, so the range then shrinks
    // to its start.
    const double mini = reel(f, axe.origine) - reel(f, axe.margeDebut);
    const double maxi = reel(f, axe.origine) + reel(f, axe.taille) + reel(f, axe.margeFin) - vue;
    return {mini, std::max(mini, maxi)};
}

double amener(QQuickItem *f, const Axe &axe, double debut, double taille, double vue, double alignement,
              int dureeMs)
{
    const auto [mini, maxi] = etendue(f, axe, vue);
    const double cible = positionPour(debut, taille, vue, alignement, mini, maxi);
    const double deplacement = cible - reel(f, axe.position);
    animer(f, axe.position, cible, dureeMs);
    return deplacement;
}

} // namespace

QQuickItem *flickableEnglobant(const QQuickItem *item)
{
    // The climb begins at the parent, so passing a Flickable yields the next one outwards; the
    // loops below rely on this to advance.
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem())
        if (estFlickable(p))
            return p;
    return nullptr;
}

void arreterLesDefilements(QQuickItem *flickable)
{
    if (!flickable)
        return;
    arreterLAnimation(flickable, "contentX");
    arreterLAnimation(flickable, "contentY");
}

bool defileVerticalement(const QQuickItem *f)
{
    const QVariant orientation = f->property("orientation"); // ListView
    if (orientation.isValid())
        return orientation.toInt() == Qt::Vertical;
    switch (f->property("flickableDirection").toInt()) {
    case 1: // HorizontalFlick
        return false;
    case 2: // VerticalFlick
    case 3: // HorizontalAndVerticalFlick
        return true;
    default: // AutoFlickDirection: the axis whose content overflows
        // Content of 800 by 300 in a view of 400 by 300 scrolls horizontally; when both axes
        // overflow, or neither does, the view counts as vertical.
        return !(reel(f, "contentWidth") > f->width() && !(reel(f, "contentHeight") > f->height()));
    }
}

bool auBordDuDefilement(const QQuickItem *f)
{
    if (defileVerticalement(f)) {
        if (reel(f, "contentHeight") <= f->height())
            return true;
        return f->property("atYBeginning").toBool() || f->property("atYEnd").toBool();
    }
    if (reel(f, "contentWidth") <= f->width())
        return true;
    return f->property("atXBeginning").toBool() || f->property("atXEnd").toBool();
}

void assurerVisible(QQuickItem *item, double alignement, int dureeMs)
{
    if (!item)
        return;
    // How far the inner scrolls will carry the item, so that outer views aim at
    // where it will be rather than where it is.
    double decalageX = 0, decalageY = 0;
    for (QQuickItem *f = flickableEnglobant(item); f; f = flickableEnglobant(f)) {
        auto *contenu = f->property("contentItem").value<QQuickItem *>();
        if (!contenu || f->width() <= 0 || f->height() <= 0)
            continue;
        QRectF r = item->mapRectToItem(contenu, QRectF(0, 0, item->width(), item->height()));
        r.translate(-decalageX, -decalageY);
        if (defileVerticalement(f))
            decalageY += amener(f, Axe::vertical, r.top(), r.height(), f->height(), alignement, dureeMs);
        // Not an alternative to the vertical case: a view that flicks both ways goes through both.
        if (defileHorizontalement(f))
            decalageX += amener(f, Axe::horizontal, r.left(), r.width(), f->width(), alignement, dureeMs);
    }
}

void montrerLaRangee(QQuickItem *rangee, QQuickItem *carte, double retraitHaut, bool auDebut, int dureeMs)
{
    QQuickItem *f = rangee ? flickableEnglobant(rangee) : nullptr;
    auto *contenu = f ? f->property("contentItem").value<QQuickItem *>() : nullptr;
    // Only the nearest Flickable is considered; when it is horizontal nothing moves, even if a
    // vertical one lies further out.
    if (!contenu || f->height() <= 0 || !defileVerticalement(f))
        return;
    const auto [mini, maxi] = etendue(f, Axe::vertical, f->height());
    double voulue = auDebut ? mini : rangee->mapToItem(contenu, QPointF(0, 0)).y() - retraitHaut;
    if (carte && carte != rangee) {
        const double fin = carte->mapRectToItem(contenu, QRectF(0, 0, carte->width(), carte->height())).bottom();
        // A row at 600 with an inset of 80 asks for 520. If the card ends at 1000 in a view of
        // 400, 520 would show content down to 920 only, so the position rises to 600.
        voulue = std::max(voulue, fin - f->height());
    }
    // Clamped last, so that neither the inset nor the card's bottom can carry the view out of its
    // range.
    animer(f, Axe::vertical.position, std::clamp(voulue, mini, maxi), dureeMs);
}

bool estVisibleDansSesDefilements(const QQuickItem *item)
{
    if (!item || !item->window() || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem *f = flickableEnglobant(item); f; f = flickableEnglobant(f)) {
        if (f->width() <= 0 || f->height() <= 0)
            continue;
        const QRectF vue = f->mapRectToScene(QRectF(0, 0, f->width(), f->height()));
        if (defileVerticalement(f)) {
            // Because of the margin on both sides, an item higher than the view less 48 fails at
            // any scroll position: in a view of 400 it may be at most 352 high.
            if (r.top() < vue.top() + margeVerticale || r.bottom() > vue.bottom() - margeVerticale)
                return false;
        } else if (r.left() < vue.left() || r.right() > vue.right()) {
            return false;
        }
    }
    return true;
}

} // namespace quelso
