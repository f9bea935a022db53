#include "core/ombre_du_carnet.h"

#include "core/db.h"
#include "core/journal.h"
#include "core/pose_du_carnet.h"

#include <QHash>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cstring>
#include <exception>
#include <map>
#include <set>

namespace quelso {

namespace {

const QStringList kTablesDuVisionnage = {QStringLiteral("profiles"), QStringLiteral("watch"),
                                          QStringLiteral("favorites"), QStringLiteral("sync_tombes")};

// Rows are compared by blocks of 256 rowids.
constexpr int kBitsDuBloc = 8;

QString nomPrive(const QString &table)
{
    return QStringLiteral("ombre_") + table;
}

// A block's row count and the sum of its rows' hashes (rowid and every value).
struct Empreinte {
    qint64 lignes = 0;
    quint64 somme = 0;
    bool operator==(const Empreinte &) const = default;
};

using Empreintes = std::map<qint64, Empreinte>;

// One viewing table's copy: what each block of it held when it was last
// brought in line with the file, the blocks written to since (replayed
// writes, the read's own: the triggers note them), and whether it may differ
// anywhere (a cascade from another copy), so that it must be read whole.
struct Copie {
    QString table;
    QString colonnes; // "rowid, a, b, ...", the order of both sides of a copy
    Empreintes blocs;
    std::set<qint64> sales;
    bool ecrite = false;
};

struct OmbreDeConnexion {
    // Tells a later connection that happens to get the same address apart.
    QString fichier;
    QStringList ddl;
    // The copies exist under their private names and `copies` describes them.
    bool prete = false;
    std::vector<Copie> copies;
    // What the connection saw at the end of its last read under the journal:
    // while neither moves, no other write reached the file since.
    qint64 versionDesDonnees = -1;
    qint64 changements = -1;
};

// One per thread: a connection never leaves the thread that opened it.
thread_local QHash<sqlite3 *, OmbreDeConnexion> t_ombres;

OmbreDeConnexion &ombreDe(Connexion &connexion)
{
    sqlite3 *brut = connexion.brut();
    const char *nom = sqlite3_db_filename(brut, "main");
    const QString fichier = nom ? QString::fromUtf8(nom) : QString();
    auto connue = t_ombres.find(brut);
    if (connue != t_ombres.end() && connue->fichier == fichier)
        return *connue;
    OmbreDeConnexion &ombre = t_ombres[brut];
    ombre = OmbreDeConnexion{};
    ombre.fichier = fichier;
    return ombre;
}

bool rejouable(const GesteDiffere &geste)
{
    if (geste.kv || geste.ecritures.empty())
        return false;
    return std::all_of(geste.ecritures.begin(), geste.ecritures.end(), [](const EcritureSql &e) {
        const auto table = tableEcrite(e.sql);
        return table && kTablesDuVisionnage.contains(*table);
    });
}

quint64 melangerMot(quint64 h, quint64 mot)
{
    h ^= mot;
    h *= 0x9e3779b97f4a7c15ULL;
    return h ^ (h >> 31);
}

// Eight bytes at a time; the length goes in with the value.
quint64 melanger(quint64 h, const void *octets, std::size_t taille)
{
    const auto *p = static_cast<const unsigned char *>(octets);
    h = melangerMot(h, taille);
    for (; taille >= 8; p += 8, taille -= 8) {
        quint64 mot;
        std::memcpy(&mot, p, 8);
        h = melangerMot(h, mot);
    }
    if (taille > 0) {
        quint64 mot = 0;
        std::memcpy(&mot, p, taille);
        h = melangerMot(h, mot);
    }
    return h;
}

quint64 finir(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

class RequeteBrute {
public:
    RequeteBrute(sqlite3 *base, const QString &sql) : base_(base)
    {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(base, utf8.constData(), static_cast<int>(utf8.size()), &stmt_, nullptr) != SQLITE_OK)
            echouer(sql);
    }
    ~RequeteBrute() { sqlite3_finalize(stmt_); }
    RequeteBrute(const RequeteBrute &) = delete;
    RequeteBrute &operator=(const RequeteBrute &) = delete;
    sqlite3_stmt *stmt() const { return stmt_; }
    bool pas()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            echouer(QString::fromUtf8(sqlite3_sql(stmt_)));
        return false;
    }

private:
    [[noreturn]] void echouer(const QString &sql)
    {
        throw ErreurSql(sqlite3_extended_errcode(base_), QString::fromUtf8(sqlite3_errmsg(base_)), sql);
    }
    sqlite3 *base_;
    sqlite3_stmt *stmt_ = nullptr;
};

// The blocks of a table, `qualifiee` ("main.watch", "temp.ombre_watch").
Empreintes empreintesDe(Connexion &connexion, const QString &qualifiee)
{
    RequeteBrute r(connexion.brut(), QStringLiteral("SELECT rowid, * FROM ") + qualifiee + QLatin1Char(';'));
    Empreintes blocs;
    const int colonnes = sqlite3_column_count(r.stmt());
    while (r.pas()) {
        const qint64 rowid = sqlite3_column_int64(r.stmt(), 0);
        quint64 h = melanger(0xcbf29ce484222325ULL, &rowid, sizeof rowid);
        for (int i = 1; i < colonnes; ++i) {
            const int type = sqlite3_column_type(r.stmt(), i);
            h = melanger(h, &type, sizeof type);
            switch (type) {
            case SQLITE_INTEGER: {
                const qint64 v = sqlite3_column_int64(r.stmt(), i);
                h = melanger(h, &v, sizeof v);
                break;
            }
            case SQLITE_FLOAT: {
                const double v = sqlite3_column_double(r.stmt(), i);
                h = melanger(h, &v, sizeof v);
                break;
            }
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const void *v = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_column_text(r.stmt(), i))
                                                    : sqlite3_column_blob(r.stmt(), i);
                const int taille = sqlite3_column_bytes(r.stmt(), i);
                h = melanger(h, &taille, sizeof taille);
                if (v)
                    h = melanger(h, v, static_cast<std::size_t>(taille));
                break;
            }
            default:
                break;
            }
        }
        Empreinte &bloc = blocs[rowid >> kBitsDuBloc];
        ++bloc.lignes;
        bloc.somme += finir(h);
    }
    return blocs;
}

