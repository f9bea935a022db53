/*
 * Hands each step of an import to the free function that does it, and passes the atelier itself on
 * to the two writers, which can thus reach the steps that a derived class overrides.
 */
#include "data/import/atelier_d_import.h"

#include "data/import/m3u_import.h"
#include "data/import/passes_de_confort.h"
#include "data/import/xtream_ecriture.h"

#include <utility>

namespace quelso {

void AtelierDuCatalogue::ecrireXtream(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape,
                                      ListesXtream &&listes) const
{
    // Qualified because the plain name would find this method and hide the free function.
    quelso::ecrireXtream(db, source, stage, etape, std::move(listes), *this);
}

void AtelierDuCatalogue::importerM3u(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape) const
{
    importM3u(db, source, stage, etape, *this);
}

void AtelierDuCatalogue::passesDeConfort(TorvDb &db, Etape &etape, qint64 sourceId, TrousDuVerrou &trous) const
{
    passesDeConfortApresImport(db, etape, sourceId, trous);
}

std::unique_ptr<TrousDuVerrou> AtelierDuCatalogue::nouveauxTrous() const { return std::make_unique<TrousDuVerrou>(); }

} // namespace quelso
