#pragma once
// The program's one cache of network pictures on disk: posters, backdrops,
// stills, logos and portraits are fetched once over HTTP, kept in the folder
// "torv_affiches" of the application data folder and listed in the JSON index
// "torv_affiches.json" beside it.
//
// Everything here blocks the calling thread and may be called from any thread:
// workers call it directly, the interface goes through `lancerFichier`. The
// index lives in memory and is written back to disk (atomically) on change.
#include "core/http_client.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quelso {

// One entry of the index.
struct EntreeDAffiche {
    QString id;
    QString adresse;
    QString cle;
    QString cheminRelatif; // the file's name inside the cache folder
    qint64 valideJusquA = 0; // ms since the epoch
    QString etiquette;     // the server's entity tag, when it gave one
    qint64 longueur = 0;
    std::optional<qint64> touchee; // last use, ms since the epoch
};

// The JSON index file. Not thread-safe by itself: the cache guards it.
class IndexDesAffiches {
public:
    explicit IndexDesAffiches(QString chemin);

    const QString &chemin() const { return chemin_; }
    // Reads the file (an absent or unreadable file gives no entries). Entries
    // whose file name is not a plain name are dropped.
    void ouvrir();
    void fermer();
    QList<EntreeDAffiche> entrees() const { return entrees_; }
    // Deletes the entries of those ids in one write.
    void supprimer(const QStringList &ids);
    // Adds or replaces the entry of the same id.
    void poser(const EntreeDAffiche &entree);
    const EntreeDAffiche *parCle(const QString &cle) const;
    void toucher(const QString &id, qint64 instantMs);
    // Writes the file atomically; throws `Erreur` when it cannot.
    void ecrire() const;

private:
    QString chemin_;
    QList<EntreeDAffiche> entrees_;
};

// A name the cache may create or open in its folder: not empty, no separator,
// not "." or "..", nothing that makes it more than one path component.
bool nomDeFichierSimple(const QString &nom);

// The name the cache gives the file of an address: the SHA-1 of the address in
// hex, plus the address's extension when it is a known picture one.
QString nomDuFichierDAffiche(const QString &adresse);

struct BilanDesAffiches {
    int lues = 0;
    int servies = 0;
    int rapatriees = 0;
    int oubliees = 0;

    // "3 entrees, 3 servies, 1 rapatriees, 0 oubliees"
    QString texte() const;
    bool operator==(const BilanDesAffiches &) const = default;
};

// Reconciles the index with the folder: entries whose file is present or that
// were used in the last 300 s stay; an entry whose file lies in the old folder
// gets it back (only a regular file owned by the user, never a symlink); the
// others are forgotten. Files of the folder that no entry names are left alone.
// The index is closed at the end, also on failure (which goes on to the caller).
BilanDesAffiches menageDeLIndexDesAffiches(const std::optional<QString> &ancienDossier, const QString &dossier,
                                           IndexDesAffiches &index);

// The old folder the housekeeping brings files back from: "torv_affiches" in
// the user's own runtime folder; nothing when that folder is not set.
std::optional<QString> ancienDossierDesAffiches();

struct OptionsCacheAffiches {
    // The application data folder; the folder and the index go inside.
    QString dossierApplication;
    int entreesMax = 3000;
    std::chrono::seconds peremption{2'592'000};
    qint64 octetsMax = 20 * 1024 * 1024;
    // Extra HTTP client settings (tests); the User-Agent is always set.
    OptionsHttp http;
    // Called once, the first time the cache stores a new file; by default it
    // runs the housekeeping on a thread of its own and logs its summary.
    std::function<void()> premierFichier;
    // Where that thread writes its log lines; by default the log folder of the
    // thread that creates the cache, if it has one.
    std::optional<QString> dossierDuJournal;
};

class CacheAffiches {
public:
    explicit CacheAffiches(OptionsCacheAffiches options);
    ~CacheAffiches();
    CacheAffiches(const CacheAffiches &) = delete;
    CacheAffiches &operator=(const CacheAffiches &) = delete;

    static constexpr const char *cle = "torv_affiches";

    // The cache folder, created when missing; throws `Erreur` when it cannot be.
    QString dossier();
    QString cheminDeLIndex() const;

    // The path of the picture of `adresse` on disk: the cached file when there
    // is a fresh one, else downloaded first. Throws `ErreurHttp` (host and
    // status only) or `Erreur` on failure; only http and https are fetched.
    QString fichier(const QString &adresse, const std::optional<JetonAnnulation> &jeton = {});
    // The cached file when there is one, without any network.
    std::optional<QString> fichierEnCache(const QString &adresse);
    // `fichier` on the cache's own threads.
    QFuture<QString> lancerFichier(const QString &adresse);

    QList<EntreeDAffiche> entrees();
    // Deletes entries and their files.
    void supprimer(const QStringList &ids);
    // Creates an empty file in the folder; refuses names that are not plain.
    QString createFile(const QString &nom);

    // Runs the housekeeping now and logs "affiches: " and its summary (or
    // "affiches: menage impossible : " and the error).
    void menage();

private:
    struct Etat;
    std::unique_ptr<Etat> etat_;
};

// The program's cache, created at first use in the application data folder.
CacheAffiches &torvImageCache();

} // namespace quelso