std::pair<qint64, qint64> bornesDuBloc(qint64 bloc)
{
    const qint64 de = static_cast<qint64>(static_cast<quint64>(bloc) << kBitsDuBloc);
    return {de, de + ((qint64(1) << kBitsDuBloc) - 1)};
}

// Replaces the copy's rows of the blocks by the file's: every block emptied
// first, since a row may have moved to another block on one side.
void recopierLesBlocs(Connexion &connexion, const Copie &copie, const std::set<qint64> &blocs)
{
    for (qint64 bloc : blocs) {
        const auto [de, a] = bornesDuBloc(bloc);
        connexion.executer(QStringLiteral("DELETE FROM temp.") + nomPrive(copie.table)
                               + QStringLiteral(" WHERE rowid BETWEEN ? AND ?;"),
                           {de, a});
    }
    for (qint64 bloc : blocs) {
        const auto [de, a] = bornesDuBloc(bloc);
        connexion.executer(QStringLiteral("INSERT INTO temp.") + nomPrive(copie.table) + QLatin1Char('(')
                               + copie.colonnes + QStringLiteral(") SELECT ") + copie.colonnes
                               + QStringLiteral(" FROM main.") + copie.table
                               + QStringLiteral(" WHERE rowid BETWEEN ? AND ?;"),
                           {de, a});
    }
}

