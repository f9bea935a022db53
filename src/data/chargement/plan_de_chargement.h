#pragma once
// The values and pure rules behind the launch screen: stage codes and screen
// lines, notices and outcomes, the plan the bulk worker computes, the stored
// launch history and the step weights drawn from it, the progress that never
// goes back, the waiting rules, the error classifier and the one-line launch
// summary. Nothing here touches the database, the network or a timer.
#include "data/models.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace quelso {

// The stages of a launch, in this order. A value's name is also its code text:
// the import reports its stages as these texts, logs and history keys use them.
enum class EtapeDeChargement { synchro, connexion, chaines, films, series, liste, lecture, ecriture, confort, guide, accueil };

// The lines of the launch screen, in this order.
enum class LigneDeChargement { synchro, chaines, liste, films, series, catalogue, guide, accueil };

enum class EtatDeLigne { faite, enCours, aVenir };

// The notice under the progress line, in this order.
enum class AvisDeChargement {
    horsLigne,          // an import failed for lack of network, and the probe failed too
    injoignable,        // an import failed with any other error
    rienRecu,           // the provider sent nothing usable
    reporte,            // an import was abandoned or cancelled: put off to the next launch
    attenteDuReseau,    // no catalogue and no network: waiting and retrying
    adresseIntrouvable, // a network-absent error while the probe answered
    attenteDeLAdresse,  // no catalogue, the network answers but not the provider: waiting
    reparerLaSource,    // the address stayed dead for 120 s: the source opens for correction
    trousseauVerrouille, // the source's credentials wait for the keyring to be unlocked: not imported
};

// How a launch ended.
enum class SortieDeChargement { fini, erreur, plafond, reparer };

// The bare value name ("films"), used by logs and history keys.
QString nomDe(EtapeDeChargement etape);
QString nomDe(LigneDeChargement ligne);
QString nomDe(EtatDeLigne etat);
QString nomDe(AvisDeChargement avis);
QString nomDe(SortieDeChargement sortie);
// The text form: the enumeration's name, a point and the value's name
// ("EtapeDeChargement.films").
QString texteDe(EtapeDeChargement etape);
QString texteDe(LigneDeChargement ligne);
QString texteDe(EtatDeLigne etat);
QString texteDe(AvisDeChargement avis);
QString texteDe(SortieDeChargement sortie);

// The two waiting notices are treated apart: they start no notice hold, are
// never set aside, and the first sign of progress clears them.
bool estAvisDAttente(AvisDeChargement avis);

// One source named by the plan, with the time of its last import (absent when
// never imported; shown with notices as the date of the catalogue entered on).
struct SourceDue {
    Source source;
    std::optional<QDateTime> dernierImport;
};

// What earlier launches measured: durations in milliseconds and counts, by
// text key. A launch merges what it measured over the stored maps; entries are
// never removed. Stored as the JSON object {"durees": {...}, "comptes": {...}}.
struct HistoireDuLancement {
    QMap<QString, qint64> durees;
    QMap<QString, qint64> comptes;

    // Empty for absent or empty text, text that is not JSON, or JSON that is
    // not an object; numbers are taken to the nearest integer, other members
    // skipped.
    static HistoireDuLancement lire(const std::optional<QString> &texte);
    QString ecrire() const;
    // The stored maps with the measured values written over them.
    HistoireDuLancement avec(const QMap<QString, qint64> &comptesMesures,
                             const QMap<QString, qint64> &dureesMesurees) const;
    bool operator==(const HistoireDuLancement &) const = default;
};

// The kv key of the stored history.
inline constexpr char16_t kCleHistoire[] = u"chargement.histoire";

struct PlanDeChargement {
    // Active sources never imported or last imported more than 24 h ago.
    QList<SourceDue> importsDus;
    // Active sources imported within 24 h with a guide address, whose guide has
    // run out, and with no guide attempt in the last 6 h.
    QList<SourceDue> guidesDus;
    std::optional<Profile> profil;
    HistoireDuLancement histoire;
    bool actualisationAuLancement = true;
    // No live channel, film, series or episode row exists.
    bool catalogueVide = false;
};

