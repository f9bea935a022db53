#pragma once
// The account on our account service and the sync passes that share the
// user's profiles, progress, favourites, tracks and synced settings between
// devices. The service lives on the interface thread: it talks HTTP itself
// and hands every database step of a pass to "torv-fond" (or runs it in place
// when the container has no executor). The same class, built over a worker's
// handle without executor, does the worker's side of a pass.
//
// The account token lives in the secure store only ("sync_token"): never in
// the key-value table, the log or an error text. The interface thread never
// waits on that store: the token is read once on the store's own thread and
// kept in memory, and sign-in and sign-out write it there in the background.
#include "core/db.h"
#include "core/http_client.h"
#include "core/minuteries.h"
#include "data/etat/entrees.h"
#include "data/fond/demande_de_fond.h"
#include "data/fond/executeur_de_fond.h"
#include "platform/coffre_secret.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace quelso {

// The name of the token's entry in the secure store.
inline const QString kCleDuJeton = QStringLiteral("sync_token");

// The secure store the account token is kept in.
extern const Fournisseur<CoffreSecret> coffreDuCompteProvider;

// What the preparation answers.
struct PreparationDeSynchro {
    QString base;
    bool complete = false;
    bool connecte = false;
    QString envoi;
    QString jeton;
    qint64 lignes = 0;
    qint64 maintenant = 0;
    std::optional<QString> notePlafond;
    qint64 sinceSrv = 0;
};

// What the merge answers.
struct FusionDeSynchro {
    bool bornesPosees = false;
    bool changed = false;
    qint64 fusionMs = 0;
    bool illisible = false;
    bool reglagesModifies = false;
    qint64 retour = 0;
};

template <class R>
struct ReponseDeSynchro {
    std::vector<qint64> poses;
    R resultat;
};

// The part both requests share: the interface's deferred writes they apply
// first, on the worker's own connection.
struct _DemandeDeSynchro {
    std::vector<GesteDiffere> gestes;
    QString seance;

    // The requests write for real: never over copies of the pending writes.
    bool sousLeCarnet() const { return false; }
    std::vector<qint64> poser(EnvironnementDeFond &env) const;
};

struct DemandePreparerSynchro : _DemandeDeSynchro {
    bool premierePasse = true;
    std::optional<QString> notePlafond;
    // As the interface thread holds it (read from the secure store once).
    QString jeton;

    QString file() const { return QStringLiteral("synchro.preparer"); }
    ReponseDeSynchro<PreparationDeSynchro> executer(EnvironnementDeFond &env) const;
};

struct DemandeFusionnerSynchro : _DemandeDeSynchro {
    QString reponseEnvoi;
    QString reponseEtat;
    bool complete = false;
    qint64 maintenant = 0;
    std::optional<qint64> profilActif;
    std::optional<QString> notePlafond;

    QString file() const { return QStringLiteral("synchro.fusionner"); }
    ReponseDeSynchro<FusionDeSynchro> executer(EnvironnementDeFond &env) const;
};

// The safety arbitration of one profile: kids mode and parental code.
struct ArbitrageDeSurete {
    bool kids = false;
    qint64 kidsAt = 0;
    std::optional<QString> pin;
    qint64 pinAt = 0;
    bool operator==(const ArbitrageDeSurete &) const = default;
};