std::set<qint64> blocsDifferents(const Empreintes &fichier, const Empreintes &tenues)
{
    std::set<qint64> differents;
    for (const auto &[bloc, empreinte] : fichier) {
        const auto tenue = tenues.find(bloc);
        if (tenue == tenues.end() || !(tenue->second == empreinte))
            differents.insert(bloc);
    }
    for (const auto &[bloc, empreinte] : tenues) {
        if (!fichier.contains(bloc))
            differents.insert(bloc);
    }
    return differents;
}

bool memeNombreDeLignes(Connexion &connexion, const Copie &copie)
{
    const auto lignes = connexion.lire(QStringLiteral("SELECT (SELECT COUNT(*) FROM main.") + copie.table
                                       + QStringLiteral("), (SELECT COUNT(*) FROM temp.") + nomPrive(copie.table)
                                       + QStringLiteral(");"));
    return lignes.at(0)[0].entier() == lignes.at(0)[1].entier();
}

// Brings one copy in line with the file: every block whose content differs
// from the file's is copied again. `balayer`: the file may have moved since the
// last time, its table is read again. Returns whether a block was copied.
bool synchroniser(Connexion &connexion, Copie &copie, bool balayer)
{
    const Empreintes tenues = std::move(copie.blocs);
    const Empreintes fichier = balayer ? empreintesDe(connexion, QStringLiteral("main.") + copie.table) : tenues;
    const auto lireLaCopie = [&] { return empreintesDe(connexion, QStringLiteral("temp.") + nomPrive(copie.table)); };
    std::set<qint64> aRecopier = blocsDifferents(fichier, copie.ecrite ? lireLaCopie() : tenues);
    if (!copie.ecrite)
        aRecopier.insert(copie.sales.begin(), copie.sales.end());
    recopierLesBlocs(connexion, copie, aRecopier);
    // A row deleted by a REPLACE fires no trigger: when one was, the copy
    // misses it somewhere else.
    if (!copie.ecrite && !copie.sales.empty() && !memeNombreDeLignes(connexion, copie)) {
        const std::set<qint64> encore = blocsDifferents(fichier, lireLaCopie());
        recopierLesBlocs(connexion, copie, encore);
        aRecopier.insert(encore.begin(), encore.end());
    }
    copie.blocs = fichier;
    copie.sales.clear();
    copie.ecrite = false;
    return !aRecopier.empty();
}

// Moves the copies between their private names and the file's; inside the
// caller's transaction. Other temporary triggers on the file's viewing tables
// (the mirror's counters, "ON main.profiles") are set aside meanwhile and made
// again from their own text, still temporary: after renaming a temporary
// table, SQLite checks every temporary trigger again, refuses the rename when
// one of them names the old name, and would move their table name onto the
// copy.
void renommer(Connexion &connexion, bool versLesNomsDuFichier)
{
    QString noms;
    for (const QString &t : kTablesDuVisionnage)
        noms += (noms.isEmpty() ? QStringLiteral("'") : QStringLiteral(", '")) + t + QStringLiteral("', '")
                + nomPrive(t) + QLatin1Char('\'');
    const auto voisins = connexion.lire(QStringLiteral("SELECT name, sql FROM sqlite_temp_master WHERE type = 'trigger' "
                                                       "AND tbl_name IN (")
                                        + noms + QStringLiteral(") AND name NOT GLOB 'ombre_*';"));
    for (const LigneSql &voisin : voisins)
        connexion.executer(QStringLiteral("DROP TRIGGER temp.\"")
                           + QString(voisin[0].texte()).replace(u'"', QStringLiteral("\"\""))
                           + QStringLiteral("\";"));
    for (const QString &t : kTablesDuVisionnage) {
        const QString de = versLesNomsDuFichier ? nomPrive(t) : t;
        const QString vers = versLesNomsDuFichier ? t : nomPrive(t);
        connexion.executer(QStringLiteral("ALTER TABLE temp.") + de + QStringLiteral(" RENAME TO ") + vers
                           + QLatin1Char(';'));
    }
    // SQLite keeps "CREATE TRIGGER " and the rest of the text as written: as it
    // stands it would make the trigger in the file.
    static const QString kEntete = QStringLiteral("CREATE TRIGGER ");
    for (const LigneSql &voisin : voisins) {
        QString sql = voisin[1].texte();
        if (!sql.startsWith(kEntete, Qt::CaseInsensitive))
            throw ErreurSql(1, QStringLiteral("declencheur temporaire inattendu"), sql);
        sql.replace(0, kEntete.size(), QStringLiteral("CREATE TEMP TRIGGER "));
        connexion.executer(sql + QLatin1Char(';'));
    }
}

