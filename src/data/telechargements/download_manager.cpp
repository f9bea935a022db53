/*
 * Keeps a queue of downloads in the downloads table and runs it one transfer at a time. Adding,
 * retrying or removing the running entry calls pump(), which starts a single loop; the loop takes
 * the oldest unfinished row, has a network pool thread write the body to disk, and gets the total
 * and progress back through queued calls. State changes go to the in-memory mirror first, when
 * there is one, then to the database, and end with a revision signal. Network failures are retried
 * after growing delays. A separate sweep deletes files that no row mentions, and the last
 * functions turn an entry into text for the user.
 */
#include "data/telechargements/download_manager.h"

#include "core/db.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/masque_des_secrets.h"
#include "core/ouvreur_secrets.h"
#include "core/pool_reseau.h"
#include "core/masquage_identifiants.h"
#include "data/etat/conteneur.h"
#include "data/etat/entrees.h"
#include "l10n/gen/app_localizations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <QCoroFuture>

#include <algorithm>
#include <cmath>

namespace quelso {

namespace {

// Newest first. The mirror keeps the same order because enqueue inserts new rows at its front.
const QString kSelectTout = QStringLiteral("SELECT * FROM downloads ORDER BY created_at DESC;");

// The table's columns in the order "SELECT *" gives them.
const std::shared_ptr<const QStringList> &colonnesDeLaTable()
{
    // Built once and shared by the rows enqueue adds to the mirror. The list of values given there
    // must follow this exact order, or they land under the wrong column.
    static const auto colonnes = std::make_shared<const QStringList>(QStringList{
        QStringLiteral("item_type"), QStringLiteral("item_key"), QStringLiteral("group_key"), QStringLiteral("title"),
        QStringLiteral("subtitle"), QStringLiteral("url"), QStringLiteral("file_path"), QStringLiteral("bytes_total"),
        QStringLiteral("bytes_done"), QStringLiteral("status"), QStringLiteral("error"), QStringLiteral("created_at"),
        QStringLiteral("updated_at")});
    return colonnes;
}

// Key for the insert, the delete and the status, total and error updates, which are written with
// Remplacement::jamais.
QString cleDeStatut(const DownloadEntry &e) { return QStringLiteral("dl|") + e.itemType + u'|' + e.itemKey; }
// Progress has a key of its own because it is the one write made with Remplacement::parCle;
// replacement by key must not reach a status change.
QString cleDeProgression(const DownloadEntry &e) { return QStringLiteral("dl-recu|") + e.itemType + u'|' + e.itemKey; }

// Whole seconds, the unit of created_at and updated_at. The division drops the rest: 1999 ms gives
// 1.
qint64 secondesMaintenant() { return maintenantLocal().toMSecsSinceEpoch() / 1000; }

// One decimal, for the log only: 1572864 bytes gives "1.5".
QString mio(qint64 octets) { return QString::number(static_cast<double>(octets) / 1'048'576.0, 'f', 1); }

// The failure kept on the row and logged: for the network, its kind and its
// text (which names the host only); credentials are masked once more in case
// a server echoed them back.
QString texteDeLEchec(const std::exception &erreur, const QString &adresse)
{
    QString texte;
    if (const auto *http = dynamic_cast<const ErreurHttp *>(&erreur))
        texte = http->nom() + QStringLiteral(" : ") + http->texte();
    else if (const auto *e = dynamic_cast<const Erreur *>(&erreur))
        texte = e->type() + QStringLiteral(" : ") + e->message();
    else
        texte = QString::fromUtf8(erreur.what());
    // The credentials found in this very address are masked first, then the general masking runs
    // over the result. The text ends up in the row and in the log, so both passes come before
    // either use.
    return masquerIdentifiants(masquerSecrets(texte, identifiantsDeLAdresse(adresse)));
}

// What the network thread is given for one transfer.
struct Parcours {
    ClientHttp client;
    QString url;
    QString chemin;
    // Bytes already on disk when the transfer starts; 0 asks for the whole body.
    qint64 offset = 0;
    // A copy of the token the manager holds: cancelling there has to be visible here, on the
    // network thread.
    JetonAnnulation jeton;
    RequeteHttp::Lenteur lenteur;
};

// Tells whether a Content-Range header starts exactly at the offset. For 500, "bytes 500-999/1000"
// passes and "bytes 0-999/1000" fails. The dash is part of the comparison so that 500 does not
// match 5000. A missing header counts as a mismatch.
bool debutDePlage(const std::optional<QByteArray> &plage, qint64 offset)
{
    if (!plage)
        return false;
    const QByteArray v = plage->trimmed().toLower();
    return v.startsWith(QByteArray(QByteArray("bytes ") + QByteArray::number(offset) + QByteArray("-")));
}

// Runs on a network thread: asks for the body (from `offset` when above 0),
// writes it to the file, and hands the total and the progress over. Returns
// the bytes on disk at the end.
qint64 transfererVersLeFichier(Parcours p, const std::function<void(qint64)> &surTotal,
                               const std::function<void(qint64)> &surRecu)
{
    const QString hote = hoteDe(p.url);
    // Used for the first request and for the fallback to a full body, so both carry the same
    // agent, token and slowness limit.
    auto ouvrir = [&](qint64 depuis) {
        RequeteHttp r = RequeteHttp::get(p.url);
        r.entetes.append({QByteArrayLiteral("User-Agent"), DownloadManager::kAgent});
        // No Range header from 0, which leaves the server free to answer with an ordinary full
        // response.
        if (depuis > 0)
            r.entetes.append({QByteArrayLiteral("Range"), "bytes=" + QByteArray::number(depuis) + '-'});
        r.jeton = p.jeton;
        r.lenteurMaximale = p.lenteur;
        return p.client.ouvrir(r);
    };
    qint64 offset = p.offset;
    FluxHttp flux = ouvrir(offset);
    if (flux.statut() == 206 && !debutDePlage(flux.entete("content-range"), offset)) {
        // A part that does not start where the file ends would corrupt it:
        // the whole body is asked for again.
        flux.fermer();
        offset = 0;
        flux = ouvrir(0);
        // Even without a Range header a 206 is accepted only if it starts at byte 0. There is no
        // third request: a second mismatch ends the transfer with an error.
        if (flux.statut() == 206 && !debutDePlage(flux.entete("content-range"), 0))
            throw ErreurHttp(GenreErreurHttp::badResponse, hote,
                             QStringLiteral("reponse partielle incoherente de %1 : status code of 206").arg(hote), 206);
    }
    // Any status but 206 is treated as a body that starts at the first byte. With 500 bytes on
    // disk and a 200 answer, the offset goes back to 0 and the file is rewritten instead of
    // receiving a second beginning after its 500 bytes.
    if (flux.statut() != 206)
        offset = 0;

    // Gathers the distinct lengths, whether the header is repeated or holds a comma-separated
    // list. "500, 500" leaves one value and passes; 500 and 600 leave two, so the end of the body
    // is ambiguous and the answer is refused.
    QSet<QByteArray> longueurs;
    for (const auto &[nom, valeur] : flux.entetes())
        if (nom == "content-length")
            for (const QByteArray &partie : valeur.split(','))
                longueurs.insert(partie.trimmed());
    if (longueurs.size() > 1)
        throw ErreurHttp(GenreErreurHttp::badResponse, hote,
                         QStringLiteral("reponse invalide de %1 : plusieurs content-length").arg(hote));
    const qint64 longueur = flux.longueurAnnoncee();
    // For a partial answer the announced length covers only what remains: 400 bytes on disk and
    // 600 announced give a total of 1000. An unknown length is reported as 0, which progress()
    // reads as no percentage.
    surTotal(longueur > 0 ? offset + longueur : 0);

    QFile fichier(p.chemin);
    // The offset has its final value only here, after the checks above. Opening with Truncate any
    // earlier would lose the bytes a resume relies on.
    const QIODevice::OpenMode mode = offset > 0 ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate);
    if (!fichier.open(mode))
        throw Erreur(QStringLiteral("fichier de telechargement impossible a ouvrir (") + fichier.errorString() + u')');
    // Counts the whole file, resumed part included, while compte remembers the value last
    // reported.
    qint64 recus = offset;
    qint64 compte = offset;
    try {
        while (std::optional<QByteArray> morceau = flux.suivant()) {
            // A short write, as on a full disk, has to stop the transfer; going on would leave a
            // hole in the content.
            if (fichier.write(*morceau) != morceau->size())
                throw Erreur(QStringLiteral("ecriture du telechargement impossible (") + fichier.errorString() + u')');
            recus += morceau->size();
            // Reports only once more than kPasDeProgression bytes have come in since the last
            // report, so each small chunk does not cost a queued call and a database write. The
            // tail after the last report is covered by the return value.
            if (recus - compte > DownloadManager::kPasDeProgression) {
                surRecu(recus);
                compte = recus;
            }
        }
    } catch (...) {
        // What has arrived is pushed to disk before the error goes on, because the next attempt
        // resumes from the size of this file.
        flux.fermer();
        fichier.flush();
        fichier.close();
        throw;
    }
    // Buffered data may fail to reach the disk only at this point. Without the check, an
    // incomplete file would be returned as a success.
    if (!fichier.flush())
        throw Erreur(QStringLiteral("ecriture du telechargement impossible (") + fichier.errorString() + u')');
    fichier.close();
    return recus;
}

} // namespace

