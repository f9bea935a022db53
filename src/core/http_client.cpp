/*
 * Runs HTTP requests over libcurl, with one multi handle per exchange, and reports failures as
 * ErreurHttp. ClientHttp::ouvrir builds the address, sets the exchange up, drives it until the
 * final headers and follows redirections itself; the FluxHttp it returns then pulls the body chunk
 * by chunk. ClientHttp::executer drains such a stream and decodes it, and lancer does the same on
 * the network pool. The state of one exchange lives in FluxHttp::Etat, which libcurl's callbacks
 * fill while piloter runs. A cancellation token, whose state other threads may share, wakes that
 * loop and makes it throw.
 */
#include "core/http_client.h"

#include "core/masque_des_secrets.h"
#include "core/net.h"
#include "core/sans_connexion.h"
#include "core/pool_reseau.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <map>
#include <mutex>

namespace quelso {

namespace {

using Horloge = std::chrono::steady_clock;

// Five redirections are followed; the answer to the sixth exchange throws if it redirects again.
constexpr int kRedirectionsMax = 5;
// Longest wait between two looks at the clocks of a transfer; cancellation
// does not wait for it (the token wakes the transfer).
constexpr Duree kPasDeSurveillance{100};
// Received bytes held for a reader that has not taken them: beyond this the
// transfer pauses, so a fast server never fills memory with a large body.
constexpr qsizetype kTamponMax = 1024 * 1024;
// libcurl's own connect time-out, named in texts when no other is set.
constexpr Duree kDelaiConnexionCurl{300000};

void initialiserCurl()
{
    // Two threads may send their first request together, and libcurl's global set-up has to be
    // complete before either makes a handle.
    static std::once_flag fait;
    std::call_once(fait, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Each thread keeps its connections and name look-ups between requests, so the
// requests of one worker to one server reuse their connection. A thread's
// cache is used by that thread only and needs no lock.
struct PartageDuFil {
    CURLSH *partage = nullptr;
    PartageDuFil()
    {
        initialiserCurl();
        partage = curl_share_init();
        curl_share_setopt(partage, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(partage, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(partage, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~PartageDuFil() { curl_share_cleanup(partage); }
};

CURLSH *partageDuFil()
{
    // Built at the thread's first request and destroyed when the thread ends. The share has no
    // lock functions, so a stream opened on a thread must be read and released on that thread,
    // before it ends.
    thread_local PartageDuFil partage;
    return partage.partage;
}

QString secondes(Duree d)
{
    // 1500 ms is written "1.500" and cut to "1.5"; 10000 ms goes from "10.000" to "10." and then
    // "10". The point stops the loop, which is why the zero of "10" stays.
    QString texte = QString::number(static_cast<double>(d.count()) / 1000.0, 'f', 3);
    while (texte.endsWith(u'0'))
        texte.chop(1);
    if (texte.endsWith(u'.'))
        texte.chop(1);
    return texte;
}

bool egauxSansCasse(QByteArrayView a, QByteArrayView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

std::optional<QByteArray> chercherEntete(const EntetesHttp &entetes, QByteArrayView nom)
{
    // The first header of that name wins when the server sent several; the caller gets a copy of
    // its value.
    for (const auto &[n, v] : entetes)
        if (egauxSansCasse(n, nom))
            return v;
    return std::nullopt;
}

bool estAbsolue(const QString &chemin)
{
    return chemin.startsWith(u"http://", Qt::CaseInsensitive) || chemin.startsWith(u"https://", Qt::CaseInsensitive);
}

QString composerAdresse(const QString &base, const RequeteHttp &requete)
{
    // A full address in the request ignores the base. Otherwise the two are joined as they stand,
    // with no slash added: base "/api" and path "v1" would give "/apiv1".
    QString adresse = estAbsolue(requete.chemin) ? requete.chemin : base + requete.chemin;
    if (requete.parametres.isEmpty())
        return adresse;
    QString requeteTexte;
    for (const auto &[cle, valeur] : requete.parametres) {
        if (!requeteTexte.isEmpty())
            requeteTexte += u'&';
        // Both sides are escaped, so an "&" or "=" inside a value cannot be read as a separator.
        requeteTexte += encoderComposante(cle) + u'=' + encoderComposante(valeur);
    }
    // The path may carry a query of its own: "/liste?a=1" with page=2 gives "/liste?a=1&page=2",
    // while "/liste" gives "/liste?page=2".
    return adresse + (adresse.contains(u'?') ? u'&' : u'?') + requeteTexte;
}

// Addresses as providers write them may hold blanks or accented letters: after
// the authority, every byte that may not stand in an address is escaped (what
// is already escaped stays as it is).
QByteArray adresseEchappee(const QString &adresse)
{
    const QByteArray octets = adresse.trimmed().toUtf8();
    const qsizetype schema = octets.indexOf("://");
    // The search starts after "://" so that its two slashes are not taken for the start of the
    // path. Without a scheme, the whole text is treated as path.
    const qsizetype debutChemin = schema < 0 ? 0 : octets.indexOf('/', schema + 3);
    if (debutChemin < 0)
        return octets;
    QByteArray resultat = octets.left(debutChemin);
    static const QByteArray interdits = QByteArrayLiteral("\"<>\\^`{|}");
    for (qsizetype i = debutChemin; i < octets.size(); ++i) {
        const auto o = static_cast<unsigned char>(octets[i]);
        // The upper bound takes in each byte of a non-ASCII character: "/a b/é" becomes
        // "/a%20b/%C3%A9". "%" is not in the list, so an existing "%20" is not escaped twice. The
        // padding keeps two digits for small values: a tab gives "%09".
        if (o <= 0x20 || o >= 0x7F || interdits.contains(static_cast<char>(o)))
            resultat += '%' + QByteArray::number(o, 16).toUpper().rightJustified(2, '0');
        else
            resultat += static_cast<char>(o);
    }
    return resultat;
}

// The request's headers over the client's, a later name replacing an earlier one.
EntetesHttp fusionner(const EntetesHttp &parDefaut, const EntetesHttp &propres)
{
    EntetesHttp resultat;
    auto poser = [&](const QPair<QByteArray, QByteArray> &e) {
        for (auto &existant : resultat)
            if (egauxSansCasse(existant.first, e.first)) {
                // Only the value changes: the place and the spelling of the name stay those of the
                // first entry. A default "User-Agent: a" and a request's "user-agent: b" give
                // "User-Agent: b". Two entries of one name inside the same list also collapse to
                // the last value.
                existant.second = e.second;
                return;
            }
        resultat.append(e);
    };
    for (const auto &e : parDefaut)
        poser(e);
    for (const auto &e : propres)
        poser(e);
    return resultat;
}

struct PartiesUrl {
    QString schema;
    QString hote;
    QString utilisateur; // only kept to rebuild a proxy address
    QString motDePasse;
    int port = -1; // the scheme's when the address has none
    bool portExplicite = false;
    // True only when the address was parsed and gave a host; the other fields mean nothing before
    // that.
    bool valide = false;
};

// Splits an address with libcurl's own parser, so that the checks made here and the transfer read
// it the same way. With no flags, the scheme must be written and be one libcurl supports. An
// address that cannot be parsed gives the default parts, with `valide` false.
PartiesUrl decouper(const QString &adresse, unsigned drapeaux)
{
    PartiesUrl parties;
    CURLU *u = curl_url();
    if (curl_url_set(u, CURLUPART_URL, adresse.toUtf8().constData(), drapeaux) == CURLUE_OK) {
        auto lire = [&](CURLUPart partie, unsigned options = 0) {
            char *texte = nullptr;
            QString valeur;
            // A part the address lacks is reported as an error and becomes the empty text. The
            // string belongs to the caller and goes back through curl_free, which accepts null.
            if (curl_url_get(u, partie, &texte, options) == CURLUE_OK && texte)
                valeur = QString::fromUtf8(texte);
            curl_free(texte);
            return valeur;
        };
        parties.schema = lire(CURLUPART_SCHEME).toLower();
        parties.hote = lire(CURLUPART_HOST);
        parties.utilisateur = lire(CURLUPART_USER);
        parties.motDePasse = lire(CURLUPART_PASSWORD);
        bool ok = false;
        // Asked with the default-port option, libcurl fills in the scheme's port: 80 for http, 443
        // for https. The second query below leaves the option out, so its text is empty unless the
        // address itself writes a port.
        parties.port = lire(CURLUPART_PORT, CURLU_DEFAULT_PORT).toInt(&ok);
        if (!ok)
            parties.port = -1;
        parties.portExplicite = !lire(CURLUPART_PORT).isEmpty();
        parties.valide = !parties.hote.isEmpty();
    }
    curl_url_cleanup(u);
    return parties;
}

QString entreCrochets(const AdresseIp &ip)
{
    // Without brackets, the colons of an IPv6 address would run into the one before the port:
    // "::1" and port 80 must read "[::1]:80".
    return ip.famille == AF_INET6 ? u'[' + ip.texte + u']' : ip.texte;
}

// The proxy the environment gives for this address, libcurl's way: "http_proxy"
// (lower case only) for http, "https_proxy" for https, then "all_proxy", unless
// "no_proxy" names the host or one of its domains.
std::optional<QString> proxyDeLEnvironnement(const QString &schema, const QString &hote)
{
    auto variable = [](const char *nom) { return qEnvironmentVariable(nom).trimmed(); };
    // The lower-case name goes first, and the upper-case one counts only when it gives nothing. A
    // variable that is set but blank is treated as unset, here and for the proxy variables below.
    QString exclus = variable("no_proxy");
    if (exclus.isEmpty())
        exclus = variable("NO_PROXY");
    if (exclus == u"*")
        return std::nullopt;
    // The URL parser leaves an IPv6 host in brackets, while the exclusion list is compared with
    // the bare form.
    QString nom = hote.toLower();
    if (nom.startsWith(u'[') && nom.endsWith(u']'))
        nom = nom.mid(1, nom.size() - 2);
    for (QString entree : exclus.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
        entree = entree.toLower();
        while (entree.startsWith(u'.'))
            entree.remove(0, 1);
        // The dot in front of the entry keeps the match on whole labels: "exemple.fr" excludes
        // "api.exemple.fr" but not "monexemple.fr". Leading dots were removed above, so
        // ".exemple.fr" excludes the same hosts.
        if (!entree.isEmpty() && (nom == entree || nom.endsWith(u'.' + entree)))
            return std::nullopt;
    }
    QString proxy;
    if (schema == u"https") {
        proxy = variable("https_proxy");
        if (proxy.isEmpty())
            proxy = variable("HTTPS_PROXY");
    } else {
        proxy = variable("http_proxy");
    }
    if (proxy.isEmpty())
        proxy = variable("all_proxy");
    if (proxy.isEmpty())
        proxy = variable("ALL_PROXY");
    if (proxy.isEmpty())
        return std::nullopt;
    return proxy;
}

} // namespace

ErreurHttp erreurJsonIllisible(const QString &hote, const QString &detail)
{
    return ErreurHttp(GenreErreurHttp::unknown, hote,
                      QStringLiteral("reponse illisible de %1 : JSON invalide (%2)").arg(hote, detail));
}

bool estContenuJson(const std::optional<QByteArray> &typeDeContenu)
{
    if (!typeDeContenu)
        return false;
    // Parameters are cut off before comparing: "application/json; charset=utf-8" is tested as
    // "application/json". The suffix test takes in types such as "application/problem+json".
    QByteArray media = *typeDeContenu;
    const qsizetype pointVirgule = media.indexOf(';');
    if (pointVirgule >= 0)
        media.truncate(pointVirgule);
    media = media.trimmed().toLower();
    return media == "application/json" || media == "text/json" || media.endsWith("+json");
}

// The range from tab to carriage return also holds the vertical tab and the form feed, which JSON
// itself does not count as blanks.
bool estBlancAutourDuJson(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Gives the index of the first byte that is neither a blank nor part of a UTF-8 byte order mark.
// Marks and blanks may come in any order and number: a mark, a space and "{" give 4. A body made
// of nothing else gives its own size.
qsizetype debutDuJson(QByteArrayView corps)
{
    qsizetype i = 0;
    while (i < corps.size()) {
        if (corps.sliced(i).startsWith("\xEF\xBB\xBF"))
            i += 3;
        else if (estBlancAutourDuJson(corps[i]))
            ++i;
        else
            break;
    }
    return i;
}

std::optional<QJsonValue> decoderCorpsJson(QByteArray corps, const QString &hote)
{
    // Qt's reader is given the value from its first sign: it would skip one
    // more mark of its own, which the list reader would not.
    qsizetype fin = corps.size();
    while (fin > 0 && estBlancAutourDuJson(corps[fin - 1]))
        --fin;
    // On a body of blanks the two ends cross: for two spaces `fin` has come down to 0 while the
    // start is 2. The minimum brings the start back to 0, so the length passed below is 0 and not
    // negative.
    const qsizetype debut = std::min(debutDuJson(corps), fin);
    const QByteArray net = corps.sliced(debut, fin - debut);
    if (net.isEmpty())
        return std::nullopt; // an empty JSON answer is no value
    QJsonParseError erreur{};
    QJsonValue valeur;
    if (net.startsWith('{') || net.startsWith('[')) {
        const QJsonDocument document = QJsonDocument::fromJson(net, &erreur);
        // After a failed parse the document is null and this yields an empty array; the error test
        // further down throws before that value can leave the function.
        valeur = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    } else {
        // A bare value (text, number, true, null): Qt only reads it inside an array.
        const QJsonDocument document = QJsonDocument::fromJson('[' + net + ']', &erreur);
        // The body 42 is parsed as [42] and its first element taken back out.
        valeur = document.array().at(0);
    }
    if (erreur.error != QJsonParseError::NoError)
        throw erreurJsonIllisible(hote, erreur.errorString());
    return valeur;
}

// ---------------------------------------------------------------------------
// Errors

QString nomDuGenre(GenreErreurHttp genre)
{
    // With no default case, a compiler can point out a kind added to the enum and forgotten here.
    // `unknown` leaves the switch for the shared return, which also answers a value outside the
    // enum.
    switch (genre) {
    case GenreErreurHttp::connectionTimeout: return QStringLiteral("connectionTimeout");
    case GenreErreurHttp::sendTimeout: return QStringLiteral("sendTimeout");
    case GenreErreurHttp::receiveTimeout: return QStringLiteral("receiveTimeout");
    case GenreErreurHttp::badCertificate: return QStringLiteral("badCertificate");
    case GenreErreurHttp::badResponse: return QStringLiteral("badResponse");
    case GenreErreurHttp::cancel: return QStringLiteral("cancel");
    case GenreErreurHttp::connectionError: return QStringLiteral("connectionError");
    case GenreErreurHttp::unknown: break;
    }
    return QStringLiteral("unknown");
}

// The text goes through the mask here, so each place that builds an HTTP error gets it without
// asking. The host is stored apart, as given. `corpsCommence` records that the failure came once
// the answer's headers were in.
ErreurHttp::ErreurHttp(GenreErreurHttp genre, QString hote, QString texte, std::optional<int> statut,
                       bool corpsCommence)
    : Erreur(masquerSecrets(std::move(texte))), genre_(genre), hote_(std::move(hote)), statut_(statut),
      corpsCommence_(corpsCommence)
{
}

namespace {

// The texts hold the words the callers' messages look for ("connection",
// "timeout", "socket", "failed host lookup", "handshake", "status code of
// NNN"), and name the host only.
ErreurHttp erreurDeConnexion(const QString &hote, const QString &detail, bool corpsCommence = false)
{
    return ErreurHttp(GenreErreurHttp::connectionError, hote,
                      QStringLiteral("connection error (socket) avec %1 : %2").arg(hote, detail), std::nullopt,
                      corpsCommence);
}

ErreurHttp erreurDeDelaiDeConnexion(const QString &hote, Duree delai)
{
    return ErreurHttp(GenreErreurHttp::connectionTimeout, hote,
                      QStringLiteral("connection timeout : aucune connexion a %1 en %2 s").arg(hote, secondes(delai)));
}

ErreurHttp erreurDAnnulation(const QString &hote, const QString &raison)
{
    QString texte = QStringLiteral("requete vers %1 annulee (cancel)").arg(hote);
    if (!raison.isEmpty())
        texte += QStringLiteral(" : ") + raison;
    return ErreurHttp(GenreErreurHttp::cancel, hote, texte);
}

ErreurHttp erreurDeStatut(const QString &hote, int statut)
{
    return ErreurHttp(GenreErreurHttp::badResponse, hote,
                      QStringLiteral("reponse refusee de %1 : status code of %2").arg(hote).arg(statut), statut);
}

} // namespace

// ---------------------------------------------------------------------------
// Cancellation

struct JetonAnnulation::Etat {
    // Guards all the fields below; the wake-ups are called with it held.
    mutable std::mutex verrou;
    bool annule = false;
    QString raison;
    // Numbers start at 1 because surAnnulation returns 0 when it registered nothing.
    quint64 prochain = 1;
    std::map<quint64, std::function<void()>> reveils;
};

// The state is behind a shared pointer, so tokens that share it are cancelled together; it also
// lets the const methods change it.
JetonAnnulation::JetonAnnulation() : etat_(std::make_shared<Etat>()) {}

void JetonAnnulation::annuler(const QString &raison) const
{
    std::lock_guard garde(etat_->verrou);
    // The first cancellation wins: a later call neither changes the reason nor runs the wake-ups
    // again.
    if (etat_->annule)
        return;
    etat_->annule = true;
    etat_->raison = raison;
    // Under the lock: a transfer forgets its wake-up (under the same lock)
    // before it frees what the wake-up touches.
    for (const auto &[numero, reveil] : etat_->reveils)
        reveil();
}

bool JetonAnnulation::estAnnule() const
{
    std::lock_guard garde(etat_->verrou);
    return etat_->annule;
}

QString JetonAnnulation::raison() const
{
    std::lock_guard garde(etat_->verrou);
    return etat_->raison;
}

// Registers a wake-up and gives the number by which `oublier` removes it. The wake-up may run on
// the thread that cancels, under the token's lock: it has to be short and must not call the token,
// whose mutex is not recursive.
quint64 JetonAnnulation::surAnnulation(std::function<void()> reveil) const
{
    std::lock_guard garde(etat_->verrou);
    if (etat_->annule) {
        // Cancelled before registration: annuler will not go through the list again, so the
        // wake-up runs now. The 0 returned tells the caller that there is nothing to forget.
        reveil();
        return 0;
    }
    const quint64 numero = etat_->prochain++;
    etat_->reveils.emplace(numero, std::move(reveil));
    return numero;
}

void JetonAnnulation::oublier(quint64 numero) const
{
    // Taking the lock waits for a cancellation in progress, so once this returns the wake-up is
    // not running and will not run. An unknown number, 0 included, removes nothing.
    std::lock_guard garde(etat_->verrou);
    etat_->reveils.erase(numero);
}

// ---------------------------------------------------------------------------
// Requests and answers

RequeteHttp RequeteHttp::get(QString chemin, ParametresHttp parametres)
{
    RequeteHttp r;
    r.chemin = std::move(chemin);
    r.parametres = std::move(parametres);
    return r;
}

RequeteHttp RequeteHttp::postJson(QString chemin, const QJsonValue &corps)
{
    RequeteHttp r;
    r.methode = MethodeHttp::post;
    r.chemin = std::move(chemin);
    if (corps.isObject())
        r.corps = QJsonDocument(corps.toObject()).toJson(QJsonDocument::Compact);
    else if (corps.isArray())
        r.corps = QJsonDocument(corps.toArray()).toJson(QJsonDocument::Compact);
    else {
        // QJsonDocument writes only objects and arrays. A bare value is written inside an array
        // and the two brackets are cut off: true gives [true], then true.
        QByteArray enveloppe = QJsonDocument(QJsonArray{corps}).toJson(QJsonDocument::Compact);
        r.corps = enveloppe.mid(1, enveloppe.size() - 2);
    }
    // Held among the request's own headers, so fusionner lets it replace a Content-Type set on the
    // client.
    r.entetes.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    return r;
}

std::optional<QByteArray> ReponseHttp::entete(QByteArrayView nom) const { return chercherEntete(entetes, nom); }

// ---------------------------------------------------------------------------
// One exchange with one address (a redirection starts another)

struct FluxHttp::Etat {
    // What the exchange was asked
    QString hote;
    std::optional<JetonAnnulation> jeton;
    std::function<void(qint64, qint64)> surProgression;
    std::optional<Duree> delaiReception;
    std::optional<Duree> delaiEnvoi;
    std::optional<RequeteHttp::Lenteur> lenteur;
    // Kept for the time-out's text only; the limit itself is set on the libcurl handle. It shrinks
    // as the budget is spent, so the text names the delay that applied to this exchange.
    Duree delaiConnexion = kDelaiConnexionCurl;
    QByteArray adresse;
    // libcurl does not copy a body given by pointer: these bytes must stay in place and unchanged
    // while the handle lives.
    QByteArray corps;

    // libcurl
    CURLM *multi = nullptr;
    CURL *easy = nullptr;
    curl_slist *entetesEnvoyes = nullptr;
    curl_slist *connecterA = nullptr;
    quint64 numeroReveil = 0;

    // What came back
    QByteArray tampon;
    EntetesHttp entetesRecus;
    // Set by the blank line that closes a final answer; from then on `statut` and the received
    // headers no longer change.
    bool entetesFinies = false;
    int statut = 0;
    bool fini = false;
    CURLcode code = CURLE_OK;
    bool connecte = false;
    bool enPause = false;
    Horloge::time_point derniereActivite = Horloge::now();
    curl_off_t dernierEnvoi = 0;
    // -1 differs from each possible count, so the first report goes out even at 0 bytes.
    qint64 progressionSignalee = -1;

    ~Etat() { liberer(); }

    // Gives back what the exchange holds, on the normal end, on closing and on destruction after
    // an exception. Each field is reset once freed, so a second call does nothing. The status and
    // the headers stay readable.
    void liberer()
    {
        // First of all: the wake-up uses the multi handle from another thread, and must be gone
        // before that handle is freed.
        if (jeton && numeroReveil)
            jeton->oublier(numeroReveil);
        numeroReveil = 0;
        if (easy) {
            // libcurl wants the transfer out of the multi handle before either is cleaned up. The
            // two lists are freed last because the easy handle points to them without a copy.
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        if (multi) {
            curl_multi_cleanup(multi);
            multi = nullptr;
        }
        curl_slist_free_all(entetesEnvoyes);
        entetesEnvoyes = nullptr;
        curl_slist_free_all(connecterA);
        connecterA = nullptr;
    }

    // Called by libcurl for each header line. Returning a count other than the one received would
    // make it abort the transfer.
    static size_t recevoirEntete(char *donnees, size_t taille, size_t nombre, void *moi)
    {
        auto *etat = static_cast<Etat *>(moi);
        const size_t longueur = taille * nombre;
        etat->derniereActivite = Horloge::now();
        if (etat->entetesFinies) // trailers after a chunked body
            return longueur;
        const QByteArray ligne = QByteArray(donnees, static_cast<qsizetype>(longueur)).trimmed();
        if (ligne.isEmpty()) {
            long code = 0;
            curl_easy_getinfo(etat->easy, CURLINFO_RESPONSE_CODE, &code);
            // 1xx answers are followed by the real one.
            if (code >= 200) {
                etat->statut = static_cast<int>(code);
                etat->entetesFinies = true;
            }
        } else if (ligne.startsWith("HTTP/")) {
            // A status line opens a new answer, so the headers of an earlier one, a 1xx for
            // instance, are dropped.
            etat->entetesRecus.clear();
        } else if (const qsizetype deuxPoints = ligne.indexOf(':'); deuxPoints > 0) {
            // Cut at the first colon only, so a value may hold others, as an address with a port
            // does. Names are put in lower case; a line without a name is ignored.
            etat->entetesRecus.append({ligne.left(deuxPoints).trimmed().toLower(), ligne.mid(deuxPoints + 1).trimmed()});
        }
        return longueur;
    }

    static size_t recevoirCorps(char *donnees, size_t taille, size_t nombre, void *moi)
    {
        auto *etat = static_cast<Etat *>(moi);
        const size_t longueur = taille * nombre;
        // The size is tested before the bytes are added, so the buffer may pass the limit by one
        // delivery. Taking part of a delivery is not possible: libcurl would see it as a write
        // error.
        if (etat->tampon.size() >= kTamponMax) {
            etat->enPause = true; // libcurl hands these bytes again once resumed
            return CURL_WRITEFUNC_PAUSE;
        }
        etat->derniereActivite = Horloge::now();
        // The margin is 8 times 16 KiB, that is 128 KiB, the receive buffer size asked for in
        // ouvrir: a delivery of that size accepted just under the limit still fits without a new
        // allocation.
        if (etat->tampon.isEmpty()) // one allocation per chunk handed over, not a growing copy
            etat->tampon.reserve(kTamponMax + CURL_MAX_WRITE_SIZE * 8);
        etat->tampon.append(donnees, static_cast<qsizetype>(longueur));
        return longueur;
    }

    // libcurl calls it while it transfers: a cancelled token aborts there.
    static int progression(void *moi, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto *etat = static_cast<Etat *>(moi);
        return etat->jeton && etat->jeton->estAnnule() ? 1 : 0;
    }

    // Runs the transfer until `assez()` or its end. Throws on cancellation and
    // on the send and receive time-outs.
    template <typename Condition>
    void piloter(Condition assez)
    {
        for (;;) {
            if (jeton && jeton->estAnnule())
                throw erreurDAnnulation(hote, jeton->raison());
            int actifs = 0;
            curl_multi_perform(multi, &actifs);
            int restants = 0;
            while (CURLMsg *message = curl_multi_info_read(multi, &restants)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    // The result is read from the message and kept, because the message does not
                    // outlive the next calls on the multi handle. No exception is raised here:
                    // bytes already received must reach the reader before the failure does.
                    fini = true;
                    code = message->data.result;
                }
            }
            // Tested before the silences, so what the last pass brought in wins over a time-out
            // that fell due at the same moment.
            if (fini || assez())
                return;
            const Duree attente = surveiller(Horloge::now());
            // Returns as soon as a socket has something to do or curl_multi_wakeup is called; the
            // delay only bounds the wait when neither happens.
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(attente.count()), nullptr);
        }
    }

    // Watches the silences; gives how long to wait before looking again.
    Duree surveiller(Horloge::time_point maintenant)
    {
        if (!connecte) {
            // The pre-transfer time stays at zero until the connection and the handshakes are
            // done. The silences count from the first look that finds it set, so a slow connection
            // is not charged to the send or receive delay.
            curl_off_t pret = 0;
            curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pret);
            if (pret <= 0)
                return kPasDeSurveillance; // libcurl bounds the connection itself
            connecte = true;
            derniereActivite = maintenant;
        }
        curl_off_t envoye = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &envoye);
        // Bytes leaving are activity as well; those arriving are noted by the two receiving
        // callbacks.
        if (envoye != dernierEnvoi) {
            dernierEnvoi = envoye;
            derniereActivite = maintenant;
        }
        // Chooses which silence is measured. A GET has no body, so 0 >= 0 puts it under the
        // receive delay at once. A server may also answer before it has read the whole body, and
        // the wait is then for its bytes.
        const bool envoiFini = envoye >= corps.size() || entetesFinies || !tampon.isEmpty();
        const std::optional<Duree> delai = envoiFini ? delaiReception : delaiEnvoi;
        if (!delai)
            return kPasDeSurveillance;
        const auto silence = std::chrono::duration_cast<Duree>(maintenant - derniereActivite);
        if (silence >= *delai) {
            if (envoiFini)
                throw ErreurHttp(GenreErreurHttp::receiveTimeout, hote,
                                 QStringLiteral("receive timeout : aucun octet recu de %1 en %2 s")
                                     .arg(hote, secondes(*delai)),
                                 std::nullopt, entetesFinies);
            throw ErreurHttp(GenreErreurHttp::sendTimeout, hote,
                             QStringLiteral("send timeout : aucun octet envoye a %1 en %2 s").arg(hote, secondes(*delai)));
        }
        // Wakes when the delay falls due if that is near: with 10000 ms allowed and 9970 ms of
        // silence, the next look is in 30 ms. Earlier than that, the 100 ms step applies.
        return std::clamp(*delai - silence, Duree(1), kPasDeSurveillance);
    }

    // The failure of an exchange that libcurl ended with an error.
    ErreurHttp erreurDeFin(bool corpsCommence) const
    {
        const QString detail = QString::fromUtf8(curl_easy_strerror(code));
        auto avec = [&](GenreErreurHttp genre, const QString &texte) {
            return ErreurHttp(genre, hote, texte, std::nullopt, corpsCommence);
        };
        switch (code) {
        // An abort without a cancelled token falls through to the general error at the end.
        case CURLE_ABORTED_BY_CALLBACK:
            if (jeton && jeton->estAnnule())
                return erreurDAnnulation(hote, jeton->raison());
            break;
        case CURLE_OPERATION_TIMEDOUT: {
            // Left to libcurl: the connect time-out, and the low-speed limit
            // once the answer has begun.
            curl_off_t pret = 0;
            curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pret);
            // libcurl has one code for both limits. A pre-transfer time above zero means that the
            // connection was made, so the low-speed limit ended the transfer; otherwise it was the
            // connection that took too long.
            if (lenteur && pret > 0)
                return avec(GenreErreurHttp::receiveTimeout,
                            QStringLiteral("transfert trop lent depuis %1 : moins de %2 octet(s)/s pendant %3 s")
                                .arg(hote)
                                .arg(lenteur->octetsParSeconde)
                                .arg(secondes(lenteur->duree)));
            return erreurDeDelaiDeConnexion(hote, delaiConnexion);
        }
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            // The words "failed host lookup" are what sansConnexion searches for to tell an
            // unknown name. Both "%1" marks receive the host.
            return avec(GenreErreurHttp::connectionError,
                        QStringLiteral("connection error avec %1 : failed host lookup: '%1'").arg(hote));
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_CACERT_BADFILE:
            return avec(GenreErreurHttp::badCertificate,
                        QStringLiteral("handshake TLS refuse avec %1 : certificat non reconnu (%2)").arg(hote, detail));
        case CURLE_SSL_CONNECT_ERROR:
            return avec(GenreErreurHttp::connectionError,
                        QStringLiteral("connection error (socket) avec %1 : handshake TLS impossible (%2)")
                            .arg(hote, detail));
        case CURLE_COULDNT_CONNECT: {
            // A closed port answers at once: say so, a user reads it as a wrong port.
            long systeme = 0;
            // The libcurl code is the same for these causes, so the system's error number
            // separates them. The wordings added below are those sansConnexion recognises: change
            // them together.
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &systeme);
            if (systeme == ECONNREFUSED)
                return erreurDeConnexion(hote, detail + QStringLiteral(" (connection refused, errno = %1)").arg(systeme),
                                         corpsCommence);
            // No network at all reads apart from a server that is down.
            if (systeme == ENETUNREACH)
                return erreurDeConnexion(hote, detail + QStringLiteral(" (network is unreachable, errno = %1)").arg(systeme),
                                         corpsCommence);
            if (systeme == EHOSTUNREACH)
                return erreurDeConnexion(hote, detail + QStringLiteral(" (no route to host, errno = %1)").arg(systeme),
                                         corpsCommence);
            return erreurDeConnexion(hote, detail, corpsCommence);
        }
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_PROXY:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP3:
        case CURLE_QUIC_CONNECT_ERROR:
            return erreurDeConnexion(hote, detail, corpsCommence);
        default:
            break;
        }
        return avec(GenreErreurHttp::unknown, QStringLiteral("echec de la requete vers %1 : %2").arg(hote, detail));
    }

    void signalerProgression()
    {
        // Once the handle has been freed there is nothing left to ask libcurl.
        if (!surProgression || !easy)
            return;
        curl_off_t recus = 0;
        // libcurl also gives -1 when the server announced no length, so the listener must expect
        // it as a total.
        curl_off_t total = -1;
        curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &recus);
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        // Several reads may follow one another without new bytes; the listener is called only when
        // the count has moved. It runs on the thread that reads the stream, outside libcurl's
        // callbacks.
        if (recus == progressionSignalee)
            return;
        progressionSignalee = recus;
        surProgression(recus, total);
    }
};

// ---------------------------------------------------------------------------
// Stream

FluxHttp::FluxHttp(std::unique_ptr<Etat> etat) : etat_(std::move(etat)) {}
// Moving a stream moves the pointer and not the Etat, so the address libcurl holds for its
// callbacks stays valid. These members are defined here because unique_ptr needs the complete type
// to destroy it.
FluxHttp::FluxHttp(FluxHttp &&) noexcept = default;
FluxHttp &FluxHttp::operator=(FluxHttp &&) noexcept = default;
FluxHttp::~FluxHttp() = default;

// Valid after the end of the body too, since liberer leaves the status and headers in place;
// executer reads them at that point. A stream that has been moved from has no state and must not
// be asked.
int FluxHttp::statut() const { return etat_->statut; }
const EntetesHttp &FluxHttp::entetes() const { return etat_->entetesRecus; }
std::optional<QByteArray> FluxHttp::entete(QByteArrayView nom) const { return chercherEntete(etat_->entetesRecus, nom); }

qint64 FluxHttp::longueurAnnoncee() const
{
    bool ok = false;
    // A missing header becomes an empty text, which does not convert: the result is then -1, as
    // for a length that is not a number.
    const qint64 longueur = entete("content-length").value_or(QByteArray()).toLongLong(&ok);
    return ok ? longueur : -1;
}

// Gives the next bytes of the body, or nothing once it is complete. Each call empties the buffer,
// resumes the transfer if the buffer had filled, and otherwise waits for the first new bytes. It
// can throw on cancellation, on a time-out or on a transfer that broke off.
std::optional<QByteArray> FluxHttp::suivant()
{
    Etat &e = *etat_;
    // The body was read to its end or the stream was closed: further calls keep answering
    // "nothing".
    if (!e.easy)
        return std::nullopt;
    if (e.tampon.isEmpty() && e.enPause) {
        // Cleared before resuming, because libcurl may call recevoirCorps from inside
        // curl_easy_pause and set it again; clearing it afterwards would lose that pause.
        e.enPause = false;
        curl_easy_pause(e.easy, CURLPAUSE_CONT); // may hand over the held bytes at once
    }
    if (e.tampon.isEmpty() && !e.fini) {
        // The time the caller spent on the previous chunk is no silence of the server.
        e.derniereActivite = Horloge::now();
        e.piloter([&] { return !e.tampon.isEmpty(); });
    }
    e.signalerProgression();
    // Received bytes go out before a failure is reported: a transfer cut after 300 bytes first
    // gives those 300, and the next call throws.
    if (!e.tampon.isEmpty())
        return std::exchange(e.tampon, QByteArray());
    // The handle is kept on failure, so calling again throws the same error instead of passing a
    // truncated body off as complete.
    if (e.code != CURLE_OK)
        throw e.erreurDeFin(true);
    e.liberer();
    return std::nullopt;
}

void FluxHttp::fermer()
{
    // The bytes still waiting are dropped and the transfer stops where it is; suivant then answers
    // that there is nothing more.
    etat_->tampon.clear();
    etat_->liberer();
}

// ---------------------------------------------------------------------------
// Client

ClientHttp::ClientHttp(OptionsHttp options) : ClientHttp(std::move(options), TorvHttpOverrides::installees()) {}

// The choice of policy is fixed when the client is made; its later requests do not look at it
// again.
ClientHttp::ClientHttp(OptionsHttp options, bool politique) : options_(std::move(options)), politique_(politique) {}

// Returns once the final headers of an accepted answer are in, with the body still to be read.
// Each turn of the loop is one exchange with its own Etat, freed before the next address is tried.
// The address, the headers and the remaining connection budget pass from one turn to the next.
FluxHttp ClientHttp::ouvrir(const RequeteHttp &requete) const
{
    initialiserCurl();
    QString adresse = composerAdresse(options_.adresseDeBase, requete);
    EntetesHttp entetes = fusionner(options_.entetes, requete.entetes);
    // Without a time-out of its own, a client keeps libcurl's unless the policy sets one.
    const bool delaiPose = options_.delaiConnexion.has_value() || politique_;
    // Each connection step: the client's own time-out, else the policy's, else
    // (without policy) the budget, else libcurl's.
    const Duree delaiConnexion = options_.delaiConnexion.value_or(
        politique_ ? TorvHttpOverrides::delaiConnexion : options_.budgetConnexion.value_or(kDelaiConnexionCurl));
    // What is left of the request's connection budget.
    std::optional<Duree> budget = options_.budgetConnexion;

    for (int redirections = 0;; ++redirections) {
        // Done on each turn, because the address in a redirection can hold blanks or accented
        // letters as well.
        adresse = QString::fromUtf8(adresseEchappee(adresse));
        const PartiesUrl parties = decouper(adresse, 0);
        const QString hote = parties.hote;
        if (!parties.valide || (parties.schema != u"http" && parties.schema != u"https"))
            throw ErreurHttp(GenreErreurHttp::unknown, hote,
                             QStringLiteral("adresse HTTP invalide (hote %1)").arg(hote.isEmpty() ? QStringLiteral("?") : hote));

        auto e = std::make_unique<FluxHttp::Etat>();
        e->hote = hote;
        e->jeton = requete.jeton;
        e->surProgression = requete.surProgression;
        // The request's own receive delay replaces the client's; with neither, a silent server is
        // not timed out here.
        e->delaiReception = requete.delaiReception ? requete.delaiReception : options_.delaiReception;
        e->delaiEnvoi = options_.delaiEnvoi;
        e->lenteur = requete.lenteurMaximale;
        e->adresse = adresse.toUtf8();
        if (requete.methode == MethodeHttp::post)
            e->corps = requete.corps;
        // Tested before any handle is made or any name looked up; piloter takes over once the
        // transfer runs.
        if (e->jeton && e->jeton->estAnnule())
            throw erreurDAnnulation(hote, e->jeton->raison());

        // Both handles go into the Etat at once, so each exception below frees them through its
        // destructor.
        e->multi = curl_multi_init();
        e->easy = curl_easy_init();
        CURL *c = e->easy;
        curl_easy_setopt(c, CURLOPT_URL, e->adresse.constData());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L); // followed here, through the policy
        // Keeps libcurl from using signals for its time-outs, which act on the whole process and
        // do not suit requests made from several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_SHARE, partageDuFil());
        curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 128L * 1024L);
        // A proxy's own reply to CONNECT stays away from recevoirEntete, which then sees the
        // server's answers alone.
        curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &FluxHttp::Etat::recevoirEntete);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, e.get());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &FluxHttp::Etat::recevoirCorps);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, e.get());
        // The progress callback is off by default in libcurl; without this line a cancellation
        // would not be seen from inside a transfer step.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &FluxHttp::Etat::progression);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, e.get());
        if (e->lenteur) {
            // libcurl counts in whole seconds and takes 0 as "no limit". 1500 ms becomes 1 s, and
            // 400 ms, truncated to 0, is raised to 1 s so that the limit stays on.
            const auto duree = std::chrono::duration_cast<std::chrono::seconds>(e->lenteur->duree).count();
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::max<qint64>(e->lenteur->octetsParSeconde, 1)));
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<qint64>(duree, 1)));
        }
        if (requete.methode == MethodeHttp::post) {
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            // With the size given, libcurl does not measure the body as a C string, and a zero
            // byte inside it does not cut it short.
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(e->corps.size()));
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, e->corps.constData());
        } else {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        }
        // No "Expect: 100-continue" pause before a body.
        e->entetesEnvoyes = curl_slist_append(e->entetesEnvoyes, "Expect:");
        for (const auto &[nom, valeur] : entetes) {
            // For libcurl, "Name:" with nothing after it removes a header, while "Name;" sends it
            // with an empty value. The second form keeps a header whose value is empty.
            const QByteArray ligne = valeur.isEmpty() ? QByteArray(nom + ';') : QByteArray(nom + ": " + valeur);
            e->entetesEnvoyes = curl_slist_append(e->entetesEnvoyes, ligne.constData());
        }
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, e->entetesEnvoyes);

        // Earlier exchanges of this request may have used the whole budget. The text names the
        // full budget, since the remainder would read as zero or less.
        if (budget && *budget <= Duree(0))
            throw erreurDeDelaiDeConnexion(hote, *options_.budgetConnexion);
        // With 10 s per connection and a budget of 15 s, a first connection that took 9 s leaves 6
        // s, and the second is held to those 6 s.
        Duree resteConnexion = budget ? std::min(delaiConnexion, *budget) : delaiConnexion;
        e->delaiConnexion = resteConnexion;
        // Our own look-up (under the policy) counts as part of the connection.
        Duree rechercheFaite{0};
        if (politique_) {
            // The policy's connection step: the target (the proxy when one is
            // used) looked up in IPv4 first, then in any family.
            const auto debut = Horloge::now();
            const std::optional<QString> proxy = proxyDeLEnvironnement(parties.schema, hote);
            // The name to look up is the server's, or the proxy's when there is one: the machine
            // really connected to.
            PartiesUrl cible = parties;
            if (proxy) {
                cible = decouper(*proxy, CURLU_DEFAULT_SCHEME | CURLU_NON_SUPPORT_SCHEME);
                if (!cible.valide)
                    throw erreurDeConnexion(hote, QStringLiteral("proxy invalide"));
                if (!cible.portExplicite) // libcurl's default proxy ports
                    cible.port = cible.schema == u"https" ? 443 : 1080;
            }
            const JetonAnnulation *jeton = requete.jeton ? &*requete.jeton : nullptr;
            auto chercher = [&](int famille) {
                const auto ecoule = std::chrono::duration_cast<Duree>(Horloge::now() - debut);
                // The two look-ups share one allowance: if IPv4 took 2 s out of 10, the second has
                // 8 s. At least 1 ms is passed, so the argument cannot be zero or negative.
                const ResultatResolution r = resoudre(cible.hote, famille, std::max(resteConnexion - ecoule, Duree(1)), jeton);
                switch (r.issue) {
                case ResultatResolution::Issue::annulee:
                    throw erreurDAnnulation(hote, requete.jeton->raison());
                case ResultatResolution::Issue::delaiDepasse:
                    throw erreurDeDelaiDeConnexion(hote, resteConnexion);
                // The words "recherche de … impossible" are read by sansConnexion, which takes
                // them for an unknown name.
                case ResultatResolution::Issue::echec:
                    throw erreurDeConnexion(hote, QStringLiteral("recherche de %1 impossible (%2)").arg(cible.hote, r.erreur));
                default:
                    return r.adresses;
                }
            };
            std::vector<AdresseIp> trouvees = chercher(AF_INET);
            // A failed look-up has already thrown, so this second try is for a name that was
            // resolved without giving an IPv4 address.
            if (trouvees.empty())
                trouvees = chercher(AF_UNSPEC);
            if (trouvees.empty())
                throw erreurDeConnexion(hote, QStringLiteral("Résolution vide pour ") + cible.hote);
            // The exchange is tied to the first address found.
            const QString ip = entreCrochets(trouvees.front());
            if (proxy) {
                QString adresseProxy = (cible.schema.isEmpty() ? QStringLiteral("http") : cible.schema) + u"://";
                if (!cible.utilisateur.isEmpty())
                    adresseProxy += encoderComposante(cible.utilisateur) + u':' + encoderComposante(cible.motDePasse) + u'@';
                // An https proxy is checked against its name, which it keeps.
                adresseProxy += (cible.schema == u"https" ? cible.hote : ip) + u':' + QString::number(cible.port);
                curl_easy_setopt(c, CURLOPT_PROXY, adresseProxy.toUtf8().constData());
                curl_easy_setopt(c, CURLOPT_NOPROXY, "");
            } else {
                curl_easy_setopt(c, CURLOPT_PROXY, ""); // the policy decided: no proxy
                // An empty host and port before the address make the rule apply to whatever host
                // is asked for. It only changes where the connection goes: the URL keeps the name,
                // so the Host header and the certificate check still use it.
                const QByteArray regle = ("::" + ip + u':' + QString::number(parties.port)).toUtf8();
                // libcurl keeps a pointer to this list, which is why it is held in the Etat until
                // the handle is gone.
                e->connecterA = curl_slist_append(nullptr, regle.constData());
                curl_easy_setopt(c, CURLOPT_CONNECT_TO, e->connecterA);
            }
            rechercheFaite = std::chrono::duration_cast<Duree>(Horloge::now() - debut);
            // Kept at 1 ms or more because libcurl takes 0 as a request for its default of 300 s.
            resteConnexion = std::max(resteConnexion - rechercheFaite, Duree(1));
        }
        if (delaiPose || budget)
            curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(resteConnexion.count()));

        if (e->jeton) {
            CURLM *multi = e->multi;
            // The function holds the multi handle alone, and curl_multi_wakeup is made to be
            // called from another thread. During the look-up above the token was handed to
            // resoudre instead; a cancellation that falls in between wakes the handle here at
            // once, and piloter throws on its first test.
            e->numeroReveil = e->jeton->surAnnulation([multi] { curl_multi_wakeup(multi); });
        }
        curl_multi_add_handle(e->multi, c);

        e->piloter([&] { return e->entetesFinies; });
        // The transfer may be over already, even with an error. If the headers are complete, the
        // stream is still returned and suivant reports the failure after the bytes received.
        if (!e->entetesFinies) {
            if (e->code == CURLE_OK) // ended without an answer
                throw erreurDeConnexion(hote, QStringLiteral("aucune reponse"));
            throw e->erreurDeFin(false);
        }

        if (budget) {
            // Only the time spent connecting is charged, not the wait for the answer. libcurl
            // gives microseconds: a look-up of 40 ms and a connection of 25000 µs take 65 ms off
            // the budget.
            curl_off_t connexionUs = 0;
            curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connexionUs);
            *budget -= rechercheFaite + std::chrono::duration_cast<Duree>(std::chrono::microseconds(connexionUs));
        }

        const int statut = e->statut;
        const bool redirection = statut == 301 || statut == 302 || statut == 303 || statut == 307 || statut == 308;
        char *suite = nullptr;
        // Only a GET is followed. For a POST, or without a usable Location, `suite` stays null and
        // the status goes through the acceptance test below like the others. libcurl resolves a
        // relative Location into a full address.
        if (redirection && requete.methode == MethodeHttp::get)
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &suite);
        if (suite) {
            if (redirections >= kRedirectionsMax)
                throw ErreurHttp(GenreErreurHttp::unknown, hote,
                                 QStringLiteral("trop de redirections depuis %1").arg(hote));
            // Copied now: the string belongs to the easy handle, which is freed when this turn
            // ends.
            const QString nouvelle = QString::fromUtf8(suite);
            // Asked for each redirection, with the full new address, before anything is sent to
            // it.
            if (options_.redirectionPermise && !options_.redirectionPermise(nouvelle))
                throw ErreurHttp(GenreErreurHttp::unknown, hote,
                                 QStringLiteral("redirection refusee depuis %1").arg(hote));
            // Credentials meant for one host do not follow to another.
            if (decouper(nouvelle, 0).hote.compare(hote, Qt::CaseInsensitive) != 0)
                entetes.removeIf([](const QPair<QByteArray, QByteArray> &h) {
                    // They leave the list that the following turns share, so they stay off even if
                    // a later redirection leads back to the first host.
                    return egauxSansCasse(h.first, "authorization") || egauxSansCasse(h.first, "cookie");
                });
            adresse = nouvelle;
            continue;
        }
        // Without a rule of the client's own, 200 to 299 pass. A redirection that was not followed
        // is therefore refused by default.
        const bool accepte = options_.statutAccepte ? options_.statutAccepte(statut) : statut >= 200 && statut <= 299;
        if (!accepte)
            throw erreurDeStatut(hote, statut);
        return FluxHttp(std::move(e));
    }
}

