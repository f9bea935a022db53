#include "platform/coffre_secret.h"

#include "core/erreur.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/scellement.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quelso {

namespace {

constexpr QFileDevice::Permissions kProprietaireSeul = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// ---- Secret service ----------------------------------------------------------

struct Reponse {
    bool finie = false;
    QKeychain::Error erreur = QKeychain::NoError;
    QString texte;
    QByteArray donnees;
};

// Runs `travail` (a job made on the heap, deleting itself once finished) and
// waits at most `delaiMs` for it. A job still running at the time-out keeps
// running on its own and writes into the shared answer only.
template <class Job>
Reponse attendre(Job *job, int delaiMs)
{
    auto reponse = std::make_shared<Reponse>();
    QEventLoop boucle;
    QPointer<QEventLoop> gardien(&boucle);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job, [reponse, gardien](QKeychain::Job *fini) {
        reponse->finie = true;
        reponse->erreur = fini->error();
        reponse->texte = fini->errorString();
        if (auto *lecture = qobject_cast<QKeychain::ReadPasswordJob *>(fini))
            reponse->donnees = lecture->binaryData();
        if (gardien)
            gardien->quit();
    });
    QTimer::singleShot(delaiMs, &boucle, &QEventLoop::quit);
    job->start();
    if (!reponse->finie)
        boucle.exec();
    if (!reponse->finie) {
        Reponse delai;
        delai.erreur = QKeychain::OtherError;
        delai.texte = QStringLiteral("pas de reponse en ") + QString::number(delaiMs) + QStringLiteral("ms");
        return delai;
    }
    return *reponse;
}

[[noreturn]] void echecDuTrousseau(const char *action, const QString &cle, const Reponse &r)
{
    throw ErreurCoffre(QStringLiteral("coffre: ECHEC ") + QLatin1String(action) + QStringLiteral(" de « ") + cle
                       + QStringLiteral(" » dans le trousseau (") + QString::number(int(r.erreur))
                       + QStringLiteral(" : ") + r.texte + QLatin1Char(')'));
}

std::atomic<bool> g_repliDit = false;

} // namespace

// ---- Memory --------------------------------------------------------------------

std::optional<QByteArray> CoffreEnMemoire::lire(const QString &cle)
{
    const auto it = entrees_.constFind(cle);
    if (it == entrees_.constEnd())
        return std::nullopt;
    return *it;
}

// ---- File ----------------------------------------------------------------------