// ---- Status and entry ------------------------------------------------------

QString nomDuStatut(DownloadStatus statut)
{
    // These texts are what the status column holds. Several SQL statements here spell them out
    // literally, so a changed name must be changed there too.
    switch (statut) {
    case DownloadStatus::encours:
        return QStringLiteral("encours");
    case DownloadStatus::termine:
        return QStringLiteral("termine");
    case DownloadStatus::erreur:
        return QStringLiteral("erreur");
    default:
        return QStringLiteral("attente");
    }
}

// Inverse of nomDuStatut. Empty or unknown text becomes attente.
DownloadStatus statutDepuisTexte(const QString &texte)
{
    if (texte == u"encours")
        return DownloadStatus::encours;
    if (texte == u"termine")
        return DownloadStatus::termine;
    if (texte == u"erreur")
        return DownloadStatus::erreur;
    return DownloadStatus::attente;
}

DownloadEntry DownloadEntry::fromRow(const Ligne &row)
{
    // A null or missing text becomes an empty string. subtitle and error are read without this
    // helper because their absence has to stay distinguishable.
    auto texte = [&](QStringView nom) { return row.valeur(nom).texteOuRien().value_or(QString()); };
    DownloadEntry e;
    e.itemType = texte(u"item_type");
    e.itemKey = texte(u"item_key");
    e.title = texte(u"title");
    e.subtitle = row.valeur(u"subtitle").texteOuRien();
    // The column holds the sealed address; it is opened here, so a DownloadEntry carries it in
    // clear and should not be logged whole.
    e.url = ouvreurDeSecrets()->ouvrir(texte(u"url"));
    e.filePath = texte(u"file_path");
    e.status = statutDepuisTexte(texte(u"status"));
    e.bytesTotal = row.valeur(u"bytes_total").entierSouple();
    e.bytesDone = row.valeur(u"bytes_done").entierSouple();
    e.error = row.valeur(u"error").texteOuRien();
    return e;
}

