#pragma once
// The requests of the settings pages, the shell and the downloads service:
// the displayable totals and a profile's statistics, the categories of a
// content filter, the two settings writes that must not run on the interface
// thread (adding a profile, writing a source), the news of the shell's bell
// and the sweep of the downloads folder.
#include "core/geste_differe.h"
#include "data/demandes/cles_des_demandes.h"
#include "data/fond/demande_de_fond.h"
#include "data/models.h"
#include "data/repo/repo_accueil.h"
#include "data/repo/repo_listes.h"

#include <QSet>
#include <QString>

#include <any>
#include <optional>
#include <vector>

namespace quelso {

struct DemandeTotaux {
    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("reglages.totaux"); }
    TotauxAffichables executer(EnvironnementDeFond &env) const;
};

struct DemandeStatistiques {
    qint64 profileId = 0;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("reglages.stats"); }
    StatistiquesDuProfil executer(EnvironnementDeFond &env) const;
};

// The categories of a source and kind, hidden ones included, and the ids of
// those hidden.
struct CategoriesDuFiltre {
    std::vector<Category> categories;
    QSet<QString> masquees;
};

struct DemandeCategoriesDuFiltre {
    qint64 sourceId = 0;
    // "live", "vod" or "series".
    QString genre;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return ClesDesReglages::filtre(sourceId, genre); }
    CategoriesDuFiltre executer(EnvironnementDeFond &env) const;
};

// The new profile's id and the sequence numbers of the interface's pending
// writes that were applied first.
struct ProfilAjoute {
    qint64 id = 0;
    std::vector<qint64> poses;
};

struct DemandeAjouterProfil {
    QString nom;
    QString avatar;
    // The parental code in the clear, none for no code.
    std::optional<QString> code;
    bool enfant = false;
    bool antiSpoiler = true;
    // The interface's pending deferred writes and its journal's run id.
    std::vector<GesteDiffere> gestes;
    QString seance;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("profil.ajout"); }
    // It writes profiles: the pending writes it carries are applied, not read over.
    bool sousLeCarnet() const { return false; }
    ProfilAjoute executer(EnvironnementDeFond &env) const;
};

class ExecuteurDeFond;

// Creates a profile on `executeur` (the "torv-geste" worker) after applying
// the interface's pending writes there, then drops those applied from the
// interface's queue. The new profile's id, or none when the worker gave no
// answer (the pending writes then stay queued).
QCoro::Task<std::optional<qint64>> ajouterProfilHorsDuFil(ExecuteurDeFond &executeur, TorvDb &db,
                                                         ContexteDeFond contexte, QString nom, QString avatar,
                                                         std::optional<QString> code, bool enfant, bool antiSpoiler);

// Adds a source (no id) or rewrites one; answers the id written.
struct DemandeEcrireSource {
    std::optional<qint64> id;
    QString nom;
    bool xtream = false;
    std::optional<QString> serveur;
    std::optional<QString> utilisateur;
    std::optional<QString> motDePasse;
    std::optional<QString> m3uUrl;
    std::optional<QString> epgUrl;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("source.ecriture"); }
    qint64 executer(EnvironnementDeFond &env) const;
};

// The news of the shell's bell: the latest time a film or series was added,
// and the five newest of each.
struct NouveautesDeLaCloche {
    std::optional<qint64> dernierAjout;
    std::vector<VodItem> films;
    std::vector<SeriesItem> series;
};

struct DemandeNouveautesDeLaCloche {
    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("coquille.cloche"); }
    NouveautesDeLaCloche executer(EnvironnementDeFond &env) const;
};

// Sweeps the files of the downloads folder that no download claims; answers
// whether a download waits or runs.
struct DemandeMenageTelechargements {
    QString dossier;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return QStringLiteral("telechargements.menage"); }
    bool executer(EnvironnementDeFond &env) const;
};

} // namespace quelso
