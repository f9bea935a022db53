/*
 * Carries out the worker's side of an import: stopping, reporting and the shared database work. A
 * stop raised on the control reaches the worker by three ways: the flag read at each stage report,
 * the cancelled token of its requests, and the SQLite progress handler for an interruption.
 * Reports travel the other way, as messages built by the factories and handed to the sender, byte
 * counts being thinned out on the way. The remaining functions open the worker's connection, count
 * a source's rows and check a deletion before it happens.
 */
#include "data/import/etape_import.h"

#include "core/db.h"
#include "core/masque_des_secrets.h"
#include "core/journal.h"
#include "core/regles_sql.h"
#include "core/sql.h"
#include "data/import/ecriture_du_catalogue.h"
#include "data/import/garde_effacement.h"
#include "data/models.h"

#include <sqlite3.h>

#include <algorithm>

namespace quelso {

void ControleDImport::tuer()
{
    // The flags go up before the token is cancelled, so a worker woken by the cancelled transfer
    // already reads the stop.
    tue_.store(true);
    arret_.store(true);
    jeton_.annuler(QStringLiteral("isolat tue"));
}

void ControleDImport::interrompre()
{
    interrompu_.store(true);
    tuer();
}

void lierLesEcrituresAuControle(TorvDb &db, const ControleDImport &controle)
{
    // A non-zero return makes SQLite abandon the running statement with an interrupt error. A
    // connection has a single progress handler, so setting another one would replace this one.
    // Only the raw address of the control is kept.
    sqlite3_progress_handler(
        db.connexion().brut(), 4096,
        [](void *c) -> int { return static_cast<const ControleDImport *>(c)->interrompu() ? 1 : 0; },
        const_cast<ControleDImport *>(&controle));
}

MessageImport MessageImport::pilotage(std::shared_ptr<ControleDImport> controle)
{
    MessageImport m;
    m.genre = Genre::pilotage;
    m.controle = std::move(controle);
    return m;
}

MessageImport MessageImport::stage(QString code, qint64 nombre)
{
    MessageImport m;
    m.genre = Genre::stage;
    m.code = std::move(code);
    m.nombre = nombre;
    return m;
}

MessageImport MessageImport::octets(qint64 recus, std::optional<qint64> total)
{
    MessageImport m;
    m.genre = Genre::octets;
    m.recus = recus;
    m.total = total;
    return m;
}

// A default message already has the genre `done`.
MessageImport MessageImport::fini() { return MessageImport{}; }

MessageImport MessageImport::annule()
{
    MessageImport m;
    m.genre = Genre::annule;
    return m;
}

MessageImport MessageImport::erreur(std::optional<QString> texte)
{
    MessageImport m;
    m.genre = Genre::error;
    m.texte = std::move(texte);
    return m;
}

Etape::Etape(EnvoiDImport envoi, std::shared_ptr<ControleDImport> controle)
    : envoi_(std::move(envoi)), controle_(std::move(controle))
{
}

void Etape::envoyer(MessageImport message)
{
    // Calling an empty std::function would throw, so a tracker without a sender drops its messages
    // here.
    if (envoi_)
        envoi_(std::move(message));
}

void Etape::rapporter(const QString &code, qint64 nombre)
{
    // Checked before sending, so that a stopped import announces no further stage.
    if (arretDemande())
        throw ImportAnnule();
    envoyer(MessageImport::stage(code, nombre));
}

RapportDEtape Etape::rapport()
{
    // The callback keeps this object's address: the tracker must outlive it, as it must the one
    // from `surOctets`.
    return [this](const QString &code, qint64 nombre) { rapporter(code, nombre); };
}

bool CadenceDesOctets::laisserPasser(qint64 recus, qint64 total)
{
    // With a total of 1000, a report of 400 after 90 ms is held back, while 1000 passes whatever
    // the time. A total of zero or less means an unknown length: only the watch decides. The watch
    // restarts on a report that passes, not on one held back.
    if ((total <= 0 || recus < total) && depuis_.ecouleMs() < kEcartMs)
        return false;
    depuis_.redemarrer();
    return true;
}

void Etape::octets(qint64 recus, qint64 total)
{
    if (!cadenceOctets_.laisserPasser(recus, total))
        return;
    // Held-back reports are not noted, which lets `derniersOctets` see that the final count was
    // never sent.
    octetsRapportes_ = {recus, total};
    envoyer(MessageImport::octets(recus, total >= 1 ? std::optional<qint64>(total) : std::nullopt));
}

void Etape::octetsDUneAutreListe(qint64 recus, qint64 total)
{
    cadenceOctets_ = {};
    octetsRapportes_ = {recus, total};
    envoyer(MessageImport::octets(recus, total >= 1 ? std::optional<qint64>(total) : std::nullopt));
}

void Etape::derniersOctets(qint64 recus, qint64 total)
{
    // If the last report sent was 900 bytes of unknown length and the body ended at 950, the pair
    // differs and 950 goes out. The initial pair of -1 stands for nothing reported yet.
    if ((recus <= 0 && total <= 0) || octetsRapportes_ == std::pair{recus, total})
        return;
    octetsDUneAutreListe(recus, total);
}

std::function<void(qint64, qint64)> Etape::surOctets()
{
    return [this](qint64 recus, qint64 total) { octets(recus, total); };
}

// The pass number travels as the count of a stage message, sent without going through `rapporter`
// and its stop check.
void Etape::confort(int numero) { envoyer(MessageImport::stage(QStringLiteral("confort"), numero)); }

std::optional<JetonAnnulation> Etape::jeton() const
{
    if (!controle_)
        return std::nullopt;
    return controle_->jeton();
}

QStringList secretsDeLaSource(const Source &source)
{
    QStringList secrets;
    for (const std::optional<QString> &s : {source.username, source.password})
        if (s && !s->isEmpty())
            secrets.append(*s);
    for (const std::optional<QString> &adresse : {source.m3uUrl, source.epgUrl})
        if (adresse)
            secrets.append(identifiantsDeLAdresse(*adresse));
    return secrets;
}

std::unique_ptr<TorvDb> ouvrirBaseDeTravail(const QString &cheminBase)
{
    std::unique_ptr<ConnexionSqlite> c = ConnexionSqlite::ouvrir(cheminBase, ConnexionSqlite::Mode::Existant);
    poserAttenteDeVerrou(*c, 5000);
    c->executer(QStringLiteral("PRAGMA journal_mode = WAL;"));
    c->executer(QStringLiteral("PRAGMA synchronous = NORMAL;"));
    // SQLite keeps this setting, like `synchronous` and the registered functions, per connection:
    // each new connection must set them again, whereas WAL mode stays in the file.
    c->executer(QStringLiteral("PRAGMA foreign_keys = ON;"));
    enregistrerFonctionsSql(*c);
    return std::make_unique<TorvDb>(std::move(c), cheminBase);
}

QList<qint64> compterLignesParTable(TorvDb &db, qint64 sourceId, const QStringList &tables)
{
    QList<qint64> comptes;
    for (const QString &table : tables) {
        // SQL cannot bind a table name, so it is joined to the text after `tableDuCatalogue`; the
        // source id is bound.
        const auto n = db.connexion().valeur(QStringLiteral("SELECT COUNT(*) FROM ") + tableDuCatalogue(table)
                                                 + QStringLiteral(" WHERE source_id = ?;"),
                                             {ValeurSql(sourceId)});
        comptes.append(n ? n->entier() : 0);
    }
    return comptes;
}

qint64 compterLignes(TorvDb &db, qint64 sourceId, const QStringList &tables)
{
    qint64 somme = 0;
    for (const qint64 n : compterLignesParTable(db, sourceId, tables))
        somme += n;
    return somme;
}

bool effacementAutorise(TorvDb &db, qint64 avant, const QString &libelle, qint64 recus,
                        const std::function<void()> &surConfirmation, bool comprise)
{
    const bool autorise = effacementPlausible(db.connexion(), avant, libelle, recus, comprise);
    // With 1000 rows before, 499 received calls the confirmation (998 < 1000) and 500 does not. A
    // refusal, or a table that was empty, never calls it.
    if (autorise && avant > 0 && 2 * recus < avant && surConfirmation)
        surConfirmation();
    return autorise;
}

void journaliserEchecImport(const QString &etape, const std::exception &erreur, const QString &pile)
{
    torvJournal(QStringLiteral("import: ECHEC a l etape \"") + etape + QStringLiteral("\" - ") + typeDeLErreur(erreur)
                + QStringLiteral(" : ") + texteDeLErreur(erreur));
    const QString resume = resumerPile(pile);
    if (!resume.isEmpty())
        torvJournal(QStringLiteral("import: pile - ") + resume);
}

} // namespace quelso