class SyncService final : public ServiceDeSynchro {
public:
    // How long a pass or a sign-in waits for the secure store to answer.
    static constexpr std::chrono::milliseconds kAttenteDuCoffre{15'000};

    SyncService(TorvDb &db, std::shared_ptr<CoffreSecret> coffre = nullptr, ExecuteurDeFond *executeur = nullptr,
                FournisseurDeContexte contexte = {});
    ~SyncService() override;

    // ---- account ----
    QCoro::Task<std::optional<QString>> login(QString email, QString password) override;
    QCoro::Task<std::optional<QString>> register_(QString email, QString password) override;
    void logout() override;
    QCoro::Task<bool> syncNow() override;
    std::optional<bool> connecte() const override { return connecte_; }

    std::optional<QString> email();
    std::optional<qint64> lastSyncTs();
    int contratServeur();
    bool reglagesSynchronises() { return contratServeur() >= 5; }
    std::optional<QString> lastNote();
    std::optional<QString> lastError();
    bool isLoggedIn() override;
    bool compteConnu() const override { return jeton_.has_value(); }
    // The token as this run holds it; none while unknown or signed out.
    std::optional<QString> jetonEnMemoire() const { return jeton_ ? *jeton_ : std::nullopt; }
    std::optional<QString> serverUrl();

    // Called after a pass that changed local data; after a pass that changed
    // synced settings; to ask for a pass soon; the active profile's id.
    std::function<void()> surChangement;
    std::function<void()> surReglages;
    std::function<void()> demanderPasse;
    std::function<std::optional<qint64>()> profilActif;
    // Called when the signed-in state became known (the secure store
    // answered) or changed (sign-in, sign-out).
    std::function<void()> surCompte;

    bool passeEnCours() const { return passeEnCours_; }
    // Cancels the network exchange of the pass in progress, which then ends
    // without an error of its own (the exit's bound ran out).
    void interrompre();
    // The error text of the last pass that failed; none after a pass without one.
    const std::optional<QString> &erreurDeLaDernierePasse() const { return erreurDeLaPasse_; }
    bool premierePasse() const { return premierePasse_; }
    const std::optional<QString> &notePlafond() const { return notePlafond_; }

    // ---- shared by the pass (public for the worker requests and tests) ----
    // The configured base address, trimmed, without trailing "/", when it is
    // https (or plain http to the loopback interface) with a host; else "".
    static QString _normalizeUrl(const QString &adresse);
    static QString _authError(std::optional<int> statut);

    PreparationDeSynchro _preparer(const std::optional<QString> &note, bool premiere, const QString &jeton);
    QString _localState(qint64 debut, qint64 *lignes = nullptr);
    FusionDeSynchro _fusionnerApresReseau(std::optional<qint64> actif, bool complete, qint64 maintenant,
                                          const std::optional<QString> &note, const QString &etat,
                                          const QString &envoi);
    bool _mergeLocal(const QVariantMap &etat, bool complete);

    // ---- profile safety (worker) ----
    bool _aServi(qint64 id);
    bool appareilNeuf();
    std::optional<QString> _profilPlaceholder();
    QString _suivreAlias(const QString &nom);
    qint64 _dateRenommage(const QString &ancien, const QString &nouveau);
    qint64 _dateRenommageDeduite(const QString &ancien, const QString &nouveau);
    static std::optional<QVariantMap> _profilPrincipal(const QVariantList &profils, const QVariantList &progressions);
    ArbitrageDeSurete _arbitrerSurete(qint64 id, const QVariantMap &entree);
    std::optional<QString> _messageHorloge(qint64 tempsServeur);
    std::optional<QString> _noteEvictionServeur() const;
    void _menage();
    std::optional<QString> _valeurReglage(const QString &cle);

    // ---- lenient readers of decoded JSON ----
    static std::optional<QVariantMap> _decoder(const QString &texte);
    static std::optional<QVariantMap> _asMap(const QVariant &valeur);
    static QVariantList _asList(const QVariant &valeur);
    static qint64 _asInt(const QVariant &valeur);
    static bool _asFlag(const QVariant &valeur);
    // "tag:number:rest" becomes "tag:rest"; other keys stay.
    static QString _cleLongue(const QString &cle);

    // The merge's working notes (worker side).
    std::optional<QString> noteDuProfilGarde;
    qint64 reglagesEvinces = 0;
    bool reglagesModifies = false;

private:
    QCoro::Task<std::optional<QString>> _auth(QString mode, QString email, QString password);
    QCoro::Task<bool> _passe();
    template <DemandeDeFond D>
    QCoro::Task<std::optional<ResultatDe<D>>> _auFond(D demande);
    void _ecrireKvAuFond(const QString &texte);
    // Without an executor: requests run in place on the service's handle.
    ExecuteurDeFond &surPlace();
    qint64 _lireEntier(const QString &cle);
    void _ecrireKv(const QString &cle, const QString &valeur);
    void _effacerKv(const QString &cle);
    void _effacerEtat();
    // Starts reading the token from the secure store, once.
    void _lireLeJetonEnFond();
    // The token as it is now known; the interface hears of it.
    void _poserJeton(std::optional<QString> jeton);
    // Waits at most `limite` for the token to be known; false when it is not.
    QCoro::Task<bool> _jetonConnu(std::chrono::milliseconds limite);
    // Runs `travail` on the secure store's thread once the store is open; the
    // future holds its failure text when it threw.
    QFuture<std::optional<QString>> _auCoffre(std::function<void(CoffreSecret &)> travail);
    QList<QVariantMap> _reglagesLocaux(qint64 debut);
    void _poserReglage(const QString &cle, const QString &valeur);

    TorvDb &db_;
    std::shared_ptr<CoffreSecret> coffre_;
    ExecuteurDeFond *executeur_;
    std::shared_ptr<ExecuteurDeFond> surPlace_;
    FournisseurDeContexte contexte_;
    ClientHttp http_;
    bool passeEnCours_ = false;
    bool passeARelancer_ = false;
    std::optional<bool> connecte_;
    // Known once the store answered: the token, or none.
    std::optional<std::optional<QString>> jeton_;
    bool lectureLancee_ = false;
    quint64 generationDuJeton_ = 0;
    Declencheur jetonLu_;
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
    bool premierePasse_ = true;
    std::optional<QString> notePlafond_;
    std::optional<qint64> actifDeLaFusion_;
    std::optional<JetonAnnulation> jetonDeLaPasse_;
    std::optional<QString> erreurDeLaPasse_;
};

// The launch's sync step: one pass, skipped when signed out.
QCoro::Task<> passeDuLancement(Conteneur &conteneur);

// Puts the service into the container.
void installerLaSynchro(Conteneur &conteneur);

} // namespace quelso
