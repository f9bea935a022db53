#pragma once
// Network reachability and the connection policy of HTTP clients.
#include "core/http_client.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <sys/socket.h>

#include <vector>

namespace quelso {

// How the HTTP clients of an execution context open their connections: 6 s to
// connect, IPv4 addresses first and then any family, "Résolution vide pour "
// and the host when a name has no address, standard certificate checks (through
// a proxy: a plain connection to it, then an end-to-end TLS tunnel).
// Each execution context (thread) installs it for itself; clients created on a
// thread that has not keep libcurl's defaults.
class TorvHttpOverrides {
public:
    static constexpr Duree delaiConnexion{6000};

    static void installer();
    static void retirer();
    static bool installees();

    // A client that follows the policy, wherever it is created.
    static ClientHttp createHttpClient(OptionsHttp options = {});
};

struct LimitesDeSondage {
    Duree resolution{3000}; // each look-up of a probe
    Duree total{7000};      // the whole call (3 s x 2 + 1 s)
};

// True as soon as the host of one address accepts a TCP connection (on the
// address's port, else its scheme's); false when all fail or when the overall
// limit passes. An empty list gives false without any network activity.
// Blocks at most `limites.total`.
bool reseauJoignableBloquant(const QStringList &adresses, LimitesDeSondage limites = {});
// The same on the network pool, for the interface thread.
QFuture<bool> reseauJoignable(const QStringList &adresses, LimitesDeSondage limites = {});

// One resolved address.
struct AdresseIp {
    sockaddr_storage sockaddr{};
    socklen_t longueur = 0;
    QString texte; // numeric form, without brackets
    int famille = AF_UNSPEC;
};

struct ResultatResolution {
    enum class Issue { trouve, aucune, delaiDepasse, echec, annulee };
    Issue issue = Issue::aucune;
    std::vector<AdresseIp> adresses;
    QString erreur; // the resolver's text when it failed otherwise than "no such name"
};

// Looks `hote` up in `famille` (AF_INET, AF_UNSPEC...) within `delai`. A name
// that does not exist gives `aucune`, not `echec`. The look-up runs on a thread
// of its own, so a resolver that hangs only costs that thread.
ResultatResolution resoudre(const QString &hote, int famille, Duree delai,
                            const JetonAnnulation *jeton = nullptr);

} // namespace quelso