bool copiesPresentes(Connexion &connexion)
{
    return connexion
               .valeur(QStringLiteral("SELECT COUNT(*) FROM sqlite_temp_master WHERE type = 'table' AND name = "
                                      "'ombre_etat';"))
               ->entier()
        == 1;
}

// Creates the copies, empty, under their private names, with the triggers
// that note every row written to them.
void creerLesCopies(Connexion &connexion, OmbreDeConnexion &ombre)
{
    for (const QString &sql : ddlOmbre(connexion))
        connexion.executer(sql);
    // phase: 0 bringing the copies in line (nothing noted), 1 replaying the
    // pending writes (rows noted), 2 the read (rows noted and counted).
    connexion.executer(QStringLiteral("CREATE TEMP TABLE ombre_etat(phase INTEGER NOT NULL, n INTEGER NOT NULL);"));
    connexion.executer(QStringLiteral("INSERT INTO temp.ombre_etat(phase, n) VALUES (0, 0);"));
    connexion.executer(QStringLiteral("CREATE TEMP TABLE ombre_touchees(t TEXT NOT NULL, r INTEGER NOT NULL);"));
    ombre.copies.clear();
    for (const QString &t : kTablesDuVisionnage) {
        for (const char *operation : {"INSERT", "UPDATE", "DELETE"}) {
            const QString op = QLatin1StringView(operation);
            QString notes;
            for (const char *ligne : {"NEW", "OLD"}) {
                if ((op == QLatin1StringView("INSERT") && ligne[0] == 'O')
                    || (op == QLatin1StringView("DELETE") && ligne[0] == 'N'))
                    continue;
                notes += QStringLiteral("INSERT INTO ombre_touchees(t, r) VALUES ('") + t + QStringLiteral("', ")
                         + QLatin1StringView(ligne) + QStringLiteral(".rowid); ");
            }
            connexion.executer(QStringLiteral("CREATE TEMP TRIGGER ombre_") + t + QLatin1Char('_') + op.toLower()
                               + QStringLiteral(" AFTER ") + op + QStringLiteral(" ON ") + t
                               + QStringLiteral(" WHEN (SELECT phase FROM ombre_etat) > 0 BEGIN ") + notes
                               + QStringLiteral("UPDATE ombre_etat SET n = n + 1 WHERE phase = 2; END;"));
        }
        Copie copie{.table = t, .colonnes = QStringLiteral("rowid")};
        for (const LigneSql &colonne : connexion.lire(QStringLiteral("SELECT name FROM pragma_table_info(?, 'main');"), {t}))
            copie.colonnes += QStringLiteral(", \"") + colonne[0].texte() + QLatin1Char('"');
        ombre.copies.push_back(std::move(copie));
    }
    renommer(connexion, false);
}

qint64 versionDesDonnees(Connexion &connexion)
{
    return connexion.valeur(QStringLiteral("PRAGMA data_version;"))->entier();
}

