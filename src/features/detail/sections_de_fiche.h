#pragma once
// What the lower sections of a record page show of a work's metadata: the
// cast row's people (the crew first: a film's directors, a series' creators)
// and the details cells, as the page's QML reads them.
#include "data/demandes/demandes_fiches.h"
#include "widgets/regles_fiche.h"

#include <QList>
#include <QVariantList>

namespace quelso {

struct SectionsDeLOeuvre {
    // [{ nom, photo, role }]
    QVariantList personnes;
    // [{ libelle, valeur }]
    QVariantList cellules;
};

// `serie` names the crew "Création" / "Created by" and the date "1re
// diffusion" / "First aired"; a film's are "Réalisation" / "Director" and
// "Sortie" / "Release date". `libelles` are the versions' labels, `pistes`
// the record's remembered tracks.
SectionsDeLOeuvre sectionsDeLOeuvre(bool francais, bool serie, const TmdbInfo &info,
                                    const QList<LibelleDeVersion> &libelles, const PistesMemorisees &pistes);

} // namespace quelso