std::optional<double> DownloadEntry::progress() const
{
    // No total is known before the server answers, or when it announces no length.
    if (bytesTotal < 1)
        return std::nullopt;
    // 50 of 200 gives 0.25. The clamp covers a body longer than announced: 1200 of 1000 gives 1.0.
    return std::clamp(static_cast<double>(bytesDone) / static_cast<double>(bytesTotal), 0.0, 1.0);
}

// ---- Manager -----------------------------------------------------------------

// Shared with the work in flight, which may outlive the manager.
struct DownloadManager::Vie {
    // Set to false by the destructor. Coroutines hold their own shared pointer to it and test it
    // after each wait, before touching a member of the manager.
    bool vivant = true;
};

// Starts nothing: rows left unfinished by an earlier run wait until something calls pump().
DownloadManager::DownloadManager(TorvDb &db, QString dossier)
    : db_(db), dossier_(std::move(dossier)), vie_(std::make_shared<Vie>())
{
}

DownloadManager::~DownloadManager()
{
    // The flag falls before the token is cancelled, so whatever wakes up because of the
    // cancellation already sees that the manager is gone.
    vie_->vivant = false;
    if (jeton_)
        jeton_->annuler(QStringLiteral("fermeture"));
}

// Builds the file name from ASCII letters and digits only. Key "a:12/b" with container ".mkv"
// gives "a_12_b.mkv": other characters become "_" in the key, which also removes path separators,
// and are dropped from the extension. A container that is absent or has nothing left gives "mp4".
QString DownloadManager::cheminDuFichier(const QString &dossier, const QString &itemKey,
                                         const std::optional<QString> &container)
{
    auto simple = [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
    };
    QString base;
    base.reserve(itemKey.size());
    for (const QChar c : itemKey)
        base += simple(c) ? c : QChar(u'_');
    QString extension;
    for (const QChar c : container.value_or(QString()))
        if (simple(c))
            extension += c;
    if (extension.isEmpty())
        extension = QStringLiteral("mp4");
    return QDir(dossier).filePath(base + u'.' + extension);
}

// Points into the mirror itself, not to a copy of it; null means there is no mirror and callers
// must query the database.
std::vector<LigneSql> *DownloadManager::_copie()
{
    MiroirDuFil *miroir = db_.miroir();
    return miroir ? &miroir->telechargements() : nullptr;
}

// Null when there is no mirror or no such row. The pointer goes into a vector, so it must not be
// kept across an insertion or a removal.
LigneSql *DownloadManager::_ligne(const QString &itemType, const QString &itemKey)
{
    std::vector<LigneSql> *copie = _copie();
    if (!copie)
        return nullptr;
    for (LigneSql &l : *copie)
        if (l.valeur(u"item_type").texteOuRien() == itemType && l.valeur(u"item_key").texteOuRien() == itemKey)
            return &l;
    return nullptr;
}

void DownloadManager::_ecrire(const QString &cle, const QString &sql, Parametres parametres,
                              const std::function<void(LigneSql &)> &changement, bool remplace)
{
    // The last two parameters must be the item type and key, in that order, as in the WHERE clause
    // of the callers' statements. They are read here because the list is moved into the write
    // below.
    const QString type = parametres.at(parametres.size() - 2).texte();
    const QString itemKey = parametres.back().texte();
    // The mirror changes before the write is handed over, so a call to of() straight afterwards
    // sees the new state.
    if (LigneSql *ligne = _ligne(type, itemKey))
        changement(*ligne);
    OptionsDeGeste options;
    options.remplacement = remplace ? Remplacement::parCle : Remplacement::jamais;
    db_.ecrireGeste(cle, {EcritureSql{sql, std::move(parametres)}}, std::move(options));
}

void DownloadManager::_touch()
{
    // The counter goes up before the signal, so a listener that reads it gets the new value.
    ++revision_;
    emit revisionChanged();
}

void DownloadManager::_setStatus(const DownloadEntry &e, DownloadStatus statut)
{
    const qint64 t = secondesMaintenant();
    const QString nom = nomDuStatut(statut);
    _ecrire(cleDeStatut(e), QStringLiteral("UPDATE downloads SET status = ?, updated_at = ? WHERE item_type = ? AND item_key = ?;"),
            {nom, t, e.itemType, e.itemKey},
            [&](LigneSql &l) {
                l.poser(QStringLiteral("status"), nom);
                l.poser(QStringLiteral("updated_at"), t);
            },
            false);
    _touch();
}

