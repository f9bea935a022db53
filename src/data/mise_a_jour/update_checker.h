#pragma once
// Reads the published version manifest and tells whether a newer build than
// ours is offered. The program only shows the address; it downloads nothing.
#include "core/http_client.h"
#include "data/mise_a_jour/mise_a_jour.h"

#include <QJsonObject>
#include <QJsonValue>

namespace quelso {

class TorvDb;

// The manifest's member holding this platform's package.
inline constexpr QLatin1StringView kPlateformeDuManifeste("linux");
// Where the manifest is published when no other address is set.
inline constexpr QLatin1StringView kAdresseMiseAJourParDefaut("https://maj.quelso.app");

class UpdateChecker {
public:
    // `adresseManifeste`: the whole manifest address (".../version.json").
    UpdateChecker(ClientHttp client, QString adresseManifeste);

    // An update or none; never fails (one log line on a failed request).
    QCoro::Task<std::optional<MiseAJour>> chercher() const;

    static std::optional<MiseAJour> lire(const QJsonObject &manifeste);
    // The manifest as it came: a number written with a fraction or an exponent
    // ("74.0"), which the decoded value no longer tells apart, is no build.
    // Throws `ErreurHttp` when the body is not JSON; none when not an object.
    static std::optional<MiseAJour> lireCorps(const QByteArray &corps, const QString &hote = {});
    static qint64 _entier(const QJsonValue &valeur);
    static std::optional<QString> _texte(const QJsonValue &valeur);
    // Reports on an update handed to the system in an earlier run.
    static void _bilanRemisePrecedente(TorvDb &db);

    // The whole request is bounded by this, its send and receive by 8 s each.
    static constexpr Duree kDelaiTotal{12000};
    static constexpr Duree kDelaiEchange{8000};

private:
    ClientHttp client_;
    QString adresse_;
};

// The update service's base address (the manifest is "<base>/version.json").
extern const Fournisseur<QString> adresseMiseAJourProvider;

} // namespace quelso
