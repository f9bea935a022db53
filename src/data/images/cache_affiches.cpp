/*
 * Keeps downloaded pictures in a folder, described by an index held in memory and saved as JSON
 * beside it. `fichier` answers from `fichierEnCache` when it can; otherwise it downloads without
 * holding the lock, then takes it to record the entry, drop the least recently used ones and save
 * the index. The first download of a cache also sets off one cleaning, on a thread of its own
 * unless the options supply a callback, which matches the saved index against the files really
 * there.
 */
#include "data/images/cache_affiches.h"

#include "core/erreur.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/pool_reseau.h"
#include "data/import/etape_import.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace quelso {

namespace {

qint64 maintenantMs() { return maintenantLocal().toMSecsSinceEpoch(); }

// JSON numbers are doubles, which hold millisecond instants and sizes exactly up to 2^53.
// `touchee` is left out when unset, so that it reads back as unset and not as 0.
QJsonObject versJson(const EntreeDAffiche &e)
{
    QJsonObject o{{"id", e.id},
                  {"adresse", e.adresse},
                  {"cle", e.cle},
                  {"chemin", e.cheminRelatif},
                  {"valide", double(e.valideJusquA)},
                  {"etiquette", e.etiquette},
                  {"longueur", double(e.longueur)}};
    if (e.touchee)
        o.insert("touchee", double(*e.touchee));
    return o;
}

// Absent fields read as empty or 0; an entry without `valide` therefore counts as expired, and the
// next request for it downloads again.
EntreeDAffiche depuisJson(const QJsonObject &o)
{
    EntreeDAffiche e;
    e.id = o.value("id").toString();
    e.adresse = o.value("adresse").toString();
    e.cle = o.value("cle").toString();
    e.cheminRelatif = o.value("chemin").toString();
    e.valideJusquA = qint64(o.value("valide").toDouble());
    e.etiquette = o.value("etiquette").toString();
    e.longueur = qint64(o.value("longueur").toDouble());
    if (o.value("touchee").isDouble())
        e.touchee = qint64(o.value("touchee").toDouble());
    return e;
}

// "a/b.jpg" gives "b.jpg", a name without a slash comes back whole, and "a/" gives an empty
// string.
QString dernierComposant(const QString &chemin)
{
    const qsizetype i = chemin.lastIndexOf(QLatin1Char('/'));
    return i < 0 ? chemin : chemin.mid(i + 1);
}

// An absent or unreadable folder gives an empty set, not an error. One listing serves the whole
// cleaning, instead of a disk lookup for each entry.
QSet<QString> nomsDuDossier(const std::optional<QString> &dossier)
{
    QSet<QString> noms;
    if (!dossier || !QFileInfo(*dossier).isDir())
        return noms;
    const auto liste = QDir(*dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &n : liste)
        noms.insert(n);
    return noms;
}

// A regular file (not a link) owned by the user running the program.
bool fichierALUtilisateur(const QString &chemin)
{
    struct stat s{};
    // `lstat` describes a link itself where `stat` would describe its target, so a link fails the
    // regular-file test below.
    if (::lstat(QFile::encodeName(chemin).constData(), &s) != 0)
        return false;
    return S_ISREG(s.st_mode) && s.st_uid == ::geteuid();
}

// Five minutes: an entry used more recently than this survives the cleaning even when its file is
// not seen.
constexpr qint64 kRecentMs = 300'000;

} // namespace

// Accepts only a name that stays inside the folder it is joined to. "." and ".." are refused as
// whole names, so "a..b.jpg" passes; both kinds of slash and the null character are refused
// anywhere.
bool nomDeFichierSimple(const QString &nom)
{
    if (nom.isEmpty() || nom == QLatin1String(".") || nom == QLatin1String(".."))
        return false;
    for (QChar c : nom)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            return false;
    return true;
}

// The hash covers the whole address, the extension only its path: "/p/a.JPG?w=200" gives 40 hex
// digits and ".jpg", and another `w` gives another name. An extension outside the list is dropped.
// The same address always gives the same name, so a new download replaces the old file.
QString nomDuFichierDAffiche(const QString &adresse)
{
    static const QStringList extensions{"jpg", "jpeg", "png", "webp", "gif", "bmp"};
    const QByteArray empreinte = QCryptographicHash::hash(adresse.toUtf8(), QCryptographicHash::Sha1).toHex();
    QString nom = QString::fromLatin1(empreinte);
    const QString chemin = QUrl(adresse).path();
    const QString dernier = dernierComposant(chemin);
    const qsizetype point = dernier.lastIndexOf(QLatin1Char('.'));
    if (point >= 0) {
        const QString ext = dernier.mid(point + 1).toLower();
        if (extensions.contains(ext))
            nom += QLatin1Char('.') + ext;
    }
    return nom;
}

