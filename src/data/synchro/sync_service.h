#pragma once
// The account side of the sync service: signing in to, or creating, an account
// on the account service, and the token kept in the secure credential store.
// The sync passes themselves are not built yet: `syncNow` only counts and logs
// the request.
//
// The service's address is https; plain http is accepted for the loopback
// interface only (local test servers), and a redirection may only lead to
// such an address.
#include "data/etat/entrees.h"
#include "platform/coffre_secret.h"

#include <QString>

#include <memory>
#include <optional>

namespace quelso {

class SyncService final : public ServiceDeSynchro {
public:
    // The default base address of the account service.
    static inline const QString kAdresseParDefaut = QStringLiteral("https://compte.quelso.app/quelso-sync");
    // The preference that replaces it.
    static inline const QString kCleDeLAdresse = QStringLiteral("pref.sync_base_url");
    // The token's entry in the credential store.
    static inline const QString kCleDuJeton = QStringLiteral("sync_token");

    SyncService(TorvDb &db, std::shared_ptr<CoffreSecret> coffre, QString adresse);

    void syncNow() override;
    bool isLoggedIn() override;
    QCoro::Task<std::optional<QString>> login(QString email, QString motDePasse) override;
    QCoro::Task<std::optional<QString>> registerAccount(QString email, QString motDePasse) override;

    // Sync passes asked for since creation.
    int passesDemandees() const { return passes_; }
    // The configured base address trimmed, without trailing "/", when it is
    // an http(s) address with a host; else empty.
    static QString normaliserAdresse(const QString &adresse);

private:
    QCoro::Task<std::optional<QString>> authentifier(QString mode, QString email, QString motDePasse);

    TorvDb &db_;
    std::shared_ptr<CoffreSecret> coffre_;
    QString adresse_;
    int passes_ = 0;
    std::optional<bool> connecte_;
};

} // namespace quelso
