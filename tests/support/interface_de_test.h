#pragma once
// The ground of the screen tests: the program's fonts registered once, the
// interface in French and in mouse mode before each test and after it.
#include "app/reglages_interface.h"
#include "design/polices.h"
#include "platform/focus_crochets_gui.h"

#include <QString>
#include <gtest/gtest.h>

namespace quelso::test {

class AvecInterface : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        langue("fr");
        ModeTelecommande::definir(false);
    }
    void TearDown() override { langue("fr"); }
    static void langue(const char *code)
    {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
    }
};

} // namespace quelso::test
