/*
 * Holds one replaceable opener for the whole process: courant() hands out what installe() holds,
 * and remplacer() destroys the previous object, so a reference taken earlier must not be kept
 * across it.
 */
#include "platform/ouvreur_de_liens_gui.h"

#include <QDesktopServices>

namespace quelso {

namespace {
std::unique_ptr<OuvreurDeLiens> &installe()
{
    static std::unique_ptr<OuvreurDeLiens> ouvreur = std::make_unique<OuvreurDeLiens>();
    return ouvreur;
}
} // namespace

bool OuvreurDeLiens::ouvrir(const QUrl &adresse) { return QDesktopServices::openUrl(adresse); }

OuvreurDeLiens &OuvreurDeLiens::courant() { return *installe(); }

void OuvreurDeLiens::remplacer(std::unique_ptr<OuvreurDeLiens> autre)
{
    installe() = autre ? std::move(autre) : std::make_unique<OuvreurDeLiens>();
}

} // namespace quelso