void DownloadManager::_setTotal(const DownloadEntry &e, qint64 total)
{
    _ecrire(cleDeStatut(e), QStringLiteral("UPDATE downloads SET bytes_total = ? WHERE item_type = ? AND item_key = ?;"),
            {total, e.itemType, e.itemKey}, [&](LigneSql &l) { l.poser(QStringLiteral("bytes_total"), total); }, false);
    _touch();
}

void DownloadManager::_setError(const DownloadEntry &e, const QString &texte)
{
    const qint64 t = secondesMaintenant();
    // Status and text change in one statement, so a row does not become erreur while still holding
    // the previous error.
    _ecrire(cleDeStatut(e),
            QStringLiteral("UPDATE downloads SET status = 'erreur', error = ?, updated_at = ? WHERE item_type = ? AND item_key = ?;"),
            {texte, t, e.itemType, e.itemKey},
            [&](LigneSql &l) {
                l.poser(QStringLiteral("status"), QStringLiteral("erreur"));
                l.poser(QStringLiteral("error"), texte);
                l.poser(QStringLiteral("updated_at"), t);
            },
            false);
    _touch();
}

void DownloadManager::_setDone(const DownloadEntry &e, qint64 recus)
{
    const qint64 t = secondesMaintenant();
    // The value is the full count and not an increment, so a newer write can take the place of an
    // older one under the same key without losing bytes.
    _ecrire(cleDeProgression(e),
            QStringLiteral("UPDATE downloads SET bytes_done = ?, updated_at = ? WHERE item_type = ? AND item_key = ?;"),
            {recus, t, e.itemType, e.itemKey},
            [&](LigneSql &l) {
                l.poser(QStringLiteral("bytes_done"), recus);
                l.poser(QStringLiteral("updated_at"), t);
            },
            true);
    _touch();
}

void DownloadManager::enqueue(const DemandeDeTelechargement &d)
{
    // One row per type and key. A finished or failed entry also blocks a second request; retry()
    // is the way to start a failed one again.
    if (dispose_ || of(d.itemType, d.itemKey))
        return;
    const QString chemin = cheminDuFichier(dossier_, d.itemKey, d.container);
    // The address holds the panel's user name and password: sealed at rest.
    QString url;
    try {
        // Sealing comes before any write, so a failure leaves no row in the mirror or in the
        // database.
        url = scellerSecret(d.url).value_or(QString());
    } catch (const ErreurEtat &e) {
        // No key yet (or its keyring locked): nothing is stored in the clear.
        torvJournal(QStringLiteral("telechargements: ") + d.itemKey + QStringLiteral(" non mis en file (")
                    + QString::fromUtf8(e.what()) + QLatin1Char(')'));
        return;
    }
    const qint64 t = secondesMaintenant();
    const ValeurSql groupe(d.groupKey);
    const ValeurSql sousTitre(d.subtitle);
    if (std::vector<LigneSql> *copie = _copie()) {
        // Inserted at the front to keep the newest-first order that all() returns. The values
        // follow colonnesDeLaTable(): both byte counts start at 0 and error is null.
        copie->insert(copie->begin(),
                      LigneSql(colonnesDeLaTable(), {d.itemType, d.itemKey, groupe, d.title, sousTitre, url, chemin,
                                                     qint64(0), qint64(0), QStringLiteral("attente"), nullptr, t, t}));
    }
    OptionsDeGeste options;
    options.remplacement = Remplacement::jamais;
    db_.ecrireGeste(QStringLiteral("dl|") + d.itemType + u'|' + d.itemKey,
                    {EcritureSql{QStringLiteral("INSERT INTO downloads(item_type, item_key, group_key, title, subtitle, url, "
                                                "file_path, status, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, "
                                                "'attente', ?, ?);"),
                                 {d.itemType, d.itemKey, groupe, d.title, sousTitre, url, chemin, t, t}}},
                    std::move(options));
    _touch();
    // If the loop is already running this changes nothing, and the loop finds the new row when it
    // next asks for one.
    pump();
}

bool DownloadManager::_dansLeDossier(const QString &chemin) const
{
    // Both paths are made absolute and cleaned before the comparison. With folder /d, "/d/../x"
    // becomes "/x" and is refused. The added slash refuses "/dx/f", and the length test refuses
    // the folder itself.
    const QString racine = QDir::cleanPath(QDir(dossier_).absolutePath());
    const QString propre = QDir::cleanPath(QFileInfo(chemin).absoluteFilePath());
    return propre.startsWith(racine + u'/') && propre.size() > racine.size() + 1;
}

void DownloadManager::remove(const QString &itemType, const QString &itemKey)
{
    // A copy taken before the row goes away: its path and status are still needed below.
    const std::optional<DownloadEntry> e = of(itemType, itemKey);
    if (!e)
        return;
    const bool enCours = e->status == DownloadStatus::encours;
    // Only one transfer runs at a time, so the current token belongs to the running entry. The
    // cancelled transfer then writes nothing to the row, and the loop, finding the row gone, moves
    // on to the next.
    if (enCours && jeton_)
        jeton_->annuler(QStringLiteral("retire"));
    if (std::vector<LigneSql> *copie = _copie())
        std::erase_if(*copie, [&](const LigneSql &l) {
            return l.valeur(u"item_type").texteOuRien() == itemType && l.valeur(u"item_key").texteOuRien() == itemKey;
        });
    OptionsDeGeste options;
    options.remplacement = Remplacement::jamais;
    db_.ecrireGeste(cleDeStatut(*e), {EcritureSql{QStringLiteral("DELETE FROM downloads WHERE item_type = ? AND item_key = ?;"),
                                                  {itemType, itemKey}}},
                    std::move(options));
    // Only a file inside the downloads folder is ours to delete.
    if (!e->filePath.isEmpty() && _dansLeDossier(e->filePath) && QFileInfo(e->filePath).isFile())
        QFile::remove(e->filePath);
    _touch();
    // Removing a waiting or finished entry frees no place in the queue, so only the running one
    // needs this.
    if (enCours)
        pump();
}

