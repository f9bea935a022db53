/*
 * Talks to a panel's `/player_api.php` over HTTP and turns its loosely typed JSON into values the
 * import can use. Requests start in `requete`, which adds the credentials, the action, the timeout
 * and the stop token; `handshake` checks the account, `list` streams the big lists, and the two
 * series calls fetch one series by its id. An answer of the wrong shape is counted and logged
 * through `incomprise` and gives an empty result, whereas a failed transfer throws. Each list read
 * to its end also adds to `empreintes_`, from which `empreinteDesListes` makes one digest. The
 * static `asInt`, `asDouble` and `asStr` give nothing, rather than an error, for a value they
 * cannot read.
 */
#include "data/import/xtream_client.h"

#include "core/chiffres.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "data/import/etape_import.h"
#include "data/import/liste_json.h"
#include "data/nombres_plausibles.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

#include <cmath>

namespace quelso {

namespace {

// A JSON number read as an integer keeps that form (Qt keeps the two apart).
bool estEntierJson(const QJsonValue &valeur)
{
    return valeur.isDouble() && valeur.toVariant().typeId() == QMetaType::LongLong;
}

// The text form of a panel value, as the lenient readers see it: numbers in
// their shortest form, texts as they are.
QString texteDe(const QJsonValue &valeur)
{
    // Objects and arrays become compact JSON, so `asInt` and `asDouble` find no number in them
    // while `asStr` returns that JSON as text.
    switch (valeur.type()) {
    case QJsonValue::String:
        return valeur.toString();
    case QJsonValue::Double: {
        // Qt keeps a whole real as an integer: 3.0 reads "3", like 3.
        if (estEntierJson(valeur))
            return QString::number(valeur.toInteger());
        return QString::number(valeur.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return valeur.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(valeur.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(valeur.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

// A body the panel did not label as JSON, read as JSON when it parses as such.
std::optional<QJsonValue> jsonSansEtiquette(const ReponseHttp &reponse)
{
    // A body already parsed is passed on as it is, whatever its JSON type, so callers still have
    // to check for an object.
    if (reponse.forme == ReponseHttp::Forme::json)
        return reponse.json;
    if (reponse.forme != ReponseHttp::Forme::texte)
        return std::nullopt;
    QJsonParseError erreur{};
    const QJsonDocument document = QJsonDocument::fromJson(reponse.texte.toUtf8(), &erreur);
    if (erreur.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isObject())
        return document.object();
    // Without a parse error the document is an object or an array, so what is not an object is an
    // array here.
    return document.array();
}

// The first byte of a body that is neither blank nor a byte of the UTF-8
// mark, or 0: the blanks the JSON readers skip before a value.
char premierSigne(QByteArrayView morceau)
{
    // Gives 0 for a piece made only of blanks and mark bytes, which tells `list` to look at the
    // next piece before it decides.
    for (const char c : morceau) {
        const auto u = static_cast<unsigned char>(c);
        if (estBlancAutourDuJson(c) || u == 0xEF || u == 0xBB || u == 0xBF)
            continue;
        return c;
    }
    return 0;
}

} // namespace

// `hote_` and `client_` are built from the members, not from the parameters, which have been moved
// from by then. `server_` and `options_` must therefore stay declared before them in the class,
// since members are initialised in declaration order.
XtreamClient::XtreamClient(QString server, QString username, QString password, OptionsXtream options)
    : server_(std::move(server)),
      username_(std::move(username)),
      password_(std::move(password)),
      hote_(hoteDe(server_)),
      options_(std::move(options)),
      client_([&] {
          OptionsHttp http;
          http.adresseDeBase = server_;
          http.delaiConnexion = kDelaiConnexion;
          http.delaiReception = kDelaiReception;
          const QString agent = options_.userAgent.value_or(kAgentUtilisateurParDefaut);
          http.entetes = {{QByteArrayLiteral("User-Agent"), agent.toUtf8()}};
          return http;
      }())
{
}

RequeteHttp XtreamClient::requete(const QString &action, std::optional<Duree> delai) const
{
    ParametresHttp parametres{{QStringLiteral("username"), username_}, {QStringLiteral("password"), password_}};
    if (!action.isEmpty())
        parametres.append({QStringLiteral("action"), action});
    RequeteHttp r = RequeteHttp::get(QStringLiteral("/player_api.php"), std::move(parametres));
    // A timeout set in the options wins over the one the calling method asks for; with neither,
    // the field stays empty.
    r.delaiReception = options_.delaiReception ? options_.delaiReception : delai;
    r.jeton = options_.jeton;
    return r;
}

void XtreamClient::journaliserEchec(const QString &quoi, const ErreurHttp &erreur) const
{
    // The HTTP status when the error carries one, such as 403, and otherwise the error's own name.
    const QString code = erreur.statut() ? QString::number(*erreur.statut()) : erreur.nom();
    torvJournal(QStringLiteral("panel: ECHEC ") + quoi + QStringLiteral(" hote=") + hote_ + QStringLiteral(" code=")
                + code);
}

// Not an error for the caller: the counter and the list of actions grow together, and the calling
// method then returns an empty result.
void XtreamClient::incomprise(const QString &action, const QString &type)
{
    ++incomprises_;
    actionsIncomprises_.append(action);
    torvJournal(QStringLiteral("panel: reponse NON COMPRISE action=") + action + QStringLiteral(" hote=") + hote_
                + QStringLiteral(" type=") + type);
}

// Returns the whole welcome object, which `panelTzOffsetMin` can then read for the panel's clock.
// Throws `XtreamException` when the answer is no object or the account is refused, and passes
// transfer errors on after logging them.
QJsonObject XtreamClient::handshake()
{
    ReponseHttp reponse;
    try {
        reponse = client_.executer(requete({}, kDelaiCourt));
    } catch (const ErreurHttp &e) {
        journaliserEchec(QStringLiteral("poignee de main"), e);
        throw;
    }
    const std::optional<QJsonValue> json = jsonSansEtiquette(reponse);
    if (!json || !json->isObject()) {
        torvJournal(QStringLiteral("panel: reponse inattendue (pas un objet JSON) hote=") + hote_);
        throw XtreamException(QStringLiteral("Réponse inattendue du panel (pas un objet JSON)."));
    }
    QJsonObject accueil = json->toObject();
    const QJsonValue utilisateur = accueil.value(QStringLiteral("user_info"));
    // `auth` may come as 1 or "1", as `asInt` reads both. A `user_info` object without a readable
    // `auth` counts as refused, because an empty optional differs from 1; an answer with no
    // `user_info` object at all is let through.
    if (utilisateur.isObject() && asInt(utilisateur.toObject().value(QStringLiteral("auth"))) != 1) {
        torvJournal(QStringLiteral("panel: identifiants refuses hote=") + hote_);
        throw XtreamException(QStringLiteral("Identifiants refusés par le panel."));
    }
    return accueil;
}

// Streams one list, hashing each piece and feeding it to the reader in the same pass. Returns the
// entries when the body is an array, and an empty result, noted by `incomprise`, for anything
// else. A transfer error is logged and thrown again, before the digest is recorded.
EntreesDuPanel XtreamClient::list(const QString &action, std::optional<Duree> delai, const QStringList &champs)
{
    RequeteHttp r = requete(action, delai);
    r.surProgression = options_.surOctets;
    // Lists may weigh hundreds of MB: their objects are decoded as the body
    // streams in, and the body itself is never kept.
    LecteurDeListeJson lecteur(hote_, champs);
    QCryptographicHash corps(QCryptographicHash::Sha1);
    bool json = false;
    try {
        FluxHttp flux = client_.ouvrir(r);
        // A body labelled otherwise is read as JSON when it starts as JSON,
        // and counts as not understood when it does not parse to its end.
        const bool etiquete = estContenuJson(flux.entete("content-type"));
        // `decide` says whether the nature of the body is settled, `json` what was settled. A
        // label settles both at once; otherwise the first significant byte does.
        bool decide = etiquete;
        json = etiquete;
        // Wraps the calls to the reader. Under a JSON label its errors reach the outer catch and
        // fail the call. Without one, an error of kind `unknown` only clears `json`: later pieces
        // are still hashed but no longer parsed, and the body ends up as not understood. Other
        // kinds are thrown on in both cases.
        const auto lire = [&](auto &&action) {
            if (etiquete) {
                action();
                return;
            }
            try {
                action();
            } catch (const ErreurHttp &e) {
                if (e.genre() != GenreErreurHttp::unknown)
                    throw;
                json = false;
            }
        };
        while (std::optional<QByteArray> morceau = flux.suivant()) {
            // Hashed before any decision on the content, so the digest covers every byte received,
            // even those of a body that is not parsed.
            corps.addData(*morceau);
            if (!decide) {
                const char signe = premierSigne(*morceau);
                // A piece of blanks alone leaves the question open. Once a significant byte is
                // seen the choice is not made again, so a later "[" in an error page does not
                // start the reader.
                decide = signe != 0;
                json = signe == '[' || signe == '{';
            }
            if (json)
                lire([&] { lecteur.ajouter(*morceau); });
        }
        if (json)
            lire([&] { lecteur.terminer(); });
    } catch (const ErreurHttp &e) {
        journaliserEchec(QStringLiteral("action=") + action, e);
        throw;
    }
    // The action goes in with the digest, so that the same body under two actions leaves two
    // different traces. Entries follow the order of the calls, and a body that was not understood
    // is recorded too.
    empreintes_ += action.toUtf8() + '\0' + corps.result();
    if (json && lecteur.estUnTableau()) {
        // What the import cannot use is said, not silently lost.
        if (const qsizetype ecartes = lecteur.elementsEcartes(); ecartes > 0)
            torvJournal(QStringLiteral("panel: %1 element(s) ecarte(s) (pas des objets JSON) action=%2 hote=%3")
                            .arg(ecartes)
                            .arg(action, hote_));
        return lecteur.prendreEntrees();
    }
    // An object, a bare value, an error page: nothing the import can use.
    incomprise(action, json ? nomDuTypeJson(lecteur.autreValeur()) : QStringLiteral("texte"));
    return {};
}

QByteArray XtreamClient::empreinteDesListes() const
{
    return QCryptographicHash::hash(empreintes_, QCryptographicHash::Sha1);
}

// Appends the other client's records after this one's, as if this client had made those calls
// itself. The order of merging changes `empreinteDesListes`, and merging the same client twice
// counts its lists twice.
void XtreamClient::reprendreLesListesDe(const XtreamClient &autre)
{
    empreintes_ += autre.empreintes_;
    incomprises_ += autre.incomprises_;
    actionsIncomprises_ += autre.actionsIncomprises_;
}

QList<QJsonObject> XtreamClient::liveCategories()
{
    return list(QStringLiteral("get_live_categories"), kDelaiCourt).objets();
}
QList<QJsonObject> XtreamClient::vodCategories()
{
    return list(QStringLiteral("get_vod_categories"), kDelaiCourt).objets();
}
QList<QJsonObject> XtreamClient::seriesCategories()
{
    return list(QStringLiteral("get_series_categories"), kDelaiCourt).objets();
}
// The three stream lists ask for no timeout of their own, unlike the categories with
// `kDelaiCourt`, and pass `champs` on to the JSON reader.
EntreesDuPanel XtreamClient::liveStreams(const QStringList &champs)
{
    return list(QStringLiteral("get_live_streams"), std::nullopt, champs);
}
EntreesDuPanel XtreamClient::vodStreams(const QStringList &champs)
{
    return list(QStringLiteral("get_vod_streams"), std::nullopt, champs);
}
EntreesDuPanel XtreamClient::seriesList(const QStringList &champs)
{
    return list(QStringLiteral("get_series"), std::nullopt, champs);
}

// Gives an empty object when the answer is not a JSON object, after noting it with the type that
// came instead.
QJsonObject XtreamClient::seriesInfo(const QString &seriesId)
{
    RequeteHttp r = requete(QStringLiteral("get_series_info"), std::nullopt);
    r.parametres.append({QStringLiteral("series_id"), seriesId});
    const ReponseHttp reponse = client_.executer(r);
    if (const std::optional<QJsonValue> json = jsonSansEtiquette(reponse); json && json->isObject())
        return json->toObject();
    QString type = QStringLiteral("texte");
    if (reponse.forme == ReponseHttp::Forme::json)
        type = nomDuTypeJson(reponse.json);
    else if (reponse.forme == ReponseHttp::Forme::rien)
        type = nomDuTypeJson(std::nullopt);
    incomprise(QStringLiteral("get_series_info"), type);
    return {};
}

// Returns the body as the pieces received, in order and without parsing them. It is all or
// nothing: when the body breaks off, the pieces already read are dropped and the error is thrown
// again.
QList<QByteArray> XtreamClient::seriesInfoOctets(const QString &seriesId)
{
    RequeteHttp r = requete(QStringLiteral("get_series_info"), kDelaiSeriesInfoOctets);
    r.parametres.append({QStringLiteral("series_id"), seriesId});
    r.decodage = DecodageHttp::octets;
    const QString action = QStringLiteral("action=get_series_info");
    // Held in an optional so that the opening has its own try block while the stream outlives it:
    // a failed opening and a body cut midway are logged with different codes.
    std::optional<FluxHttp> flux;
    try {
        flux.emplace(client_.ouvrir(r));
    } catch (const ErreurHttp &e) {
        journaliserEchec(action, e);
        throw;
    }
    QList<QByteArray> morceaux;
    try {
        while (std::optional<QByteArray> morceau = flux->suivant())
            morceaux.append(std::move(*morceau));
    } catch (const std::exception &e) {
        flux->fermer();
        // Reading may fail with something other than an HTTP error; the log then gives the type of
        // the exception instead of the HTTP error's name.
        const auto *http = dynamic_cast<const ErreurHttp *>(&e);
        torvJournal(QStringLiteral("panel: ECHEC ") + action + QStringLiteral(" hote=") + hote_
                    + QStringLiteral(" code=corps-coupe (") + (http ? http->nom() : typeDeLErreur(e))
                    + QStringLiteral(")"));
        throw;
    }
    return morceaux;
}

QString XtreamClient::timeshiftUrl(const QString &streamId, const QDateTime &debut, int minutes) const
{
    // The start is written as year-month-day:hour-minute from the fields of `debut` as they stand.
    // No zone is converted here, so the caller must pass the wall-clock time it wants in the
    // address.
    const QDate jour = debut.date();
    const QTime heure = debut.time();
    const QString depart = QString::number(jour.year()) + u'-' + deuxChiffres(jour.month()) + u'-'
        + deuxChiffres(jour.day()) + u':' + deuxChiffres(heure.hour()) + u'-' + deuxChiffres(heure.minute());
    // Credentials are query values: encoded, so that "&" or "#" in a password
    // cannot cut the address.
    return server_ + QStringLiteral("/streaming/timeshift.php?username=") + encoderComposante(username_)
        + QStringLiteral("&password=") + encoderComposante(password_) + QStringLiteral("&stream=") + streamId
        + QStringLiteral("&start=") + depart + QStringLiteral("&duration=") + QString::number(minutes);
}

// Offset of the panel's clock from UTC, in minutes, rounded to a quarter of an hour. With
// `time_now` at 14:00:10 while UTC is 12:00:12, the gap is 7198 s, or 7.998 quarters, which rounds
// to 8 and gives 120. Gives nothing when no clock can be read or the result is out of range.
std::optional<int> XtreamClient::panelTzOffsetMin(const QJsonObject &handshake)
{
    const QJsonValue serveur = handshake.value(QStringLiteral("server_info"));
    if (!serveur.isObject())
        return std::nullopt;
    const QJsonObject info = serveur.toObject();
    const QDateTime maintenant = maintenantLocal().toUTC();

    // A panel sends its local wall-clock time without a zone: read as UTC, it
    // lands on the time line shifted by the panel's offset.
    std::optional<QDateTime> panel;
    if (std::optional<QString> heure = asStr(info.value(QStringLiteral("time_now")))) {
        // "2024-05-01 14:00:10" becomes "2024-05-01T14:00:10Z", the ISO form Qt parses as UTC. A
        // text that still does not parse falls through to `timestamp_now`.
        const qsizetype blanc = heure->indexOf(u' ');
        if (blanc >= 0)
            (*heure)[blanc] = u'T';
        const QDateTime lu = QDateTime::fromString(*heure + u'Z', Qt::ISODateWithMs);
        if (lu.isValid())
            panel = lu;
    }
    if (!panel) {
        // An instant no date can write is no clock: none, before any sum.
        const std::optional<qint64> secondes = plausible::instant(asInt(info.value(QStringLiteral("timestamp_now"))));
        if (!secondes)
            return std::nullopt;
        const QDateTime lu = QDateTime::fromSecsSinceEpoch(*secondes, Qt::UTC);
        if (!lu.isValid())
            return std::nullopt;
        panel = lu;
    }
    const qint64 ecart = (panel->toMSecsSinceEpoch() - maintenant.toMSecsSinceEpoch()) / 1000; // toward zero
    // Rounding to quarters absorbs network delay and a clock up to about seven minutes off, and
    // still keeps offsets such as 345 minutes (5 h 45).
    const double quarts = std::round(static_cast<double>(ecart) / 60.0 / 15.0);
    if (!std::isfinite(quarts))
        return std::nullopt;
    const double minutes = quarts * 15.0;
    // Real offsets run from UTC-12 to UTC+14; anything beyond means a wrong clock, not a zone.
    if (minutes < -720 || minutes > 840)
        return std::nullopt;
    return static_cast<int>(minutes);
}

// Numbers lose their fraction toward zero (12.9 gives 12, -1.9 gives -1), but a text must be a
// whole decimal number: " 42 " gives 42, "12.5" gives nothing.
std::optional<qint64> XtreamClient::asInt(const QJsonValue &valeur)
{
    if (valeur.isNull() || valeur.isUndefined())
        return std::nullopt;
    if (valeur.isDouble()) {
        if (estEntierJson(valeur))
            return valeur.toInteger();
        const double tronque = std::trunc(valeur.toDouble());
        // Converting a double outside the range of `qint64` is undefined behaviour, so the bounds
        // sit just inside its limits of about 9.22e18; infinities and NaN are refused as well.
        if (!std::isfinite(tronque) || tronque < -9.2e18 || tronque > 9.2e18)
            return std::nullopt;
        return static_cast<qint64>(tronque);
    }
    bool ok = false;
    const qint64 n = texteDe(valeur).trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<double> XtreamClient::asDouble(const QJsonValue &valeur)
{
    if (valeur.isNull() || valeur.isUndefined())
        return std::nullopt;
    if (valeur.isDouble())
        return valeur.toDouble();
    bool ok = false;
    // Accepts a decimal comma: "3,5" reads 3.5. A text with both separators, such as "1,234.5",
    // becomes "1.234.5" and gives nothing.
    const double n = texteDe(valeur).trimmed().replace(u',', u'.').toDouble(&ok);
    return ok ? std::optional<double>(n) : std::nullopt;
}

std::optional<QString> XtreamClient::asStr(const QJsonValue &valeur)
{
    if (valeur.isNull() || valeur.isUndefined())
        return std::nullopt;
    QString texte = texteDe(valeur).trimmed();
    // A blank text and the literal text "null" count as absent, so callers need only test the
    // optional. Numbers come back as text: 7 gives "7".
    if (texte.isEmpty() || texte == u"null")
        return std::nullopt;
    return texte;
}

} // namespace quelso
