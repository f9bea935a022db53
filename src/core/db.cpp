#include "core/db.h"

#include "core/ecritures_de_secours.h"
#include "core/fichiers_prives.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/regles_sql.h"
#include "core/sql.h"

#include <QDir>

#include <chrono>
#include <unistd.h>

namespace quelso {

namespace {

QString nouvelleSeance()
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return QString::number(::getpid()) + QLatin1Char('.') + QString::number(us);
}

const QString kUpsertKv =
    QStringLiteral("INSERT INTO kv(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value;");
const QString kSuppressionKv = QStringLiteral("DELETE FROM kv WHERE key = ?;");

} // namespace

void reglerConnexion(Connexion &connexion)
{
    poserAttenteDeVerrou(connexion, 5000);
    connexion.executer(QStringLiteral("PRAGMA journal_mode = WAL;"));
    connexion.executer(QStringLiteral("PRAGMA synchronous = NORMAL;"));
    connexion.executer(QStringLiteral("PRAGMA foreign_keys = ON;"));
    connexion.executer(QStringLiteral("PRAGMA temp_store = MEMORY;"));
    // Each worker holds its own connection: the page caches add up, and the
    // system keeps the file's pages cached for all of them anyway.
    connexion.executer(QStringLiteral("PRAGMA cache_size = -16384;"));
    enregistrerFonctionsSql(connexion);
}

void annulerSansMasquer(Connexion &connexion, const QString &lieu)
{
    try {
        connexion.executer(QStringLiteral("ROLLBACK;"));
    } catch (const std::exception &e) {
        torvJournal(lieu + QStringLiteral(": annulation sans effet (") + texteDeLErreur(e)
                    + QStringLiteral(") - la cause reste celle qui precede"));
    }
}

TorvDb::TorvDb(std::unique_ptr<Connexion> connexion, std::optional<QString> chemin)
    : connexion_(std::move(connexion)), chemin_(std::move(chemin)), seance_(nouvelleSeance())
{
}

std::unique_ptr<TorvDb> TorvDb::open(const QString &dossier, const Envelopper &envelopper, Recuperation recuperation,
                                     const ProjectionDuSchema &projection)
{
    // A folder that cannot be made shows up as SQLite's own "unable to open".
    preparerDossierPrive(dossier);
    const QString chemin = QDir(dossier).filePath(QStringLiteral("torv.sqlite"));
    try {
        return openAt(chemin, envelopper, projection);
    } catch (const ErreurSql &e) {
        if (e.codePrimaire() != 11 /* corrupt */ && e.codePrimaire() != 26 /* not a database */)
            throw;
        if (recuperation == Recuperation::permise)
            return recuperer(chemin, envelopper, e, projection);
        marquerSuspecteHorsPoignee(chemin, e.messageSqlite());
        throw;
    }
}

void TorvDb::marquerSuspecteHorsPoignee(const QString &chemin, const QString &pourquoi)
{
    // The file stays where it is, in use by the other connections; the flag
    // has the next start-up check it. Writing it may fail on a file this
    // damaged: the start-up open then meets the same damage by itself.
    try {
        std::unique_ptr<ConnexionSqlite> connexion = ConnexionSqlite::ouvrir(chemin, ConnexionSqlite::Mode::Existant);
        garderLeJournalWal(*connexion, true);
        poserAttenteDeVerrou(*connexion, 5000);
        connexion->executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES ('base_suspecte', '1');"));
    } catch (...) {
    }
    torvJournal(QStringLiteral("base: ENDOMMAGEE (") + pourquoi
                + QStringLiteral(") - laissee en place, recuperation au prochain demarrage"));
    signalerDommage(pourquoi);
}

std::unique_ptr<TorvDb> TorvDb::openAt(const QString &chemin, const Envelopper &envelopper,
                                       const ProjectionDuSchema &projection)
{
    // The file is made by us, private: SQLite gives its "-wal" and "-shm" the
    // mode of the file they go with. Those an earlier version left are mended.
    creerFichierPrive(chemin);
    rendreFichierPrive(chemin + QStringLiteral("-wal"));
    rendreFichierPrive(chemin + QStringLiteral("-shm"));
    std::unique_ptr<Connexion> connexion = ConnexionSqlite::ouvrir(chemin);
    // SQLite deletes "-wal" and "-shm" when its last connection closes, even
    // when it could not read the file: until the file proves readable, keep
    // them for the quarantine of a damaged file.
    garderLeJournalWal(*connexion, true);
    if (envelopper)
        connexion = envelopper(std::move(connexion));
    // On failure the connection closes with its owner, the first failure passed on.
    auto db = prepare(std::move(connexion), chemin, projection);
    garderLeJournalWal(db->connexion(), false);
    return db;
}

