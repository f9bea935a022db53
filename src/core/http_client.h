#pragma once
// Our HTTP client over libcurl. Requests block the calling thread (workers call
// them directly); `lancer` runs one on the network pool and gives a future the
// interface thread can `co_await`.
//
// Failures are `ErreurHttp`, whose kind name is stable and whose text names the
// host only: the address, its query and its credentials never reach an error
// text, hence never the log or a screen.
#include "core/erreur.h"

#include <QByteArray>
#include <QFuture>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quelso {

using Duree = std::chrono::milliseconds;

// Headers in order; names are compared without regard to case.
using EntetesHttp = QList<QPair<QByteArray, QByteArray>>;
// Query parameters in order, encoded by the client.
using ParametresHttp = QList<QPair<QString, QString>>;

enum class GenreErreurHttp {
    connectionTimeout, // no connection within the connect time-out
    sendTimeout,       // no byte of the request body sent for the send time-out
    receiveTimeout,    // no byte received for the receive time-out
    badCertificate,    // the server's certificate was not accepted
    badResponse,       // a status the client does not accept
    cancel,            // cancelled through the request's token
    connectionError,   // no address, refused, reset, cut in the middle of the body
    unknown,           // anything else (unreadable JSON, redirect loop...)
};

// The stable name of a kind ("connectionTimeout", "badResponse"...).
QString nomDuGenre(GenreErreurHttp genre);

class ErreurHttp : public Erreur {
public:
    ErreurHttp(GenreErreurHttp genre, QString hote, QString texte, std::optional<int> statut = {},
               bool corpsCommence = false);

    QString nom() const override { return nomDuGenre(genre_); }
    QString type() const override { return QStringLiteral("ErreurHttp"); }
    // The text alone (what() and message() hold the same).
    const QString &texte() const noexcept { return message(); }
    GenreErreurHttp genre() const noexcept { return genre_; }
    const QString &hote() const noexcept { return hote_; }
    // The refused status of a `badResponse`; nothing for the other kinds.
    std::optional<int> statut() const noexcept { return statut_; }
    // True when the failure came while the body was being read.
    bool corpsCommence() const noexcept { return corpsCommence_; }

private:
    GenreErreurHttp genre_;
    QString hote_;
    std::optional<int> statut_;
    bool corpsCommence_;
};

// Shared between the caller and the requests it is given to: cancelling wakes a
// waiting transfer at once; the transfer then aborts and raises `cancel`.
class JetonAnnulation {
public:
    JetonAnnulation();

    void annuler(const QString &raison = {}) const;
    bool estAnnule() const;
    QString raison() const;

    // Called once at cancellation (at once when already cancelled); the transfer
    // uses it to leave its wait. Returns a number to forget it with.
    quint64 surAnnulation(std::function<void()> reveil) const;
    void oublier(quint64 numero) const;

private:
    struct Etat;
    std::shared_ptr<Etat> etat_;
};

enum class MethodeHttp { get, post };

// How the body of an answer is handed over by `executer`.
enum class DecodageHttp {
    parDefaut, // JSON when the content type says so, else UTF-8 text
    texte,     // always UTF-8 text, malformed bytes replaced
    octets,    // the raw bytes
};

struct RequeteHttp {
    MethodeHttp methode = MethodeHttp::get;
    // Appended to the client's base address, unless it is a whole http(s) address.
    QString chemin;
    ParametresHttp parametres;
    // Override the client's default headers of the same name.
    EntetesHttp entetes;
    // Overrides the client's receive time-out for this request.
    std::optional<Duree> delaiReception;
    // Body of a POST; its type goes in the headers ("Content-Type").
    QByteArray corps;
    DecodageHttp decodage = DecodageHttp::parDefaut;
    // Body bytes received so far and the announced length (-1 when none).
    std::function<void(qint64 recus, qint64 total)> surProgression;
    std::optional<JetonAnnulation> jeton;
    // Fails the transfer (as a `receiveTimeout`) once fewer than `octetsParSeconde`
    // bytes a second have arrived for `duree` (whole seconds, at least 1).
    struct Lenteur {
        qint64 octetsParSeconde = 1;
        Duree duree{60000};
    };
    std::optional<Lenteur> lenteurMaximale;

    static RequeteHttp get(QString chemin, ParametresHttp parametres = {});
    // A POST whose body is the compact JSON form of `corps`.
    static RequeteHttp postJson(QString chemin, const QJsonValue &corps);
};

struct ReponseHttp {
    enum class Forme { rien, json, texte, octets };

