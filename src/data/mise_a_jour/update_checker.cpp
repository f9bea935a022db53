/*
 * Fetches the update manifest and turns it into an offer when it announces a newer build for this
 * platform. The bytes go from chercher to lireCorps, which decodes them, and on to lire, which
 * decides whether they make a valid offer; a manifest that fails a check gives none, and a failed
 * exchange is logged and gives none as well. Separately, a build number stored at an earlier
 * hand-over is compared with the running build to report whether that installation took effect.
 */
#include "data/mise_a_jour/update_checker.h"

#include "core/db.h"
#include "core/journal.h"
#include "core/version.h"

#include <QCoroFuture>
#include <QTimer>
#include <QRegularExpression>
#include <QUrl>

namespace quelso {

namespace {

// Only an absolute http(s) address can be opened in the browser.
bool adresseOuvrable(const QString &adresse)
{
    // Strict parsing rejects a malformed address instead of repairing it, and the tests after it
    // demand a host as well as a scheme.
    const QUrl url(adresse, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString schema = url.scheme().toLower();
    return schema == QStringLiteral("https") || schema == QStringLiteral("http");
}

} // namespace

UpdateChecker::UpdateChecker(ClientHttp client, QString adresseManifeste)
    : client_(std::move(client)), adresse_(std::move(adresseManifeste))
{
}

// Accepts a number or a text holding one, so 74 and " 74 " both give 74. Anything else gives 0,
// including the text "74.0".
qint64 UpdateChecker::_entier(const QJsonValue &valeur)
{
    if (valeur.isDouble()) {
        // JSON keeps no kind of its own for integers: a number written with a
        // fraction ("74.0") is not one.
        const QVariant brut = valeur.toVariant();
        if (brut.typeId() == QMetaType::LongLong || brut.typeId() == QMetaType::Int)
            return brut.toLongLong();
        return 0;
    }
    if (valeur.isString()) {
        bool ok = false;
        const qint64 n = valeur.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

std::optional<QString> UpdateChecker::_texte(const QJsonValue &valeur)
{
    if (!valeur.isString())
        return std::nullopt;
    // Blank text counts as absent, so a version of spaces shows as "?" and an address of spaces
    // makes no offer.
    QString t = valeur.toString().trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

std::optional<MiseAJour> UpdateChecker::lire(const QJsonObject &manifeste)
{
    const qint64 build = _entier(manifeste.value(QStringLiteral("build")));
    // The running build itself is no update. The upper bound protects the conversion to int below,
    // which would otherwise alter a larger number.
    if (build <= kBuildDuProgramme || build > std::numeric_limits<int>::max())
        return std::nullopt;
    // The package sits under the platform's own key; a manifest without it has nothing to offer
    // here, however new its build.
    const QJsonValue paquet = manifeste.value(kPlateformeDuManifeste);
    if (!paquet.isObject())
        return std::nullopt;
    const std::optional<QString> url = _texte(paquet.toObject().value(QStringLiteral("url")));
    if (!url || !adresseOuvrable(*url))
        return std::nullopt;
    MiseAJour m;
    // Version and notes are only for display, so their absence does not cancel the offer.
    m.version = _texte(manifeste.value(QStringLiteral("version"))).value_or(QStringLiteral("?"));
    m.build = static_cast<int>(build);
    m.url = *url;
    m.notes = _texte(manifeste.value(QStringLiteral("notes")));
    return m;
}

std::optional<MiseAJour> UpdateChecker::lireCorps(const QByteArray &corps, const QString &hote)
{
    const std::optional<QJsonValue> valeur = decoderCorpsJson(corps, hote);
    if (!valeur || !valeur->isObject())
        return std::nullopt;
    QJsonObject manifeste = valeur->toObject();
    // Once decoded, 74.0 may look just like 74, so the raw text is searched for a fraction or an
    // exponent after the digits: "build": 74.0 and "build": 7e1 match, "build": 74 followed by a
    // comma does not.
    static const QRegularExpression buildReel(QStringLiteral(R"re("build"\s*:\s*-?[0-9]+\s*[.eE])re"));
    // Applies only to a build given as a number; one given as text is judged by _entier. Without
    // its build, the manifest reads as build 0.
    if (manifeste.value(QStringLiteral("build")).isDouble() && buildReel.match(QString::fromUtf8(corps)).hasMatch())
        manifeste.remove(QStringLiteral("build"));
    return lire(manifeste);
}

QCoro::Task<std::optional<MiseAJour>> UpdateChecker::chercher() const
{
    RequeteHttp requete = RequeteHttp::get(adresse_);
    requete.entetes.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    JetonAnnulation jeton;
    requete.jeton = jeton;
    // The body is asked for as bytes because lireCorps needs the original text as well as the
    // decoded value.
    requete.decodage = DecodageHttp::octets;
    // Limits the whole exchange, on top of the separate send and receive delays the client may
    // have. The timer acts through a copy of the token and lives as long as this coroutine.
    auto borne = std::make_shared<QTimer>();
    borne->setSingleShot(true);
    QObject::connect(borne.get(), &QTimer::timeout, [jeton] { jeton.annuler(QStringLiteral("delai depasse")); });
    borne->start(kDelaiTotal);
    std::optional<MiseAJour> resultat;
    try {
        QFuture<ReponseHttp> envoi = client_.lancer(std::move(requete));
        const ReponseHttp reponse = co_await std::move(envoi);
        resultat = lireCorps(reponse.octets, hoteDe(adresse_));
    } catch (const ErreurHttp &erreur) {
        borne->stop();
        // The token is known only to the timer, so a cancellation here means the time ran out and
        // is logged as such.
        const QString texte = erreur.genre() == GenreErreurHttp::cancel
                                  ? QStringLiteral("pas de reponse en %1 s").arg(kDelaiTotal.count() / 1000)
                                  : erreur.texte();
        torvJournal(QStringLiteral("maj: verification impossible (") + texte + QLatin1Char(')'));
        co_return std::nullopt;
    } catch (const std::exception &erreur) {
        borne->stop();
        torvJournal(QStringLiteral("maj: verification impossible (") + QString::fromUtf8(erreur.what())
                    + QLatin1Char(')'));
        co_return std::nullopt;
    }
    borne->stop();
    co_return resultat;
}

// Reports on a hand-over recorded by an earlier run under "maj_remise"; without a positive number
// there, nothing is logged.
void UpdateChecker::_bilanRemisePrecedente(TorvDb &db)
{
    const std::optional<QString> brut = db.getKv(QStringLiteral("maj_remise"));
    bool ok = false;
    const qint64 remise = brut ? brut->trimmed().toLongLong(&ok) : 0;
    if (!ok || remise <= 0)
        return;
    // Cleared before the report, so that each hand-over is reported once and not at every start.
    db.setKv(QStringLiteral("maj_remise"), QString());
    // Still running an older build than the one handed over means the installation did not happen:
    // with 74 recorded, a program at 73 logs a failure, one at 74 or later a success.
    if (remise > kBuildDuProgramme)
        torvJournal(QStringLiteral("maj: ECHEC le systeme avait pris le build ") + QString::number(remise)
                        + QStringLiteral(", l application tourne toujours en ") + QString::number(kBuildDuProgramme)
                        + QStringLiteral(" (installation refusee, abandonnee, ou signature differente de celle deja "
                                         "installee)"),
                    true);
    else
        torvJournal(QStringLiteral("maj: build ") + QString::number(remise)
                    + QStringLiteral(" installee, l application tourne dessus"));
}

// The base address from which chercherMiseAJourProvider forms the manifest address.
const Fournisseur<QString> adresseMiseAJourProvider{
    "adresseMiseAJourProvider", [](Creation &) { return std::make_shared<QString>(kAdresseMiseAJourParDefaut); }};

} // namespace quelso