void DownloadManager::retry(const QString &itemType, const QString &itemKey)
{
    // Only the two fields that form the write key are needed; the rest of this entry stays empty.
    // The file is left alone, so the transfer picks up from its current size.
    DownloadEntry e;
    e.itemType = itemType;
    e.itemKey = itemKey;
    _ecrire(cleDeStatut(e), QStringLiteral("UPDATE downloads SET status = 'attente', error = NULL WHERE item_type = ? AND item_key = ?;"),
            {itemType, itemKey},
            [](LigneSql &l) {
                l.poser(QStringLiteral("status"), QStringLiteral("attente"));
                l.poser(QStringLiteral("error"), nullptr);
            },
            false);
    _touch();
    pump();
}

std::optional<DownloadEntry> DownloadManager::of(const QString &itemType, const QString &itemKey)
{
    // When there is a mirror its answer is final: a row missing from it is reported as absent
    // without asking the database.
    if (_copie()) {
        if (const LigneSql *l = _ligne(itemType, itemKey))
            return DownloadEntry::fromRow(*l);
        return std::nullopt;
    }
    const std::vector<LigneSql> lignes = db_.connexion().lire(
        QStringLiteral("SELECT * FROM downloads WHERE item_type = ? AND item_key = ?;"), {itemType, itemKey});
    if (lignes.empty())
        return std::nullopt;
    return DownloadEntry::fromRow(lignes.front());
}

std::vector<DownloadEntry> DownloadManager::all()
{
    std::vector<DownloadEntry> entrees;
    if (std::vector<LigneSql> *copie = _copie()) {
        entrees.reserve(copie->size());
        for (const LigneSql &l : *copie)
            entrees.push_back(DownloadEntry::fromRow(l));
        return entrees;
    }
    for (const LigneSql &l : db_.connexion().lire(kSelectTout))
        entrees.push_back(DownloadEntry::fromRow(l));
    return entrees;
}

std::optional<QString> DownloadManager::localFile(const QString &itemType, const QString &itemKey)
{
    const std::optional<DownloadEntry> e = of(itemType, itemKey);
    // A finished row is not enough, since the file may have been deleted from outside. The disk is
    // checked on each call.
    if (!e || e->status != DownloadStatus::termine || !QFileInfo(e->filePath).isFile())
        return std::nullopt;
    return e->filePath;
}

// Same answer as localFile for a caller that has only a connection. It reads the database and not
// the mirror, and takes only the path, so the sealed address is never opened.
std::optional<QString> DownloadManager::fichierLocalEnBase(Connexion &connexion, const QString &itemType,
                                                           const QString &itemKey)
{
    const std::vector<LigneSql> lignes = connexion.lire(
        QStringLiteral("SELECT file_path FROM downloads WHERE item_type = ? AND item_key = ? AND status = 'termine';"),
        {itemType, itemKey});
    if (lignes.empty())
        return std::nullopt;
    const std::optional<QString> chemin = lignes.front().valeur(u"file_path").texteOuRien();
    if (!chemin || !QFileInfo(*chemin).isFile())
        return std::nullopt;
    return chemin;
}

bool DownloadManager::aUneFile()
{
    // encours counts as queued too: a row keeps that status when its transfer was cut short by
    // closing. One row is enough to answer.
    return !db_.connexion()
                .lire(QStringLiteral("SELECT 1 FROM downloads WHERE status IN ('attente','encours') LIMIT 1;"))
                .empty();
}

// Picks the oldest unfinished row. An encours row is eligible because the loop calls this only
// between transfers, so it marks an interrupted download to resume. With attente created at 300,
// erreur at 100 and encours at 200, the one at 200 is chosen.
std::optional<DownloadEntry> DownloadManager::_suivante()
{
    if (std::vector<LigneSql> *copie = _copie()) {
        const LigneSql *choix = nullptr;
        qint64 plusTot = 0;
        for (const LigneSql &l : *copie) {
            const DownloadStatus s = statutDepuisTexte(l.valeur(u"status").texteOuRien().value_or(QString()));
            if (s != DownloadStatus::attente && s != DownloadStatus::encours)
                continue;
            const qint64 creation = l.valeur(u"created_at").entierSouple();
            // The strict comparison keeps the first one met when two rows share the same second.
            if (!choix || creation < plusTot) {
                choix = &l;
                plusTot = creation;
            }
        }
        if (!choix)
            return std::nullopt;
        return DownloadEntry::fromRow(*choix);
    }
    const std::vector<LigneSql> lignes = db_.connexion().lire(QStringLiteral(
        "SELECT * FROM downloads WHERE status IN ('attente','encours') ORDER BY created_at LIMIT 1;"));
    if (lignes.empty())
        return std::nullopt;
    return DownloadEntry::fromRow(lignes.front());
}