QString BilanDesAffiches::texte() const
{
    return QStringLiteral("%1 entrees, %2 servies, %3 rapatriees, %4 oubliees")
        .arg(lues)
        .arg(servies)
        .arg(rapatriees)
        .arg(oubliees);
}

// ---- index -------------------------------------------------------------

IndexDesAffiches::IndexDesAffiches(QString chemin) : chemin_(std::move(chemin)) {}

// Replaces what is in memory with what is on disk. A missing file or one that does not parse
// leaves an empty index without an error, and the cache then fills again.
void IndexDesAffiches::ouvrir()
{
    entrees_.clear();
    QFile f(chemin_);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    for (const QJsonValue &v : doc.object().value("entrees").toArray()) {
        EntreeDAffiche e = depuisJson(v.toObject());
        if (!nomDeFichierSimple(e.cheminRelatif))
            continue; // a name that would leave the folder is never followed
        entrees_.append(std::move(e));
    }
}

void IndexDesAffiches::fermer() { entrees_.clear(); }

// Saves the index even when no id matched. If saving throws, the entries are already gone from
// memory while the old file still lists them.
void IndexDesAffiches::supprimer(const QStringList &ids)
{
    const QSet<QString> aOter(ids.begin(), ids.end());
    entrees_.removeIf([&](const EntreeDAffiche &e) { return aOter.contains(e.id); });
    ecrire();
}

// Replaces the entry of the same id in place or appends a new one, in memory only; the caller has
// to call `ecrire` to keep it.
void IndexDesAffiches::poser(const EntreeDAffiche &entree)
{
    for (auto &e : entrees_) {
        if (e.id == entree.id) {
            e = entree;
            return;
        }
    }
    entrees_.append(entree);
}

// The pointer leads into the list and holds only until entries are added or removed, so callers
// keep the lock and copy what they need before changing the index.
const EntreeDAffiche *IndexDesAffiches::parCle(const QString &cle) const
{
    for (const auto &e : entrees_)
        if (e.cle == cle)
            return &e;
    return nullptr;
}

// Changes memory only; the caller decides whether the new instant is worth a write.
void IndexDesAffiches::toucher(const QString &id, qint64 instantMs)
{
    for (auto &e : entrees_)
        if (e.id == id)
            e.touchee = instantMs;
}

void IndexDesAffiches::ecrire() const
{
    QJsonArray tableau;
    for (const auto &e : entrees_)
        tableau.append(versJson(e));
    // QSaveFile writes to a temporary file and replaces the target in `commit`, so a failure on
    // the way leaves the previous index readable.
    QSaveFile f(chemin_);
    if (!f.open(QIODevice::WriteOnly))
        throw Erreur(QStringLiteral("index des affiches illisible : ") + f.errorString());
    f.write(QJsonDocument(QJsonObject{{"entrees", tableau}}).toJson(QJsonDocument::Compact));
    if (!f.commit())
        throw Erreur(QStringLiteral("index des affiches non ecrit : ") + f.errorString());
}

// ---- housekeeping ------------------------------------------------------

BilanDesAffiches menageDeLIndexDesAffiches(const std::optional<QString> &ancienDossier, const QString &dossier,
                                           IndexDesAffiches &index)
{
    // Closes the index on every way out, including the exceptions thrown below.
    struct Fermeture {
        IndexDesAffiches &index;
        ~Fermeture() { index.fermer(); }
    } fermeture{index};

    index.ouvrir();
    // A copy, so the loop does not depend on what `supprimer` later does to the index.
    const QList<EntreeDAffiche> entrees = index.entrees();
    if (!QDir().mkpath(dossier))
        throw Erreur(QStringLiteral("dossier des affiches impossible a creer"));
    const QSet<QString> presents = nomsDuDossier(dossier);
    const QSet<QString> anciens = nomsDuDossier(ancienDossier);
    // Both sides are absolute instants on one clock.
    const qint64 limite = maintenantMs() - kRecentMs;

    BilanDesAffiches bilan;
    bilan.lues = int(entrees.size());
    QStringList aOublier;
    for (const auto &e : entrees) {
        const QString nom = dernierComposant(e.cheminRelatif);
        // Either the file is there or the entry was used in the last five minutes: one touched 2
        // minutes ago stays though its file is missing, one touched 10 minutes ago has to be found
        // in the old folder or is forgotten.
        if (presents.contains(nom) || (e.touchee && *e.touchee > limite)) {
            ++bilan.servies;
            continue;
        }
        if (anciens.contains(nom) && nomDeFichierSimple(nom)) {
            const QString source = QDir(*ancienDossier).filePath(nom);
            const QString cible = QDir(dossier).filePath(nom);
            // Only a regular file of this user is brought over. The copy is tried when the rename
            // fails, and it leaves the old file where it was.
            if (fichierALUtilisateur(source)
                && (QFile::rename(source, cible) || QFile::copy(source, cible))) {
                ++bilan.servies;
                // A picture brought over counts as served too: of 10 entries with 7 files present,
                // 1 brought over and 2 forgotten, the summary reads 10, 8, 1 and 2.
                ++bilan.rapatriees;
                continue;
            }
        }
        // Deletion goes by id, so an entry without one cannot be singled out; it stays in the
        // index and is not counted as forgotten.
        if (!e.id.isEmpty())
            aOublier.append(e.id);
    }
    if (!aOublier.isEmpty()) {
        index.supprimer(aOublier);
        bilan.oubliees = int(aOublier.size());
    }
    return bilan;
}