// Holds the whole body in memory before decoding it. A failure while reading passes through as an
// exception, so a partial body is not returned.
ReponseHttp ClientHttp::executer(const RequeteHttp &requete) const
{
    FluxHttp flux = ouvrir(requete);
    QByteArray corps;
    while (std::optional<QByteArray> morceau = flux.suivant())
        corps.append(*morceau);

    ReponseHttp reponse;
    reponse.statut = flux.statut();
    reponse.entetes = flux.entetes();
    // After redirections this is the last host, the one whose answer is being decoded.
    const QString hote = flux.etat_->hote;

    // The content type counts only under the default decoding; a request that names a decoding
    // gets it whatever the server announces.
    const bool json = requete.decodage == DecodageHttp::parDefaut && estContenuJson(reponse.entete("content-type"));
    if (requete.decodage == DecodageHttp::octets) {
        reponse.forme = ReponseHttp::Forme::octets;
        reponse.octets = std::move(corps);
    } else if (!json) {
        reponse.forme = ReponseHttp::Forme::texte;
        reponse.texte = QString::fromUtf8(corps);
    } else if (std::optional<QJsonValue> valeur = decoderCorpsJson(std::move(corps), hote)) {
        // An empty JSON body skips this block and leaves the form and the value as ReponseHttp
        // starts them; an unreadable one has thrown.
        reponse.forme = ReponseHttp::Forme::json;
        reponse.json = std::move(*valeur);
    }
    return reponse;
}

