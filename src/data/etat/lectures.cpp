/*
 * Defines two container entries: a gate that depends on nothing, and a search worker opened on the
 * database folder.
 */
#include "data/etat/lectures.h"

#include "data/etat/entrees.h"

namespace quelso {

const Fournisseur<PorteDesLectures> porteDesLecturesProvider{
    "porteDesLecturesProvider", [](Creation &) { return std::make_shared<PorteDesLectures>(); }};

const Fournisseur<LectureIsolee> rechercheIsoleeProvider{
    "rechercheIsoleeProvider", [](Creation &c) {
        std::shared_ptr<LectureIsolee> lecture = LectureIsolee::ouvrir(c.regarder(dbDirProvider));
        // The closure's own shared_ptr keeps the worker alive until this call.
        c.aLaDisposition([lecture] { lecture->fermer(); });
        return lecture;
    }};

} // namespace quelso