QFuture<void> DownloadManager::pump()
{
    // Two loops would pick the same row and write to the same file, so later callers share the
    // future of the running one.
    if (boucle_)
        return *boucle_;
    auto promesse = std::make_shared<QPromise<void>>();
    promesse->start();
    boucle_ = promesse->future();
    // Copied now because the coroutine starts running as soon as it is called. If the queue is
    // empty it can finish and reset boucle_ before the return below.
    const QFuture<void> futur = *boucle_;
    // The lambda captures nothing on purpose. Its parameters are stored in the coroutine's frame,
    // whereas captures would disappear with the lambda object when pump() returns.
    auto lancer = [](DownloadManager *moi, std::shared_ptr<Vie> vie,
                     std::shared_ptr<QPromise<void>> promesse) -> QCoro::Task<> {
        try {
            QCoro::Task<> boucle = moi->_boucleDeTransferts();
            co_await std::move(boucle);
        } catch (const std::exception &e) {
            if (vie->vivant)
                torvJournal(QStringLiteral("telechargements: boucle interrompue (") + QString::fromUtf8(e.what()) + u')');
        }
        // Reset before the promise finishes, so whoever was waiting can call pump() and get a new
        // loop. The promise itself is finished even if the manager is gone, to avoid leaving a
        // waiter blocked.
        if (vie->vivant)
            moi->boucle_.reset();
        promesse->finish();
    };
    QCoro::Task<> tache = lancer(this, vie_, promesse);
    Q_UNUSED(tache);
    return futur;
}

QCoro::Task<> DownloadManager::_boucleDeTransferts()
{
    // A local copy, since vie_ can no longer be read once the manager is destroyed.
    const std::shared_ptr<Vie> vie = vie_;
    // Without the folder nothing can be written; the rows stay as they are for a later pump().
    if (!QDir().mkpath(dossier_))
        co_return;
    while (vie->vivant && !dispose_) {
        std::optional<DownloadEntry> suivante = _suivante();
        if (!suivante)
            co_return;
        QCoro::Task<bool> transfert = _transfer(*suivante);
        const bool reussi = co_await std::move(transfert);
        // The manager may have been destroyed during the wait, so this test comes before any use
        // of a member.
        if (!vie->vivant)
            co_return;
        if (reussi)
            continue;
        // A download removed while it ran leaves its place to the next one;
        // a failure stops the queue.
        const std::optional<DownloadEntry> relue = of(suivante->itemType, suivante->itemKey);
        if (!relue)
            continue;
        // Also reached when dispose() cancelled the transfer and the row is still encours. After a
        // failure the remaining rows wait for the next pump(), which a scheduled retry, a new
        // entry or a manual retry will bring.
        if (relue->status != DownloadStatus::termine)
            co_return;
    }
}

// The entry is taken by value because the coroutine outlives the caller's expression and needs it
// again after the wait.
QCoro::Task<bool> DownloadManager::_transfer(DownloadEntry e)
{
    const std::shared_ptr<Vie> vie = vie_;
    _setStatus(e, DownloadStatus::encours);
    // A new token for each transfer, so a progress call still queued from a cancelled one
    // recognises itself as outdated.
    const JetonAnnulation jeton;
    jeton_ = jeton;
    const QFileInfo info(e.filePath);
    // The size on disk decides where to resume, and not bytes_done, which is written only in steps
    // and can lag behind the file.
    const qint64 offset = info.exists() ? std::max<qint64>(info.size(), 0) : 0;
    torvJournal(QStringLiteral("telechargement: ") + e.title + QStringLiteral(" depuis ") + QString::number(offset)
                + QStringLiteral(" octets"));

    // The network thread hands the total and the progress over to this thread.
    auto surTotal = [this, vie, jeton, e](qint64 total) {
        QMetaObject::invokeMethod(
            this,
            [this, vie, jeton, e, total] {
                // Tested when the call is delivered, not when it is posted: the entry may have
                // been removed in between.
                if (vie->vivant && !jeton.estAnnule())
                    _setTotal(e, total);
            },
            Qt::QueuedConnection);
    };
    auto surRecu = [this, vie, jeton, e](qint64 recus) {
        QMetaObject::invokeMethod(
            this,
            [this, vie, jeton, e, recus] {
                if (vie->vivant && !jeton.estAnnule())
                    _setDone(e, recus);
            },
            Qt::QueuedConnection);
    };
    Parcours parcours{client_, e.url, e.filePath, offset, jeton, lenteur_};
    QFuture<qint64> futur = surLePoolReseau<qint64>([parcours = std::move(parcours), surTotal, surRecu]() mutable {
        return transfererVersLeFichier(std::move(parcours), surTotal, surRecu);
    });
    std::optional<qint64> recus;
    std::optional<QString> echec;
    bool reseau = false;
    try {
        recus = co_await futur;
    } catch (const std::exception &erreur) {
        echec = texteDeLEchec(erreur, e.url);
        // Only connection failures and timeouts may pass by themselves and earn an automatic
        // retry. A refused request or a disk error stays in error until someone retries it.
        if (const auto *http = dynamic_cast<const ErreurHttp *>(&erreur))
            reseau = http->genre() == GenreErreurHttp::connectionError
                     || http->genre() == GenreErreurHttp::connectionTimeout
                     || http->genre() == GenreErreurHttp::receiveTimeout || http->genre() == GenreErreurHttp::sendTimeout;
    }
    // A cancelled transfer leaves the row untouched: after remove() it no longer exists, and after
    // dispose() it keeps encours so that _suivante() finds it again.
    if (!vie->vivant || jeton.estAnnule())
        co_return false;
    if (echec) {
        // The row keeps the first line of the text; the log gets all of it.
        _setError(e, echec->section(u'\n', 0, 0));
        torvJournal(QStringLiteral("telechargement ECHEC: ") + e.title + QStringLiteral(" -> ") + *echec);
        if (reseau)
            _reprendrePlusTard(e, QFileInfo(e.filePath).size() > offset);
        co_return false;
    }
    echecsDeSuite_.remove(cleDeStatut(e));
    // The last step may not have been reported, so the exact count is set before the status says
    // termine.
    _setDone(e, *recus);
    _setStatus(e, DownloadStatus::termine);
    torvJournal(QStringLiteral("telechargement termine: ") + e.title + QStringLiteral(" (") + QString::number(*recus)
                + QStringLiteral(" octets)"));
    co_return true;
}