std::optional<QString> ancienDossierDesAffiches()
{
    // Without this variable there is no old folder, and the cleaning looks only in the current
    // one.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return std::nullopt;
    return QDir(QFile::decodeName(runtime)).filePath(QString::fromLatin1(CacheAffiches::cle));
}

// ---- cache -------------------------------------------------------------

struct CacheAffiches::Etat {
    // Declared before `client`, which is built from it: members are initialised in the order of
    // their declaration.
    OptionsCacheAffiches options;
    QString dossier;
    std::mutex verrou; // guards the index and the folder
    std::unique_ptr<IndexDesAffiches> index;
    bool premierFichierFait = false;
    // Guards the thread handle alone. It is apart from `verrou` because the destructor holds it
    // while joining, and the cleaning it waits for needs `verrou` to finish; a single mutex would
    // block both.
    std::mutex verrouMenage;
    std::thread menage;
    ClientHttp client;

    explicit Etat(OptionsCacheAffiches o) : options(std::move(o)), client(clientDe(options.http))
    {
        dossier = QDir(options.dossierApplication).filePath(QString::fromLatin1(CacheAffiches::cle));
        index = std::make_unique<IndexDesAffiches>(
            QDir(options.dossierApplication).filePath(QString::fromLatin1(CacheAffiches::cle) + ".json"));
        index->ouvrir();
        // Settled here, at construction, so that the cleaning thread finds the folder ready when
        // it installs its own log.
        if (!options.dossierDuJournal) {
            if (const auto chemin = cheminJournal())
                options.dossierDuJournal = QFileInfo(*chemin).absolutePath();
        }
    }

    // Adds the default User-Agent only when the caller gave none, in whatever letter case.
    static ClientHttp clientDe(OptionsHttp http)
    {
        bool agent = false;
        for (const auto &[nom, valeur] : http.entetes)
            agent = agent || nom.compare("User-Agent", Qt::CaseInsensitive) == 0;
        if (!agent)
            http.entetes.append({QByteArrayLiteral("User-Agent"), kAgentUtilisateurParDefaut.toUtf8()});
        // The caller's rule is copied before its field is overwritten. A redirect to a scheme
        // other than http or https is refused without consulting it; for the rest it decides, and
        // with no rule the redirect is accepted.
        auto regle = http.redirectionPermise;
        http.redirectionPermise = [regle](const QString &adresse) {
            const QString schema = QUrl(adresse).scheme().toLower();
            if (schema != QLatin1String("http") && schema != QLatin1String("https"))
                return false;
            return !regle || regle(adresse);
        };
        return ClientHttp(std::move(http));
    }

    void preparerDossier()
    {
        if (!QDir().mkpath(dossier))
            throw Erreur(QStringLiteral("dossier des affiches impossible a creer"));
    }

    // Removes the least recently used entries beyond the limit (lock held).
    void limiterLeNombre()
    {
        auto entrees = index->entrees();
        if (entrees.size() <= options.entreesMax)
            return;
        // Sorts a copy, oldest use first, with entries never used counting as 0 and so going
        // first. With a limit of 3000 and 3002 entries, the first two go, file and entry.
        std::sort(entrees.begin(), entrees.end(), [](const auto &a, const auto &b) {
            return a.touchee.value_or(0) < b.touchee.value_or(0);
        });
        QStringList ids;
        for (qsizetype i = 0; i < entrees.size() - options.entreesMax; ++i) {
            ids.append(entrees[i].id);
            QFile::remove(QDir(dossier).filePath(entrees[i].cheminRelatif));
        }
        index->supprimer(ids);
    }
};