QHash<QString, QByteArray> CoffreDansUnFichier::tout()
{
    QFile fichier(chemin_);
    if (!fichier.exists())
        return {};
    // Loosened by hand or by a copy: put it back to the owner alone.
    if ((fichier.permissions() & ~(kProprietaireSeul | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
        fichier.setPermissions(kProprietaireSeul);
    if (!fichier.open(QIODevice::ReadOnly))
        throw ErreurCoffre(QStringLiteral("coffre: fichier illisible (") + fichier.errorString() + QLatin1Char(')'));
    QJsonParseError erreur;
    const QJsonDocument doc = QJsonDocument::fromJson(fichier.readAll(), &erreur);
    if (erreur.error != QJsonParseError::NoError || !doc.isObject())
        throw ErreurCoffre(QStringLiteral("coffre: fichier endommage (") + erreur.errorString() + QLatin1Char(')'));
    QHash<QString, QByteArray> entrees;
    const QJsonObject objet = doc.object();
    for (auto it = objet.begin(); it != objet.end(); ++it)
        entrees.insert(it.key(), QByteArray::fromBase64(it.value().toString().toLatin1()));
    return entrees;
}

std::optional<QByteArray> CoffreDansUnFichier::lire(const QString &cle)
{
    const QHash<QString, QByteArray> entrees = tout();
    const auto it = entrees.constFind(cle);
    if (it == entrees.constEnd())
        return std::nullopt;
    return *it;
}

void CoffreDansUnFichier::ecrire(const QString &cle, const QByteArray &valeur)
{
    QHash<QString, QByteArray> entrees = tout();
    entrees.insert(cle, valeur);
    remplacer(entrees);
}

void CoffreDansUnFichier::effacer(const QString &cle)
{
    QHash<QString, QByteArray> entrees = tout();
    if (entrees.remove(cle) > 0)
        remplacer(entrees);
}

void CoffreDansUnFichier::remplacer(const QHash<QString, QByteArray> &entrees)
{
    QJsonObject objet;
    for (auto it = entrees.begin(); it != entrees.end(); ++it)
        objet.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
    const QByteArray contenu = QJsonDocument(objet).toJson(QJsonDocument::Compact);

    QDir().mkpath(QFileInfo(chemin_).absolutePath());
    const QString provisoire = chemin_ + QStringLiteral(".nouveau");
    QFile::remove(provisoire);
    QFile fichier(provisoire);
    // Created with mode 0600 from the start, so no other user can open it in between.
    if (!fichier.open(QIODevice::WriteOnly | QIODevice::NewOnly, kProprietaireSeul)
        || fichier.write(contenu) != contenu.size() || !fichier.flush()) {
        const QString raison = fichier.errorString();
        fichier.close();
        QFile::remove(provisoire);
        throw ErreurCoffre(QStringLiteral("coffre: ECHEC d ecriture du fichier (") + raison + QLatin1Char(')'));
    }
    fichier.close();
    QFile::remove(chemin_);
    if (!QFile::rename(provisoire, chemin_)) {
        QFile::remove(provisoire);
        throw ErreurCoffre(QStringLiteral("coffre: ECHEC du remplacement du fichier"));
    }
}

// ---- Secret service ----------------------------------------------------------

std::optional<QByteArray> CoffreDuTrousseau::lire(const QString &cle)
{
    auto *job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(cle);
    const Reponse r = attendre(job, delaiMs_);
    if (r.erreur == QKeychain::EntryNotFound)
        return std::nullopt;
    if (r.erreur != QKeychain::NoError)
        echecDuTrousseau("de lecture", cle, r);
    return r.donnees;
}

void CoffreDuTrousseau::ecrire(const QString &cle, const QByteArray &valeur)
{
    auto *job = new QKeychain::WritePasswordJob(service_);
    job->setKey(cle);
    job->setBinaryData(valeur);
    const Reponse r = attendre(job, delaiMs_);
    if (r.erreur != QKeychain::NoError)
        echecDuTrousseau("d ecriture", cle, r);
}

void CoffreDuTrousseau::effacer(const QString &cle)
{
    auto *job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(cle);
    const Reponse r = attendre(job, delaiMs_);
    if (r.erreur != QKeychain::NoError && r.erreur != QKeychain::EntryNotFound)
        echecDuTrousseau("d effacement", cle, r);
}

// ---- Probe ----------------------------------------------------------------------

SondeDuTrousseau sonderLeTrousseau(const QString &service, const QString &cle, int delaiMs)
{
    static const bool typeConnu = [] {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        return true;
    }();
    Q_UNUSED(typeConnu);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {PresenceAuTrousseau::sansService, QStringLiteral("pas de bus de session"), true};
    QDBusMessage appel =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                                       QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // The attributes the keychain library gives an entry: service and key.
    const QMap<QString, QString> attributs{{QStringLiteral("server"), service}, {QStringLiteral("user"), cle}};
    appel << QVariant::fromValue(attributs);
    const QDBusMessage reponse = bus.call(appel, QDBus::Block, delaiMs);
    if (reponse.type() != QDBusMessage::ReplyMessage || reponse.arguments().size() != 2) {
        const QString nom = reponse.errorName();
        const bool muet = nom == QLatin1String("org.freedesktop.DBus.Error.NoReply")
                          || nom == QLatin1String("org.freedesktop.DBus.Error.Timeout")
                          || nom == QLatin1String("org.freedesktop.DBus.Error.TimedOut")
                          || nom == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
        return {PresenceAuTrousseau::sansService, reponse.errorMessage().isEmpty() ? nom : reponse.errorMessage(), muet};
    }
    const auto objets = [](const QVariant &v) { return qdbus_cast<QList<QDBusObjectPath>>(v); };
    if (!objets(reponse.arguments().at(0)).isEmpty())
        return {PresenceAuTrousseau::ouverte, {}};
    if (!objets(reponse.arguments().at(1)).isEmpty())
        return {PresenceAuTrousseau::verrouillee, {}};
    return {PresenceAuTrousseau::absente, {}};
}

// ---- Sealing key in the background ------------------------------------------------

// The key kept in `coffre`, made and stored there the first time.
QByteArray cleDeScellementDuCoffre(CoffreSecret &coffre);

namespace {

// Queues `travail` on the secret store's thread (defined with that thread below).
void posterSurLeFilDuCoffre(std::function<void()> travail);

} // namespace

struct ScellementEnFond::Partage {
    mutable std::mutex verrou;
    mutable std::condition_variable change;
    Etat etat = Etat::enAttente;
    std::shared_ptr<const Scelleur> scelleur;
    // The store the key came from, once it came: "trousseau" or "fichier".
    QString genre;
    // Work that waits for the store to open, in the order it was queued.
    std::vector<std::function<void(const QString &)>> aLOuverture;
    QPromise<void> regle;
    std::atomic<bool> arret = false;
    const Chrono depuis;

    // Waits for the key or the locked state, at most `limite`.
    Etat attendre(std::chrono::milliseconds limite) const
    {
        std::unique_lock garde(verrou);
        change.wait_for(garde, limite, [this] { return etat != Etat::enAttente; });
        return etat;
    }
    void poser(Etat nouveau, std::shared_ptr<const Scelleur> s = nullptr, const QString &depuisLe = {})
    {
        bool premier = false;
        {
            std::lock_guard garde(verrou);
            premier = etat == Etat::enAttente;
            etat = nouveau;
            if (s) {
                scelleur = std::move(s);
                genre = depuisLe;
            }
            // Queued while the lock is held, so that work queued from now on
            // comes after it.
            if (etat == Etat::pret) {
                for (auto &travail : aLOuverture)
                    posterSurLeFilDuCoffre([t = std::move(travail), g = genre] { t(g); });
                aLOuverture.clear();
            }
        }
        change.notify_all();
        if (premier)
            regle.finish();
    }
    Etat lire() const
    {
        std::lock_guard garde(verrou);
        return etat;
    }
    std::shared_ptr<const Scelleur> cle() const
    {
        std::lock_guard garde(verrou);
        return scelleur;
    }
};

namespace {

// The search of this run, which every secret of the run waits for.
std::mutex g_verrouDuCourant;
std::weak_ptr<ScellementEnFond::Partage> g_courant;

std::shared_ptr<ScellementEnFond::Partage> rechercheCourante()
{
    std::lock_guard garde(g_verrouDuCourant);
    return g_courant.lock();
}

} // namespace

namespace {

// How long the user has to answer the keyring's unlock prompt; after it the
// keyring is only looked at, never asked again.
constexpr int kDelaiDuDeverrouillageMs = 120'000;

const QString kVerrouille = QStringLiteral("secrets: trousseau verrouille, identifiant non ecrit - deverrouillez-le");
const QString kPasEncore = QStringLiteral("secrets: la cle de scellement n est pas encore la, valeur non ecrite");

// Installed until the key is known: credential work off the interface thread
// waits for it.
class OuvreurEnAttente final : public OuvreurDeSecrets {
public:
    explicit OuvreurEnAttente(std::shared_ptr<ScellementEnFond::Partage> p) : partage_(std::move(p)) {}

    QString ouvrir(const QString &stocke) const override
    {
        if (!Scelleur::estScelle(stocke))
            return stocke;
        // The interface never stalls on it: what it shows needs no password,
        // and what needs one opens it again once the key is there. Nor does
        // work that only lists what it reads.
        if ((estLeFilDInterface() || !attenteDeLaClePermise())
            && partage_->lire() == ScellementEnFond::Etat::enAttente)
            return stocke;
        // The wait is counted from the start of the search, not per value:
        // a worker reading many sealed values waits once at most.
        const auto reste = ScellementEnFond::kAttenteDesIdentifiants - std::chrono::milliseconds(partage_->depuis.ecouleMs());
        if (reste.count() > 0 && partage_->lire() == ScellementEnFond::Etat::enAttente) {
            direLAttente();
            partage_->attendre(reste);
        }
        const auto s = partage_->cle();
        return s ? s->ouvrir(stocke) : stocke;
    }
    QString sceller(const QString &clair) const override
    {
        // Never on the interface thread: its caller is told at once, as when
        // the keyring is locked.
        if (estLeFilDInterface() && partage_->lire() == ScellementEnFond::Etat::enAttente)
            throw ErreurEtat(kPasEncore);
        if (partage_->lire() == ScellementEnFond::Etat::enAttente)
            direLAttente();
        partage_->attendre(ScellementEnFond::kAttenteDesIdentifiants);
        if (const auto s = partage_->cle())
            return s->sceller(clair);
        if (verrouille())
            throw ErreurEtat(kVerrouille);
        throw ErreurEtat(kPasEncore);
    }
    bool verrouille() const override
    {
        return partage_->lire() == ScellementEnFond::Etat::verrouille;
    }
    QFuture<void> pret() const override { return partage_->regle.future(); }

private:
    static void direLAttente()
    {
        const QString fil = QThread::currentThread()->objectName();
        torvJournal(QStringLiteral("secrets: la cle de scellement n est pas encore la - le fil « ")
                    + (fil.isEmpty() ? QStringLiteral("?") : fil) + QStringLiteral(" » l attend (")
                    + QString::number(ScellementEnFond::kAttenteDesIdentifiants.count() / 1000)
                    + QStringLiteral(" s au plus)"));
    }

    std::shared_ptr<ScellementEnFond::Partage> partage_;
};

void direLeRepli(const QString &raison)
{
    if (!g_repliDit.exchange(true))
        torvJournal(QStringLiteral("coffre: pas de service de secrets (") + raison
                        + QStringLiteral(") - repli sur un fichier reserve au proprietaire"),
                    false);
}

// Moves the fallback file's entries that the secret service lacks into it,
// then removes the file. Returns false (the file stays) when the service
// failed to take them.
bool verserLeFichier(CoffreDuTrousseau &trousseau, const QString &cheminRepli)
{
    if (!QFileInfo::exists(cheminRepli))
        return true;
    try {
        CoffreDansUnFichier repli(cheminRepli);
        const QHash<QString, QByteArray> entrees = repli.tout();
        for (auto it = entrees.begin(); it != entrees.end(); ++it) {
            if (!trousseau.lire(it.key()))
                trousseau.ecrire(it.key(), it.value());
        }
        QFile::remove(cheminRepli);
        torvJournal(QStringLiteral("coffre: fichier de repli verse dans le trousseau (")
                    + QString::number(entrees.size()) + QStringLiteral(" entree(s))"));
        return true;
    } catch (const ErreurCoffre &e) {
        torvJournal(QString::fromUtf8(e.what()));
        return false;
    }
}

// Waits `ms` on this thread's events, or less when asked to stop.
void patienter(int ms, const std::atomic<bool> &arret)
{
    constexpr int kTranche = 100;
    for (int fait = 0; fait < ms && !arret; fait += kTranche) {
        QEventLoop boucle;
        QTimer::singleShot(kTranche, &boucle, &QEventLoop::quit);
        boucle.exec();
    }
}

class Recherche {
public:
    Recherche(std::shared_ptr<ScellementEnFond::Partage> p, QString dossier, QString service)
        : partage_(std::move(p)), cheminRepli_(QDir(std::move(dossier)).filePath(CoffreDansUnFichier::kNomDeFichier)),
          service_(std::move(service))
    {
    }

    void executer()
    {
        try {
            chercher();
        } catch (const std::exception &e) {
            // Never left without a key: the owner-only file takes it.
            torvJournal(QStringLiteral("coffre: ECHEC de la cle de scellement (") + QString::fromUtf8(e.what())
                        + QLatin1Char(')'));
            if (partage_->lire() == ScellementEnFond::Etat::enAttente)
                depuisLeFichier(QString::fromUtf8(e.what()));
        }
    }

private:
    void chercher()
    {
        const SondeDuTrousseau sonde = sonderLeTrousseau(service_, kCleDeScellement, ScellementEnFond::kDelaiDeSondeMs);
        switch (sonde.presence) {
        case PresenceAuTrousseau::sansService:
            // A bus that answered without this service: the keychain library
            // may still reach a store of another kind.
            if (sonde.muet)
                depuisLeFichier(sonde.raison);
            else
                nouvelleDansLeTrousseau();
            return;
        case PresenceAuTrousseau::absente:
            nouvelleDansLeTrousseau();
            return;
        case PresenceAuTrousseau::ouverte:
            if (lireDuTrousseau(CoffreDuTrousseau::kDelaiMs))
                return;
            break;
        case PresenceAuTrousseau::verrouillee:
            break;
        }
        attendreLeDeverrouillage();
    }

    void installer(const QByteArray &cle, const QString &genre)
    {
        auto scelleur = std::make_shared<const Scelleur>(cle);
        // Said before it is known, so that whoever waited finds it in the log.
        if (partage_->lire() == ScellementEnFond::Etat::verrouille)
            torvJournal(QStringLiteral("coffre: trousseau deverrouille - cle de scellement ouverte"));
        torvJournal(QStringLiteral("coffre: cle de scellement prete (") + genre + QStringLiteral(") en ")
                    + QString::number(partage_->depuis.ecouleMs()) + QStringLiteral("ms"));
        installerOuvreurDeSecrets(scelleur);
        partage_->poser(ScellementEnFond::Etat::pret, std::move(scelleur), genre);
    }

    void depuisLeFichier(const QString &raison)
    {
        direLeRepli(raison);
        CoffreDansUnFichier fichier(cheminRepli_);
        installer(cleDeScellementDuCoffre(fichier), fichier.genre());
    }

    // The service answers but has no key: the file's, or a new one, goes in.
    void nouvelleDansLeTrousseau()
    {
        CoffreDuTrousseau trousseau(service_, ScellementEnFond::kDelaiDEcritureMs);
        // Asked first all the same: a store the search cannot see may hold it.
        std::optional<QByteArray> deja;
        try {
            deja = trousseau.lire(kCleDeScellement);
        } catch (const ErreurCoffre &e) {
            depuisLeFichier(QString::fromUtf8(e.what()));
            return;
        }
        if (deja && deja->size() == Scelleur::kTailleDeCle) {
            verserLeFichier(trousseau, cheminRepli_);
            installer(*deja, trousseau.genre());
            return;
        }
        CoffreDansUnFichier fichier(cheminRepli_);
        std::optional<QByteArray> cle;
        try {
            cle = fichier.lire(kCleDeScellement);
        } catch (const ErreurCoffre &e) {
            torvJournal(QString::fromUtf8(e.what()));
        }
        if (cle && cle->size() != Scelleur::kTailleDeCle)
            cle.reset();
        const bool nouvelle = !cle;
        if (nouvelle)
            cle = Scelleur::nouvelleCle();
        try {
            trousseau.ecrire(kCleDeScellement, *cle);
        } catch (const ErreurCoffre &e) {
            // Refused, dismissed or left unanswered: the file keeps it. Should
            // the service take it later after all, it holds the same key.
            direLeRepli(QString::fromUtf8(e.what()));
            if (nouvelle) {
                fichier.ecrire(kCleDeScellement, *cle);
                torvJournal(QStringLiteral("coffre: nouvelle cle de scellement (fichier)"));
            }
            installer(*cle, fichier.genre());
            return;
        }
        if (nouvelle)
            torvJournal(QStringLiteral("coffre: nouvelle cle de scellement (trousseau)"));
        verserLeFichier(trousseau, cheminRepli_);
        installer(*cle, trousseau.genre());
    }

    bool lireDuTrousseau(int delaiMs)
    {
        CoffreDuTrousseau trousseau(service_, delaiMs);
        std::optional<QByteArray> cle;
        try {
            cle = trousseau.lire(kCleDeScellement);
        } catch (const ErreurCoffre &e) {
            torvJournal(QString::fromUtf8(e.what()));
            return false;
        }
        // "Not found" from a keyring that holds the entry: its unlock was dismissed.
        if (!cle)
            return false;
        if (cle->size() != Scelleur::kTailleDeCle) {
            torvJournal(QStringLiteral("coffre: cle de scellement illisible (") + QString::number(cle->size())
                        + QStringLiteral(" octets) - nouvelle cle, identifiants a ressaisir"));
            cle = Scelleur::nouvelleCle();
            trousseau.ecrire(kCleDeScellement, *cle);
        }
        verserLeFichier(trousseau, cheminRepli_);
        installer(*cle, trousseau.genre());
        return true;
    }

    // The key is there but cannot be read: credentials stay closed until it
    // opens. The keyring is asked once (it may prompt the user), then looked
    // at without prompting.
    void attendreLeDeverrouillage()
    {
        torvJournal(QStringLiteral("coffre: trousseau verrouille - la cle de scellement attend son "
                                   "deverrouillage, aucune nouvelle cle"));
        partage_->poser(ScellementEnFond::Etat::verrouille);
        if (!partage_->arret && lireDuTrousseau(kDelaiDuDeverrouillageMs))
            return;
        while (!partage_->arret) {
            patienter(ScellementEnFond::kPeriodeDeVerrouMs, partage_->arret);
            if (partage_->arret)
                return;
            const SondeDuTrousseau sonde =
                sonderLeTrousseau(service_, kCleDeScellement, ScellementEnFond::kDelaiDeSondeMs);
            if (sonde.presence == PresenceAuTrousseau::ouverte && lireDuTrousseau(CoffreDuTrousseau::kDelaiMs))
                return;
        }
    }

    std::shared_ptr<ScellementEnFond::Partage> partage_;
    QString cheminRepli_;
    QString service_;
};

} // namespace

namespace {

// The keychain library keeps per-thread state of the first thread that used
// it: every call goes through this one thread, for the whole run.
struct FilDuCoffre {
    QThread fil;
    QObject *contexte = new QObject;
    FilDuCoffre()
    {
        fil.setObjectName(QStringLiteral("coffre"));
        contexte->moveToThread(&fil);
        fil.start();
    }
    ~FilDuCoffre()
    {
        // Ends every wait of the thread on its events.
        fil.quit();
        fil.wait();
        delete contexte;
    }
};

FilDuCoffre &filDuCoffre()
{
    static FilDuCoffre f;
    return f;
}

} // namespace

namespace {

void posterSurLeFilDuCoffre(std::function<void()> travail)
{
    QMetaObject::invokeMethod(filDuCoffre().contexte, std::move(travail), Qt::QueuedConnection);
}

} // namespace

void surLeFilDuCoffre(std::function<void()> travail, bool attendre)
{
    FilDuCoffre &f = filDuCoffre();
    if (QThread::currentThread() == &f.fil) {
        travail();
        return;
    }
    QMetaObject::invokeMethod(f.contexte, std::move(travail),
                              attendre ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void surLeCoffreOuvert(std::function<void(const QString &genre)> travail)
{
    const std::shared_ptr<ScellementEnFond::Partage> p = rechercheCourante();
    if (!p) {
        posterSurLeFilDuCoffre([t = std::move(travail)] { t(QString()); });
        return;
    }
    std::lock_guard garde(p->verrou);
    if (p->etat == ScellementEnFond::Etat::pret)
        posterSurLeFilDuCoffre([t = std::move(travail), g = p->genre] { t(g); });
    else
        p->aLOuverture.push_back(std::move(travail));
}

std::optional<QString> coffreDeLaSeance()
{
    const std::shared_ptr<ScellementEnFond::Partage> p = rechercheCourante();
    if (!p)
        return std::nullopt;
    std::lock_guard garde(p->verrou);
    if (p->etat != ScellementEnFond::Etat::pret)
        return std::nullopt;
    return p->genre;
}

ScellementEnFond::ScellementEnFond(QString dossier, QString service) : partage_(std::make_shared<Partage>())
{
    partage_->regle.start();
    {
        std::lock_guard garde(g_verrouDuCourant);
        g_courant = partage_;
    }
    installerOuvreurDeSecrets(std::make_shared<OuvreurEnAttente>(partage_));
    surLeFilDuCoffre(
        [p = partage_, d = std::move(dossier), s = std::move(service)] {
            // This thread writes the same log as the others.
            installerJournal(d);
            Recherche(p, d, s).executer();
            installerJournal(std::nullopt);
        },
        false);
}

// A locked keyring stops being watched; work still waiting for it is dropped.
ScellementEnFond::~ScellementEnFond()
{
    partage_->arret = true;
    std::lock_guard garde(g_verrouDuCourant);
    if (g_courant.lock() == partage_)
        g_courant.reset();
}

bool ScellementEnFond::attendre(std::chrono::milliseconds limite) const
{
    return partage_->attendre(limite) != Etat::enAttente;
}

qint64 ScellementEnFond::ecouleMs() const { return partage_->depuis.ecouleMs(); }

QFuture<void> ScellementEnFond::regle() const { return partage_->regle.future(); }

ScellementEnFond::Etat ScellementEnFond::etat() const
{
    return partage_->lire();
}

QByteArray cleDeScellementDuCoffre(CoffreSecret &coffre)
{
    if (const std::optional<QByteArray> lue = coffre.lire(kCleDeScellement)) {
        if (lue->size() == Scelleur::kTailleDeCle)
            return *lue;
        // Nothing sealed under it could be opened anyway.
        torvJournal(QStringLiteral("coffre: cle de scellement illisible (") + QString::number(lue->size())
                    + QStringLiteral(" octets) - nouvelle cle, identifiants a ressaisir"));
    }
    const QByteArray cle = Scelleur::nouvelleCle();
    coffre.ecrire(kCleDeScellement, cle);
    torvJournal(QStringLiteral("coffre: nouvelle cle de scellement (") + coffre.genre() + QLatin1Char(')'));
    return cle;
}

std::shared_ptr<const Scelleur> installerLeScellement(CoffreSecret &coffre)
{
    auto scelleur = std::make_shared<const Scelleur>(cleDeScellementDuCoffre(coffre));
    installerOuvreurDeSecrets(scelleur);
    return scelleur;
}

} // namespace quelso
