/*
 * Resolves host names under a time limit, tests whether hosts accept a TCP connection, and keeps a
 * per-thread flag for the HTTP connection policy. Blocking work runs on detached threads that
 * share a small state object (lock, condition variable, outcome) with the caller, so a caller can
 * give up while the thread finishes alone. A reachability call starts one probe per address; each
 * probe resolves the host, then connects with a deadline common to the call. The asynchronous
 * variant runs the blocking one on a pool created at first use.
 */
#include "core/net.h"

#include "core/isolat_ponctuel.h"
#include "core/pool_reseau.h"

#include <QUrl>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace quelso {

namespace {

// One flag per thread, false when the thread starts: installing or removing the policy on one
// thread changes nothing on the others.
thread_local bool politiqueInstallee = false;

using Horloge = std::chrono::steady_clock;

// A family other than IPv4 or IPv6 leaves the zeroed buffer untouched and gives an empty string.
QString texteNumerique(const sockaddr *sa)
{
    char tampon[INET6_ADDRSTRLEN] = {};
    if (sa->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(sa)->sin_addr, tampon, sizeof tampon);
    else if (sa->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(sa)->sin6_addr, tampon, sizeof tampon);
    return QString::fromLatin1(tampon);
}

// What one look-up thread and its caller share: the caller may have gone when
// the look-up ends.
struct Recherche {
    // Guards the three fields below; both the look-up thread and the cancellation callback write
    // under it.
    std::mutex verrou;
    std::condition_variable signal;
    bool finie = false;
    bool abandon = false; // cancelled by the caller's token
    ResultatResolution resultat;
};

// Builds the result in a local and takes the lock only to publish it, so a slow getaddrinfo never
// delays the caller's timeout.
void chercher(const std::string &hote, int famille, const std::shared_ptr<Recherche> &r)
{
    addrinfo indices{};
    indices.ai_family = famille;
    // Without a socket type, getaddrinfo would list the same address once per type.
    indices.ai_socktype = SOCK_STREAM;
    addrinfo *liste = nullptr;
    const int code = getaddrinfo(hote.c_str(), nullptr, &indices, &liste);

    ResultatResolution resultat;
    if (code == 0) {
        for (addrinfo *a = liste; a; a = a->ai_next) {
            if (a->ai_family != AF_INET && a->ai_family != AF_INET6)
                continue;
            AdresseIp ip;
            // Copied because freeaddrinfo releases the list below; the family filter above
            // guarantees that the address fits a sockaddr_storage.
            std::memcpy(&ip.sockaddr, a->ai_addr, a->ai_addrlen);
            ip.longueur = a->ai_addrlen;
            ip.famille = a->ai_family;
            ip.texte = texteNumerique(a->ai_addr);
            resultat.adresses.push_back(ip);
        }
        freeaddrinfo(liste);
        resultat.issue = resultat.adresses.empty() ? ResultatResolution::Issue::aucune
                                                   : ResultatResolution::Issue::trouve;
    } else if (code == EAI_NONAME || code == EAI_NODATA || code == EAI_ADDRFAMILY || code == EAI_FAIL
               || code == EAI_AGAIN) {
        // The name exists nowhere (or not in this family): no address, not a failure.
        resultat.issue = ResultatResolution::Issue::aucune;
    } else {
        resultat.issue = ResultatResolution::Issue::echec;
        resultat.erreur = QString::fromLocal8Bit(gai_strerror(code));
    }

    std::lock_guard garde(r->verrou);
    r->resultat = std::move(resultat);
    r->finie = true;
    r->signal.notify_all();
}

} // namespace

ResultatResolution resoudre(const QString &hote, int famille, Duree delai, const JetonAnnulation *jeton)
{
    QString nom = hote;
    // An IPv6 literal comes from an address in brackets.
    if (nom.startsWith(u'[') && nom.endsWith(u']'))
        nom = nom.mid(1, nom.size() - 2);
    // The default result says `aucune`, so an empty name, or bare brackets, starts no thread.
    if (nom.isEmpty())
        return {};

    auto recherche = std::make_shared<Recherche>();
    quint64 numero = 0;
    if (jeton) {
        // The callback holds its own reference to the shared state, so it stays valid even if it
        // runs late.
        numero = jeton->surAnnulation([recherche] {
            std::lock_guard garde(recherche->verrou);
            recherche->abandon = true;
            recherche->signal.notify_all();
        });
    }
    // getaddrinfo cannot be interrupted: the thread is left to end by itself
    // when the caller stops waiting, and the process's exit waits for it.
    lancerIsolatPonctuel(QStringLiteral("torv-dns"),
                         [hoteStd = nom.toStdString(), famille, recherche] { chercher(hoteStd, famille, recherche); });

    ResultatResolution resultat;
    {
        // The condition is tested before sleeping, so a look-up or a cancellation that came first
        // is not missed. It is tested once more at the timeout: a result arriving just then still
        // counts.
        std::unique_lock attente(recherche->verrou);
        const bool fin = recherche->signal.wait_for(
            attente, delai, [&] { return recherche->finie || recherche->abandon; });
        // Cancellation wins even when the look-up has finished too.
        if (recherche->abandon)
            resultat.issue = ResultatResolution::Issue::annulee;
        else if (!fin)
            resultat.issue = ResultatResolution::Issue::delaiDepasse;
        else
            resultat = recherche->resultat;
    }
    // Done once the lock is released, since the callback takes that same lock.
    if (jeton)
        jeton->oublier(numero);
    return resultat;
}

// ---------------------------------------------------------------------------
// Connection policy

void TorvHttpOverrides::installer() { politiqueInstallee = true; }
void TorvHttpOverrides::retirer() { politiqueInstallee = false; }
bool TorvHttpOverrides::installees() { return politiqueInstallee; }