CacheAffiches::CacheAffiches(OptionsCacheAffiches options) : etat_(std::make_unique<Etat>(std::move(options))) {}

// The cleaning thread works on this object, so it has to end before the state is freed.
CacheAffiches::~CacheAffiches()
{
    std::lock_guard g(etat_->verrouMenage);
    if (etat_->menage.joinable())
        etat_->menage.join();
}

QString CacheAffiches::dossier()
{
    std::lock_guard g(etat_->verrou);
    etat_->preparerDossier();
    return etat_->dossier;
}

QString CacheAffiches::cheminDeLIndex() const { return etat_->index->chemin(); }

std::optional<QString> CacheAffiches::fichierEnCache(const QString &adresse)
{
    std::lock_guard g(etat_->verrou);
    const EntreeDAffiche *e = etat_->index->parCle(adresse);
    if (!e)
        return std::nullopt;
    // An entry whose file is gone or whose validity has passed answers nothing but stays in the
    // index, so that `fichier` can reuse its id.
    const QString chemin = QDir(etat_->dossier).filePath(e->cheminRelatif);
    if (!QFileInfo::exists(chemin) || e->valideJusquA < maintenantMs())
        return std::nullopt;
    const qint64 maintenant = maintenantMs();
    // The last use is written back when it moved by a minute or more.
    const bool ecrire = !e->touchee || maintenant - *e->touchee >= 60'000;
    // The choice to write is made before this call, which overwrites the `touchee` that `e` points
    // at; made after it, the difference would be 0. A second use 59 s later changes memory only,
    // one 60 s later is saved.
    etat_->index->toucher(e->id, maintenant);
    if (ecrire) {
        try {
            etat_->index->ecrire();
        } catch (const std::exception &) {
            // the picture is still served; the index catches up later
        }
    }
    return chemin;
}

QString CacheAffiches::fichier(const QString &adresse, const std::optional<JetonAnnulation> &jeton)
{
    if (auto chemin = fichierEnCache(adresse))
        return *chemin;

    // Only an http or https address with a host reaches the network; the others are refused before
    // anything is created on disk.
    const QUrl url(adresse);
    const QString schema = url.scheme().toLower();
    if (!url.isValid() || (schema != QLatin1String("http") && schema != QLatin1String("https")) || url.host().isEmpty())
        throw Erreur(QStringLiteral("adresse d'affiche refusee"));

    const QString nom = nomDuFichierDAffiche(adresse);
    QString cible;
    {
        // Held just long enough to prepare the folder. The download runs unlocked, so a slow
        // server does not hold up the pictures already cached.
        std::lock_guard g(etat_->verrou);
        etat_->preparerDossier();
        cible = QDir(etat_->dossier).filePath(nom);
    }

    RequeteHttp requete = RequeteHttp::get(adresse);
    requete.jeton = jeton;
    FluxHttp flux = etat_->client.ouvrir(requete);
    const QString hote = hoteDe(adresse);
    // Refuses early on the announced length; the count in the loop below catches an answer that
    // announced none or sent more.
    if (flux.longueurAnnoncee() > etat_->options.octetsMax)
        throw ErreurHttp(GenreErreurHttp::unknown, hote, QStringLiteral("affiche trop grande sur ") + hote);

    // Written beside the target, then renamed over it: a reader never sees
    // half a file, and two downloads of one address do not mix.
    QSaveFile fichier(cible);
    if (!fichier.open(QIODevice::WriteOnly))
        throw Erreur(QStringLiteral("fichier d'affiche impossible a creer : ") + fichier.errorString());
    qint64 recus = 0;
    while (auto morceau = flux.suivant()) {
        recus += morceau->size();
        if (recus > etat_->options.octetsMax) {
            flux.fermer();
            fichier.cancelWriting();
            throw ErreurHttp(GenreErreurHttp::unknown, hote, QStringLiteral("affiche trop grande sur ") + hote);
        }
        fichier.write(*morceau);
    }
    // An empty answer is a failure: stored, it would be served as the picture until it expired.
    if (recus == 0) {
        fichier.cancelWriting();
        throw ErreurHttp(GenreErreurHttp::unknown, hote, QStringLiteral("affiche vide sur ") + hote);
    }
    if (!fichier.commit())
        throw Erreur(QStringLiteral("fichier d'affiche non ecrit : ") + fichier.errorString());

    bool premier = false;
    {
        std::lock_guard g(etat_->verrou);
        const qint64 maintenant = maintenantMs();
        EntreeDAffiche e;
        // Looked up only now, under the lock, since another thread may have recorded the same
        // address during the download. Reusing its id makes `poser` replace that entry instead of
        // adding a second one. The id is copied before `poser` can move the list.
        const EntreeDAffiche *ancienne = etat_->index->parCle(adresse);
        e.id = ancienne ? ancienne->id : QUuid::createUuid().toString(QUuid::WithoutBraces);
        e.adresse = adresse;
        e.cle = adresse;
        e.cheminRelatif = nom;
        // Seconds to milliseconds in 64 bits: thirty days are 2,592,000 s, and 2,592,000,000 ms
        // would not fit a signed 32-bit integer.
        e.valideJusquA = maintenant + qint64(etat_->options.peremption.count()) * 1000;
        e.etiquette = QString::fromLatin1(flux.entete("etag").value_or(QByteArray()));
        e.longueur = recus;
        e.touchee = maintenant;
        etat_->index->poser(e);
        // Comes after `poser`, so the new entry counts towards the limit, and before the write
        // below, which saves the index even when nothing had to go.
        etat_->limiterLeNombre();
        etat_->index->ecrire();
        // Exchanged under the lock, so one thread alone sees the first file even when several
        // downloads end together.
        premier = !std::exchange(etat_->premierFichierFait, true);
    }
    // Done after `verrou` is released, because the cleaning takes it again.
    if (premier) {
        if (etat_->options.premierFichier) {
            etat_->options.premierFichier();
        } else {
            std::lock_guard g(etat_->verrouMenage);
            // Assigning to a std::thread that is still joinable ends the program; `premier` being
            // true once per cache rules that out.
            etat_->menage = std::thread([this] {
                if (etat_->options.dossierDuJournal)
                    installerJournal(etat_->options.dossierDuJournal);
                menage();
                installerJournal(std::nullopt);
            });
        }
    }
    return cible;
}

