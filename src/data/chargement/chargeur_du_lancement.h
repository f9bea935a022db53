#pragma once
// One launch, from the moment the launch screen shows until the user may
// enter: the plan, one account sync, the due imports one at a time, their
// guides, the home preparation; meanwhile a published state that the launch
// page draws. A watch every 250 ms shows silent steps as slow, abandons a
// network step after 120 s without data and leaves a local step to the
// background after 180 s without progress. With no catalogue and an
// unreachable provider it waits for the network, retrying every 5 s, and opens
// the source for correction when its address stays dead while the network
// answers. At the end it logs a summary and stores what it measured.
//
// The loader does no work itself: everything goes through
// `TravauxDuLancement`. It runs on the interface thread; its times come from
// the thread's monotonic clock and its timers from the thread's timer source
// (core/minuteries.h).
#include "core/horloge.h"
#include "core/minuteries.h"
#include "data/chargement/plan_de_chargement.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quelso {

// The result of an import or a guide refresh.
struct IssueReseau {
    // "ok", "annule", "erreur", or for a guide also "absent" (no guide address).
    QString issue;
    std::optional<QString> detail;
    // Programmes written by a guide refresh, else 0.
    qint64 compte = 0;
};

// One progress event of the work.
struct ProgresDeTravail {
    EtapeDeChargement etape = EtapeDeChargement::connexion;
    // The guide's phase: "telechargement", "lecture" or "ecriture".
    std::optional<QString> phase;
    std::optional<qint64> octets;
    std::optional<qint64> total;
    std::optional<qint64> compte;
};

// The launch work: the loader's only way to act. Every operation is called on
// the interface thread; none throws (failures come back as results).
class TravauxDuLancement {
public:
    using Suivi = std::function<void(const ProgresDeTravail &)>;
    using ms = std::chrono::milliseconds;

    virtual ~TravauxDuLancement() = default;

    // The plan for that wall-clock time; nothing when the worker gave no answer.
    virtual QCoro::Task<std::optional<PlanDeChargement>> plan(QDateTime maintenant) = 0;
    // Ends when the account sync has ended or `limite` has passed.
    virtual QCoro::Task<> synchro(ms limite) = 0;
    // Whether an account is signed in (else the screen shows no sync line).
    virtual bool compteConnecte() { return true; }
    // "ok", "annule" or "erreur"; `suivi` gets every progress of that import.
    virtual QCoro::Task<IssueReseau> importer(SourceDue source, Suivi suivi) = 0;
    // "ok" with the programme count, "absent", "annule" or "erreur".
    virtual QCoro::Task<IssueReseau> guide(SourceDue source, Suivi suivi) = 0;
    // Cancels the running import; the pending `importer` then ends with "annule".
    virtual void annulerImport() = 0;
    // Lets the running import finish in the background and refresh its guide itself.
    virtual void laisserFinirImport() = 0;
    virtual void annulerGuide() = 0;
    // True when the network answers.
    virtual QCoro::Task<bool> reseauPresent() = 0;
    virtual QCoro::Task<> prechaufferDisque() = 0;
    virtual QCoro::Task<> preparerAccueil(std::optional<Profile> profil) = 0;
    // Home titles sent for metadata enrichment.
    virtual QCoro::Task<qint64> fichesVisibles(ms limite) = 0;
    // Home images fetched into the image cache.
    virtual QCoro::Task<qint64> affichesVisibles(ms limite) = 0;
    virtual QCoro::Task<> gpu(ms limite) = 0;
    // Texts naming heavy work still running.
    virtual QStringList encoreEnFond() = 0;
    // Stores the history (not waited for).
    virtual void ecrireHistoire(const HistoireDuLancement &histoire) = 0;
};

// The published state of the launch screen: a value replaced as a whole.
struct EtatDuChargement {
    // None until the plan is known (no lines are shown then).
    std::optional<double> progres;
    EtapeDeChargement etape = EtapeDeChargement::synchro;
    std::optional<qint64> fait;
    std::optional<qint64> total;
    std::optional<qint64> octets;
    // Set only when the launch involves more than one source.
    std::optional<QString> source;
    std::optional<AvisDeChargement> avis;
    std::optional<QDateTime> dateCatalogue;
    bool lent = false;
    QList<LigneDeChargement> lignes;
    QMap<LigneDeChargement, qint64> comptes;

    // What `copie` changes. `avis` with `dateCatalogue`, `source`, and `fait`
    // with `total` and `octets` are taken as given (absent clears) only with
    // their clearing flag; otherwise a given field replaces its value.
    struct Changements {
        std::optional<double> progres;
        std::optional<EtapeDeChargement> etape;
        std::optional<bool> lent;
        std::optional<QList<LigneDeChargement>> lignes;
        std::optional<QMap<LigneDeChargement, qint64>> comptes;
        std::optional<qint64> fait;
        std::optional<qint64> total;
        std::optional<qint64> octets;
        std::optional<QString> source;
        std::optional<AvisDeChargement> avis;
        std::optional<QDateTime> dateCatalogue;
        bool effacerAvis = false;
        bool effacerSource = false;
        bool effacerCompte = false;
    };
    EtatDuChargement copie(const Changements &c) const;
};

