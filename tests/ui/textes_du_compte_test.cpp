// labels: unit
// The account's errors and the sync's clock warning and notes, stored in
// French as the account and sync services word them (and as older versions
// stored them), said on the account page in the viewer's language; a text the
// tables do not word stays as it is.
#include "widgets/textes_du_compte.h"

#include <gtest/gtest.h>

using namespace quelso;

namespace {

// Translation works from the stored sentence itself: its wording is recognised and its changing
// parts, such as a number of minutes, a server code or a profile name, are carried into the
// English text. The name in the table contains parentheses, to show that they pass through intact.
TEST(TextesDuCompte, MessagesDeSynchroDansLesDeuxLangues)
{
    struct Cas {
        const char16_t *stocke;
        const char16_t *anglais;
    };
    // The French column is matched as stored, character by character, with straight and
    // typographic apostrophes both present. Tidying a spelling here would test a different text.
    // The guillemets around the profile name become English quotation marks.
    const Cas cas[] = {
        {u"L'heure de cet appareil est fausse (16 min d'écart avec le serveur) : la synchronisation peut se tromper.",
         u"This device's clock is wrong (16 min off the server's): sync may go wrong."},
        {u"Le profil « Léa (salon) » a été supprimé sur un autre appareil, mais c'est le seul de cet appareil-ci et il "
         u"porte votre historique : il a été conservé et sera rétabli partout. Créez un autre profil ici avant de le "
         u"supprimer.",
         u"The profile “Léa (salon)” was deleted on another device, but it is the only one on this device and holds "
         u"your history: it was kept and will be restored everywhere. Create another profile here before deleting it."},
        {u"Le compte porte plus de catégories masquées qu il ne peut en garder : 3 décision(s), les plus anciennes, ont "
         u"été écartées sur le serveur. Elles restent appliquées sur les appareils qui les ont posées.",
         u"The account holds more hidden categories than it can keep: 3 decision(s), the oldest, were dropped on the "
         u"server. They still apply on the devices that made them."},
        {u"Beaucoup de catégories masquées sur cet appareil : les 50 décisions les plus anciennes ne sont pas "
         u"synchronisées (400 au maximum par abonnement). Elles restent appliquées ici.",
         u"Many hidden categories on this device: the 50 oldest decisions are not synced (400 at most per "
         u"subscription). They still apply here."},
        {u"Serveur injoignable.", u"Server unreachable."},
        {u"Serveur injoignable. Vérifiez l\u2019adresse et votre connexion.",
         u"Server unreachable. Check the address and your connection."},
        {u"Erreur interne de l'application (base de donnees), pas du serveur.",
         u"Internal error of the app (database), not of the server."},
        {u"Erreur du serveur (code 503).", u"Server error (code 503)."},
        {u"Une note que les tables ne connaissent pas.", u"Une note que les tables ne connaissent pas."},
        {u"", u""},
    };
    for (const Cas &k : cas) {
        const QString stocke = QString::fromUtf16(k.stocke);
        // The second argument is true for a French viewer, who gets the stored text back
        // unchanged.
        EXPECT_EQ(texteDuCompte(stocke, true), stocke);
        // For the unknown note and the empty string both columns are the same: a text without a
        // match is returned as it is, even to an English viewer.
        EXPECT_EQ(texteDuCompte(stocke, false), QString::fromUtf16(k.anglais)) << stocke.toStdString();
    }
}

} // namespace
