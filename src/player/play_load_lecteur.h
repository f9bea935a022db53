#pragma once
// The playback service plays the catalogue's play load as it is.
#include "data/models.h"

namespace quelso {

using PlayLoadLecteur = PlayLoad;

} // namespace quelso
