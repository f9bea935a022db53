#include "platform/coffre_secret.h"

#include "core/journal.h"
#include "core/scellement.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <atomic>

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

// ---- Choosing the store --------------------------------------------------------

std::unique_ptr<CoffreSecret> ouvrirCoffreDuSysteme(const QString &dossier, const QString &service)
{
    const QString cheminRepli = QDir(dossier).filePath(CoffreDansUnFichier::kNomDeFichier);
    auto trousseau = std::make_unique<CoffreDuTrousseau>(service);
    try {
        // Any answer, "not found" included, says the service is there.
        trousseau->lire(kCleDeScellement);
    } catch (const ErreurCoffre &e) {
        if (!g_repliDit.exchange(true))
            torvJournal(QStringLiteral("coffre: pas de service de secrets (") + QString::fromUtf8(e.what())
                            + QStringLiteral(") - repli sur un fichier reserve au proprietaire"),
                        false);
        return std::make_unique<CoffreDansUnFichier>(cheminRepli);
    }
    if (QFileInfo::exists(cheminRepli)) {
        // A run without a secret service left its secrets in the file: they
        // move over, or the sealed credentials would no longer open.
        try {
            CoffreDansUnFichier repli(cheminRepli);
            const QHash<QString, QByteArray> entrees = repli.tout();
            for (auto it = entrees.begin(); it != entrees.end(); ++it) {
                if (!trousseau->lire(it.key()))
                    trousseau->ecrire(it.key(), it.value());
            }
            QFile::remove(cheminRepli);
            torvJournal(QStringLiteral("coffre: fichier de repli verse dans le trousseau (")
                        + QString::number(entrees.size()) + QStringLiteral(" entree(s))"));
        } catch (const ErreurCoffre &e) {
            torvJournal(QString::fromUtf8(e.what()));
        }
    }
    return trousseau;
}

std::shared_ptr<const Scelleur> installerLeScellement(CoffreSecret &coffre)
{
    std::optional<QByteArray> cle = coffre.lire(kCleDeScellement);
    if (cle && cle->size() != Scelleur::kTailleDeCle) {
        // Nothing sealed under it could be opened anyway.
        torvJournal(QStringLiteral("coffre: cle de scellement illisible (") + QString::number(cle->size())
                    + QStringLiteral(" octets) - nouvelle cle, identifiants a ressaisir"));
        cle.reset();
    }
    if (!cle) {
        cle = Scelleur::nouvelleCle();
        coffre.ecrire(kCleDeScellement, *cle);
        torvJournal(QStringLiteral("coffre: nouvelle cle de scellement (") + coffre.genre() + QLatin1Char(')'));
    }
    auto scelleur = std::make_shared<const Scelleur>(*cle);
    installerOuvreurDeSecrets(scelleur);
    return scelleur;
}

} // namespace quelso