QFuture<QString> CacheAffiches::lancerFichier(const QString &adresse)
{
    // The task keeps a bare `this`, so the cache has to outlive the fetches it starts.
    return surLePoolReseau<QString>([this, adresse] { return fichier(adresse); });
}

QList<EntreeDAffiche> CacheAffiches::entrees()
{
    std::lock_guard g(etat_->verrou);
    return etat_->index->entrees();
}

void CacheAffiches::supprimer(const QStringList &ids)
{
    std::lock_guard g(etat_->verrou);
    const QSet<QString> aOter(ids.begin(), ids.end());
    // Files go first, while the entries that give their names are still in the index.
    for (const auto &e : etat_->index->entrees())
        if (aOter.contains(e.id))
            QFile::remove(QDir(etat_->dossier).filePath(e.cheminRelatif));
    etat_->index->supprimer(ids);
}

// Creates the file empty, or empties one of that name, and returns its path; the index learns
// nothing of it.
QString CacheAffiches::createFile(const QString &nom)
{
    if (!nomDeFichierSimple(nom))
        throw Erreur(QStringLiteral("nom de fichier d'affiche refuse"));
    std::lock_guard g(etat_->verrou);
    etat_->preparerDossier();
    const QString chemin = QDir(etat_->dossier).filePath(nom);
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly))
        throw Erreur(QStringLiteral("fichier d'affiche impossible a creer : ") + f.errorString());
    return chemin;
}

void CacheAffiches::menage()
{
    // Exceptions stop here and are logged, since one leaving the thread's function would end the
    // program.
    try {
        std::lock_guard g(etat_->verrou);
        // A separate reading of the same file: the cache's own view is
        // reloaded afterwards so that forgotten entries leave it too.
        IndexDesAffiches index(etat_->index->chemin());
        const BilanDesAffiches bilan = menageDeLIndexDesAffiches(ancienDossierDesAffiches(), etat_->dossier, index);
        // Reached only when the cleaning succeeded; after a failure the cache keeps the view it
        // had.
        etat_->index->ouvrir();
        torvJournal(QStringLiteral("affiches: ") + bilan.texte());
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("affiches: menage impossible : ") + texteDeLErreur(e));
    }
}

// Built at the first call, once even if several threads call together, and kept until the program
// ends. The location depends on the application's name, which must be set before that call. It
// holds at most 3000 entries, valid for thirty days, of 20 MiB each at most.
CacheAffiches &torvImageCache()
{
    static CacheAffiches cache(OptionsCacheAffiches{
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), 3000, std::chrono::seconds(2'592'000),
        20 * 1024 * 1024, {}, {}, {}});
    return cache;
}

} // namespace quelso
