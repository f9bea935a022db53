#include "data/import/etape_import.h"

#include "core/crochets_projection.h"
#include "core/db.h"
#include "core/masque_des_secrets.h"
#include "core/journal.h"
#include "core/regles_sql.h"
#include "core/sql.h"
#include "core/trous_du_verrou.h"
#include "data/import/crochets_import.h"
#include "data/models.h"

#include <sqlite3.h>

#include <algorithm>

namespace quelso {

namespace {

// Table names go into SQL text: only the catalogue's own are taken.
const QString &tableDuCatalogue(const QString &table)
{
    static const QStringList connues{QStringLiteral("categories"), QStringLiteral("live_channels"),
                                     QStringLiteral("vod"), QStringLiteral("series"), QStringLiteral("episodes")};
    if (!connues.contains(table))
        throw ErreurEtat(QStringLiteral("table de catalogue inconnue : ") + table);
    return table;
}

} // namespace

void ControleDImport::tuer()
{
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
    if (envoi_)
        envoi_(std::move(message));
}

void Etape::rapporter(const QString &code, qint64 nombre)
{
    if (arretDemande())
        throw ImportAnnule();
    envoyer(MessageImport::stage(code, nombre));
}

RapportDEtape Etape::rapport()
{
    return [this](const QString &code, qint64 nombre) { rapporter(code, nombre); };
}

bool CadenceDesOctets::laisserPasser(qint64 recus, qint64 total)
{
    if ((total <= 0 || recus < total) && depuis_.ecouleMs() < kEcartMs)
        return false;
    depuis_.redemarrer();
    return true;
}

void Etape::octets(qint64 recus, qint64 total)
{
    if (!cadenceOctets_.laisserPasser(recus, total))
        return;
    envoyer(MessageImport::octets(recus, total >= 1 ? std::optional<qint64>(total) : std::nullopt));
}

std::function<void(qint64, qint64)> Etape::surOctets()
{
    return [this](qint64 recus, qint64 total) { octets(recus, total); };
}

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
    c->executer(QStringLiteral("PRAGMA busy_timeout = 5000;"));
    c->executer(QStringLiteral("PRAGMA journal_mode = WAL;"));
    c->executer(QStringLiteral("PRAGMA synchronous = NORMAL;"));
    c->executer(QStringLiteral("PRAGMA foreign_keys = ON;"));
    enregistrerFonctionsSql(*c);
    return std::make_unique<TorvDb>(std::move(c), cheminBase);
}

void agrandirCacheDEcriture(TorvDb &db)
{
    constexpr int kCacheEcritureKio = 32768;
    db.connexion().executer(QStringLiteral("PRAGMA cache_size = -%1;").arg(kCacheEcritureKio));
}

void reduireCacheDeRemplissage(TorvDb &db)
{
    constexpr int kCacheRemplissageKio = 4096;
    db.connexion().executer(QStringLiteral("PRAGMA cache_size = -%1;").arg(kCacheRemplissageKio));
}

void ouvrirEcritureImport(TorvDb &db) { db.connexion().executer(QStringLiteral("BEGIN IMMEDIATE;")); }

void annulerImportSansMasquer(TorvDb &db) { annulerSansMasquer(db.connexion(), QStringLiteral("import")); }