QFuture<ReponseHttp> ClientHttp::lancer(RequeteHttp requete) const
{
    // The task owns a copy of the client and the request itself, so the caller may destroy both
    // before the answer comes.
    return surLePoolReseau<ReponseHttp>([client = *this, requete = std::move(requete)] { return client.executer(requete); });
}

// ---------------------------------------------------------------------------
// Addresses

QString encoderComposante(const QString &valeur)
{
    static const char chiffres[] = "0123456789ABCDEF";
    const QByteArray octets = valeur.toUtf8();
    QString resultat;
    // The worst case is three signs for each byte, so the text does not need to grow.
    resultat.reserve(octets.size() * 3);
    for (const char signe : octets) {
        const auto o = static_cast<unsigned char>(signe);
        // The signs that RFC 3986 calls unreserved stay as they are. A space therefore gives "%20"
        // and not "+", and a slash inside a value is escaped too.
        const bool libre = (o >= 'A' && o <= 'Z') || (o >= 'a' && o <= 'z') || (o >= '0' && o <= '9') || o == '-'
            || o == '.' || o == '_' || o == '~';
        if (libre) {
            resultat += QLatin1Char(static_cast<char>(o));
        } else {
            resultat += u'%';
            // High half first, then low half: a slash, 0x2F, gives 2 then F, hence "%2F".
            resultat += QLatin1Char(chiffres[o >> 4]);
            resultat += QLatin1Char(chiffres[o & 0x0F]);
        }
    }
    return resultat;
}

