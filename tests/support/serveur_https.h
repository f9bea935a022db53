#pragma once
// A real HTTPS server on the loopback interface whose certificate, made at
// start, is signed by itself: no client that checks certificates trusts it.
#include "support/serveur_http.h"

namespace quelso::test {

class ServeurHttpsNonReconnu : public ServeurHttpLocal {
public:
    ServeurHttpsNonReconnu();
};

} // namespace quelso::test