QList<qint64> compterLignesParTable(TorvDb &db, qint64 sourceId, const QStringList &tables)
{
    QList<qint64> comptes;
    for (const QString &table : tables) {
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
    const bool autorise = crochetsDImport().effacementPlausible(db, avant, libelle, recus, comprise);
    if (autorise && avant > 0 && 2 * recus < avant && surConfirmation)
        surConfirmation();
    return autorise;
}

void clearCatalog(TorvDb &db, qint64 sourceId, bool effacerChaines, bool effacerFilms, bool effacerSeries)
{
    crochetsDeProjection().desarmerProjection(db.connexion(), QStringLiteral("effacement du catalogue de la source ")
                                                                  + QString::number(sourceId));
    QStringList tables;
    if (effacerChaines)
        tables << QStringLiteral("categories") << QStringLiteral("live_channels");
    if (effacerFilms)
        tables << QStringLiteral("vod");
    if (effacerSeries)
        tables << QStringLiteral("series");
    for (const QString &table : tables)
        db.connexion().executer(QStringLiteral("DELETE FROM ") + tableDuCatalogue(table)
                                    + QStringLiteral(" WHERE source_id = ?;"),
                                {ValeurSql(sourceId)});
}

IndexRetires retirerIndexAvantRemplissage(Connexion &c, const QStringList &tables)
{
    IndexRetires index;
    for (const QString &table : tables) {
        const QString nom = tableDuCatalogue(table);
        if (c.valeur(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ") + nom + QStringLiteral(");"))->entier() != 0) {
            index.toutesVides = false;
            continue;
        }
        // Indexes SQLite made for a constraint have no SQL of their own.
        const auto lignes = c.lire(QStringLiteral("SELECT i.name, i.sql FROM sqlite_schema i "
                                                  "JOIN pragma_index_list(?1) l ON l.name = i.name "
                                                  "WHERE i.type = 'index' AND i.tbl_name = ?1 AND i.sql IS NOT NULL "
                                                  "AND l.\"unique\" = 0 ORDER BY i.rowid;"),
                                   {ValeurSql(nom)});
        for (const LigneSql &l : lignes) {
            QString nomDIndex = l[0].texte();
            nomDIndex.replace(u'"', QStringLiteral("\"\""));
            c.executer(QStringLiteral("DROP INDEX \"") + nomDIndex + QStringLiteral("\";"));
            index.sql.append(l[1].texte());
        }
    }
    return index;
}

void reposerIndex(Connexion &c, const IndexRetires &index)
{
    for (const QString &sql : index.sql)
        c.executer(sql + u';');
}

RemplissageNeuf::RemplissageNeuf(Connexion &c, qint64 sourceId, const QStringList &tables) : sourceId_(sourceId)
{
    c.executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES (?, ?);"),
               {TorvDb::kCleDuRemplissage, QString::number(sourceId)});
    index_ = retirerIndexAvantRemplissage(c, tables);
    if (!index_.sql.isEmpty())
        c.executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES (?, ?);"),
                   {TorvDb::kCleDesIndexARebatir, index_.sql.join(u'\n')});
}

void etapeDEcriture(Connexion &c, TrousDuVerrou &trous, const std::function<void(qint64)> &surTenue,
                    const std::function<void()> &ecrire)
{
    c.executer(QStringLiteral("BEGIN IMMEDIATE;"));
    const Chrono tenue;
    try {
        ecrire();
        c.executer(QStringLiteral("COMMIT;"));
    } catch (...) {
        if (!c.autocommit())
            annulerSansMasquer(c, QStringLiteral("import"));
        throw;
    }
    if (surTenue)
        surTenue(tenue.ecouleMs());
    trous.apresCommit();
}

void RemplissageNeuf::finir(Connexion &c, TrousDuVerrou &trous)
{
    const Chrono chrono;
    qint64 tenueMax = 0;
    QString plusLong;
    QString enCours;
    const auto surTenue = [&](qint64 ms) {
        if (ms > tenueMax)
            plusLong = enCours;
        tenueMax = std::max(tenueMax, ms);
    };
    for (const QString &sql : std::as_const(index_.sql)) {
        // "CREATE [UNIQUE] INDEX <name> ON ...": the name, for the log.
        const QStringList mots = sql.split(u' ', Qt::SkipEmptyParts);
        const qsizetype on = mots.indexOf(QStringLiteral("ON"));
        enCours = on > 0 ? mots.at(on - 1) : QString();
        etapeDEcriture(c, trous, surTenue, [&] { c.executer(sql + u';'); });
    }
    enCours.clear();
    etapeDEcriture(c, trous, surTenue, [&] {
        c.executer(QStringLiteral("DELETE FROM kv WHERE key = ?;"), {TorvDb::kCleDesIndexARebatir});
        leverLeRemplissage(c, sourceId_);
    });
    fini_ = true;
    torvJournal(QStringLiteral("import: premier remplissage - ") + QString::number(index_.sql.size())
                + QStringLiteral(" index batis en ") + QString::number(chrono.ecouleMs())
                + QStringLiteral(" ms, verrou tenu au plus ") + QString::number(tenueMax) + QStringLiteral(" ms")
                + (plusLong.isEmpty() ? QString() : QStringLiteral(" (") + plusLong + u')'));
}

