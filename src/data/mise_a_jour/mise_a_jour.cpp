/*
 * Supplies the container with the delay before the first offer and with the update check. The
 * check derives the manifest address from the configured base once, when the entry is created;
 * each call then tests that address and runs a new UpdateChecker on it.
 */
#include "data/mise_a_jour/mise_a_jour.h"

#include "core/http_client.h"
#include "core/journal.h"
#include "data/mise_a_jour/update_checker.h"

namespace quelso {

const Fournisseur<std::chrono::milliseconds> delaiMiseAJourProvider{
    "delaiMiseAJourProvider",
    [](Creation &) { return std::make_shared<std::chrono::milliseconds>(std::chrono::seconds(30)); }};

const Fournisseur<ChercherMiseAJour> chercherMiseAJourProvider{
    "chercherMiseAJourProvider", [](Creation &c) -> std::shared_ptr<ChercherMiseAJour> {
        QString base = c.lire(adresseMiseAJourProvider).trimmed();
        // Trailing slashes go so that the join below yields exactly one, however the base was
        // typed.
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        const QString manifeste = base + QStringLiteral("/version.json");
        return std::make_shared<ChercherMiseAJour>([manifeste]() -> QCoro::Task<std::optional<MiseAJour>> {
            // The manifest comes over https; plain http only from the loopback interface.
            if (!adresseDeServiceSure(manifeste)) {
                torvJournal(QStringLiteral("maj: verification impossible (adresse refusee)"));
                co_return std::nullopt;
            }
            OptionsHttp options;
            options.delaiEnvoi = UpdateChecker::kDelaiEchange;
            options.delaiReception = UpdateChecker::kDelaiEchange;
            // Redirects obey the same rule as the first address; otherwise an https manifest could
            // lead to plain http.
            options.redirectionPermise = [](const QString &adresse) { return adresseDeServiceSure(adresse); };
            const UpdateChecker verificateur(ClientHttp(std::move(options)), manifeste);
            // Awaited here rather than returned, because the checker is a local that must outlive
            // its own coroutine.
            co_return co_await verificateur.chercher();
        });
    }};

} // namespace quelso