// Sets the copies up under the file's names with the pending writes replayed;
// inside the caller's transaction.
void preparerLaLecture(Connexion &connexion, OmbreDeConnexion &ombre, const std::vector<const GesteDiffere *> &aRejouer,
                       const QString &seance)
{
    const qint64 marque = poseJusqua(connexion, seance);
    bool balayer = false;
    if (!ombre.prete || !copiesPresentes(connexion)) {
        ombre.prete = false;
        creerLesCopies(connexion, ombre);
        balayer = true;
    }
    // Read inside the transaction: the snapshot the copies are brought to.
    const qint64 version = versionDesDonnees(connexion);
    if (version != ombre.versionDesDonnees || sqlite3_total_changes64(connexion.brut()) != ombre.changements)
        balayer = true;
    ombre.versionDesDonnees = version;
    bool parentRecopie = false;
    for (Copie &copie : ombre.copies) {
        // Copying a profile again deletes its rows first: the copies' cascade
        // may have emptied the same profile's rows of the other copies.
        if (parentRecopie)
            copie.ecrite = true;
        const bool recopie = synchroniser(connexion, copie, balayer);
        if (copie.table == QLatin1StringView("profiles"))
            parentRecopie = recopie;
    }
    renommer(connexion, true);
    connexion.executer(QStringLiteral("UPDATE temp.ombre_etat SET phase = 1, n = 0;"));
    for (const GesteDiffere *geste : aRejouer) {
        // Already applied: the copied rows hold it.
        if (geste->numero <= marque)
            continue;
        connexion.executer(QStringLiteral("SAVEPOINT ombre;"));
        try {
            for (const EcritureSql &e : geste->ecritures)
                connexion.executer(e.sql, e.parametres);
        } catch (const ErreurSql &) {
            // The copies refuse it as the file would: the read sees the
            // state without it.
            connexion.executer(QStringLiteral("ROLLBACK TO ombre;"));
        }
        connexion.executer(QStringLiteral("RELEASE ombre;"));
    }
    // Counted from here on: the read's own writes.
    connexion.executer(QStringLiteral("UPDATE temp.ombre_etat SET phase = 2, n = 0;"));
}

// After the read: the copies go back under their private names, the blocks
// written to are noted. Returns how many rows the read wrote.
qint64 rangerApresLaLecture(Connexion &connexion, OmbreDeConnexion &ombre)
{
    qint64 ecrites = 0;
    connexion.executer(QStringLiteral("BEGIN;"));
    try {
        const auto n = connexion.valeur(QStringLiteral("SELECT n FROM temp.ombre_etat;"));
        ecrites = n && n->type() == ValeurSql::Type::Entier ? n->entier() : 0;
        for (const LigneSql &ligne :
             connexion.lire(QStringLiteral("SELECT DISTINCT t, r >> ? FROM temp.ombre_touchees;"), {kBitsDuBloc})) {
            for (Copie &copie : ombre.copies) {
                if (copie.table == ligne[0].texte())
                    copie.sales.insert(ligne[1].entier());
            }
        }
        connexion.executer(QStringLiteral("DELETE FROM temp.ombre_touchees;"));
        connexion.executer(QStringLiteral("UPDATE temp.ombre_etat SET phase = 0, n = 0;"));
        renommer(connexion, false);
        connexion.executer(QStringLiteral("COMMIT;"));
    } catch (...) {
        annulerSansMasquer(connexion, QStringLiteral("ombre du carnet"));
        throw;
    }
    return ecrites;
}

} // namespace

const QStringList &ddlOmbre(Connexion &connexion)
{
    OmbreDeConnexion &ombre = ombreDe(connexion);
    if (!ombre.ddl.isEmpty())
        return ombre.ddl;

    static const QRegularExpression index(QStringLiteral("^CREATE (UNIQUE )?INDEX "));
    QStringList tables;
    QStringList indexes;
    for (const QString &table : kTablesDuVisionnage) {
        const auto lignes = connexion.lire(
            QStringLiteral("SELECT type, name, sql FROM main.sqlite_master WHERE tbl_name = ? AND sql IS NOT NULL "
                           "AND type IN ('table', 'index');"),
            {table});
        for (const LigneSql &ligne : lignes) {
            QString sql = ligne[2].texte();
            if (ligne[0].texte() == QLatin1StringView("table")) {
                const qsizetype debut = sql.indexOf(QStringLiteral("CREATE TABLE "));
                if (debut >= 0)
                    sql.replace(debut, 13, QStringLiteral("CREATE TEMP TABLE "));
                tables.push_back(sql);
            } else {
                const auto m = index.match(sql);
                if (m.hasMatch())
                    sql.replace(0, m.capturedLength(),
                                QStringLiteral("CREATE ") + m.captured(1) + QStringLiteral("INDEX temp."));
                indexes.push_back(sql);
            }
        }
    }
    ombre.ddl = tables + indexes;
    return ombre.ddl;
}

