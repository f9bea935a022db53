#pragma once
// The container's entries for playback launches and search: the one launch
// gate of the run, and the search worker "torv-lecture".
#include "data/demandes/porte_des_lectures.h"
#include "data/etat/conteneur.h"
#include "data/recherche/lecture_isolee.h"

namespace quelso {

// The launch gate every screen shares.
extern const Fournisseur<PorteDesLectures> porteDesLecturesProvider;
// The search worker on the database folder, started at its first read and
// closed with the container. Without a folder, or when the worker cannot be
// started, reading it fails: the search screen then uses its fallback.
extern const Fournisseur<LectureIsolee> rechercheIsoleeProvider;

} // namespace quelso
