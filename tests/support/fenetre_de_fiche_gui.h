#pragma once
// A record-page scene on a real window with the program's fonts, opened in the
// interface language asked; each test ends back in French, pointer mode.
#include "app/reglages_interface.h"
#include "design/polices.h"
#include "platform/focus_crochets_gui.h"
#include "support/fenetre_qml_gui.h"

#include <gtest/gtest.h>

#include <memory>

namespace quelso::test {

class AvecFenetreDeFiche : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }

    void TearDown() override
    {
        fenetre.reset();
        ModeTelecommande::definir(false);
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    }

    void ouvrirScene(const char *scene, const char *langue)
    {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        fenetre.reset();
        fenetre = std::make_unique<FenetreQml>(scene);
        ASSERT_TRUE(fenetre->ok()) << fenetre->erreurs().toStdString();
    }

    QQuickItem *item(const QString &nom) const { return fenetre->item(nom); }
    QObject *racine() const { return fenetre->fenetre(); }

    std::unique_ptr<FenetreQml> fenetre;
};

} // namespace quelso::test