namespace {

// A first write that died between dropping the indexes of its empty tables
// and building them again left their SQL behind: built before the schema
// moves on, on the schema they were taken from.
void rebatirLesIndexLaisses(Connexion &c)
{
    if (c.lire(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'kv';")).empty())
        return;
    const std::optional<ValeurSql> laisses =
        c.valeur(QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {TorvDb::kCleDesIndexARebatir});
    if (!laisses)
        return;
    const QString prefixe = QStringLiteral("CREATE INDEX ");
    c.executer(QStringLiteral("BEGIN IMMEDIATE;"));
    try {
        int n = 0;
        for (const QString &sql : laisses->texteOuRien().value_or(QString()).split(u'\n', Qt::SkipEmptyParts)) {
            // Only what the fill itself dropped: plain indexes.
            if (!sql.startsWith(prefixe))
                continue;
            c.executer(prefixe + QStringLiteral("IF NOT EXISTS ") + sql.mid(prefixe.size()) + u';');
            ++n;
        }
        c.executer(QStringLiteral("DELETE FROM kv WHERE key = ?;"), {TorvDb::kCleDesIndexARebatir});
        c.executer(QStringLiteral("COMMIT;"));
        torvJournal(QStringLiteral("base: ") + QString::number(n)
                    + QStringLiteral(" index rebatis apres un import interrompu"));
    } catch (...) {
        c.executer(QStringLiteral("ROLLBACK;"));
        throw;
    }
}

} // namespace

std::unique_ptr<TorvDb> TorvDb::prepare(std::unique_ptr<Connexion> connexion, const QString &chemin,
                                        const ProjectionDuSchema &projection)
{
    Connexion &c = *connexion;
    reglerConnexion(c);

    // Bring the file's first pages into the cache; the counts are not used.
    c.lire(QStringLiteral("SELECT COUNT(*) FROM sqlite_master;"));
    for (const QString &table : {QStringLiteral("watch"), QStringLiteral("tmdb_cache")}) {
        if (!c.lire(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = '") + table + QStringLiteral("';"))
                 .empty())
            c.lire(QStringLiteral("SELECT COUNT(*) FROM ") + table + QLatin1Char(';'));
    }

    if (!c.lire(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'kv';")).empty()) {
        const auto suspecte = c.lire(QStringLiteral("SELECT value FROM kv WHERE key = 'base_suspecte';"));
        if (!suspecte.empty() && suspecte.front()[0] == ValeurSql(QStringLiteral("1"))) {
            const auto verdict = c.lire(QStringLiteral("PRAGMA quick_check;"));
            const QString texte =
                verdict.empty() ? QString() : verdict.front()[0].texteOuRien().value_or(QString());
            if (texte != QLatin1StringView("ok"))
                throw ErreurSql(11, QStringLiteral("quick_check: ") + texte);
            c.executer(QStringLiteral("DELETE FROM kv WHERE key = 'base_suspecte';"));
        }
    }

    rebatirLesIndexLaisses(c);
    migrate(c, projection);

    auto db = std::make_unique<TorvDb>(std::move(connexion), chemin);
    db->sauvegardeTs_ = lireSauvegardeTs(db->connexion());
    return db;
}

qint64 TorvDb::lireSauvegardeTs(Connexion &connexion)
{
    try {
        const auto lignes = connexion.lire(QStringLiteral("SELECT value FROM kv WHERE key = 'sauvegarde_ts';"));
        if (lignes.empty())
            return 0;
        const auto &v = lignes.front()[0];
        if (v.type() == ValeurSql::Type::Entier)
            return v.entier();
        if (v.type() != ValeurSql::Type::Texte)
            return 0;
        bool ok = false;
        const qint64 ts = v.texte().toLongLong(&ok, 10);
        return ok ? ts : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

std::optional<QString> TorvDb::getKv(const QString &cle)
{
    if (gestesEnAttente_.empty() && gestesDuContexte_.empty())
        return kvEnBase(cle);
    // The request's writes were queued before the handle's own (a worker has
    // only the former, the interface only the latter).
    std::vector<const GesteDiffere *> ecrits;
    for (const auto *gestes : {&gestesDuContexte_, &gestesEnAttente_}) {
        for (const auto &g : *gestes) {
            if (g.kv == cle)
                ecrits.push_back(&g);
        }
    }
    if (ecrits.empty())
        return kvEnBase(cle);
    // Start from the newest full value or deletion, else from the table, and
    // remove the lines that later writes take out.
    size_t suite = 0;
    std::optional<QString> valeur;
    bool depuisUnGeste = false;
    for (size_t i = ecrits.size(); i-- > 0;) {
        if (!ecrits[i]->retireLigneKv) {
            valeur = ecrits[i]->valeurKv;
            suite = i + 1;
            depuisUnGeste = true;
            break;
        }
    }
    if (!depuisUnGeste)
        valeur = kvEnBase(cle);
    for (size_t i = suite; i < ecrits.size(); ++i)
        valeur = retirerLigneKv(valeur, *ecrits[i]->retireLigneKv);
    return valeur;
}

std::optional<QString> TorvDb::kvEnBase(const QString &cle)
{
    if (miroir_ && !cleExclueDuMiroir(cle))
        return miroir_->kv(cle);
    const auto lignes = connexion_->lire(QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {cle});
    if (lignes.empty())
        return std::nullopt;
    return lignes.front()[0].texteOuRien();
}

void TorvDb::setKv(const QString &cle, const QString &valeur)
{
    if (modeDiffere_) {
        ecrireGeste(QStringLiteral("kv:") + cle, {{kUpsertKv, {cle, valeur}}}, {.kv = cle, .valeurKv = valeur});
        return;
    }
    const Chrono chrono;
    connexion_->executer(kUpsertKv, {cle, valeur});
    const qint64 ms = chrono.ecouleMs();
    if (ms >= kEcritureLenteMs)
        torvJournal(QStringLiteral("LENT ecriture ") + QString::number(ms) + QStringLiteral("ms : kv ") + cle);
}

void TorvDb::supprimerKv(const QString &cle)
{
    if (modeDiffere_) {
        ecrireGeste(QStringLiteral("kv:") + cle, {{kSuppressionKv, {cle}}}, {.kv = cle});
        return;
    }
    connexion_->executer(kSuppressionKv, {cle});
}

void TorvDb::marquerSuspecte(const QString &pourquoi)
{
    try {
        connexion_->executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES ('base_suspecte', '1');"));
    } catch (...) {
        // The flag is a best effort: the file may be too damaged to take it.
    }
    torvJournal(QStringLiteral("base: SUSPECTE (") + pourquoi + QLatin1Char(')'));
    signalerDommage(pourquoi);
}

bool TorvDb::serieIdentifiantUnique(Connexion &connexion)
{
    try {
        if (connexion
                .lire(QStringLiteral("SELECT 1 FROM pragma_index_list('series') WHERE name = 'idx_series_unique' "
                                     "AND \"unique\" = 1;"))
                .empty())
            return false;
        const auto noms = connexion.lire(QStringLiteral("SELECT name FROM pragma_index_info('idx_series_unique');"));
        return noms.size() == 2 && noms[0][0] == ValeurSql(QStringLiteral("source_id"))
               && noms[1][0] == ValeurSql(QStringLiteral("series_id"));
    } catch (const std::exception &) {
        return false;
    }
}

std::optional<QString> retirerLigneKv(const std::optional<QString> &valeur, const QString &ligne)
{
    if (!valeur)
        return std::nullopt;
    const QString entouree = QLatin1Char('\n') + *valeur + QLatin1Char('\n');
    const QString motif = QLatin1Char('\n') + ligne + QLatin1Char('\n');
    if (!entouree.contains(motif))
        return valeur;
    // Left to right, without overlap: "\na\na\n" loses only one of two
    // adjacent copies, as a plain replace-all does.
    QString reste = entouree;
    reste.replace(motif, QStringLiteral("\n"));
    qsizetype debut = 0;
    qsizetype fin = reste.size();
    while (debut < fin && reste.at(debut) == QLatin1Char('\n'))
        ++debut;
    while (fin > debut && reste.at(fin - 1) == QLatin1Char('\n'))
        --fin;
    return reste.mid(debut, fin - debut);
}

bool lireBooleenKv(const std::optional<QString> &valeur, bool parDefaut)
{
    if (!valeur)
        return parDefaut;
    return *valeur == QLatin1StringView("true") || *valeur == QLatin1StringView("1");
}

} // namespace quelso
