#pragma once
// The live family of "torv-geste" requests: the channel list, the guide
// (state only, or with its lists, or as a preload), and batches of now/next
// pairs and of programme windows; the two bundles the live and guide pages
// receive, and the guide's time window.
//
// Programmes and now/next pairs are keyed everywhere by `cleDuDirect`: the
// channel's source id, "|" and its EPG id in lower case.
#include "data/demandes/cles_des_demandes.h"
#include "data/fond/demande_de_fond.h"
#include "data/models.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace quelso {

QString cleDuDirect(const QString &epgId, qint64 sourceId);

// The channel and guide lists want every channel.
inline constexpr int kTouteLaListe = 100000;

// One channel asked for in a batch: its EPG id and its source.
struct PaireDuDirect {
    QString epgId;
    qint64 sourceId = 0;
    bool operator==(const PaireDuDirect &) const = default;
};
// Batches carry at most this many pairs.
inline constexpr qsizetype kPairesParLot = 64;

// The guide window around `maintenant`: from an hour before, brought down to
// the half hour of the local clock, to twelve hours after.
std::pair<QDateTime, QDateTime> fenetreDuGuide(const QDateTime &maintenant);

// The guide state of the active source at the request's "now".
struct EtatDuGuide {
    // Some programme of the source ends after now.
    bool aDesProgrammes = false;
    // The last guide download error.
    std::optional<QString> erreur;
    // The latest programme end.
    std::optional<QDateTime> finDuGuide;
    // The earliest programme start: with the end, what the guide can show.
    std::optional<QDateTime> debutDuGuide;
};

struct DonneesGuide {
    // The guide state: the first five fields.
    std::optional<qint64> sourceActive;
    std::optional<Source> source;
    EtatDuGuide etat;
    std::vector<Source> sources;
    QString extension;
    // The lists, when they were read.
    bool listesChargees = false;
    std::vector<Category> categories;
    std::optional<QString> categorie;
    std::vector<Channel> chaines;
    QHash<QString, std::vector<EpgEntry>> programmes;
    std::optional<QDateTime> debut;
    std::optional<QDateTime> fin;

    // This bundle's lists under the guide state of `plusRecent` (a
    // state-only answer), so that a refresh keeps what the page shows.
    DonneesGuide avecEtat(const DonneesGuide &plusRecent) const;
    // The first of `sources` with that id.
    std::optional<Source> sourceDe(qint64 id) const;
};

struct DonneesChaines {
    std::vector<Channel> chaines;
    // The kids filter hides every channel while no search is given and
    // channels exist before the filter.
    bool enfantsVide = false;
    std::vector<Category> categories;
    std::vector<Source> sources;
    QString extension;
    // Now and next of the channels shown first.
    QHash<QString, MaintenantEtEnsuite> antennes;
    std::optional<QString> recherche;
    // How long the reading took.
    qint64 micros = 0;

    std::optional<Source> sourceDe(qint64 id) const;
};

// The channels whose now/next the live page reads on arrival: up to 24 per
// live category in category order, then up to 24 without a known category;
// the first 24 of those that have an EPG id.
std::vector<PaireDuDirect> antennesDArrivee(const std::vector<Channel> &chaines,
                                            const std::vector<Category> &categories);
// The channels with an EPG id first, each part in its order.
std::vector<Channel> pourvuesDAbord(std::vector<Channel> chaines);
// The category the guide opens on: the preferred one while it exists, else the
// one with most channels that have an EPG id (the first to reach that count).
std::optional<QString> categorieDOuverture(const std::vector<Category> &categories,
                                           const std::vector<Channel> &chaines,
                                           const std::optional<QString> &preferee);
// The channels read on arrival: this many in all, and at most this many per group.
inline constexpr qsizetype kAntennesDArrivee = 24;

struct DemandeGuide;
EtatDuGuide lireEtatDuGuide(Repo &repo, TorvDb &db, std::optional<qint64> sourceId, const QDateTime &maintenant);
DonneesGuide lireGuide(Repo &repo, TorvDb &db, const DemandeGuide &demande);

struct DemandeGuide {
    QDateTime maintenant;
    // The categories, channels and programmes are wanted, not only the state.
    bool avecListes = false;
    bool prechargement = false;
    std::optional<QString> categorie;
    // Choose the opening category (the preferred one while it exists).
    bool choisirOuverture = false;
    std::optional<QString> categoriePreferee;
    std::optional<QDateTime> debut;
    std::optional<QDateTime> fin;
    // How many channels, from the first, get their programmes read.
    int limite = 0;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const;
    int priorite() const { return prioriteDuGeste(prechargement); }
    DonneesGuide executer(EnvironnementDeFond &env) const;
};

struct DemandeChaines {
    std::optional<QString> recherche;
    bool prechargement = false;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return fileDuGeste(prechargement, QStringLiteral("chaines.liste")); }
    int priorite() const { return prioriteDuGeste(prechargement); }
    DonneesChaines executer(EnvironnementDeFond &env) const;
};

struct DemandeAntennes {
    std::vector<PaireDuDirect> paires;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("chaines.antennes"); }
    QHash<QString, MaintenantEtEnsuite> executer(EnvironnementDeFond &env) const;
};

struct DemandeProgrammesDuGuide {
    std::vector<PaireDuDirect> paires;
    QDateTime debut;
    QDateTime fin;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("guide.programmes"); }
    QHash<QString, std::vector<EpgEntry>> executer(EnvironnementDeFond &env) const;
};

} // namespace quelso
