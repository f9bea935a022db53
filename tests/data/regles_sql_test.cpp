// labels: db
// The SQL functions of a catalogue connection apply the real naming rules.
#include "core/db.h"
#include "core/sql.h"
#include "support/dossier_temporaire.h"
#include "support/impression_qt.h"

#include <gtest/gtest.h>

using namespace quelso;

// Opens a real catalogue database and calls torv_fold and torv_saga from plain SQL, comparing the
// text or NULL that comes back with the expected keys.
class ReglesSql : public test::DossierTemporaire {};

TEST_F(ReglesSql, LePliageEtLaCleDeSagaSontCeuxDuNommage)
{
    auto db = TorvDb::open(chemin());
    auto &c = db->connexion();
    EXPECT_EQ(c.valeur(QStringLiteral("SELECT torv_fold('Éà');"))->texte(), QStringLiteral("ea"));
    EXPECT_EQ(c.valeur(QStringLiteral("SELECT torv_fold('Æther Œuvre');"))->texte(),
              QStringLiteral("aether oeuvre"));
    // The expected key loses the Ł altogether, while ó, ź and ą keep their base letters.
    EXPECT_EQ(c.valeur(QStringLiteral("SELECT torv_saga('Łódź Nocą');"))->texte(), QStringLiteral("odz noca"));
    // A title may have no saga key: the result is then SQL NULL, not an empty string.
    EXPECT_TRUE(c.valeur(QStringLiteral("SELECT torv_saga('The Big Sky');"))->estNul());
}
