#include "data/synchro/sync_service.h"

#include "core/http_client.h"
#include "core/journal.h"
#include "core/sql.h"

#include <QCoroFuture>
#include <QJsonObject>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace quelso {

namespace {

// The sync state that a new sign-in starts over from.
const QStringList kEtatDeSynchro = {
    QStringLiteral("sync_last_ts"),     QStringLiteral("sync_last_error"), QStringLiteral("sync_note"),
    QStringLiteral("sync_since_srv"),   QStringLiteral("sync_since_local"), QStringLiteral("sync_full_ts"),
    QStringLiteral("sync_contrat"),
};

QString texteDuStatut(int statut)
{
    switch (statut) {
    case 400:
        return QStringLiteral("E-mail ou mot de passe refusé (mot de passe : 6 caractères minimum).");
    case 401:
        return QStringLiteral("E-mail ou mot de passe incorrect.");
    case 404:
        return QStringLiteral("Aucun service de synchronisation à cette adresse.");
    case 409:
        return QStringLiteral("Un compte existe déjà avec cette adresse e-mail.");
    default:
        return QStringLiteral("Erreur du serveur (code %1).").arg(statut);
    }
}

// The credential store's own thread runs the work; the caller's thread waits
// on the network pool, never on the interface thread.
template <class F>
auto surLeCoffre(F travail)
{
    return QtConcurrent::run([travail = std::move(travail)]() mutable {
        using R = decltype(travail());
        if constexpr (std::is_void_v<R>) {
            surLeFilDuCoffre([&] { travail(); });
        } else {
            R resultat{};
            surLeFilDuCoffre([&] { resultat = travail(); });
            return resultat;
        }
    });
}

} // namespace

SyncService::SyncService(TorvDb &db, std::shared_ptr<CoffreSecret> coffre, QString adresse)
    : db_(db), coffre_(std::move(coffre)), adresse_(std::move(adresse))
{
}

QString SyncService::normaliserAdresse(const QString &adresse)
{
    QString a = adresse.trimmed();
    while (a.endsWith(QLatin1Char('/')))
        a.chop(1);
    const QUrl url(a, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString schema = url.scheme().toLower();
    if (schema != QLatin1String("http") && schema != QLatin1String("https"))
        return {};
    // Our own service: https, or the loopback interface for local servers.
    if (!adresseDeServiceSure(a))
        return {};
    return a;
}

void SyncService::syncNow()
{
    ++passes_;
    torvJournal(QStringLiteral("synchro: passe demandee"));
}

bool SyncService::isLoggedIn()
{
    if (!connecte_) {
        std::shared_ptr<CoffreSecret> coffre = coffre_;
        try {
            const std::optional<QByteArray> jeton = surLeCoffre([coffre] {
                                                        try {
                                                            return coffre->lire(kCleDuJeton);
                                                        } catch (const ErreurCoffre &) {
                                                            return std::optional<QByteArray>();
                                                        }
                                                    }).result();
            connecte_ = jeton && !jeton->isEmpty();
        } catch (const std::exception &) {
            connecte_ = false;
        }
    }
    return *connecte_;
}

QCoro::Task<std::optional<QString>> SyncService::login(QString email, QString motDePasse)
{
    auto tache = authentifier(QStringLiteral("login"), std::move(email), std::move(motDePasse));
    co_return co_await tache;
}

QCoro::Task<std::optional<QString>> SyncService::registerAccount(QString email, QString motDePasse)
{
    auto tache = authentifier(QStringLiteral("register"), std::move(email), std::move(motDePasse));
    co_return co_await tache;
}

QCoro::Task<std::optional<QString>> SyncService::authentifier(QString mode, QString email, QString motDePasse)
{
    const QString base = normaliserAdresse(adresse_);
    if (base.isEmpty())
        co_return QStringLiteral("Adresse du serveur invalide (elle doit commencer par https://).");
    const QString adresse = email.trimmed();
    if (adresse.isEmpty())
        co_return QStringLiteral("Indiquez votre adresse e-mail.");
    if (mode == QLatin1String("register") && motDePasse.size() < 6)
        co_return QStringLiteral("Le mot de passe doit contenir au moins 6 caractères.");
    if (motDePasse.isEmpty())
        co_return QStringLiteral("Indiquez votre mot de passe.");

    OptionsHttp options;
    options.adresseDeBase = base;
    // Never handed down to plain http away from the loopback interface.
    options.redirectionPermise = [](const QString &vers) { return adresseDeServiceSure(vers); };
    const ClientHttp client(options);
    const RequeteHttp requete = RequeteHttp::postJson(
        QStringLiteral("/v1/") + mode, QJsonObject{{QStringLiteral("email"), adresse}, {QStringLiteral("password"), motDePasse}});
    QString jeton;
    try {
        QFuture<ReponseHttp> envoi = client.lancer(requete);
        const ReponseHttp reponse = co_await envoi;
        if (reponse.json.isObject())
            jeton = reponse.json.toObject().value(QStringLiteral("token")).toString();
    } catch (const ErreurHttp &erreur) {
        if (erreur.statut())
            co_return texteDuStatut(*erreur.statut());
        if (erreur.genre() == GenreErreurHttp::unknown)
            co_return QStringLiteral("Réponse du serveur illisible.");
        co_return QStringLiteral("Serveur injoignable. Vérifiez l’adresse et votre connexion.");
    } catch (const std::exception &erreur) {
        torvJournal(QStringLiteral("synchro: ECHEC de connexion hors reseau (%1)").arg(texteDeLErreur(erreur)));
        co_return QStringLiteral("Connexion au serveur impossible.");
    }
    if (jeton.isEmpty())
        co_return QStringLiteral("Réponse du serveur illisible.");

    try {
        std::shared_ptr<CoffreSecret> coffre = coffre_;
        const QByteArray valeur = jeton.toUtf8();
        QFuture<bool> rangement = surLeCoffre([coffre, valeur] {
            try {
                coffre->ecrire(kCleDuJeton, valeur);
                return true;
            } catch (const ErreurCoffre &) {
                return false;
            }
        });
        if (!co_await rangement) {
            torvJournal(QStringLiteral("synchro: ECHEC de connexion hors reseau (jeton non range)"));
            co_return QStringLiteral("Connexion au serveur impossible.");
        }
        db_.setKv(QStringLiteral("sync_url"), base);
        db_.setKv(QStringLiteral("sync_email"), adresse);
        for (const QString &cle : kEtatDeSynchro)
            db_.supprimerKv(cle);
    } catch (const ErreurSql &erreur) {
        torvJournal(QStringLiteral("synchro: ECHEC de connexion hors reseau (%1)").arg(texteDeLErreur(erreur)));
        co_return QStringLiteral("Erreur interne de l'application (base de donnees), pas du serveur.");
    } catch (const std::exception &erreur) {
        torvJournal(QStringLiteral("synchro: ECHEC de connexion hors reseau (%1)").arg(texteDeLErreur(erreur)));
        co_return QStringLiteral("Connexion au serveur impossible.");
    }
    connecte_ = true;
    co_return std::nullopt;
}

} // namespace quelso
