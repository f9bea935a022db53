// labels: unit
// The sentences made of import failure texts: the order of the rules, the
// HTTP client's own wording of a refused status and of each way a transport
// fails, both languages (never French in the English set) and both kinds of
// source. The real transport failures are fed to it by the M3U
// import tests.
#include "data/import/erreur_import.h"

#include <gtest/gtest.h>

using namespace quelso;

// Each row goes through messageErreurImport with its language and kind of source, and the whole
// sentence must match. Several texts fit two rules at once, and those rows fix which rule wins:
// "database is locked (timeout)" must give the internal error and not a timeout sentence, and a
// text holding both "connection error" and "status code of 503" must give the silent server and
// not HTTP 503.
TEST(MessageErreurImport, ReglesDansLeurOrdre)
{
    // Some expected sentences lack accents ("etre enregistre", "Verifiez", "repondu"). The
    // comparison is exact, so adding an accent on one side alone makes the test fail.
    const QString interne = QStringLiteral("Erreur interne de l'application, pas de votre abonnement. Le catalogue n'a "
                                           "pas pu etre enregistre ; relancez QUELSO et reessayez.");
    // Expected for a connection error whose cause matches no finer rule. The bare word "refused"
    // is not enough for the refused-connection sentence, which the rows below get from "connection
    // refused".
    const QString silence = QStringLiteral("Le serveur n'a pas répondu. Vérifiez l'adresse et vos identifiants.");
    // The rows fill %1 with the status. 421 and 429 share this sentence with 502, while 410 and
    // 418 get the refused-request one, so the choice does not follow the hundreds digit alone.
    const QString enPanne = QStringLiteral("Le serveur de votre fournisseur ne répond pas (HTTP %1). Ce n'est ni "
                                           "l'application ni vos identifiants : le panel est momentanément hors "
                                           "service. Réessayez plus tard.");
    // With xtream true the sentences speak of the panel, with false of the playlist: 418 gives "Le
    // panel a refusé la requête", 410 gives "La liste a refusé la requête". The rows for 401 and
    // 404 expect the panel wording even for a playlist.
    struct Cas {
        QString texte;
        const char *langue;
        bool xtream;
        QString attendu;
    };
    // Numbers are carried over from the text: "en 20 s" and "en 60 s" give sentences with 20 and
    // 60. The status is found by the exact lower-case words "status code of", so "Status Code Of
    // 404" drops to the generic playlist sentence, the same one an empty text gets.
    const std::vector<Cas> cas{
        {"database is locked (timeout)", "fr", true, interne},
        {"SQLITE_BUSY", "fr", false, interne},
        {"no such table: vod", "en", false,
         "Internal error of the app, not of your subscription. The catalog could not be saved; restart QUELSO and "
         "try again."},
        {"connection error avec h : refused, reponse refusee de h : status code of 503", "fr", true, silence},
        {"connection error (socket) avec h : handshake TLS impossible (SSL connect error)", "en", true,
         "The server did not respond. Check the address and your credentials."},
        // Each way a transport fails, as the HTTP client words it.
        {"connection error avec nulle.part : failed host lookup: 'nulle.part'", "fr", true,
         "Adresse introuvable : aucun serveur ne porte ce nom. Vérifiez l'adresse."},
        {"connection error avec nulle.part : failed host lookup: 'nulle.part'", "en", false,
         "Address not found: no server goes by this name. Check the address."},
        {"connection error (socket) avec nulle.part : recherche de nulle.part impossible (Name or service not known)",
         "en", true, "Address not found: no server goes by this name. Check the address."},
        {"connection error (socket) avec nulle.part : Résolution vide pour nulle.part", "fr", false,
         "Adresse introuvable : aucun serveur ne porte ce nom. Vérifiez l'adresse."},
        {"connection error (socket) avec 127.0.0.1 : Couldn't connect to server (connection refused, errno = 111)",
         "fr", false, "Connexion refusée par le serveur. Vérifiez l'adresse et le port."},
        {"connection error (socket) avec 127.0.0.1 : Couldn't connect to server (connection refused, errno = 111)",
         "en", true, "The server refused the connection. Check the address and the port."},
        {"receive timeout : aucun octet recu de 127.0.0.1 en 20 s", "en", true,
         "No answer from the server in 20 s. Try again later."},
        {"receive timeout : aucun octet recu de 127.0.0.1 en 60 s", "fr", false,
         "Le serveur n'a pas répondu en 60 s. Réessayez plus tard."},
        {"connection timeout : aucune connexion a 10.0.0.1 en 20 s", "en", true,
         "No connection to the server in 20 s. Check the address and your connection."},
        {"connection timeout : aucune connexion a 10.0.0.1 en 20 s", "fr", true,
         "Aucune connexion au serveur en 20 s. Vérifiez l'adresse et votre connexion."},
        {"Identifiants refusés par le panel.", "fr", true, "Identifiants refusés par le panel."},
        {"Identifiants refusés par le panel.", "en", true, "Credentials rejected by the panel."},
        {"reponse refusee de h : status code of 401", "fr", false, "Identifiants refusés par le panel."},
        {"reponse refusee de h : status code of 404", "fr", true,
         "Adresse introuvable sur ce serveur (HTTP 404). Vérifiez l'adresse du panel."},
        {"reponse refusee de h : status code of 404", "en", false,
         "Address not found on this server (HTTP 404). Check the panel address."},
        {"reponse refusee de h : status code of 429", "fr", false, enPanne.arg(429)},
        {"reponse refusee de h : status code of 421", "fr", true, enPanne.arg(421)},
        {"reponse refusee de h : status code of 502", "en", true,
         "Your provider's server is not responding (HTTP 502). This is neither the app nor your credentials: the "
         "panel is temporarily down. Try again later."},
        {"reponse refusee de h : status code of 410", "fr", false, "La liste a refusé la requête (HTTP 410)."},
        {"reponse refusee de h : status code of 410", "en", false,
         "The playlist server refused the request (HTTP 410)."},
        {"reponse refusee de h : status code of 418", "fr", true,
         "Le panel a refusé la requête (HTTP 418). Verifiez l'adresse du serveur et vos identifiants."},
        {"reponse refusee de h : status code of 418", "en", true,
         "The panel refused the request (HTTP 418). Check the server address and your credentials."},
        {"reponse refusee de h : Status Code Of 404", "fr", false, "Liste M3U invalide."},
        {"Réponse inattendue du panel (pas un objet JSON).", "fr", true, "Le panel n'a pas repondu comme attendu."},
        {"Réponse inattendue du panel (pas un objet JSON).", "en", true, "The panel did not answer as expected."},
        {"", "fr", false, "Liste M3U invalide."},
        {"", "en", false, "Invalid M3U playlist."},
    };
    for (const Cas &c : cas) {
        // All rows fail on the same source line, so the trace names the text and the language of
        // the row at fault.
        SCOPED_TRACE(c.texte.toStdString() + " / " + c.langue);
        // Both sides become UTF-8 std::string, so a failure prints readable sentences.
        EXPECT_EQ(messageErreurImport(c.texte, QString::fromUtf8(c.langue), c.xtream).toStdString(),
                  c.attendu.toStdString());
    }
}