    int statut = 0;
    // Headers of the final answer, names in lower case, in order.
    EntetesHttp entetes;
    // `rien` for a JSON answer with an empty body.
    Forme forme = Forme::rien;
    QJsonValue json;
    QString texte;
    QByteArray octets;

    // The value of the first header of that name, or nothing.
    std::optional<QByteArray> entete(QByteArrayView nom) const;
};

// An answer whose status was accepted, its body read chunk by chunk as it
// arrives; at most about 1 MiB waits for the reader (the transfer pauses
// meanwhile). Read it on the thread that opened it: connections are cached per
// thread.
class FluxHttp {
public:
    FluxHttp(FluxHttp &&) noexcept;
    FluxHttp &operator=(FluxHttp &&) noexcept;
    ~FluxHttp();

    int statut() const;
    const EntetesHttp &entetes() const;
    std::optional<QByteArray> entete(QByteArrayView nom) const;
    // The announced body length ("Content-Length"), -1 when none.
    qint64 longueurAnnoncee() const;

    // The next chunk, or nothing at the end of the body. Throws `ErreurHttp`
    // (with `corpsCommence`) when the transfer fails while the body streams in.
    std::optional<QByteArray> suivant();
    // Drops the connection; later calls of `suivant` give nothing.
    void fermer();

private:
    friend class ClientHttp;
    struct Etat;
    explicit FluxHttp(std::unique_ptr<Etat> etat);
    std::unique_ptr<Etat> etat_;
};

struct OptionsHttp {
    QString adresseDeBase;
    // Without one: 6 s under the connection policy, else libcurl's own.
    std::optional<Duree> delaiConnexion;
    // Bounds the connection steps of one request taken together (every
    // redirection's included), each of them keeping its own time-out above.
    std::optional<Duree> budgetConnexion;
    // "No byte received for this long": not a bound on the whole answer.
    std::optional<Duree> delaiReception;
    // "No byte of the body sent for this long".
    std::optional<Duree> delaiEnvoi;
    EntetesHttp entetes;
    // Which statuses are answers; without a rule, 200 to 299.
    std::function<bool(int)> statutAccepte;
    // Whether a redirection to that address may be followed; without a rule,
    // any http(s) address may.
    std::function<bool(const QString &adresse)> redirectionPermise;
};

class ClientHttp {
public:
    // The client follows the connection policy when this execution context has
    // installed it (see TorvHttpOverrides in core/net.h).
    explicit ClientHttp(OptionsHttp options = {});

    const OptionsHttp &options() const { return options_; }
    bool suitLaPolitique() const { return politique_; }

    // Sends the request and reads the whole answer (blocking).
    ReponseHttp executer(const RequeteHttp &requete) const;
    // Sends the request and waits for the answer's headers (blocking); the body
    // is then read from the stream.
    FluxHttp ouvrir(const RequeteHttp &requete) const;
    // `executer` on the network pool.
    QFuture<ReponseHttp> lancer(RequeteHttp requete) const;

private:
    friend class TorvHttpOverrides;
    ClientHttp(OptionsHttp options, bool politique);

    OptionsHttp options_;
    bool politique_;
};

// Whether a content type announces JSON: "application/json", "text/json" or a
// type ending in "+json", parameters and case ignored.
bool estContenuJson(const std::optional<QByteArray> &typeDeContenu);

// Decodes a body announced as JSON: nothing for an empty body, else its value
// (a bare text or number included). Throws `ErreurHttp` `unknown` naming
// `hote` when it does not parse.
std::optional<QJsonValue> decoderCorpsJson(QByteArray corps, const QString &hote);
// The blanks around a JSON body's value, for every reader of one: before it,
// any run of UTF-8 byte-order marks and ASCII white space (vertical tab and
// form feed included); after it, ASCII white space. Inside the value only
// JSON's own four blanks count.
bool estBlancAutourDuJson(char c);
// Where the value of a body starts: past the marks and blanks before it.
qsizetype debutDuJson(QByteArrayView corps);
// The failure of a body announced as JSON that does not parse.
ErreurHttp erreurJsonIllisible(const QString &hote, const QString &detail);

// Percent-encoding of one query value: unreserved characters (letters, digits,
// "-", ".", "_", "~") stay, every other UTF-8 byte becomes %XX.
QString encoderComposante(const QString &valeur);

// The host part of an address (no scheme, credentials, port, path or query),
// empty when it has none: what log lines and error texts name.
QString hoteDe(const QString &adresse);

// An address our own services may be reached at: https, or plain http to the
// loopback interface (local test servers) only.
bool adresseDeServiceSure(const QString &adresse);

} // namespace quelso
