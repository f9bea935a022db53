#pragma once
// The one component that speaks to an Xtream panel's player API. An instance
// is made per use from a source's server, user name, password and user agent,
// and used from one thread at a time; its requests block that thread.
//
// User name and password go as query parameters with every request and never
// reach a log line: lines name the panel's host only.
#include "core/erreur.h"
#include "core/http_client.h"
#include "data/import/liste_json.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quelso {

// What the client refuses itself; the message is for the user.
class XtreamException : public Erreur {
public:
    using Erreur::Erreur;
    QString type() const override { return QStringLiteral("XtreamException"); }
};

struct OptionsXtream {
    // Without one, the panel sees "VLC/3.0.20 LibVLC/3.0.20".
    std::optional<QString> userAgent;
    // Body bytes received so far and the announced length (below 1 when none);
    // given to every list request.
    std::function<void(qint64 recus, qint64 total)> surOctets;
    // Cancelling it aborts the request under way (the import's stop).
    std::optional<JetonAnnulation> jeton;
    // When given, the receive time-out of every request in place of the
    // client's own.
    std::optional<Duree> delaiReception;
};

class XtreamClient {
public:
    static constexpr Duree kDelaiConnexion{20000};
    static constexpr Duree kDelaiReception{300000};
    // The handshake and the category lists.
    static constexpr Duree kDelaiCourt{20000};
    static constexpr Duree kDelaiSeriesInfoOctets{30000};

    XtreamClient(QString server, QString username, QString password, OptionsXtream options = {});

    const QString &server() const { return server_; }
    // How many answers had another shape than the one expected, and the
    // actions they answered, in order.
    int incomprises() const { return incomprises_; }
    const QStringList &actionsIncomprises() const { return actionsIncomprises_; }
    // A digest of every list answer read so far, action by action, as its
    // bytes came: equal digests are equal answers.
    QByteArray empreinteDesListes() const;
    // Takes in what another client of the same panel read since (its lists'
    // digests and the answers it did not understand), as if this one had
    // asked them itself after its own: lists asked side by side, one client
    // each, are then counted in a fixed order.
    void reprendreLesListesDe(const XtreamClient &autre);

    // The greeting; throws `XtreamException` for an answer that is not an
    // object and for refused credentials, `ErreurHttp` for transport failures.
    // Some panels label their JSON "text/html": a body is read as JSON when it
    // parses as JSON, whatever its label.
    QJsonObject handshake();

    // The panel's lists: the objects of the answer, in its order. An answer that
    // is not an array gives an empty list and counts as not understood. Given
    // `champs`, the stream lists keep only those members of each object, packed.
    QList<QJsonObject> liveCategories();
    QList<QJsonObject> vodCategories();
    QList<QJsonObject> seriesCategories();
    EntreesDuPanel liveStreams(const QStringList &champs = {});
    EntreesDuPanel vodStreams(const QStringList &champs = {});
    EntreesDuPanel seriesList(const QStringList &champs = {});

    // One series' information; empty (and not understood) when not an object.
    QJsonObject seriesInfo(const QString &seriesId);
    // The same, as the raw body's chunks in arrival order (decoded elsewhere).
    QList<QByteArray> seriesInfoOctets(const QString &seriesId);

    // The catch-up address of a live stream; no request is made. `debut` is
    // taken on the panel's wall clock as it stands.
    QString timeshiftUrl(const QString &streamId, const QDateTime &debut, int minutes) const;

    // The panel's offset from UTC in minutes (a multiple of 15 from -720 to
    // 840) read from the handshake answer, or nothing. Never throws.
    static std::optional<int> panelTzOffsetMin(const QJsonObject &handshake);

    // Lenient readings of one panel value; nothing when it does not fit.
    static std::optional<qint64> asInt(const QJsonValue &valeur);
    static std::optional<double> asDouble(const QJsonValue &valeur);
    static std::optional<QString> asStr(const QJsonValue &valeur);

private:
    RequeteHttp requete(const QString &action, std::optional<Duree> delai) const;
    EntreesDuPanel list(const QString &action, std::optional<Duree> delai = std::nullopt,
                        const QStringList &champs = {});
    void incomprise(const QString &action, const QString &type);
    void journaliserEchec(const QString &quoi, const ErreurHttp &erreur) const;

    QString server_;
    QString username_;
    QString password_;
    QString hote_;
    OptionsXtream options_;
    ClientHttp client_;
    int incomprises_ = 0;
    QStringList actionsIncomprises_;
    QByteArray empreintes_; // per list read: its action, then the digest of its body
};

} // namespace quelso