// Logs the first six lines of a stack trace, each line that is not blank
// preceded by three blanks.
void journaliserPileChargement(const QString &trace);

class ChargeurDuLancement : public QObject {
    Q_OBJECT

public:
    using ms = std::chrono::milliseconds;
    static constexpr ms kPeriodeDeGarde{250};
    static constexpr ms kLimiteSynchro{3000};
    static constexpr ms kPeriodeDEssai{5000};
    static constexpr ms kAdresseMorte{120000};
    static constexpr ms kLimiteFiches{3000};
    static constexpr ms kLimiteAffiches{2000};
    static constexpr ms kLimiteGpu{2000};
    static constexpr ms kTenueDUnAvis{2500};
    static constexpr ms kPauseFinale{150};

    // `travaux` must outlive the loader.
    ChargeurDuLancement(ReglesDAttente regles, TravauxDuLancement &travaux, QObject *parent = nullptr);
    ~ChargeurDuLancement() override;

    // Runs the launch once. The loader must stay alive until the task ends;
    // `dispose` makes it end promptly.
    QCoro::Task<SortieDeChargement> lancer();
    // The page went away: nothing more is published, every wait ends at its
    // next check, no summary and no history are written.
    void dispose();

    const EtatDuChargement &etat() const { return etat_; }
    // The source to open for correction, read once `lancer` has ended.
    std::optional<qint64> sourceAReparer() const { return sourceAReparer_; }

signals:
    void etatChange();

private:
    struct Essai;
    struct EtatDEssai;
    struct Cycle;

    qint64 maintenant() const { return chrono_.ecouleMs(); }
    QCoro::Task<> derouler();
    QCoro::Task<> importer(const PlanDeChargement *plan);
    QCoro::Task<Essai> essayer(const SourceDue &source, int index);
    QCoro::Task<> noter(int index, const SourceDue &source, const Essai &essai, Cycle &cycle);
    QCoro::Task<> guides(const PlanDeChargement *plan);
    QCoro::Task<> accueil(const PlanDeChargement *plan);
    QCoro::Task<> pasLocal(QString nom, double fraction, std::function<QCoro::Task<std::optional<qint64>>()> travail);
    QCoro::Task<bool> sonder(Cycle &cycle);
    template <class T>
    QCoro::Task<std::optional<T>> sousCoupure(std::function<QCoro::Task<T>()> travail);

    void surProgresDImport(EtatDEssai &essai, const ProgresDeTravail &p);
    void surProgresDuGuide(const SourceDue &source, int index, const ProgresDeTravail &p);
    void surveiller();
    void cesserDAttendre();
    void commencerEtape(EtapeDeChargement etape, const QString &genre, std::optional<QString> source);
    void poserAvis(AvisDeChargement avis, std::optional<QDateTime> date,
                   std::optional<std::optional<QString>> source = std::nullopt);
    void effacerAvis();
    void mettreLAvisDeCote();
    void compter(qint64 sourceId, LigneDeChargement ligne, qint64 compte);
    void publier(const EtatDuChargement::Changements &c);
    void ajouterEtape(EtapeFaite etape) { etapes_.append(std::move(etape)); }
    std::optional<QString> nomSiPlusieurs(const SourceDue &source) const;
    void armerLaGarde();
    void arreterLaGarde();

    ReglesDAttente regles_;
    TravauxDuLancement &travaux_;
    EtatDuChargement etat_;
    Chrono chrono_;
    qint64 debutEcran_ = 0;
    qint64 dernierProgres_ = 0;
    // Kind of the watched step: empty (nothing watched), "import", "guide", "local".
    QString genre_;
    bool etapeEnReseau_ = false;
    bool attenteCessee_ = false;
    bool laisserEnFond_ = false;
    bool enPause_ = false;
    bool catalogueVide_ = false;
    bool catalogueObtenu_ = false;
    SortieDeChargement sortie_ = SortieDeChargement::fini;
    std::optional<Declencheur> coupure_;
    std::optional<qint64> avisPoseA_;
    struct AvisDeCote {
        AvisDeChargement avis;
        std::optional<QDateTime> date;
        std::optional<QString> source;
    };
    std::optional<AvisDeCote> avisDeCote_;
    bool termine_ = false;
    bool lance_ = false;
    Avancement avancement_;
    HistoireDuLancement histoire_;
    QMap<QString, qint64> dureesMesurees_;
    QMap<QString, qint64> comptesMesures_;
    QList<EtapeFaite> etapes_;
    QMap<qint64, QMap<LigneDeChargement, qint64>> comptesParSource_;
    bool jete_ = false;
    Declencheur reveil_; // fired by `dispose`: ends the pauses
    std::optional<qint64> sourceAReparer_;
    std::optional<quint64> garde_;

    // State of the import pass (one per launch).
    bool plusieurs_ = false;
    QSet<qint64> sansGuide_;
    bool nouveau_ = false;
    bool reseauAbsent_ = false;
    // The live attempt; its progress handler checks it is still the one.
    std::shared_ptr<EtatDEssai> essaiEnCours_;
};

} // namespace quelso