// Does not consult the thread's flag, so the policy applies whether or not it was installed here.
ClientHttp TorvHttpOverrides::createHttpClient(OptionsHttp options)
{
    return ClientHttp(std::move(options), true);
}

// ---------------------------------------------------------------------------
// Reachability

namespace {

// Gives -1 for an unknown scheme, which `joindre` rejects as a port.
int portParDefaut(const QString &schema)
{
    if (schema == u"http")
        return 80;
    if (schema == u"https")
        return 443;
    if (const servent *s = getservbyname(schema.toLatin1().constData(), "tcp"))
        return ntohs(static_cast<uint16_t>(s->s_port));
    return -1;
}

// Non-blocking connect bounded by `echeance`; closed at once.
bool connecter(const AdresseIp &ip, int port, Horloge::time_point echeance)
{
    // Works on a copy to fill in the port: the look-up passes no service, so the resolved address
    // carries none.
    sockaddr_storage cible = ip.sockaddr;
    if (cible.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in *>(&cible)->sin_port = htons(static_cast<uint16_t>(port));
    else
        reinterpret_cast<sockaddr_in6 *>(&cible)->sin6_port = htons(static_cast<uint16_t>(port));

    const int s = socket(cible.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    bool reussi = false;
    if (::connect(s, reinterpret_cast<sockaddr *>(&cible), ip.longueur) == 0) {
        reussi = true;
    } else if (errno == EINPROGRESS) {
        // The time left is computed again on each turn, so signals cannot stretch the limit: with
        // 1000 ms left and an interruption after 400, the next poll waits 600.
        for (;;) {
            const auto reste = std::chrono::duration_cast<Duree>(echeance - Horloge::now()).count();
            if (reste <= 0)
                break;
            pollfd p{s, POLLOUT, 0};
            const int n = ::poll(&p, 1, static_cast<int>(reste));
            if (n < 0 && errno == EINTR)
                continue;
            // A refused connection also wakes the poll; only SO_ERROR tells it from a successful
            // one. A timeout (n == 0) leaves `reussi` false.
            if (n == 1) {
                int erreur = 0;
                socklen_t l = sizeof erreur;
                reussi = getsockopt(s, SOL_SOCKET, SO_ERROR, &erreur, &l) == 0 && erreur == 0;
            }
            break;
        }
    }
    ::close(s);
    return reussi;
}

struct Sondage {
    std::mutex verrou;
    std::condition_variable signal;
    std::optional<bool> decision; // the first decision wins
    int enCours = 0;
};

// One probe: true when the host accepts a TCP connection.
bool joindre(const QString &adresse, const LimitesDeSondage &limites, Horloge::time_point echeance)
{
    const QUrl url(adresse);
    const QString hote = url.host();
    if (!url.isValid() || hote.isEmpty())
        return false;
    const int port = url.port(portParDefaut(url.scheme().toLower()));
    if (port <= 0)
        return false;

    // A look-up error counts as no address; a look-up that takes too long fails.
    ResultatResolution r = resoudre(hote, AF_INET, limites.resolution);
    // A timed-out first look-up is not retried. With the default limits, two look-ups take at most
    // 6 s of the 7, leaving 1 s to connect.
    if (r.issue == ResultatResolution::Issue::aucune || r.issue == ResultatResolution::Issue::echec)
        r = resoudre(hote, AF_UNSPEC, limites.resolution);
    if (r.issue != ResultatResolution::Issue::trouve)
        return false;
    // Only the first address is tried.
    return connecter(r.adresses.front(), port, echeance);
}

} // namespace

bool reseauJoignableBloquant(const QStringList &adresses, LimitesDeSondage limites)
{
    // With no probe to bring the count to zero, the wait below would last the whole limit.
    if (adresses.isEmpty())
        return false;
    const auto echeance = Horloge::now() + limites.total;
    auto sondage = std::make_shared<Sondage>();
    // Set before any thread starts: a probe that failed at once would otherwise find a wrong
    // count.
    sondage->enCours = static_cast<int>(adresses.size());
    for (const QString &adresse : adresses) {
        // A probe still running after the decision only ends by itself; the
        // process's exit waits for it.
        lancerIsolatPonctuel(QStringLiteral("torv-sonde"), [sondage, adresse, limites, echeance] {
            bool joint = false;
            // Every probe must reach the countdown below, even after an exception, or a total
            // failure would only show at the deadline.
            try {
                joint = joindre(adresse, limites, echeance);
            } catch (...) {
                joint = false;
            }
            std::lock_guard garde(sondage->verrou);
            if (joint && !sondage->decision)
                sondage->decision = true;
            // Only the last probe can decide false. With three addresses, two failures take the
            // count from 3 to 1 and decide nothing; a third gives false, a success gives true.
            if (--sondage->enCours == 0 && !sondage->decision)
                sondage->decision = false;
            sondage->signal.notify_all();
        });
    }
    std::unique_lock attente(sondage->verrou);
    sondage->signal.wait_until(attente, echeance, [&] { return sondage->decision.has_value(); });
    // No decision by the deadline counts as unreachable.
    return sondage->decision.value_or(false);
}

QFuture<bool> reseauJoignable(const QStringList &adresses, LimitesDeSondage limites)
{
    // Captures copies, because the task may run after the caller's arguments are gone.
    return surLePoolReseau<bool>([adresses, limites] { return reseauJoignableBloquant(adresses, limites); });
}

QThreadPool &poolReseau()
{
    // Created once, at the first call, and never deleted: QThreadPool's destructor, which waits
    // for its threads, does not run at exit.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("torv-reseau"));
        // A ninth simultaneous task queues until a thread is free.
        p->setMaxThreadCount(8);
        return p;
    }();
    return *pool;
}

} // namespace quelso