struct PasDuPlan {
    double poids = 1;
};

// Progress over the weighted steps of a launch: starts at 0, never decreases.
class Avancement {
public:
    Avancement() = default;
    explicit Avancement(std::vector<PasDuPlan> pas);

    // The progress at `fraction` of step `index` (a running step shows at most
    // 95 % of its weight; `fini` counts it whole); the value only moves up.
    double au(int index, double fraction, bool fini = false);
    double fin();

    const std::vector<PasDuPlan> &pas() const { return pas_; }
    double total() const { return total_; }
    double valeur() const { return valeur_; }

private:
    std::vector<PasDuPlan> pas_;
    double total_ = 0;
    double valeur_ = 0;
};

// One finished step for the launch summary.
struct EtapeFaite {
    QString nom;
    qint64 ms = 0;
    // "ok", "erreur", "annule", "plafond", "absent", "saute", "laisse en fond".
    QString issue;
    std::optional<QString> detail;

    // "<nom> <ms>ms", then " <issue>" unless ok, then " (<detail>)".
    QString texte() const;
    bool operator==(const EtapeFaite &) const = default;
};

struct DecisionDAttente {
    bool lent = false;   // show the slow state
    bool sortie = false; // stop waiting
    bool operator==(const DecisionDAttente &) const = default;
    QString texte() const;
};

struct ReglesDAttente {
    using ms = std::chrono::milliseconds;
    // No network step is called slow within this time of the screen appearing.
    ms graceDuLancement{8000};
    // Silence after which a network step is slow.
    ms silenceLent{8000};
    // Silence after which a network step is abandoned.
    ms plafondReseau{120000};
    // Silence after which a local step is left to finish in the background.
    ms filetLocal{180000};

    DecisionDAttente juger(ms silence, bool etapeReseau, ms depuisEcran) const;
};

// The first stage whose name is `code`; `connexion` for any other text.
EtapeDeChargement etapeDuCode(const QString &code);
bool etapeReseau(EtapeDeChargement etape);
LigneDeChargement ligneDe(EtapeDeChargement etape);
// The import stages of a kind, in order.
const QList<EtapeDeChargement> &etapesDImport(SourceKind kind);
// The lines shown for a launch: synchro when an account is signed in, the
// lines of the due imports' stages, guide when a guide step exists, accueil.
QList<LigneDeChargement> lignesDuPlan(bool avecGuide, const QList<SourceKind> &typesDesImports,
                                      bool avecCompte = true);
QList<EtatDeLigne> etatsDesLignes(const QList<LigneDeChargement> &lignes, EtapeDeChargement etape, bool fini);
// One weight per step key: its history duration (or its prefix's before the
// first point); unknown steps take the smallest known weight; all weigh 1
// when none is known.
std::vector<PasDuPlan> peserLePlan(const QStringList &cles, const HistoireDuLancement &histoire);
// The sum of the weights in milliseconds, when at least one step is known.
std::optional<qint64> dureeAttendue(const QStringList &cles, const HistoireDuLancement &histoire);
// The fraction of a whole import done at `fraction` of `etape`. `poids` maps
// stage names to their measured milliseconds; a stage missing from it takes
// its default weight.
double fractionImport(EtapeDeChargement etape, bool m3u, const std::optional<QMap<QString, double>> &poids,
                      double fraction);
// `horsLigne`, `rienRecu` or `injoignable`.
AvisDeChargement classerErreur(const QString &erreur);
// What the launch records of a failed guide refresh: "illisible" when the
// server answered with a guide that could not be read, else the name of the
// class `classerErreur` gives.
QString classeDeLErreurDuGuide(const QString &erreur);
// The measured durations worth storing: a value above ten times the stored one
// (of its key or its prefix) is dropped.
QMap<QString, qint64> dureesPlausibles(const QMap<QString, qint64> &mesurees, const HistoireDuLancement &histoire);
// The launch summary line of the log.
QString ligneDuLancement(const QStringList &encoreEnFond, const QList<EtapeFaite> &etapes, SortieDeChargement sortie,
                         qint64 msDepuisEcran);

} // namespace quelso
