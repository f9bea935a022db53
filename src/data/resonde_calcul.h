#pragma once
// Re-probing the episode lists of followed series: what runs on "torv-fond".
// The plan of a pass (which series versions are due, in which order, how many
// calls remain today, whether probing rests after refusals), the decoding and
// writing of one series-information answer, and the notes the scheduler
// (data/resonde_episodes) keeps between passes.
//
// All the state lives in `kv`: "episodes_jour" (day ";" calls), one
// "episodes_echec.<series id>" per failing version (time ";" count ";" reason)
// and "episodes_repos" (until ";" level ";" code).
#include "data/demandes/cles_des_demandes.h"
#include "data/fond/demande_de_fond.h"

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace quelso {

class TorvDb;
class Repo;

// Rest after panel refusals: no pass before `jusqua` (epoch seconds).
struct EtatRepos {
    qint64 jusqua = 0;
    qint64 niveau = 0;
    QString code;

    // Fewer than three parts read as (0, 0, ""); parts that are not integers as 0.
    static EtatRepos lire(const std::optional<QString> &texte);
    QString ecrire() const;
    bool actifA(qint64 maintenant) const { return maintenant < jusqua; }
    bool operator==(const EtatRepos &) const = default;
};

// The failure memory of one series version.
struct EchecDeVersion {
    qint64 dernierA = 0;
    qint64 nombre = 0;
    QString raison;

    // Nothing unless three parts whose first two are integers; the reason may hold ";".
    static std::optional<EchecDeVersion> lire(const std::optional<QString> &texte);
    QString ecrire() const;
    // How long a version with that many failures is set aside: 1 h, 6 h,
    // 24 h, 3 days, then 7 days.
    static qint64 pauseS(qint64 nombre);
    bool ecarteeA(qint64 maintenant) const { return maintenant < dernierA + pauseS(nombre); }
};

// A source that may be probed (kept in memory only).
struct SourceDeResonde {
    qint64 id = 0;
    QString server;
    QString username;
    QString password;
    std::optional<QString> userAgent;
};

// One series version due for a probe.
struct CibleResonde {
    qint64 seriePk = 0;
    qint64 sourceId = 0;
    QString serieId;
    QString cleDeGroupe;
    QString nom;
    int palier = 0;
    std::optional<qint64> chargeeA;
    qint64 echecs = 0;
};

struct PlanResonde {
    std::vector<CibleResonde> cibles;
    qint64 ecartees = 0;
    std::vector<qint64> orphelins;
    std::map<qint64, SourceDeResonde> sources;
    std::array<qint64, 5> parPalier{};
    qint64 suivies = 0;
    qint64 irresolus = 0;
    qint64 budget = 0;
    EtatRepos repos;
    qint64 appelsDuJour = 0;
    bool finDeLectureEnTete = false;
};

enum class StatutResonde { inchangee, changee, refusee, incomprise };

// What writing one answer gave.
struct BilanResonde {
    StatutResonde statut = StatutResonde::inchangee;
    qint64 recus = 0;
    qint64 avant = 0;
    qint64 octets = 0;
    double msAnalyse = 0;
    double msEcriture = 0;
    qint64 nouveaux = 0;
    std::optional<QString> premierNouveau;
    qint64 irresolus = -1;
    std::optional<QString> incompris;
    bool signalDeCompte = false;
    qint64 echecs = 0;
};

// At most 400 panel calls a day, 60 in one pass.
inline constexpr qint64 kAppelsParJour = 400;
inline constexpr qint64 kAppelsParPasse = 60;

PlanResonde planDesSondes(TorvDb &db, Repo &repo, qint64 limite, std::optional<qint64> lu);
BilanResonde ecritureDesSondes(TorvDb &db, Repo &repo, const QString &cleDeGroupe, const QByteArray &octets,
                               qint64 seriePk, qint64 sourceId);
bool notesDesSondes(TorvDb &db, qint64 appels, std::optional<qint64> seriePk, const QString &raison,
                    const std::vector<qint64> &orphelins, const std::optional<QString> &repos);

// ---- Counters and memories -----------------------------------------------------
// The local calendar day of an epoch time: "2026-03-07".
QString jourDe(qint64 maintenant);
qint64 appelsDuJour(TorvDb &db, qint64 maintenant);
void compterAppels(TorvDb &db, qint64 n, qint64 maintenant);
// Answers the version's new failure count.
qint64 noterEchecDeVersion(TorvDb &db, qint64 seriePk, const QString &raison, qint64 maintenant);
void effacerEchecDeVersion(TorvDb &db, qint64 seriePk);
std::map<qint64, EchecDeVersion> echecsDesVersions(TorvDb &db);
// Whether an answer looks like an account problem: refused credentials in a
// decoded object, or an HTML page where JSON was expected.
bool signalDeCompte(const std::optional<QJsonValue> &valeur, const QByteArray &octets);

// Consecutive slices of at most 500 values, so that no statement passes the
// database's parameter limit.
inline constexpr std::size_t kTrancheDeResonde = 500;
template <class T>
std::vector<std::span<const T>> tranchesDe(const std::vector<T> &liste)
{
    std::vector<std::span<const T>> tranches;
    const std::span<const T> tout(liste);
    for (std::size_t i = 0; i < tout.size(); i += kTrancheDeResonde)
        tranches.push_back(tout.subspan(i, std::min(kTrancheDeResonde, tout.size() - i)));
    return tranches;
}

// ---- Requests on "torv-fond" ------------------------------------------------------
struct PlanDeResonde {
    qint64 limite = 0;
    std::optional<qint64> lu;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return QStringLiteral("episodes-plan"); }
    PlanResonde executer(EnvironnementDeFond &env) const;
};

struct EcrireResonde {
    qint64 seriePk = 0;
    qint64 sourceId = 0;
    QString cleDeGroupe;
    // The answer's bytes, moved in whole from the interface thread.
    QByteArray octets;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return QStringLiteral("episodes-ecriture"); }
    // It writes `watch` (progress gets its series).
    bool sousLeCarnet() const { return false; }
    BilanResonde executer(EnvironnementDeFond &env) const;
};

struct NoterResonde {
    qint64 appels = 0;
    std::optional<QString> repos;
    std::optional<qint64> seriePk;
    QString raison = QStringLiteral("reseau");
    std::vector<qint64> orphelins;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return QStringLiteral("episodes-etat"); }
    bool executer(EnvironnementDeFond &env) const;
};

} // namespace quelso