void DownloadManager::_reprendrePlusTard(const DownloadEntry &e, bool progres)
{
    using namespace std::chrono_literals;
    static const std::vector<std::chrono::milliseconds> parDefaut{5s, 15s, 45s, 120s, 300s};
    // The default delays serve only when attentes_ is empty, so the list indexed below has at
    // least one element.
    const std::vector<std::chrono::milliseconds> &attentes = attentes_.empty() ? parDefaut : attentes_;
    // Counts failures in a row for this entry, starting at 0 on first use. It is a reference, so
    // the changes below are kept for the next failure.
    int &echecs = echecsDeSuite_[cleDeStatut(e)];
    // An attempt that brought new bytes shows the connection works, so the delays start again from
    // the shortest.
    if (progres)
        echecs = 0;
    // With the default list, the first failure waits 5 s, the second 15 s, and from the fifth on
    // the wait stays at 300 s because the index is capped at the last element.
    const std::chrono::milliseconds attente = attentes[std::min<size_t>(size_t(echecs), attentes.size() - 1)];
    ++echecs;
    torvJournal(QStringLiteral("telechargement: reprise de ") + e.title + QStringLiteral(" dans ")
                + QString::number(attente.count()) + QStringLiteral("ms (echec ") + QString::number(echecs)
                + QStringLiteral(" de suite)"));
    const std::shared_ptr<Vie> vie = vie_;
    // Only the type and key are captured; the row is read again when the timer fires because its
    // state may have changed. With the manager as context, the timer does not fire after its
    // destruction.
    QTimer::singleShot(attente, this, [this, vie, type = e.itemType, cle = e.itemKey] {
        if (!vie->vivant || dispose_)
            return;
        // Removed, retried by hand or done meanwhile: nothing to resume.
        const std::optional<DownloadEntry> relue = of(type, cle);
        if (relue && relue->status == DownloadStatus::erreur)
            retry(type, cle);
    });
}

// Stops the queue without destroying the object: the running transfer is cancelled, the loop ends
// at its next test, enqueue refuses new entries and pending retries do nothing.
void DownloadManager::dispose()
{
    if (jeton_)
        jeton_->annuler(QStringLiteral("fermeture"));
    dispose_ = true;
}

// ---- Sweep -------------------------------------------------------------------------