void RemplissageNeuf::abandonner(Connexion &c) noexcept
{
    if (fini_)
        return;
    try {
        c.executer(QStringLiteral("BEGIN IMMEDIATE;"));
        for (const QString &sql : std::as_const(index_.sql)) {
            const QString prefixe = QStringLiteral("CREATE INDEX ");
            c.executer(sql.startsWith(prefixe)
                           ? QString(prefixe + QStringLiteral("IF NOT EXISTS ") + sql.mid(prefixe.size()) + u';')
                           : QString(sql + u';'));
        }
        c.executer(QStringLiteral("DELETE FROM kv WHERE key = ?;"), {TorvDb::kCleDesIndexARebatir});
        c.executer(QStringLiteral("COMMIT;"));
    } catch (const std::exception &e) {
        // The next open builds them.
        torvJournal(QStringLiteral("import: index du premier remplissage NON rebatis (") + texteDeLErreur(e) + u')');
        try {
            c.executer(QStringLiteral("ROLLBACK;"));
        } catch (...) {
        }
    }
}

bool sourceSansLignes(Connexion &c, qint64 sourceId)
{
    return c.valeur(QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM vod WHERE source_id = ?1) AND NOT EXISTS "
                                   "(SELECT 1 FROM series WHERE source_id = ?1) AND NOT EXISTS "
                                   "(SELECT 1 FROM live_channels WHERE source_id = ?1);"),
                    {sourceId})
               ->entier()
           != 0;
}

void leverLeRemplissage(Connexion &c, qint64 sourceId)
{
    c.executer(QStringLiteral("DELETE FROM kv WHERE key = ? AND value = ?;"),
               {TorvDb::kCleDuRemplissage, QString::number(sourceId)});
}

qint64 poserNouveauteBrute(TorvDb &db, const QString &table, qint64 sourceId)
{
    try {
        if (table != u"vod" && table != u"series")
            throw ErreurEtat(QStringLiteral("pas de date de nouveaute dans ") + table);
        // The rows to date are found by the novelty date's own index (the
        // unary plus keeps the planner off the source's index, which would
        // visit every row of the source while the import holds the lock).
        db.connexion().executer(QStringLiteral("UPDATE ") + table
                                    + QStringLiteral(" SET work_added_ts = added_ts WHERE +source_id = ? "
                                                     "AND work_added_ts IS NULL;"),
                                {ValeurSql(sourceId)});
        return db.connexion().changements();
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("import: date de nouveaute brute impossible sur ") + table + QStringLiteral(" (")
                    + texteDeLErreur(e) + QStringLiteral(")"));
        return -1;
    }
}

void journaliserEchecImport(const QString &etape, const std::exception &erreur, const QString &pile)
{
    torvJournal(QStringLiteral("import: ECHEC a l etape \"") + etape + QStringLiteral("\" - ") + typeDeLErreur(erreur)
                + QStringLiteral(" : ") + texteDeLErreur(erreur));
    const QString resume = resumerPile(pile);
    if (!resume.isEmpty())
        torvJournal(QStringLiteral("import: pile - ") + resume);
}

bool aLesColonnes(Connexion &c, const QString &table, std::initializer_list<const char16_t *> colonnes)
{
    const QStringList presentes = colonnesDe(c, table);
    return std::all_of(colonnes.begin(), colonnes.end(),
                       [&](const char16_t *n) { return presentes.contains(QString::fromUtf16(n)); });
}

QString plieDeTitre(const QString &propre, const QString &nom)
{
    return plierSelonLaRegle(propre) + u' ' + plierSelonLaRegle(nom);
}

ValeurSql sagaDeTitre(const QString &propre)
{
    const std::optional<QString> saga = sagaSelonLaRegle(propre);
    return saga ? ValeurSql(*saga) : ValeurSql();
}

} // namespace quelso
