/*
 * Keeps one category id in the database's key-value notes; an empty one reads as nothing and is
 * not written.
 */
#include "data/categorie_du_fil.h"

#include "core/db.h"

namespace quelso {

std::optional<QString> torvDerniereCategorieDuFil(const TorvDb &db)
{
    auto valeur = db.kvEcritParLeFil();
    if (!valeur || valeur->isEmpty())
        return std::nullopt;
    return valeur;
}

void torvRetenirCategorieRegardee(TorvDb &db, const Channel &chaine)
{
    if (chaine.catId && !chaine.catId->isEmpty())
        db.ecrireKvAuCarnet(*chaine.catId);
}

} // namespace quelso
