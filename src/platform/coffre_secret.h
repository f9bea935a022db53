#pragma once
// The secure credential store of the platform: small secrets (the key that
// seals credentials in the catalogue, later the account token) kept outside
// the catalogue file and the log. Three backends behind one interface:
// - the desktop's secret service, through QtKeychain;
// - when no secret service answers (a headless or minimal desktop), a file
//   readable by the owner only (mode 0600) in the application data folder;
// - memory, for tests.
// Calls are synchronous; the secret-service backend waits on a local event
// loop, so it is meant for the interface thread at start-up.
#include "core/erreur.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace quelso {

class Scelleur;

// A store that could not be read or written.
class ErreurCoffre : public Erreur {
public:
    using Erreur::Erreur;
    QString type() const override { return QStringLiteral("ErreurCoffre"); }
};

class CoffreSecret {
public:
    virtual ~CoffreSecret() = default;
    // Absent when the store has no such entry; throws ErreurCoffre when it
    // cannot answer.
    virtual std::optional<QByteArray> lire(const QString &cle) = 0;
    virtual void ecrire(const QString &cle, const QByteArray &valeur) = 0;
    // Removing a missing entry is not a failure.
    virtual void effacer(const QString &cle) = 0;
    // For the log: "trousseau", "fichier" or "memoire".
    virtual QString genre() const = 0;
};

class CoffreEnMemoire final : public CoffreSecret {
public:
    std::optional<QByteArray> lire(const QString &cle) override;
    void ecrire(const QString &cle, const QByteArray &valeur) override { entrees_.insert(cle, valeur); }
    void effacer(const QString &cle) override { entrees_.remove(cle); }
    QString genre() const override { return QStringLiteral("memoire"); }

private:
    QHash<QString, QByteArray> entrees_;
};

// A JSON object of base64 values in one file of mode 0600, replaced whole at
// every write (never left half written, never readable by others even for a
// moment).
class CoffreDansUnFichier final : public CoffreSecret {
public:
    static inline const QString kNomDeFichier = QStringLiteral("secrets.json");

    explicit CoffreDansUnFichier(QString chemin) : chemin_(std::move(chemin)) {}
    std::optional<QByteArray> lire(const QString &cle) override;
    void ecrire(const QString &cle, const QByteArray &valeur) override;
    void effacer(const QString &cle) override;
    QString genre() const override { return QStringLiteral("fichier"); }

    const QString &chemin() const { return chemin_; }
    // Every entry (empty when the file is missing).
    QHash<QString, QByteArray> tout();

private:
    void remplacer(const QHash<QString, QByteArray> &entrees);

    QString chemin_;
};

// The desktop's secret service under one service name.
class CoffreDuTrousseau final : public CoffreSecret {
public:
    static constexpr int kDelaiMs = 10'000;

    explicit CoffreDuTrousseau(QString service, int delaiMs = kDelaiMs)
        : service_(std::move(service)), delaiMs_(delaiMs)
    {
    }
    std::optional<QByteArray> lire(const QString &cle) override;
    void ecrire(const QString &cle, const QByteArray &valeur) override;
    void effacer(const QString &cle) override;
    QString genre() const override { return QStringLiteral("trousseau"); }

private:
    QString service_;
    int delaiMs_;
};

// The service name of the program's entries in the secret service.
inline const QString kServiceDuCoffre = QStringLiteral("Quelso");

// The store of this desktop: the secret service when it answers; otherwise
// the 0600 file "secrets.json" in `dossier`, which is logged once per run.
// When the secret service answers and a file left by an earlier run exists,
// its entries move into the secret service (those it lacks) and the file goes.
std::unique_ptr<CoffreSecret> ouvrirCoffreDuSysteme(const QString &dossier,
                                                    const QString &service = kServiceDuCoffre);

// The entry that holds the sealing key.
inline const QString kCleDeScellement = QStringLiteral("cle-de-scellement");

// Reads the sealing key from `coffre` (creating and storing a new one the
// first time) and installs it for the whole process: from then on the writers
// seal credentials and the row readers open them. Returns what it installed.
std::shared_ptr<const Scelleur> installerLeScellement(CoffreSecret &coffre);

} // namespace quelso