// The detail keeps the technical text where messageErreurImport replaces it with advice. In
// English the known French phrases are translated around the host, the delay, the status and the
// transport's own message, which must come through unchanged.
TEST(MessageErreurImport, DetailsEnAnglaisSansToucherAuxNoms)
{
    // The left text is both the input and the expected French result. "Liste M3U vide." stands for
    // a text with no translation: it comes back as it is, even in English.
    const std::pair<const char *, const char *> cas[] = {
        {"receive timeout : aucun octet recu de 127.0.0.1 en 20 s", "receive timeout: no byte received from 127.0.0.1 in 20 s"},
        {"connection timeout : aucune connexion a panel.example en 20 s",
         "connection timeout: no connection to panel.example in 20 s"},
        {"connection error (socket) avec 127.0.0.1 : Transferred a partial file",
         "connection error (socket) with 127.0.0.1: Transferred a partial file"},
        {"connection error avec nulle.part : failed host lookup: 'nulle.part'",
         "connection error with nulle.part: failed host lookup: 'nulle.part'"},
        {"reponse refusee de h : status code of 503", "answer refused by h: status code of 503"},
        {"Identifiants refusés par le panel.", "Credentials rejected by the panel."},
        {"Liste M3U vide.", "Liste M3U vide."},
    };
    for (const auto &[francais, anglais] : cas) {
        EXPECT_EQ(detailErreurImport(QString::fromUtf8(francais), QStringLiteral("en")).toStdString(), anglais);
        // In French nothing may be rewritten: the same row must come back byte for byte.
        EXPECT_EQ(detailErreurImport(QString::fromUtf8(francais), QStringLiteral("fr")).toStdString(), francais);
    }
}
