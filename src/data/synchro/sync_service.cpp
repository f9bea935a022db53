/*
 * Keeps the local database in step with an account server: it signs in, holds the token in a
 * secret store and runs passes that exchange rows as JSON. syncNow and _passe stay with the
 * interface and make the HTTP calls, while two requests run _preparer and _fusionnerApresReseau in
 * the background, each on a SyncService of its own. Order matters: the token must be known,
 * preparation builds the push, the state is fetched after it, and only a readable state that was
 * merged moves the marks in the kv table from which the next partial pass starts.
 */
#include "data/synchro/sync_service.h"

#include "core/attente_bornee.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/journal_compteurs.h"
#include "core/ouvreur_secrets.h"
#include "core/pose_du_carnet.h"
#include "core/prefs.h"
#include "core/service_de_compte.h"
#include "core/sql.h"
#include "data/fond/demandes_kv.h"
#include "data/fond/executeur_sur_place.h"
#include "data/synchro/horloge_synchro.h"
#include "data/synchro/json_ordonne.h"
#include "l10n/gen/app_localizations.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QUrl>

namespace quelso {

namespace {

// State that belongs to one account's exchanges, erased as a block by _effacerEtat. The address
// and the e-mail are left out because sign-in and sign-out handle them separately.
const QStringList kClesDEtat{QStringLiteral("sync_last_ts"),    QStringLiteral("sync_last_error"),
                             QStringLiteral("sync_note"),       QStringLiteral("sync_since_srv"),
                             QStringLiteral("sync_since_local"), QStringLiteral("sync_full_ts"),
                             QStringLiteral("sync_contrat")};

OptionsHttp optionsDuClient()
{
    OptionsHttp o;
    o.delaiConnexion = Duree(6000);
    o.delaiReception = Duree(12000);
    o.delaiEnvoi = Duree(12000);
    // Never downgraded to plain http by a redirection.
    o.redirectionPermise = [](const QString &adresse) { return adresseDeServiceSure(adresse); };
    return o;
}

} // namespace

// ---- The secure store of the token -------------------------------------------------

namespace {

// The desktop's secret service, on its own thread, or the owner-only file of
// the application folder when no service answers.
class CoffreDuCompte final : public CoffreSecret {
public:
    explicit CoffreDuCompte(QString dossier) : fichier_(QDir(dossier).filePath(CoffreDansUnFichier::kNomDeFichier)) {}

    // Falls through to the file in two cases: the secret service did not answer, or it answered
    // but holds nothing under this key. The second case finds a token that went to the file while
    // the service was silent.
    std::optional<QByteArray> lire(const QString &cle) override
    {
        std::optional<QByteArray> valeur;
        if (essayer([&](CoffreSecret &c) { valeur = c.lire(cle); }))
            return valeur ? valeur : fichier_.lire(cle);
        return fichier_.lire(cle);
    }
    // Ends with the value in one place: once the secret service has taken it, the copy in the file
    // is erased, and the file is written only when the service failed.
    void ecrire(const QString &cle, const QByteArray &valeur) override
    {
        if (essayer([&](CoffreSecret &c) { c.ecrire(cle, valeur); })) {
            fichier_.effacer(cle);
            return;
        }
        fichier_.ecrire(cle, valeur);
    }
    // Both places are cleared whatever essayer returns, since a value may sit in either one;
    // otherwise lire could bring it back from the file.
    void effacer(const QString &cle) override
    {
        essayer([&](CoffreSecret &c) { c.effacer(cle); });
        fichier_.effacer(cle);
    }
    // Says "trousseau" until a first attempt fails, so the answer may change after a call to lire,
    // ecrire or effacer.
    QString genre() const override { return trousseauMuet_ ? fichier_.genre() : QStringLiteral("trousseau"); }

private:
    // Runs on the store's thread only (through `surLeCoffreOuvert`).
    bool essayer(const std::function<void(CoffreSecret &)> &travail)
    {
        // The run settled on the owner-only file: the secret service is not
        // asked again, it would only make each call wait for its time-out.
        if (trousseauMuet_ || coffreDeLaSeance() == QStringLiteral("fichier"))
            return false;
        // Set only after the work has returned, so an ErreurCoffre thrown half-way counts as no
        // answer. The closure holds references to locals of this method, which relies on
        // surLeFilDuCoffre returning after the work is done.
        bool reussi = false;
        surLeFilDuCoffre([&] {
            try {
                CoffreDuTrousseau trousseau(kServiceDuCoffre);
                travail(trousseau);
                reussi = true;
            } catch (const ErreurCoffre &) {
            }
        });
        // One failure is final for this object: the next call returns at the test above and does
        // not reach this line again, so later reads and writes go straight to the file.
        trousseauMuet_ = !reussi;
        return reussi;
    }

