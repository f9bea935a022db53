#pragma once
// A catalogue file whose credentials are sealed under a key kept in memory,
// as start-up seals them under the secure store's key.
#include "core/ouvreur_secrets.h"
#include "platform/coffre_secret.h"
#include "support/oeuvres_de_test.h"

namespace quelso::test {

class AvecCatalogueScelle : public AvecCatalogue {
protected:
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        installerLeScellement(coffre_);
    }
    void TearDown() override
    {
        installerOuvreurDeSecrets(nullptr);
        AvecCatalogue::TearDown();
    }

    CoffreEnMemoire coffre_;
};

} // namespace quelso::test
