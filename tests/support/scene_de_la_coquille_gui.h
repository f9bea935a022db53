#pragma once
// The shell in a real window, as the program composes it, with the five tab
// routes showing a small test page: each page owns a ticking timer, counts the
// data changes its tab lets through, its size changes and the tab's hooks, and
// carries two focusable elements ("haut" and "bas"). The window's frame clock
// drives the "after this frame" steps; the log goes to the test's folder.
#include "app/redirection.h"
#include "app/router.h"
#include "support/fenetre_qml_gui.h"
#include "support/journal_de_test.h"

#include <QPointer>

#include <memory>

namespace quelso::test {

class SceneDeLaCoquille : public AvecJournal
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the window at `largeur` × `hauteur`, at "/" unless told otherwise;
    // with `salon`, in the living-room display the settings ask for.
    void ouvrir(double largeur = 1180, double hauteur = 740, bool salon = false);
    FenetreQml &fenetre() { return *m_fenetre; }
    static TorvRouteur &routeur() { return *TorvRouteur::instance(); }
    // A branch's navigator (null while not built) and its top page.
    QQuickItem *navigateur(int branche) const;
    QQuickItem *page(int branche) const;
    int entier(QQuickItem *objet, const char *nom) const;
    // Raises the value every test page listens to.
    void changerLaSource(int valeur);
    // Lets the 120 ms entrance and a few frames pass.
    static void laisserPoser();

    std::unique_ptr<FenetreQml> m_fenetre;
};

} // namespace quelso::test