    CoffreDansUnFichier fichier_;
    bool trousseauMuet_ = false;
};

} // namespace

// Without a database folder, because its provider is not implemented or gives an empty path, there
// is nowhere to put the fallback file, so CoffreEnMemoire is used instead.
const Fournisseur<CoffreSecret> coffreDuCompteProvider{
    "coffreDuCompteProvider", [](Creation &c) -> std::shared_ptr<CoffreSecret> {
        std::optional<QString> dossier;
        try {
            dossier = c.regarder(dbDirProvider);
        } catch (const ErreurNonImplementee &) {
        }
        if (!dossier || dossier->isEmpty())
            return std::make_shared<CoffreEnMemoire>();
        return std::make_shared<CoffreDuCompte>(*dossier);
    }};

// ---- Construction and getters --------------------------------------------------------

SyncService::SyncService(TorvDb &db, std::shared_ptr<CoffreSecret> coffre, ExecuteurDeFond *executeur,
                         FournisseurDeContexte contexte)
    : db_(db), coffre_(std::move(coffre)), executeur_(executeur), contexte_(std::move(contexte)),
      http_(optionsDuClient())
{
    // Asked at once: by the time a screen wants it, it is usually there.
    if (coffre_)
        _lireLeJetonEnFond();
}

// Coroutines keep their own copy of this shared flag, so they can still read it after a wait and
// stop before touching members of a destroyed service.
SyncService::~SyncService() { *vivant_ = false; }

std::optional<QString> SyncService::email() { return db_.getKv(QStringLiteral("sync_email")); }

// Gives nothing both when the key is absent and when its text is not a number: ok stays false
// unless a conversion succeeded, so a real 0 remains distinct from no value.
std::optional<qint64> SyncService::lastSyncTs()
{
    const std::optional<QString> v = db_.getKv(QStringLiteral("sync_last_ts"));
    bool ok = false;
    const qint64 n = v ? v->toLongLong(&ok) : 0;
    return ok ? std::optional(n) : std::nullopt;
}

// Here 0 covers both an absent and an unreadable value, and compares as lower than any real
// contract number.
int SyncService::contratServeur()
{
    const std::optional<QString> v = db_.getKv(QStringLiteral("sync_contrat"));
    bool ok = false;
    const int n = v ? v->toInt(&ok) : 0;
    return ok ? n : 0;
}

std::optional<QString> SyncService::lastNote() { return db_.getKv(QStringLiteral("sync_note")); }
std::optional<QString> SyncService::lastError() { return db_.getKv(QStringLiteral("sync_last_error")); }

// Queues work on the store and reports through the future: an empty optional means success, a text
// names the failure. Exceptions are turned into that text, so the caller need not catch what the
// store throws.
QFuture<std::optional<QString>> SyncService::_auCoffre(std::function<void(CoffreSecret &)> travail)
{
    auto promesse = std::make_shared<QPromise<std::optional<QString>>>();
    // Shared because a QPromise cannot be copied. If the closure is dropped before it runs, the
    // promise's destructor cancels the future, which is why the readers of this future test
    // resultCount() before taking a result.
    promesse->start();
    QFuture<std::optional<QString>> issue = promesse->future();
    if (!coffre_) {
        promesse->addResult(QStringLiteral("coffre absent"));
        promesse->finish();
        return issue;
    }
    // The closure owns a reference to the store and none to the service, so work that runs late
    // stays valid after the service is destroyed.
    surLeCoffreOuvert([coffre = coffre_, travail = std::move(travail), promesse](const QString &) {
        std::optional<QString> echec;
        try {
            travail(*coffre);
        } catch (const Erreur &e) {
            echec = e.nom();
        } catch (const std::exception &e) {
            echec = QString::fromUtf8(e.what());
        }
        promesse->addResult(echec);
        promesse->finish();
    });
    return issue;
}

// Starts the read of the token at most once per service. The constructor, _jetonConnu and
// isLoggedIn may all call it freely; the answer arrives through _poserJeton.
void SyncService::_lireLeJetonEnFond()
{
    if (lectureLancee_)
        return;
    lectureLancee_ = true;
    if (!coffre_) {
        _poserJeton(std::nullopt);
        return;
    }
    // Receives the bytes from the store's closure. It is shared so that both the closure and the
    // coroutine keep it alive, and it is read only once the future has finished.
    auto lu = std::make_shared<std::optional<QByteArray>>();
    QFuture<std::optional<QString>> issue =
        _auCoffre([lu](CoffreSecret &coffre) { *lu = coffre.lire(kCleDuJeton); });
    // Everything the coroutine needs is passed as a parameter, because parameters are copied into
    // its frame while captures would die with the temporary lambda at the first suspension.
    [](SyncService *service, std::shared_ptr<bool> vivant, quint64 generation, QFuture<std::optional<QString>> issue,
       std::shared_ptr<std::optional<QByteArray>> lu) -> QCoro::Task<> {
        // Canceled only when the store's search is gone, at the very end of the run.
        co_await QFuture<void>(issue);
        // The flag is tested before any use of service, which may point to a destroyed object by
        // now.
        if (!*vivant || issue.resultCount() == 0)
            co_return;
        // A sign-in or a sign-out came first: it knows better.
        if (service->generationDuJeton_ != generation)
            co_return;
        // A store that failed is logged and then treated like an empty one: lu holds nothing, so
        // the service becomes known to be signed out instead of staying undecided.
        if (const std::optional<QString> echec = issue.result())
            torvJournal(QStringLiteral("synchro: coffre illisible (") + *echec + QStringLiteral(")"));
        const std::optional<QByteArray> &brut = *lu;
        service->_poserJeton(brut && !brut->isEmpty() ? std::optional(QString::fromUtf8(*brut)) : std::nullopt);
    }(this, vivant_, generationDuJeton_, issue, lu);
}

// Single place where the token changes. jeton_ has two levels: the outer optional is empty until
// the store has answered, the inner one is empty when nobody is signed in.
void SyncService::_poserJeton(std::optional<QString> jeton)
{
    // True for the first answer and when the presence of a token flips. Replacing token A with
    // token B gives false, as both have a value, so surCompte is not called for it.
    const bool change = !jeton_ || jeton_->has_value() != jeton.has_value();
    jeton_ = std::move(jeton);
    connecte_ = jeton_->has_value();
    // Fired after jeton_ and connecte_ are set, so a pass waiting in _jetonConnu finds them up to
    // date when it resumes.
    jetonLu_.declencher();
    if (change && surCompte)
        surCompte();
}

// Waits for the store's answer, at most limite. True means the answer is known, and that answer
// may be "signed out"; false means the time ran out or the service was destroyed.
QCoro::Task<bool> SyncService::_jetonConnu(std::chrono::milliseconds limite)
{
    if (jeton_)
        co_return true;
    _lireLeJetonEnFond();
    // Local copies, because the members they come from may be gone when the wait ends. The final
    // test reads the flag first and looks at jeton_ only if the service still exists.
    const Declencheur lu = jetonLu_;
    const std::shared_ptr<bool> vivant = vivant_;
    auto attente = patienter(limite, lu);
    co_await std::move(attente);
    co_return *vivant && jeton_.has_value();
}

bool SyncService::isLoggedIn()
{
    if (!jeton_) {
        // Not known yet: signed out until the store answers, and the
        // signed-in state stays unset meanwhile.
        _lireLeJetonEnFond();
        return false;
    }
    connecte_ = jeton_->has_value();
    return *connecte_;
}

std::optional<QString> SyncService::serverUrl()
{
    const std::optional<QString> v = db_.getKv(QStringLiteral("sync_url"));
    // A stored address that is not https (or loopback http) counts as none.
    if (!v || _normalizeUrl(*v).isEmpty())
        return std::nullopt;
    // Returned as stored, without normalising again: _auth writes the form that _normalizeUrl
    // produced.
    return v;
}

// ---- Key-value helpers ---------------------------------------------------------------

qint64 SyncService::_lireEntier(const QString &cle)
{
    // An absent key, a text that is not a number and a failed read all give 0. For the marks read
    // by _preparer, 0 means "no mark" and leads to a complete pass, so a damaged value costs a
    // longer exchange and not a gap.
    try {
        const std::optional<QString> v = db_.getKv(cle);
        bool ok = false;
        const qint64 n = v ? v->trimmed().toLongLong(&ok) : 0;
        return ok ? n : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

// A write that fails is logged and swallowed, so one refused key does not stop the steps that
// follow it in a sign-in or a merge.
void SyncService::_ecrireKv(const QString &cle, const QString &valeur)
{
    try {
        db_.setKv(cle, valeur);
    } catch (const Erreur &e) {
        torvJournal(QStringLiteral("synchro: kv ") + cle + QStringLiteral(" non ecrit (") + e.nom() + QStringLiteral(")"));
    }
}

void SyncService::_effacerKv(const QString &cle)
{
    try {
        db_.supprimerKv(cle);
    } catch (const Erreur &e) {
        torvJournal(QStringLiteral("synchro: kv ") + cle + QStringLiteral(" non efface (") + e.nom() +
                    QStringLiteral(")"));
    }
}

// With the marks gone, _lireEntier gives 0 and the next pass is complete, which a change of
// account needs: marks from another account would hide older rows.
void SyncService::_effacerEtat()
{
    for (const QString &cle : kClesDEtat)
        _effacerKv(cle);
}

// ---- Lenient readers -------------------------------------------------------------------

std::optional<QVariantMap> SyncService::_decoder(const QString &texte)
{
    // An empty text, broken JSON and a root that is not an object all give nothing, so callers
    // have one failure case to handle.
    if (texte.isEmpty())
        return std::nullopt;
    QJsonParseError erreur;
    const QJsonDocument doc = QJsonDocument::fromJson(texte.toUtf8(), &erreur);
    if (erreur.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object().toVariantMap();
}

// The type is tested first because toMap() on another type gives an empty map, which could not be
// told from an object that is really empty.
std::optional<QVariantMap> SyncService::_asMap(const QVariant &valeur)
{
    if (valeur.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return valeur.toMap();
}

// Elements that are not objects are dropped, and a value that is not a list gives an empty one. A
// list holding one object, the number 3 and a null comes out with one element.
QVariantList SyncService::_asList(const QVariant &valeur)
{
    QVariantList liste;
    if (valeur.typeId() != QMetaType::QVariantList)
        return liste;
    for (const QVariant &v : valeur.toList())
        if (v.typeId() == QMetaType::QVariantMap)
            liste.append(v);
    return liste;
}

// Reads a number leniently from what the server sent: integers, finite doubles and numeric text
// are accepted, and everything else becomes 0.
qint64 SyncService::_asInt(const QVariant &valeur)
{
    switch (valeur.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return valeur.toLongLong();
    case QMetaType::Double: {
        const double d = valeur.toDouble();
        // Converting a double outside the qint64 range is undefined behaviour, so the limit sits
        // just below 2^63, about 9.22e18. Values that pass lose their fraction: 12.9 becomes 12.
        if (!std::isfinite(d) || std::abs(d) > 9.0e18)
            return 0;
        return static_cast<qint64>(d);
    }
    // A boolean is not a number here, although QVariant would convert true to 1. _asFlag deals
    // with booleans before it calls this method.
    case QMetaType::Bool:
        return 0;
    case QMetaType::QString: {
        bool ok = false;
        const qint64 n = valeur.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    default:
        return 0;
    }
}

// Accepts a real boolean or any non-zero number, also as text: "1" is true, while "true" sent as
// text is not numeric and gives false.
bool SyncService::_asFlag(const QVariant &valeur)
{
    if (valeur.typeId() == QMetaType::Bool)
        return valeur.toBool();
    return _asInt(valeur) != 0;
}

// Drops the numeric middle part of a three-part key: "ab:42:xyz" becomes "ab:xyz". A key that does
// not fit the form exactly, such as "ab:c:xyz" or one with a fourth part, comes back unchanged.
QString SyncService::_cleLongue(const QString &cle)
{
    static const QRegularExpression forme(
        QStringLiteral("^([A-Za-z][A-Za-z0-9_-]{0,15}):([0-9]{1,18}):([^\\s:]{1,160})$"));
    const QRegularExpressionMatch m = forme.match(cle);
    if (!m.hasMatch())
        return cle;
    return m.captured(1) + QLatin1Char(':') + m.captured(3);
}

// ---- Address and sign-in -----------------------------------------------------------------

QString SyncService::_normalizeUrl(const QString &adresse)
{
    QString a = adresse.trimmed();
    // Callers append paths that begin with a slash, such as "/v1/push", so the base must not end
    // with one.
    while (a.endsWith(QLatin1Char('/')))
        a.chop(1);
    // Strict mode rejects malformed characters that the default mode would quietly repair. The
    // host is checked too, because a bare word parses as a relative path and is still a valid
    // QUrl. An empty result is the sign of refusal.
    const QUrl url(a, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString schema = url.scheme().toLower();
    if (schema != QStringLiteral("https") && schema != QStringLiteral("http"))
        return {};
    // Plain http only to the loopback interface.
    if (!adresseDeServiceSure(a))
        return {};
    return a;
}

// Turns a status into the text shown to the user. An empty status means that no HTTP answer came
// back at all.
QString SyncService::_authError(std::optional<int> statut)
{
    if (!statut)
        return QStringLiteral("Serveur injoignable. Vérifiez l\u2019adresse et votre connexion.");
    switch (*statut) {
    case 400: return QStringLiteral("E-mail ou mot de passe refusé (mot de passe : 6 caractères minimum).");
    case 401: return QStringLiteral("E-mail ou mot de passe incorrect.");
    case 404: return QStringLiteral("Aucun service de synchronisation à cette adresse.");
    case 409: return QStringLiteral("Un compte existe déjà avec cette adresse e-mail.");
    default: return QStringLiteral("Erreur du serveur (code ") + QString::number(*statut) + QStringLiteral(").");
    }
}

QCoro::Task<std::optional<QString>> SyncService::login(QString email, QString password)
{
    auto envoi = _auth(QStringLiteral("login"), std::move(email), std::move(password));
    co_return co_await std::move(envoi);
}

QCoro::Task<std::optional<QString>> SyncService::register_(QString email, QString password)
{
    auto envoi = _auth(QStringLiteral("register"), std::move(email), std::move(password));
    co_return co_await std::move(envoi);
}

// Shared by login and register_. Returns nothing on success and otherwise a message to display.
// The local checks come first, so an incomplete form does not reach the network.
QCoro::Task<std::optional<QString>> SyncService::_auth(QString mode, QString email, QString password)
{
    // The address comes from the application, not from the stored sync_url; it is stored only once
    // the sign-in has succeeded.
    const QString base = _normalizeUrl(adresseDuServiceDeCompte());
    if (base.isEmpty())
        co_return QStringLiteral("Adresse du serveur invalide (elle doit commencer par https://).");
    const QString courriel = email.trimmed();
    if (courriel.isEmpty())
        co_return QStringLiteral("Indiquez votre adresse e-mail.");
    // Only a registration checks the length: five characters are refused here, while a login with
    // five goes to the server. An empty password in a registration is also caught by this test, so
    // the next one serves logins.
    if (mode == QStringLiteral("register") && password.size() < 6)
        co_return QStringLiteral("Le mot de passe doit contenir au moins 6 caractères.");
    if (password.isEmpty())
        co_return QStringLiteral("Indiquez votre mot de passe.");

    try {
        RequeteHttp requete = RequeteHttp::postJson(base + QStringLiteral("/v1/") + mode,
                                                    QJsonObject{{QStringLiteral("email"), courriel},
                                                                {QStringLiteral("password"), password}});
        requete.decodage = DecodageHttp::texte;
        auto envoi = http_.lancer(std::move(requete));
        const ReponseHttp reponse = co_await std::move(envoi);
        const std::optional<QVariantMap> objet = _decoder(reponse.texte);
        const QVariant jeton = objet ? objet->value(QStringLiteral("token")) : QVariant();
        if (jeton.typeId() != QMetaType::QString || jeton.toString().isEmpty())
            co_return QStringLiteral("Réponse du serveur illisible.");
        // Without a store the sign-in stops here, before anything about the account has been
        // recorded.
        if (!coffre_)
            throw ErreurCoffre(QStringLiteral("coffre absent"));
        // Copied into the closure by value, since the write may run long after this coroutine has
        // returned.
        const QByteArray octets = jeton.toString().toUtf8();
        QFuture<std::optional<QString>> ecriture =
            _auCoffre([octets](CoffreSecret &coffre) { coffre.ecrire(kCleDuJeton, octets); });
        // A locked keyring answers only once the user opens it, so waiting would just hold up the
        // sign-in. The write is already queued in both branches; only the waiting differs.
        if (!ouvreurDeSecrets()->verrouille()) {
            const std::shared_ptr<bool> vivant = vivant_;
            // Awaiting a QFuture<void> waits for the end without fetching a result, which a
            // cancelled future does not have. The count is then checked, and a missing result is
            // reported as a closed store.
            auto issue = [](QFuture<std::optional<QString>> f) -> QCoro::Task<std::optional<QString>> {
                co_await QFuture<void>(f);
                co_return f.resultCount() > 0 ? f.result() : QStringLiteral("coffre ferme");
            }(ecriture);
            auto bornee = auPlus(std::move(issue), kAttenteDuCoffre);
            std::optional<QString> echec;
            bool fini = true;
            // Running out of time is not a failure: the queued write goes on, and the token is
            // used from memory meanwhile. Only an error reported by the store makes the sign-in
            // fail.
            try {
                echec = co_await std::move(bornee);
            } catch (const ErreurDelaiDepasse &) {
                fini = false;
            }
            if (!*vivant)
                co_return QStringLiteral("Connexion au serveur impossible.");
            if (echec) {
                torvJournal(QStringLiteral("synchro: ECHEC de connexion hors reseau (") + *echec + QStringLiteral(")"));
                co_return QStringLiteral("Connexion au serveur impossible.");
            }
            if (!fini)
                torvJournal(QStringLiteral("synchro: jeton garde en memoire - le coffre n a pas repondu en ")
                            + QString::number(kAttenteDuCoffre.count() / 1000)
                            + QStringLiteral(" s, il l ecrira quand il repondra"));
        } else {
            // The keyring holds the store's key but is locked: the token
            // waits with it, and this run keeps it meanwhile.
            torvJournal(QStringLiteral("synchro: jeton garde en memoire - le coffre l ecrira a son ouverture"));
        }
        // Makes a background read that is still under way discard its answer, which would
        // otherwise replace the new token with the older content of the store.
        ++generationDuJeton_;
        // The address must be in the database before _poserJeton wakes a waiting pass, because
        // _preparer reads it back through serverUrl(). The old marks are erased before that moment
        // for the same reason.
        _ecrireKv(QStringLiteral("sync_url"), base);
        _ecrireKv(QStringLiteral("sync_email"), courriel);
        _effacerEtat();
        _poserJeton(jeton.toString());
        co_return std::nullopt;
    } catch (const ErreurHttp &e) {
        // A refusal from the server keeps its status and gets a precise message. Time-outs and
        // connection errors have no status and share the "unreachable" text; the rest is logged by
        // name and shown in general terms.
        if (e.genre() == GenreErreurHttp::badResponse && e.statut())
            co_return _authError(e.statut());
        if (e.genre() == GenreErreurHttp::connectionTimeout || e.genre() == GenreErreurHttp::receiveTimeout ||
            e.genre() == GenreErreurHttp::sendTimeout || e.genre() == GenreErreurHttp::connectionError)
            co_return _authError(std::nullopt);
        torvJournal(QStringLiteral("synchro: ECHEC de connexion hors reseau (") + e.nom() + QStringLiteral(")"));
        co_return QStringLiteral("Connexion au serveur impossible.");
    } catch (const ErreurSql &e) {
        torvJournal(QStringLiteral("synchro: ECHEC de connexion hors reseau (") + e.nom() + QStringLiteral(")"));
        co_return QStringLiteral("Erreur interne de l'application (base de donnees), pas du serveur.");
    } catch (const std::exception &e) {
        const auto *erreur = dynamic_cast<const Erreur *>(&e);
        torvJournal(QStringLiteral("synchro: ECHEC de connexion hors reseau (") +
                    (erreur ? erreur->nom() : QString::fromUtf8(typeid(e).name())) + QStringLiteral(")"));
        co_return QStringLiteral("Connexion au serveur impossible.");
    }
}

// Signs out locally and at once, without waiting for the store or calling the server. sync_url is
// left in place.
void SyncService::logout()
{
    // Raised before the erasure is queued, so a token read already on its way cannot sign the user
    // back in.
    ++generationDuJeton_;
    if (coffre_) {
        QFuture<std::optional<QString>> effacement =
            _auCoffre([](CoffreSecret &coffre) { coffre.effacer(kCleDuJeton); });
        // Touches no member, so it needs no check that the service still exists: it only logs an
        // erasure that failed.
        [](QFuture<std::optional<QString>> issue) -> QCoro::Task<> {
            co_await QFuture<void>(issue);
            if (issue.resultCount() > 0 && issue.result())
                torvJournal(QStringLiteral("synchro: jeton non efface (") + *issue.result() + QStringLiteral(")"));
        }(effacement);
    }
    _effacerKv(QStringLiteral("sync_email"));
    _effacerEtat();
    _poserJeton(std::nullopt);
}

// ---- Background requests ----------------------------------------------------------------

template <DemandeDeFond D>
QCoro::Task<std::optional<ResultatDe<D>>> SyncService::_auFond(D demande)
{
    // Sends a request to the background executor, or runs it in place when the service was built
    // without one. An empty result means the executor gave no reply, which the callers treat as a
    // pass that did not take place.
    ContexteDeFond contexte = contexte_ ? contexte_() : ContexteDeFond{};
    // The request applies the pending writes itself, for real.
    contexte.enAttente.clear();
    auto reponse = (executeur_ ? *executeur_ : surPlace()).demander(std::move(demande), std::move(contexte));
    co_return co_await std::move(reponse);
}

// Created on first use and kept. It works on the service's own database, so the same requests
// serve with or without a background executor.
ExecuteurDeFond &SyncService::surPlace()
{
    if (!surPlace_)
        surPlace_ = std::make_shared<ExecuteurSurPlace>(db_);
    return *surPlace_;
}

// Records the error of a pass without waiting for the write: the future is dropped on purpose, and
// a refusal to accept the request is only logged.
void SyncService::_ecrireKvAuFond(const QString &texte)
{
    try {
        DemandeEcrireKv demande{.cle = QStringLiteral("sync_last_error"), .valeur = texte};
        ContexteDeFond contexte = contexte_ ? contexte_() : ContexteDeFond{};
        contexte.enAttente.clear();
        auto futur = (executeur_ ? *executeur_ : surPlace()).demander(std::move(demande), std::move(contexte));
        Q_UNUSED(futur);
    } catch (const Erreur &e) {
        torvJournal(QStringLiteral("synchro: kv sync_last_error non ecrit (") + e.nom() + QStringLiteral(")"));
    }
}

// Applies the interface's pending writes to the worker's database and returns the identifiers of
// those dealt with, which _passe hands to gestesPoses.
std::vector<qint64> _DemandeDeSynchro::poser(EnvironnementDeFond &env) const
{
    if (gestes.empty())
        return {};
    // SQLite's extended codes keep the primary code in their low byte, so the mask also catches
    // the variants: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5. Other database errors go up
    // to the caller.
    try {
        return poserLeCarnet(env.db.connexion(), gestes, QStringLiteral("synchro"), 5000, seance).traites;
    } catch (const ErreurSql &e) {
        // Busy: nothing applied, the writes stay pending on the interface side.
        if ((e.codeEtendu() & 0xff) == 5 /* SQLITE_BUSY */)
            return {};
        throw;
    }
}

ReponseDeSynchro<PreparationDeSynchro> DemandePreparerSynchro::executer(EnvironnementDeFond &env) const
{
    // Must come before _preparer, which would otherwise read tables that lack what the user has
    // just done.
    std::vector<qint64> poses = poser(env);
    // A service for this one request, on the worker's own database. What it needs comes in as
    // arguments and what it finds goes back in the structure, so the interface's service is not
    // touched from here.
    SyncService service(env.db);
    return {std::move(poses), service._preparer(notePlafond, premierePasse, jeton)};
}

ReponseDeSynchro<FusionDeSynchro> DemandeFusionnerSynchro::executer(EnvironnementDeFond &env) const
{
    // Applies what the user did while the HTTP requests were under way, so the merge compares the
    // server's rows with the latest local ones.
    std::vector<qint64> poses = poser(env);
    SyncService service(env.db);
    return {std::move(poses),
            service._fusionnerApresReseau(profilActif, complete, maintenant, notePlafond, reponseEtat, reponseEnvoi)};
}

// ---- The pass (interface thread) ----------------------------------------------------------

QCoro::Task<bool> SyncService::syncNow()
{
    // One pass at a time. Calls that arrive during a pass return false at once and leave a mark;
    // three such calls still lead to a single follow-up pass.
    if (passeEnCours_) {
        passeARelancer_ = true;
        co_return false;
    }
    passeEnCours_ = true;
    bool resultat = false;
    try {
        resultat = co_await _passe();
    } catch (const std::exception &) {
        resultat = false;
    }
    // Lowered before the follow-up starts. Were it still set, the nested syncNow would only raise
    // passeARelancer_ again and return.
    passeEnCours_ = false;
    if (passeARelancer_) {
        passeARelancer_ = false;
        try {
            // Runs on by itself; announces its changes when it has some.
            [](SyncService *service) -> QCoro::Task<> {
                // Whoever asked for the follow-up was already answered with false, so its changes
                // are announced through the callback.
                if (co_await service->syncNow() && service->surChangement)
                    service->surChangement();
            }(this);
        } catch (const std::exception &e) {
            torvJournal(QStringLiteral("synchro: passe differee impossible (") + QString::fromUtf8(e.what()) +
                        QStringLiteral(")"));
        }
    }
    co_return resultat;
}

// Cancels the HTTP request of the current pass. _passe sees it as an error of kind cancel and ends
// with false, without recording a message for the user.
void SyncService::interrompre()
{
    if (jetonDeLaPasse_)
        jetonDeLaPasse_->annuler(QStringLiteral("fermeture"));
}

QCoro::Task<bool> SyncService::_passe()
{
    const Chrono chrono;
    erreurDeLaPasse_.reset();
    // Keeps the message in memory for immediate use and sends it to the database in the
    // background.
    const auto echec = [this](const QString &texte) {
        erreurDeLaPasse_ = texte;
        _ecrireKvAuFond(texte);
    };
    const JetonAnnulation jeton;
    // The member keeps a handle on the token that both HTTP requests of the pass receive, so
    // interrompre can stop whichever one is running.
    jetonDeLaPasse_ = jeton;
    try {
        DemandePreparerSynchro preparer;
        // A snapshot: writes made after this point are picked up by the second call, just before
        // the merge.
        preparer.gestes = db_.gestesAPoser();
        preparer.seance = db_.seance();
        preparer.premierePasse = premierePasse_;
        preparer.notePlafond = notePlafond_;
        const std::shared_ptr<bool> vivant = vivant_;
        auto attente = _jetonConnu(kAttenteDuCoffre);
        const bool connu = co_await std::move(attente);
        if (!*vivant)
            co_return false;
        if (!connu) {
            // Neither signed in nor out: the state stays unknown, and the
            // next pass asks again.
            torvJournal(QStringLiteral("synchro: passe sautee - le coffre n a pas encore donne le jeton"));
            co_return false;
        }
        // Signed out is passed on as an empty text, which _preparer answers with connecte set to
        // false.
        preparer.jeton = jeton_->value_or(QString());
        auto envoiPreparation = _auFond(std::move(preparer));
        const auto preparation = co_await std::move(envoiPreparation);
        if (!preparation) {
            torvJournal(QStringLiteral("synchro: preparation sans reponse de l isolat de fond"));
            co_return false;
        }
        // Reported before the second snapshot is taken below, so writes already applied are not
        // sent to the worker again.
        db_.gestesPoses(preparation->poses);
        const PreparationDeSynchro &p = preparation->resultat;
        // May be false although a token exists: _preparer also requires a usable stored address.
        connecte_ = p.connecte;
        if (!p.connecte)
            co_return false;
        notePlafond_ = p.notePlafond;

        const EntetesHttp entetes{{"Authorization", "Bearer " + p.jeton.toUtf8()}};
        // The push is awaited before the state is requested. If it throws, nothing is merged and
        // the marks do not move, so the next pass covers the same rows again.
        RequeteHttp pousser;
        pousser.methode = MethodeHttp::post;
        pousser.chemin = p.base + QStringLiteral("/v1/push");
        pousser.corps = p.envoi.toUtf8();
        pousser.entetes = entetes;
        pousser.entetes.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        pousser.decodage = DecodageHttp::texte;
        pousser.jeton = jeton;
        auto envoiPush = http_.lancer(std::move(pousser));
        const ReponseHttp reponsePush = co_await std::move(envoiPush);

        RequeteHttp etat = RequeteHttp::get(p.base + QStringLiteral("/v1/state"));
        // A complete pass leaves the bound out of the request; a partial one sends the server time
        // saved by the last merge.
        if (!p.complete)
            etat.parametres.append({QStringLiteral("since"), QString::number(p.sinceSrv)});
        etat.entetes = entetes;
        etat.decodage = DecodageHttp::texte;
        etat.jeton = jeton;
        auto envoiEtat = http_.lancer(std::move(etat));
        const ReponseHttp reponseEtat = co_await std::move(envoiEtat);
        // Marks the end of the network part. With t1 at 300 ms and a total of 420, the log gives
        // 120 ms to the local merge, including any wait for the worker, whereas fusionMs covers
        // _mergeLocal alone.
        const qint64 t1 = chrono.ecouleMs();

        DemandeFusionnerSynchro fusionner;
        fusionner.gestes = db_.gestesAPoser();
        fusionner.seance = db_.seance();
        fusionner.reponseEnvoi = reponsePush.texte;
        fusionner.reponseEtat = reponseEtat.texte;
        fusionner.complete = p.complete;
        fusionner.maintenant = p.maintenant;
        // Read here, on the interface thread, and passed as a plain value so the worker does not
        // have to call the callback.
        fusionner.profilActif = profilActif ? profilActif() : std::nullopt;
        fusionner.notePlafond = notePlafond_;
        auto envoiFusion = _auFond(std::move(fusionner));
        const auto fusion = co_await std::move(envoiFusion);
        if (!fusion) {
            torvJournal(QStringLiteral("synchro: fusion sans reponse de l isolat de fond"));
            co_return false;
        }
        db_.gestesPoses(fusion->poses);
        const FusionDeSynchro &f = fusion->resultat;
        // The worker has already recorded the error message. premierePasse_ is left as it was.
        if (f.illisible)
            co_return false;
        // Cleared only when the server gave a usable time. Without one no mark was written, and
        // the next pass must be complete again.
        if (f.bornesPosees)
            premierePasse_ = false;

        const qint64 total = chrono.ecouleMs();
        const QString ligne =
            QStringLiteral("synchro: ") + (p.complete ? QStringLiteral("complete") : QStringLiteral("partielle")) +
            QLatin1Char(' ') + QString::number(total) + QStringLiteral("ms au total, dont ") +
            QString::number(total - t1) + QStringLiteral("ms pour la fusion locale (") +
            (executeur_ ? QStringLiteral("dans l isolat de fond") : QStringLiteral("sur place, connexion de l appelant")) +
            QStringLiteral(", ") + QString::number(f.fusionMs) + QStringLiteral("ms de transaction) ; envoi ") +
            QString::number(p.lignes) + QStringLiteral(" lignes (") + QString::number(p.envoi.toUtf8().size()) +
            QStringLiteral(" o), retour ") + QString::number(f.retour) + QStringLiteral(" lignes");
        // Partial passes that carried nothing go to a counter so they do not fill the log. Both
        // counts cover watch rows only, so a partial pass that moved just a setting is counted
        // there too.
        if (p.complete || p.lignes > 0 || f.retour > 0)
            torvJournal(ligne);
        else
            compteSynchrosVides().compter(ligne, total);

        // Guarded separately: an exception from the callback would otherwise reach the handlers
        // below and record a failure for a pass whose merge is already done.
        if (f.reglagesModifies && surReglages) {
            try {
                surReglages();
            } catch (const std::exception &e) {
                torvJournal(QStringLiteral("synchro: rafraichissement des reglages impossible (") +
                            QString::fromUtf8(e.what()) + QStringLiteral(")"));
            }
        }
        co_return f.changed;
    } catch (const ErreurHttp &e) {
        if (e.genre() == GenreErreurHttp::cancel)
            co_return false;
        // An expired session only records a message. The token stays in place, so the state of the
        // sign-in does not change here.
        if (e.genre() == GenreErreurHttp::badResponse && e.statut() == 401)
            echec(QStringLiteral("Session expirée : reconnectez-vous."));
        else if (e.genre() == GenreErreurHttp::badResponse && e.statut())
            echec(QStringLiteral("Erreur du serveur (code ") + QString::number(*e.statut()) + QStringLiteral(")."));
        else if (e.genre() == GenreErreurHttp::connectionTimeout || e.genre() == GenreErreurHttp::receiveTimeout ||
                 e.genre() == GenreErreurHttp::sendTimeout || e.genre() == GenreErreurHttp::connectionError)
            echec(QStringLiteral("Serveur injoignable."));
        else {
            torvJournal(QStringLiteral("synchro: ECHEC hors reseau (") + e.nom() + QStringLiteral(")"));
            echec(QStringLiteral("Synchronisation impossible."));
        }
    } catch (const ErreurSql &e) {
        torvJournal(QStringLiteral("synchro: ECHEC hors reseau (") + e.nom() + QStringLiteral(")"));
        echec(QStringLiteral("Erreur interne de l'application (base de donnees)."));
    } catch (const std::exception &e) {
        const auto *erreur = dynamic_cast<const Erreur *>(&e);
        torvJournal(QStringLiteral("synchro: ECHEC hors reseau (") +
                    (erreur ? erreur->nom() : QStringLiteral("exception")) + QStringLiteral(")"));
        echec(QStringLiteral("Synchronisation impossible."));
    }
    co_return false;
}

// ---- Preparation (worker) -------------------------------------------------------------------

PreparationDeSynchro SyncService::_preparer(const std::optional<QString> &note, bool premiere, const QString &jeton)
{
    // This instance starts without a note, so it takes over the caller's; _reglagesLocaux may then
    // replace or clear it.
    notePlafond_ = note;
    PreparationDeSynchro p;
    const std::optional<QString> base = serverUrl();
    if (jeton.isEmpty() || !base) {
        p.notePlafond = note;
        return p;
    }
    // Taken before any row is read. It later becomes the local mark, so a change made while the
    // pass is running falls after the mark and goes out next time.
    p.maintenant = maintenantSynchroS();
    p.sinceSrv = _lireEntier(QStringLiteral("sync_since_srv"));
    const qint64 sinceLocal = _lireEntier(QStringLiteral("sync_since_local"));
    const qint64 full = _lireEntier(QStringLiteral("sync_full_ts"));
    // A pass is complete on the first run, when a mark is missing, on a new device, or when the
    // last complete one is more than 86400 old. A difference of exactly 86400 stays partial; 86401
    // does not. A missing sync_full_ts reads as 0 and forces a complete pass.
    p.complete = premiere || p.sinceSrv <= 0 || sinceLocal <= 0 || p.maintenant - full > 86400 || appareilNeuf();
    if (p.complete) {
        // Done before the settings are listed, so they go out in their migrated form. A failure is
        // logged and the pass goes on with what is there.
        try {
            Repo repo(db_);
            repo.migrerCategoriesMasquees();
        } catch (const Erreur &e) {
            torvJournal(QStringLiteral("reglages: reprise des categories reportee (") + e.nom() + QStringLiteral(")"));
        }
    }
    // A partial pass goes back 120 before the mark: a mark of 1000 gives 880, so some rows are
    // sent twice rather than missed. A mark of 50 is held at 0 instead of going negative, and 0
    // means no lower bound.
    const qint64 debut = p.complete ? 0 : std::max<qint64>(0, sinceLocal - 120);
    p.envoi = _localState(debut, &p.lignes);
    p.base = *base;
    p.connecte = true;
    p.jeton = jeton;
    // Read after _localState, which lists the settings and may change the note on the way.
    p.notePlafond = notePlafond_;
    return p;
}

// Keys beginning with "rail." have no value of their own: theirs is worked out from the set of
// visible rails as "1" or "0". Other keys are read from kv with "pref." in front.
std::optional<QString> SyncService::_valeurReglage(const QString &cle)
{
    if (cle.startsWith(QStringLiteral("rail."))) {
        const QString rail = cle.mid(5);
        return TorvPrefs::railsVisibles(db_).contains(rail) ? QStringLiteral("1") : QStringLiteral("0");
    }
    return db_.getKv(QStringLiteral("pref.") + cle);
}

// Reverse of _valeurReglage and bound to the same split of keys. For a rail, any text other than
// "1" counts as hidden.
void SyncService::_poserReglage(const QString &cle, const QString &valeur)
{
    if (cle.startsWith(QStringLiteral("rail.")))
        TorvPrefs::poserRail(db_, cle.mid(5), valeur == QStringLiteral("1"));
    else
        db_.setKv(QStringLiteral("pref.") + cle, valeur);
}

// Lists the settings stamped at or after debut, and caps each category group at 400 entries.
// Besides returning the list, it updates notePlafond_.
QList<QVariantMap> SyncService::_reglagesLocaux(qint64 debut)
{
    QList<QVariantMap> generaux;
    QList<QVariantMap> categories;
    // Prefix search written as a range: "/" follows "." in ASCII, so the bounds enclose exactly
    // the keys that begin with "pref.at.". Those eight characters are then cut off to get the name
    // of the setting.
    const auto lignes = db_.connexion().lire(
        QStringLiteral("SELECT key, value FROM kv WHERE key >= 'pref.at.' AND key < 'pref.at/' ORDER BY key;"));
    for (const LigneSql &l : lignes) {
        const QString cle = l[0].texte().mid(8);
        bool ok = false;
        // A missing or unreadable stamp counts as 0. Such a setting is left out of partial passes
        // and still goes out in a complete one.
        const qint64 stamp = l[1].estNul() ? 0 : l[1].texteOuRien().value_or(QString()).toLongLong(&ok);
        const qint64 at = ok ? stamp : 0;
        if (debut > 0 && at < debut)
            continue;
        if (!TorvPrefs::cleSynchronisee(cle))
            continue;
        const std::optional<QString> valeur = _valeurReglage(cle);
        if (!valeur || !TorvPrefs::valeurAcceptee(cle, *valeur))
            continue;
        QVariantMap e{{QStringLiteral("key"), cle}, {QStringLiteral("value"), *valeur}, {QStringLiteral("updated_at"), at}};
        (cle.startsWith(QStringLiteral("cat.")) ? categories : generaux).append(e);
    }
    qint64 ecartees = 0;
    if (categories.size() > 400) {
        // Groups are put back in the order they first appeared; a QHash alone has no defined
        // order.
        QStringList ordre;
        QHash<QString, QList<QVariantMap>> groupes;
        for (const QVariantMap &e : categories) {
            const QString cle = e.value(QStringLiteral("key")).toString();
            // The search starts after "cat.", so it finds the second dot: "cat.live.12" gives
            // position 8 and the group "cat.live". A key without a second dot forms a group by
            // itself.
            const qsizetype point = cle.indexOf(QLatin1Char('.'), 4);
            const QString groupe = point < 0 ? cle : cle.left(point);
            if (!groupes.contains(groupe))
                ordre.append(groupe);
            groupes[groupe].append(e);
        }
        categories.clear();
        for (const QString &g : ordre) {
            QList<QVariantMap> &liste = groupes[g];
            // The limit applies to each group, not to the total. Groups of 450 and 30 pass the
            // outer test with 480 entries; the first loses 50, 430 remain, and the note mentions
            // 50 and 400.
            if (liste.size() > 400) {
                // Newest first, then by key, so that entries with equal stamps are cut the same
                // way on each pass.
                std::stable_sort(liste.begin(), liste.end(), [](const QVariantMap &a, const QVariantMap &b) {
                    const qint64 ta = a.value(QStringLiteral("updated_at")).toLongLong();
                    const qint64 tb = b.value(QStringLiteral("updated_at")).toLongLong();
                    if (ta != tb)
                        return ta > tb;
                    return a.value(QStringLiteral("key")).toString() < b.value(QStringLiteral("key")).toString();
                });
                ecartees += liste.size() - 400;
                liste.resize(400);
            }
            categories.append(liste);
        }
    }
    // The note is cleared only by a listing without a lower bound. A partial one sees just the
    // recent settings and cannot tell whether the groups are back under the limit.
    if (ecartees > 0)
        notePlafond_ = textes(true).syncNoteCapped(QString::number(ecartees), QString::number(400));
    else if (debut == 0)
        notePlafond_.reset();
    return generaux + categories;
}

QString SyncService::_localState(qint64 debut, qint64 *lignesWatch)
{
    // Builds the body of the push as one JSON object. debut narrows only the watch rows,
    // favorites, tracks and settings; profiles, removals and renames go out in full on each pass.
    Connexion &c = db_.connexion();
    EcrivainJson j;
    j.ouvrirObjet();

    const std::optional<QString> placeholder = _profilPlaceholder();
    j.cle(QStringLiteral("profiles"));
    j.ouvrirListe();
    for (const LigneSql &l : c.lire(QStringLiteral("SELECT name, avatar, is_kids, pin, spoiler_guard, updated_at, "
                                                   "pin_at, kids_at FROM profiles ORDER BY id;"))) {
        const QString nom = l[0].texteOuRien().value_or(QString());
        if (placeholder && nom == *placeholder)
            continue;
        // The column holds a sealed value, which is opened before it goes into the request. A null
        // or empty column leaves pin without a value.
        const std::optional<QString> scelle = l[3].texteOuRien();
        std::optional<QString> pin;
        if (scelle && !scelle->isEmpty())
            pin = ouvreurDeSecrets()->ouvrir(*scelle);
        j.ouvrirObjet();
        j.champ(QStringLiteral("name"), nom);
        j.champ(QStringLiteral("avatar"), l[1].texteOuRien().value_or(QString()));
        j.champ(QStringLiteral("kids"), qint64(l[2].entierOuRien().value_or(0) == 1 ? 1 : 0));
        j.champ(QStringLiteral("pin"), pin);
        // A null column counts as 1 here, unlike "kids" above, where null gives 0 and only an
        // exact 1 counts as set.
        j.champ(QStringLiteral("spoiler"), qint64(l[4].entierOuRien().value_or(1) != 0 ? 1 : 0));
        j.champ(QStringLiteral("updated_at"), l[5].entierOuRien().value_or(0));
        j.champ(QStringLiteral("pin_at"), l[6].entierOuRien().value_or(0));
        j.champ(QStringLiteral("kids_at"), l[7].entierOuRien().value_or(0));
        j.fermerObjet();
    }
    j.fermerListe();

    j.cle(QStringLiteral("favorites_removed"));
    j.ouvrirListe();
    for (const LigneSql &l : c.lire(QStringLiteral("SELECT profile, item_type, item_key, at FROM sync_tombes "
                                                   "WHERE kind = 'favorite' ORDER BY rowid;"))) {
        j.ouvrirObjet();
        j.champ(QStringLiteral("profile"), l[0].texte());
        j.champ(QStringLiteral("item_type"), l[1].texte());
        j.champ(QStringLiteral("item_key"), l[2].texte());
        j.champ(QStringLiteral("removed_at"), l[3].entierOuRien().value_or(0));
        j.fermerObjet();
    }
    j.fermerListe();

    j.cle(QStringLiteral("profiles_deleted"));
    j.ouvrirListe();
    // For this kind, the profile column of the shared sync_tombes table holds the name of the
    // deleted profile itself.
    for (const LigneSql &l : c.lire(QStringLiteral("SELECT profile, at, since FROM sync_tombes "
                                                   "WHERE kind = 'profile' ORDER BY rowid;"))) {
        j.ouvrirObjet();
        j.champ(QStringLiteral("name"), l[0].texte());
        j.champ(QStringLiteral("deleted_at"), l[1].entierOuRien().value_or(0));
        j.champ(QStringLiteral("since"), l[2].entierOuRien().value_or(0));
        j.fermerObjet();
    }
    j.fermerListe();

    j.cle(QStringLiteral("renames"));
    j.ouvrirListe();
    // Same range technique as for the settings: ";" follows ":" in ASCII. The prefix is 13
    // characters long, so the key "profil_alias:A" with the value "B" is sent as a rename from A
    // to B. An empty target is skipped.
    for (const LigneSql &l : c.lire(QStringLiteral("SELECT key, value FROM kv WHERE key >= 'profil_alias:' AND "
                                                   "key < 'profil_alias;' ORDER BY key;"))) {
        const QString ancien = l[0].texte().mid(13);
        const QString nouveau = l[1].texteOuRien().value_or(QString());
        if (nouveau.isEmpty())
            continue;
        j.ouvrirObjet();
        j.champ(QStringLiteral("from"), ancien);
        j.champ(QStringLiteral("to"), nouveau);
        j.champ(QStringLiteral("at"), _dateRenommage(ancien, nouveau));
        j.fermerObjet();
    }
    j.fermerListe();

    j.cle(QStringLiteral("watch"));
    j.ouvrirListe();
    qint64 n = 0;
    // Rows carry the profile's name, never its local id. The bound is inclusive, so a row stamped
    // exactly at debut is sent.
    for (const LigneSql &l :
         c.lire(QStringLiteral("SELECT p.name, w.item_type, w.item_key, w.position_s, w.duration_s, w.watched, "
                               "w.play_count, w.updated_at, w.series_group FROM watch w JOIN profiles p ON p.id = "
                               "w.profile_id WHERE w.updated_at >= ? ORDER BY w.profile_id, w.rowid;"),
                {debut})) {
        j.ouvrirObjet();
        j.champ(QStringLiteral("profile"), l[0].texte());
        j.champ(QStringLiteral("item_type"), l[1].texte());
        j.champ(QStringLiteral("item_key"), l[2].texte());
        j.champ(QStringLiteral("position_s"), l[3].entierOuRien().value_or(0));
        j.champ(QStringLiteral("duration_s"), l[4].entierOuRien().value_or(0));
        j.champ(QStringLiteral("watched"), l[5].entierOuRien().value_or(0));
        j.champ(QStringLiteral("play_count"), l[6].entierOuRien().value_or(0));
        j.champ(QStringLiteral("updated_at"), l[7].entierOuRien().value_or(0));
        j.champ(QStringLiteral("series_group"), l[8].texteOuRien());
        j.fermerObjet();
        ++n;
    }
    j.fermerListe();
    // The caller may pass null when it does not need the count. Only watch rows are counted, not
    // the other lists.
    if (lignesWatch)
        *lignesWatch = n;

    j.cle(QStringLiteral("favorites"));
    j.ouvrirListe();
    for (const LigneSql &l : c.lire(QStringLiteral("SELECT p.name, f.item_type, f.item_key, f.added_at FROM favorites "
                                                   "f JOIN profiles p ON p.id = f.profile_id WHERE f.added_at >= ? "
                                                   "ORDER BY f.profile_id, f.rowid;"),
                                    {debut})) {
        j.ouvrirObjet();
        j.champ(QStringLiteral("profile"), l[0].texte());
        j.champ(QStringLiteral("item_type"), l[1].texte());
        j.champ(QStringLiteral("item_key"), l[2].texte());
        j.champ(QStringLiteral("added_at"), l[3].entierOuRien().value_or(0));
        j.fermerObjet();
    }
    j.fermerListe();

    j.cle(QStringLiteral("tracks"));
    j.ouvrirListe();
    // The key behind "track.ts." (nine characters) identifies a track choice, and its stamp
    // decides whether a partial pass sends it. An unreadable stamp counts as 0.
    for (const LigneSql &l : c.lire(QStringLiteral("SELECT key, value FROM kv WHERE key >= 'track.ts.' AND key < "
                                                   "'track.ts/' ORDER BY key;"))) {
        const QString cle = l[0].texte().mid(9);
        bool ok = false;
        const qint64 at = l[1].texteOuRien().value_or(QString()).toLongLong(&ok);
        const qint64 stamp = ok ? at : 0;
        if (debut > 0 && stamp < debut)
            continue;
        // The choice is spread over several kv entries that share the same ending: for the key k,
        // "track.audio.k" and "track.audio.lang.k" among others. An empty entry is treated as
        // absent.
        const auto piste = [&](const QString &prefixe) -> std::optional<QString> {
            std::optional<QString> v = db_.getKv(prefixe + cle);
            return v && !v->isEmpty() ? v : std::nullopt;
        };
        j.ouvrirObjet();
        j.champ(QStringLiteral("key"), cle);
        j.champ(QStringLiteral("audio_id"), piste(QStringLiteral("track.audio.")));
        j.champ(QStringLiteral("audio_lang"), piste(QStringLiteral("track.audio.lang.")));
        j.champ(QStringLiteral("audio_title"), piste(QStringLiteral("track.audio.titre.")));
        j.champ(QStringLiteral("sub_id"), piste(QStringLiteral("track.sub.")));
        j.champ(QStringLiteral("sub_lang"), piste(QStringLiteral("track.sub.lang.")));
        j.champ(QStringLiteral("sub_title"), piste(QStringLiteral("track.sub.titre.")));
        j.champ(QStringLiteral("updated_at"), stamp);
        j.fermerObjet();
    }
    j.fermerListe();

    j.cle(QStringLiteral("settings"));
    j.ouvrirListe();
    for (const QVariantMap &e : _reglagesLocaux(debut)) {
        j.ouvrirObjet();
        j.champ(QStringLiteral("key"), e.value(QStringLiteral("key")).toString());
        j.champ(QStringLiteral("value"), e.value(QStringLiteral("value")).toString());
        j.champ(QStringLiteral("updated_at"), e.value(QStringLiteral("updated_at")).toLongLong());
        j.fermerObjet();
    }
    j.fermerListe();

    j.fermerObjet();
    return j.texte();
}

// ---- After the network (worker) -----------------------------------------------------------

FusionDeSynchro SyncService::_fusionnerApresReseau(std::optional<qint64> actif, bool complete, qint64 maintenant,
                                                   const std::optional<QString> &note, const QString &etat,
                                                   const QString &envoi)
{
    // The active profile was read on the interface thread when the request was built. It is fixed
    // here as a constant so that the merge does not depend on a callback into the interface.
    actifDeLaFusion_ = actif;
    profilActif = [actif] { return actif; };
    notePlafond_ = note;
    FusionDeSynchro f;
    // An unreadable push reply is tolerated: the values taken from it fall back to 0 and the state
    // reply can still supply the time and the contract.
    const std::optional<QVariantMap> push = _decoder(envoi);
    reglagesEvinces = push ? _asInt(push->value(QStringLiteral("reglagesEvinces"))) : 0;
    const std::optional<QVariantMap> state = _decoder(etat);
    // Without a readable state there is nothing to merge. Returning before the marks are written
    // makes the next pass ask for the same range.
    if (!state) {
        _ecrireKv(QStringLiteral("sync_last_error"), QStringLiteral("Réponse du serveur illisible."));
        f.illisible = true;
        return f;
    }
    const Chrono chrono;
    f.changed = _mergeLocal(*state, complete);
    f.fusionMs = chrono.ecouleMs();
    // The larger of the two times, so one reply without a time does not matter: 0 and 500 give
    // 500. If both lack it, the result is 0 and the marks stay put.
    const qint64 tempsServeur = std::max(push ? _asInt(push->value(QStringLiteral("serverTime"))) : 0,
                                         _asInt(state->value(QStringLiteral("serverTime"))));
    // Reached only when _mergeLocal has returned. If it throws, the old marks remain and the same
    // rows are fetched again.
    if (tempsServeur > 0) {
        _ecrireKv(QStringLiteral("sync_since_srv"), QString::number(tempsServeur));
        // The time taken at preparation, not the current one: local changes made during the
        // requests come after it and will be in the next push.
        _ecrireKv(QStringLiteral("sync_since_local"), QString::number(maintenant));
        if (complete)
            _ecrireKv(QStringLiteral("sync_full_ts"), QString::number(maintenant));
    }
    _ecrireKv(QStringLiteral("sync_last_ts"), QString::number(maintenantSynchroS()));
    // A clock message takes the place of the last error even though the merge succeeded; otherwise
    // a successful pass clears what an earlier one had left.
    if (const std::optional<QString> horloge = _messageHorloge(tempsServeur))
        _ecrireKv(QStringLiteral("sync_last_error"), *horloge);
    else
        _effacerKv(QStringLiteral("sync_last_error"));
    const qint64 contrat = std::max(push ? _asInt(push->value(QStringLiteral("contrat"))) : 0,
                                    _asInt(state->value(QStringLiteral("contrat"))));
    _ecrireKv(QStringLiteral("sync_contrat"), QString::number(contrat));
    if (complete) {
        // The clean-up needs a contract of at least 3: a server that reports 2, or nothing and
        // therefore 0, only gets a line in the log. Partial passes do not attempt it.
        if (contrat < 3)
            torvJournal(QStringLiteral("synchro: menage reporte, serveur en contrat ") + QString::number(contrat) +
                        QStringLiteral(" (la purge des deux cotes exige le contrat 3)"));
        else
            _menage();
    }
    f.bornesPosees = tempsServeur > 0;
    f.reglagesModifies = reglagesModifies;
    f.retour = _asList(state->value(QStringLiteral("watch"))).size();
    return f;
}

// ---- Wiring ----------------------------------------------------------------------------------

QCoro::Task<> passeDuLancement(Conteneur &conteneur)
{
    // Runs the first pass of the session. An application that has not installed the
    // synchronisation raises ErreurNonImplementee here and goes on without it.
    ServiceDeSynchro *service = nullptr;
    try {
        service = &conteneur.lire(syncProvider);
    } catch (const ErreurNonImplementee &) {
        co_return;
    }
    // Skipped only when known to be signed out; a pass without a token ends
    // at once on its own.
    if (service->connecte() == std::optional<bool>(false))
        co_return;
    // The provider promises only ServiceDeSynchro, and the change callback is reached through
    // SyncService. With another implementation the pass still runs, but nothing is announced here.
    auto *sync = dynamic_cast<SyncService *>(service);
    const bool change = co_await service->syncNow();
    if (change && sync && sync->surChangement)
        sync->surChangement();
}

void installerLaSynchro(Conteneur &conteneur)
{
    conteneur.remplacer(syncProvider, [](Creation &c) -> std::shared_ptr<ServiceDeSynchro> {
        TorvDb &db = c.regarder(torvDbProvider);
        // Stays null when no executor is provided, and the service then runs its requests in
        // place.
        ExecuteurDeFond *executeur = nullptr;
        try {
            executeur = &c.regarder(executeurDeFondProvider);
        } catch (const ErreurNonImplementee &) {
        }
        // The provider gives a reference; shared_from_this turns it into shared ownership, which
        // the service and its queued store work rely on.
        std::shared_ptr<CoffreSecret> coffre = c.regarder(coffreDuCompteProvider).shared_from_this();
        // The callbacks outlive this factory call, so they keep the container's address and not
        // the Creation parameter. surCompte and profilActif test estDispose() before using it,
        // since they may be called while the application closes.
        Conteneur *conteneur = &c.conteneur();
        auto service = std::make_shared<SyncService>(db, coffre, executeur,
                                                     [conteneur] { return contexteCourant(*conteneur)(); });
        service->surCompte = [conteneur] {
            if (!conteneur->estDispose())
                conteneur->monter(compteVersionProvider);
        };
        // Gives nothing when the container is disposed or no profile is active; the merge receives
        // that absence as it is.
        service->profilActif = [conteneur]() -> std::optional<qint64> {
            if (conteneur->estDispose())
                return std::nullopt;
            const std::optional<Profile> &p = conteneur->lire(activeProfileProvider);
            return p ? std::optional(p->id) : std::nullopt;
        };
        return service;
    });
}

} // namespace quelso