void jeterLOmbre(Connexion &connexion)
{
    OmbreDeConnexion &ombre = ombreDe(connexion);
    ombre.prete = false;
    ombre.copies.clear();
    for (auto t = kTablesDuVisionnage.crbegin(); t != kTablesDuVisionnage.crend(); ++t) {
        connexion.executer(QStringLiteral("DROP TABLE IF EXISTS temp.") + *t + QLatin1Char(';'));
        connexion.executer(QStringLiteral("DROP TABLE IF EXISTS temp.") + nomPrive(*t) + QLatin1Char(';'));
    }
    connexion.executer(QStringLiteral("DROP TABLE IF EXISTS temp.ombre_etat;"));
    connexion.executer(QStringLiteral("DROP TABLE IF EXISTS temp.ombre_touchees;"));
}

void lireSousLeCarnet(Connexion &connexion, const std::vector<GesteDiffere> &enAttente, const QString &seance,
                      const std::function<void()> &lire, const QString &libelle)
{
    std::vector<const GesteDiffere *> aRejouer;
    for (const GesteDiffere &geste : enAttente) {
        if (rejouable(geste))
            aRejouer.push_back(&geste);
    }
    if (aRejouer.empty()) {
        lire();
        return;
    }

    OmbreDeConnexion &ombre = ombreDe(connexion);
    try {
        connexion.executer(QStringLiteral("BEGIN;"));
        try {
            preparerLaLecture(connexion, ombre, aRejouer, seance);
            connexion.executer(QStringLiteral("COMMIT;"));
        } catch (...) {
            annulerSansMasquer(connexion, QStringLiteral("ombre du carnet"));
            throw;
        }
        ombre.prete = true;
    } catch (...) {
        try {
            jeterLOmbre(connexion);
        } catch (...) {
            // The set-up's failure is the one to pass on.
        }
        throw;
    }

    const qint64 avantLaLecture = sqlite3_total_changes64(connexion.brut());
    std::exception_ptr echecDeLaLecture;
    try {
        lire();
    } catch (...) {
        echecDeLaLecture = std::current_exception();
    }
    // A read that wrote anything may have moved the file's viewing rows: the
    // next read compares every block.
    const bool lectureSansEcriture = sqlite3_total_changes64(connexion.brut()) == avantLaLecture;
    // The read's own failure comes first; then the put-away's.
    std::exception_ptr echec = echecDeLaLecture;
    qint64 ecrites = 0;
    try {
        ecrites = rangerApresLaLecture(connexion, ombre);
        ombre.changements = lectureSansEcriture ? sqlite3_total_changes64(connexion.brut()) : -1;
    } catch (...) {
        if (!echec)
            echec = std::current_exception();
        try {
            jeterLOmbre(connexion);
        } catch (...) {
            // The first failure is the one to pass on.
        }
    }
    if (ecrites != 0)
        torvJournal(QStringLiteral("geste: la demande ") + libelle
                    + QStringLiteral(" a ECRIT pendant une lecture sous le carnet (") + QString::number(ecrites)
                    + QStringLiteral(" ligne(s)) - ce qui touchait le visionnage est perdu"));
    if (echec)
        std::rethrow_exception(echec);
}

} // namespace quelso
