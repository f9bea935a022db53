// labels: unit net
#include "core/journal.h"
#include "core/journal_masque.h"
#include "data/import/xtream_client.h"
#include "support/journal_de_test.h"
#include "support/panel_xtream.h"

#include <gtest/gtest.h>

using namespace quelso;

namespace {

struct Cas {
    const char *nom;
    QStringList chaines;
    QStringList identifiants;
    QString ligne;
    QString attendu;
};

TEST(MasqueJournal, JetonsDeQuatreChiffresOuVides)
{
    // FNV-1a over the trimmed, lower-cased UTF-16 code units, low 16 bits.
    EXPECT_EQ(MasqueJournal::jeton("nom", " Jean "), "<nom 87ff>");
    EXPECT_EQ(MasqueJournal::jeton("hote", "PANEL.example"), "<hote 53e5>");
    EXPECT_EQ(MasqueJournal::jeton("titre", "é"), "<titre 6c44>");
    EXPECT_EQ(MasqueJournal::jeton("titre", "   "), "<titre>");
}

TEST(MasqueJournal, LignesMasquees)
{
    const QString jean = "<nom 87ff>";
    const QString film = "<titre 8720>";
    const QString panel = "<hote 53e5>";
    const std::vector<Cas> cas = {
        {"nom entre guillemets", {}, {}, "profil «Jean» entre", "profil « " + jean + " » entre"},
        {"un jeton par nom", {}, {}, "«jean» puis « JEAN »", "« " + jean + " » puis « " + jean + " »"},
        {"adresse avec chemin", {}, {}, "ouvre http://panel.example:8080/live/u/p/1.ts maintenant",
         "ouvre http://" + panel + "/… maintenant"},
        {"adresse sans chemin, requete perdue", {}, {}, "(https://panel.example/?username=u&password=p)",
         "(https://" + panel + ")"},
        {"adresse illisible", {}, {}, "x git+ssh://%zz", "x url://" + MasqueJournal::jeton("hote", "git+ssh://%zz")},
        {"ancre=", {}, {}, "fiche (ancre=Le Film)", "fiche (ancre=" + film + ")"},
        {"titre cite vide", {}, {}, "ancre \"\", suite", "ancre \"<titre>\", suite"},
        {"titre cite puis ancre nue", {}, {}, "ancre \"Le Film\", ancre Le Film",
         "ancre \"" + film + "\", ancre " + film},
        {"panel muet", {}, {}, "loadEpisodes: panel muet pour \"Le Film\"", "loadEpisodes: panel muet pour \"" + film + "\""},
        {"telechargement termine", {}, {}, "telechargement termine: Le Film (1200 octets)",
         "telechargement termine: " + film + " (1200 octets)"},
        {"telechargement ECHEC", {}, {}, "telechargement ECHEC: Le Film -> disque plein",
         "telechargement ECHEC: " + film + " -> disque plein"},
        {"hote=", {}, {}, "panel: ECHEC hote=panel.example code=404", "panel: ECHEC hote=" + panel + " code=404"},
        {"echec de resolution", {}, {}, "Failed host lookup: 'panel.example'", "Failed host lookup: '" + panel + "'"},
        // Private strings: 3 characters ignored, 4 with a letter used; 7 digits
        // ignored, 8 used; any case gives the same token.
        {"3 caracteres ignores", {"abc"}, {}, "abc", "abc"},
        {"4 avec une lettre", {"abcd"}, {}, "x ABCD y", "x " + MasqueJournal::jeton("masque", "abcd") + " y"},
        {"7 chiffres ignores", {"1234567"}, {}, "n=1234567", "n=1234567"},
        {"8 chiffres", {"12345678"}, {}, "n=12345678,", "n=" + MasqueJournal::jeton("masque", "12345678") + ","},
        {"chiffres colles a une lettre", {"12345678"}, {}, "a12345678 123456789", "a12345678 123456789"},
        {"hote prive en majuscules", {"panel.example"}, {}, "vers PANEL.EXAMPLE", "vers " + panel},
        {"blanc: masque", {"mon salon"}, {}, "Mon Salon", MasqueJournal::jeton("masque", "mon salon")},
        // Credentials: any length, always the fixed token, never a hash.
        {"nom d utilisateur de 3 lettres", {}, {"bob"}, "user Bob connecte", "user <masque> connecte"},
        {"code de 4 chiffres", {}, {"1234"}, "code=1234 x91234 1234", "code=<masque> x91234 <masque>"},
        {"identifiant plus long d abord", {"secret.example"}, {"secret"}, "secret.example et secret",
         MasqueJournal::jeton("hote", "secret.example") + " et <masque>"},
        // A credential is a whole word: never cut out of another word.
        {"identifiant dans un mot", {}, {"pare", "ente"}, "release:parente PARE-ente",
         "release:parente <masque>-<masque>"},
        {"un jeton deja ecrit reste entier", {}, {"e", "87"}, "«Jean» e 87",
         "« " + jean + " » <masque> <masque>"},
    };
    for (const Cas &c : cas) {
        const MasqueJournal masque(c.chaines, c.identifiants);
        EXPECT_EQ(masque.ligne(c.ligne), c.attendu) << c.nom;
    }
}

TEST(MasqueJournal, ListeTrieeEtDedoublee)
{
    const MasqueJournal masque({" abcd ", "abcdef", "abcd", "ab", "   "}, {"Bob", "bob", ""});
    QStringList valeurs;
    for (const auto &e : masque.entrees())
        valeurs << e.valeur + (e.remplacement == MasqueJournal::kJetonIdentifiant ? "*" : "");
    EXPECT_EQ(valeurs, QStringList({"abcdef", "abcd", "Bob*"}));
}

// A real log written by the panel client over loopback keeps, once masked,
// no host, user name or password of its source.
class JournalDuPanel : public test::AvecJournal {};

TEST_F(JournalDuPanel, MasqueNeLaisseRienDeLaSource)
{
    test::PanelXtreamLocal panel;
    panel.repondre("", R"({"user_info":{"auth":0}})");
    panel.repondre("get_live_categories", R"({"erreur":"non"})");
    // The panel is named, so that its host is a word the log could carry.
    const QString serveur = panel.base().replace("127.0.0.1", "localhost");
    const QString utilisateur = "zoe";
    const QString motDePasse = "7391";
    XtreamClient client(serveur, utilisateur, motDePasse);
    EXPECT_THROW(client.handshake(), XtreamException);
    EXPECT_TRUE(client.liveCategories().isEmpty());
    EXPECT_THROW(client.vodStreams(), ErreurHttp);
    // What other parts write about the same source.
    torvJournal("lecture: ouverture " + serveur + "/live/" + utilisateur + "/" + motDePasse + "/12.ts");
    torvJournal("source: zoe sur localhost, code 7391");

    const QStringList lignes = journal();
    ASSERT_GE(lignes.size(), 5);
    ASSERT_TRUE(lignes.join('\n').contains("panel: identifiants refuses hote=localhost"));
    const MasqueJournal masque({"localhost", utilisateur}, {utilisateur, motDePasse});
    for (const QString &ligne : lignes) {
        const QString masquee = masque.ligne(ligne);
        EXPECT_FALSE(masquee.contains("localhost", Qt::CaseInsensitive)) << masquee.toStdString();
        EXPECT_FALSE(masquee.contains(utilisateur, Qt::CaseInsensitive)) << masquee.toStdString();
        EXPECT_FALSE(masquee.contains(motDePasse)) << masquee.toStdString();
    }
    EXPECT_EQ(masque.ligne(lignes.last()), "source: <masque> sur <masque 773a>, code <masque>");
}

} // namespace
