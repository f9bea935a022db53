#pragma once
// Sealing of the credentials kept in the catalogue (source passwords, parental
// codes): AES-256-GCM under a key that lives in the platform's secure store,
// never in the file. A sealed value is text: the prefix "qsc1:" and, in
// base64url without padding, the 12-byte nonce, the cipher text and the
// 16-byte tag. Anything without the prefix is a value written before sealing
// existed and is read as it is.
#include "core/ouvreur_secrets.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

namespace quelso {

class Scelleur final : public OuvreurDeSecrets {
public:
    static constexpr int kTailleDeCle = 32;
    static inline const QString kPrefixe = QStringLiteral("qsc1:");

    // `cle` must hold kTailleDeCle bytes (ErreurEtat otherwise).
    explicit Scelleur(const QByteArray &cle);
    ~Scelleur() override;

    // A fresh random key.
    static QByteArray nouvelleCle();
    static bool estScelle(const QString &stocke) { return stocke.startsWith(kPrefixe); }

    QString sceller(const QString &clair) const override;
    // A value that has the prefix but cannot be opened (another key, damaged
    // text) comes back unchanged, logged once per run without the value: the
    // user then types the credential again, which seals it under this key.
    QString ouvrir(const QString &stocke) const override;

private:
    QByteArray cle_;
    mutable std::atomic<bool> echecDit_ = false;
};

} // namespace quelso
