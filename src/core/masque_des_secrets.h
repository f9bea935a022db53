#pragma once
// Credentials never reach a log line or an error text in the clear. Addresses
// carry them as query values ("get.php?username=…&password=…"), answers echo
// them back ("Line lea / secret blocked"): both are masked here before a text
// leaves a worker. The credentials of the source a thread works for are known
// to that thread, so that every line it logs is masked, whoever writes it.
#include <QString>
#include <QStringList>

namespace quelso {

// What a hidden value becomes.
inline const QString kValeurMasquee = QStringLiteral("***");

// `texte` with every value of the query parameters "username", "password",
// "user", "pass", "token" and "key" (any case) replaced, then every secret
// (from 2 characters), in its plain and its percent-encoded form, and the
// secrets this thread was given.
QString masquerSecrets(QString texte, const QStringList &secrets = {});

// The values of the query parameters above found in `adresse`, decoded.
QStringList identifiantsDeLAdresse(const QString &adresse);

// Gives the calling thread secrets to mask in every line it logs, for the
// life of the object.
class SecretsDuFil {
public:
    explicit SecretsDuFil(const QStringList &secrets);
    ~SecretsDuFil();
    SecretsDuFil(const SecretsDuFil &) = delete;
    SecretsDuFil &operator=(const SecretsDuFil &) = delete;

private:
    QStringList precedents_;
};

// The secrets the calling thread was given.
const QStringList &secretsDuFil();

} // namespace quelso
