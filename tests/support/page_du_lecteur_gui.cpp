/*
 * Makes player pages from a line of QML inside the test window. A page is created in two phases,
 * so that its load and parent are in place before it completes and its completion code can use
 * them.
 */
#include "support/page_du_lecteur_gui.h"

#include "features/player/player_page.h"
#include "support/fenetre_qml_gui.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace quelso::test {

QByteArray sceneDuLecteur(int largeur, int hauteur)
{
    return QStringLiteral("import QtQuick\nimport Quelso\nWindow {\n"
                          "    width: %1; height: %2; visible: true; color: \"black\"\n"
                          "    Item { id: hote; objectName: \"hote\"; anchors.fill: parent }\n}\n")
        .arg(largeur)
        .arg(hauteur)
        .toUtf8();
}

PlayerPageState *creerPageDuLecteur(FenetreQml &f, const PlayLoad &charge)
{
    QQmlComponent composant(qmlEngine(f.fenetre()));
    composant.setData("import QtQuick\nimport Quelso\nPlayerPage { anchors.fill: parent }\n", QUrl());
    // The window's context lets the page's QML resolve names as the window's own items do.
    QObject *objet = composant.beginCreate(qmlContext(f.fenetre()));
    auto *page = qobject_cast<PlayerPageState *>(objet);
    if (!page) {
        ADD_FAILURE() << composant.errorString().toStdString();
        // The object may be of another type, or null if creation failed; deleting null does
        // nothing.
        delete objet;
        return nullptr;
    }
    composant.setInitialProperties(page, {{QStringLiteral("load"), QVariant::fromValue(charge)}});
    // Set before completion, because the page fills its parent by anchors.
    page->setParentItem(f.item(QStringLiteral("hote")));
    composant.completeCreate();
    return page;
}

// The result indexes `_pastilles()` as it is at this call; ask again once the words may have
// changed.
int indiceDuMot(PlayerPageState *page, MotDeLaLigne sorte)
{
    const auto mots = page->_pastilles();
    for (std::size_t i = 0; i < mots.size(); ++i)
        if (mots[i].sorte == sorte)
            return static_cast<int>(i);
    return -1;
}

} // namespace quelso::test