QString hoteDe(const QString &adresse)
{
    // More lenient than the requests themselves: an address without a scheme, or with one libcurl
    // does not handle, still gives its host. An address that cannot be parsed gives the empty
    // text.
    return decouper(adresse.trimmed(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME).hote;
}

// Classifies an error from its text alone, so that messages from elsewhere can be read as well.
// The tests run from the name to the network to the port, and the first that matches decides.
SansConnexion sansConnexion(const QString &texte)
{
    const QString bas = texte.toLower();
    const auto contientUn = [&bas](std::initializer_list<const char16_t *> morceaux) {
        // The text was put in lower case beforehand, so the pieces must be written in lower case
        // to be found.
        return std::any_of(morceaux.begin(), morceaux.end(), [&bas](const char16_t *m) { return bas.contains(QStringView(m)); });
    };
    // Our resolver says "recherche de <hote> impossible (…)" or "Résolution
    // vide pour <hote>", libcurl's "failed host lookup"; the others are the
    // system's own wordings as other clients pass them on.
    if (contientUn({u"failed host lookup", u"résolution vide", u"could not resolve", u"couldn't resolve",
                    u"no address associated", u"nodename nor servname", u"errno = 11001"})
        || (bas.contains(u"recherche de ") && bas.contains(u" impossible")))
        return SansConnexion::nomInconnu;
    if (contientUn({u"network is unreachable", u"unreachable network", u"no route to host", u"errno = 101",
                    u"errno = 113", u"errno = 10051", u"errno = 10065"}))
        return SansConnexion::reseauInjoignable;
    if (contientUn({u"connection refused", u"errno = 111"}))
        return SansConnexion::portFerme;
    if (bas.contains(u"couldn't connect"))
        return SansConnexion::autre;
    // The text names none of these causes; a time-out from this client, for example, ends here.
    return SansConnexion::aucune;
}

// Accepts https to any host, and plain http only when the host is this machine, where the exchange
// does not cross a network. An address without a scheme does not parse and is refused.
bool adresseDeServiceSure(const QString &adresse)
{
    const PartiesUrl parties = decouper(adresse.trimmed(), 0);
    if (!parties.valide)
        return false;
    if (parties.schema == u"https")
        return true;
    if (parties.schema != u"http")
        return false;
    // libcurl gives IPv6 hosts between brackets.
    const QString hote = parties.hote.toLower();
    if (hote == u"localhost" || hote == u"[::1]")
        return true;
    // The two anchors make the whole host match: a name that merely begins like a loopback address
    // is refused.
    static const QRegularExpression bouclage(QStringLiteral("^127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    return bouclage.match(hote).hasMatch();
}

} // namespace quelso