void DownloadManager::sweepOrphans()
{
    // Errors end in the log and are not passed on. The table is read before the first deletion, so
    // if that read fails no file is touched.
    try {
        const QDir dossier(dossier_);
        if (!dossier.exists())
            return;
        const std::vector<DownloadEntry> lignes = all();
        std::optional<qint64> reconstruction;
        if (const std::optional<QString> valeur = db_.getKv(QStringLiteral("db_recovered_at"))) {
            bool ok = false;
            const qint64 t = valeur->trimmed().toLongLong(&ok);
            // An absent or non-numeric value is treated as no known recovery, and the sweep then
            // runs without the age test.
            if (ok)
                reconstruction = t;
        }
        if (reconstruction) {
            const std::vector<LigneSql> n = db_.connexion().lire(
                QStringLiteral("SELECT COUNT(*) AS n FROM downloads WHERE created_at > ?;"), {*reconstruction});
            // No row newer than the recovery means the rebuilt table may know nothing of files
            // that are legitimate. Sweeping now could empty the folder, so everything is kept.
            if (n.empty() || n.front().valeur(u"n").entierSouple() == 0) {
                torvJournal(QStringLiteral("telechargements: menage SUSPENDU - base reconstruite (db_recovered_at=")
                            + QString::number(*reconstruction) + QStringLiteral(") et aucune ligne posterieure ; ")
                            + QString::number(lignes.size()) + QStringLiteral(" entrees connues, dossier intact"));
                return;
            }
        }
        // Rows of any status count, which protects the partial files of waiting and failed
        // downloads. Paths are made absolute and cleaned on both sides so that two spellings of
        // one file compare equal.
        QSet<QString> connus;
        for (const DownloadEntry &l : lignes)
            connus.insert(QDir::cleanPath(QFileInfo(l.filePath).absoluteFilePath()));
        // Not newer than the recovery: its last change at or before it, or unknown.
        auto anterieurA = [](const QFileInfo &f, qint64 t) {
            const QDateTime modifie = f.lastModified();
            // Compared in whole seconds, equality included: a file changed during the very second
            // of the recovery is kept. An unreadable date also counts as older, since doubt must
            // not lead to a deletion.
            return !modifie.isValid() || modifie.toMSecsSinceEpoch() / 1000 <= t;
        };
        int gardes = 0;
        int supprimes = 0;
        qint64 octetsGardes = 0;
        qint64 octetsSupprimes = 0;
        // Looks at the folder's own files, hidden ones included, and does not go down into
        // subfolders.
        const QFileInfoList entrees = dossier.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &f : entrees) {
            if (f.isDir())
                continue;
            if (connus.contains(QDir::cleanPath(f.absoluteFilePath())))
                continue;
            const qint64 taille = std::max<qint64>(f.size(), 0);
            // The table cannot vouch for a file older than its own recovery, so such a file is
            // kept and counted even though no row names it.
            if (reconstruction && anterieurA(f, *reconstruction)) {
                ++gardes;
                octetsGardes += taille;
                continue;
            }
            // Only successful removals are counted, so the log does not announce space that was
            // not freed.
            if (QFile::remove(f.absoluteFilePath())) {
                ++supprimes;
                octetsSupprimes += taille;
            }
        }
        if (gardes > 0)
            torvJournal(QStringLiteral("telechargements: ") + QString::number(gardes)
                        + QStringLiteral(" fichier(s) anterieur(s) a la reconstruction (db_recovered_at=")
                        + QString::number(*reconstruction) + QStringLiteral(") GARDES (") + mio(octetsGardes)
                        + QStringLiteral(" Mo) - la table ne peut rien dire de ce qu elle n a jamais connu"));
        if (supprimes > 0)
            torvJournal(QStringLiteral("telechargements: ") + QString::number(supprimes)
                        + QStringLiteral(" fichier(s) orphelin(s) supprime(s) (") + mio(octetsSupprimes)
                        + QStringLiteral(" Mo), ") + QString::number(connus.size()) + QStringLiteral(" entrees en base"));
    } catch (const Erreur &e) {
        torvJournal(QStringLiteral("telechargements: menage IMPOSSIBLE (") + e.type() + QStringLiteral(" : ") + e.message()
                    + u')');
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("telechargements: menage IMPOSSIBLE (std::exception : ") + QString::fromUtf8(e.what())
                    + u')');
    }
}

// Returns null in place of failing: for a null or disposed container, a provider that throws, or
// an object of another type. Callers must test the result.
DownloadManager *gestionnaireDeTelechargementsDe(Conteneur *k)
{
    if (!k || k->estDispose())
        return nullptr;
    try {
        return dynamic_cast<DownloadManager *>(&k->lire(gestionnaireDeTelechargementsProvider));
    } catch (const std::exception &) {
        return nullptr;
    }
}

QString texteEnMo(qint64 octets, const QString &langue)
{
    // Rounded to whole units, unlike mio(): 1572864 bytes is 1.5 and shows as 2. Any language
    // other than "en" gets the French text.
    return textes(langue != QLatin1String("en")).downloadsMegabytes(QString::number(std::llround(double(octets) / 1048576.0)));
}

// Maps the stored technical text to a sentence for the user by looking for known words. The order
// matters: a full disk first, then a server status, then the connection, because one text can
// contain words from several groups.
QString messageDeTelechargement(const QString &erreur, const QString &langue)
{
    const bool fr = langue != QLatin1String("en");
    const QString bas = erreur.toLower();
    auto contient = [&](std::initializer_list<const char *> mots) {
        return std::any_of(mots.begin(), mots.end(), [&](const char *m) { return bas.contains(QLatin1String(m)); });
    };
    if (contient({"no space", "disque plein", "espace disque"}))
        return textes(fr).downloadsDiskFull();
    // Relies on the wording "status code of" followed by three digits, the form
    // transfererVersLeFichier also uses in its own error. "status code of 403" shows 403 to the
    // user.
    static const QRegularExpression statut(QStringLiteral("status code of (\\d{3})"));
    if (const QRegularExpressionMatch m = statut.match(erreur); m.hasMatch())
        return textes(fr).downloadsServerRefused(m.captured(1));
    if (contient({"connection", "timeout", "socket", "partial", "trop lent", "failed host lookup"}))
        return textes(fr).downloadsConnectionLost();
    return textes(fr).downloadsFailed();
}

QString texteDuStatut(const DownloadEntry &entree, const QString &langue)
{
    const bool francais = langue != QStringLiteral("en");
    switch (entree.status) {
    case DownloadStatus::attente:
        return textes(francais).downloadsQueued();
    case DownloadStatus::encours:
        // A percentage needs a known total: 250 of 1000 gives 25. Otherwise the line below shows
        // only the amount received.
        if (const std::optional<double> p = entree.progress(); p && entree.bytesTotal >= 1)
            return textes(francais).downloadsProgress(QString::number(std::llround(*p * 100)),
                                                      texteEnMo(entree.bytesDone, langue),
                                                      texteEnMo(entree.bytesTotal, langue));
        return texteEnMo(entree.bytesDone, langue);
    case DownloadStatus::termine:
        return texteEnMo(entree.bytesDone, langue);
    case DownloadStatus::erreur:
        // The raw error is not shown. A row without a text gets the general failure message.
        return messageDeTelechargement(entree.error.value_or(QString()), langue);
    }
    return {};
}

} // namespace quelso
