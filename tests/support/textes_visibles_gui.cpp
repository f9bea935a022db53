/*
 * Walks the item tree of a window and gathers the text a user can read there, with a path and a
 * frame for each hit. The walk carries down the rectangle still visible, starting from the window
 * and cut by each clipping item, so a text is kept when its own frame meets that rectangle. The
 * tooltip search first finds a popup item on screen and then runs the same walk inside it. A null
 * root or one without a window gives an empty result.
 */
#include "support/textes_visibles_gui.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace quelso::test {

namespace {

bool estUnTexte(const QQuickItem *item)
{
    // Text and Label (a Text), TextInput and TextEdit (typed or read-only fields).
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

QString cheminDe(const QQuickItem *item)
{
    QStringList parts;
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        QString nom = QString::fromLatin1(i->metaObject()->className());
        // Types written in QML carry a generated suffix: Bouton_QMLTYPE_12 becomes Bouton, which
        // stays the same from run to run.
        if (const qsizetype cut = nom.indexOf(QLatin1String("_QML")); cut > 0)
            nom.truncate(cut);
        if (!i->objectName().isEmpty())
            nom += u':' + i->objectName();
        parts << nom;
        if (parts.size() >= 6)
            break;
    }
    return parts.join(QStringLiteral(" < "));
}

void visiter(QQuickItem *item, QRectF visible, QList<TexteVisible> &sortie)
{
    // Leaving here skips the children too, since a hidden or faded parent hides them.
    if (!item->isVisible() || item->opacity() <= 0.01)
        return;
    const QRectF cadre = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // The rectangle is passed by value, so this cut reaches the descendants but not the siblings.
    if (item->clip())
        visible = visible.intersected(cadre);
    if (visible.isEmpty())
        return;
    if (estUnTexte(item)) {
        const QString texte = item->property("text").toString().trimmed();
        if (!texte.isEmpty() && cadre.intersects(visible) && item->width() > 0 && item->height() > 0)
            sortie.append({texte, cheminDe(item), cadre});
    }
    for (QQuickItem *enfant : item->childItems())
        visiter(enfant, visible, sortie);
}

} // namespace

QList<TexteVisible> textesVisibles(QQuickItem *racine)
{
    QList<TexteVisible> sortie;
    if (!racine || !racine->window())
        return sortie;
    const QQuickWindow *fenetre = racine->window();
    visiter(racine, QRectF(0, 0, fenetre->width(), fenetre->height()), sortie);
    return sortie;
}

QList<TexteVisible> textesVisibles(QQuickWindow *fenetre)
{
    return fenetre ? textesVisibles(fenetre->contentItem()) : QList<TexteVisible>();
}

QStringList textesVisiblesTries(QQuickWindow *fenetre)
{
    QStringList textes;
    for (const TexteVisible &t : textesVisibles(fenetre))
        textes << t.texte;
    std::sort(textes.begin(), textes.end());
    return textes;
}

QString bulleALEcran(QQuickItem *racine)
{
    if (!racine || !racine->isVisible() || racine->opacity() <= 0)
        return {};
    // Stops at the first popup found, so two popups give the text of one.
    if (QByteArray(racine->metaObject()->className()).startsWith("QQuickPopupItem")) {
        QStringList textes;
        for (const TexteVisible &t : textesVisibles(racine))
            textes << t.texte;
        return textes.join(u' ');
    }
    for (QQuickItem *enfant : racine->childItems())
        if (const QString texte = bulleALEcran(enfant); !texte.isEmpty())
            return texte;
    return {};
}

QString decrire(const QList<TexteVisible> &textes)
{
    QStringList lignes;
    for (const TexteVisible &t : textes)
        lignes << t.texte + QStringLiteral("  \u2190 ") + t.chemin;
    return lignes.join(u'\n');
}

} // namespace quelso::test
