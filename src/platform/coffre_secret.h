#pragma once
// The secure credential store of the platform: small secrets (the key that
// seals credentials in the catalogue, later the account token) kept outside
// the catalogue file and the log. Three backends behind one interface:
// - the desktop's secret service, through QtKeychain;
// - when no secret service answers (a headless or minimal desktop), a file
//   readable by the owner only (mode 0600) in the application data folder;
// - memory, for tests.
// Calls are synchronous; the secret-service backend waits on a local event
// loop and must run on the store's own thread (surLeFilDuCoffre). The
// interface thread never calls a store: it hands the work to that thread
// (surLeCoffreOuvert) and takes the answer when it comes.
#include "core/erreur.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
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

// Made shared (as the container makes it), a store can be kept alive by work
// queued on the store's thread after its first owner let go of it.
class CoffreSecret : public std::enable_shared_from_this<CoffreSecret> {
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

// The entry that holds the sealing key.
inline const QString kCleDeScellement = QStringLiteral("cle-de-scellement");

// What the secret service says of one entry without opening it (it never
// prompts): missing, there and readable, there but in a locked keyring, or
// no service at all (no session bus, no such service, no answer in `delaiMs`).
enum class PresenceAuTrousseau { absente, ouverte, verrouillee, sansService };
struct SondeDuTrousseau {
    PresenceAuTrousseau presence = PresenceAuTrousseau::sansService;
    // Why there is no service, for the log.
    QString raison;
    // No answer at all (no bus, or none in time), rather than a bus without the service.
    bool muet = false;
};
SondeDuTrousseau sonderLeTrousseau(const QString &service, const QString &cle, int delaiMs);

// Reads the sealing key from `coffre` (creating and storing a new one the
// first time) and installs it for the whole process: from then on the writers
// seal credentials and the row readers open them. Returns what it installed.
std::shared_ptr<const Scelleur> installerLeScellement(CoffreSecret &coffre);

// The sealing key of this desktop, fetched on a thread of its own so that
// start-up never waits on the secret service. From construction until the key
// is known, the installed opener makes credential work (opening a sealed
// value, sealing one) wait for it, up to `kAttenteDesIdentifiants`; values not
// sealed never wait.
// - The key in the secret service: read from it; a fallback file left by an
//   earlier run moves into it (the entries it lacks) and goes.
// - No key in the service: the fallback file's key moves into it, or a new key
//   is stored there.
// - No usable service (none, no answer, a store refused or left unanswered):
//   the owner-only file "secrets.json" in `dossier` keeps the key, logged once.
// - A key there but locked: no new key is ever made, which would orphan every
//   credential sealed under it. Credentials stay closed (`verrouille`) until
//   the keyring opens; it is asked once, then looked at every few seconds.
class ScellementEnFond {
public:
    enum class Etat { enAttente, pret, verrouille };
    static constexpr int kDelaiDeSondeMs = 3000;
    static constexpr int kDelaiDEcritureMs = 3000;
    static constexpr int kPeriodeDeVerrouMs = 5000;
    static constexpr std::chrono::milliseconds kAttenteDesIdentifiants{15'000};

    explicit ScellementEnFond(QString dossier, QString service = kServiceDuCoffre);
    // Stops the fetch (a locked keyring is no longer watched).
    ~ScellementEnFond();
    ScellementEnFond(const ScellementEnFond &) = delete;
    ScellementEnFond &operator=(const ScellementEnFond &) = delete;

    // Waits at most `limite` for the key or the locked state; true when one came.
    bool attendre(std::chrono::milliseconds limite) const;
    // Since this run started looking for its key.
    qint64 ecouleMs() const;
    // Finished once the key is installed or the keyring is found locked.
    QFuture<void> regle() const;
    Etat etat() const;

    struct Partage;

private:
    std::shared_ptr<Partage> partage_;
};

// Runs `travail` on the one thread that talks to the secret service (the
// keychain library must be used from a single thread); `attendre` waits for it.
void surLeFilDuCoffre(std::function<void()> travail, bool attendre = true);

// Runs `travail` on that thread once this run's secret store is open: the
// sealing key's search has settled on the keyring or on the owner-only file
// (the `genre` it is given, "trousseau" or "fichier"), or no search runs (an
// empty `genre`). While the key waits in a locked keyring, so does `travail`.
// Never waits itself; work queued this way runs in the order it was queued.
void surLeCoffreOuvert(std::function<void(const QString &genre)> travail);

// The store this run's search settled on ("trousseau" or "fichier"); none
// while it looks, while the keyring stays locked, or without a search. Once
// it is the file, every secret of the run goes there: the secret service is
// not asked again.
std::optional<QString> coffreDeLaSeance();

} // namespace quelso
