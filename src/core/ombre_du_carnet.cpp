#include "core/ombre_du_carnet.h"

#include "core/db.h"
#include "core/journal.h"
#include "core/pose_du_carnet.h"

#include <QHash>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cstring>
#include <limits>
#include <exception>
#include <map>
#include <set>

namespace quelso {

namespace {

const QStringList kTablesDuVisionnage = {QStringLiteral("profiles"), QStringLiteral("watch"),
                                          QStringLiteral("favorites"), QStringLiteral("sync_tombes")};

// Rows are compared by blocks of 1024 rowids.
constexpr int kBitsDuBloc = 10;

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
// copied from the file, and the blocks written to since (replayed writes, the
// read's own), which no longer match that.
struct Copie {
    QString table;
    QString colonnes; // "rowid, a, b, ...", the order of both sides of a copy
    Empreintes blocs;
    std::set<qint64> sales;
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

quint64 melanger(quint64 h, const void *octets, std::size_t taille)
{
    const auto *p = static_cast<const unsigned char *>(octets);
    for (std::size_t i = 0; i < taille; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ULL;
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

// The blocks of the file's table `table` between rowids `de` and `a`.
Empreintes empreintesDuFichier(Connexion &connexion, const QString &table, qint64 de, qint64 a)
{
    RequeteBrute r(connexion.brut(), QStringLiteral("SELECT rowid, * FROM main.") + table
                                         + QStringLiteral(" WHERE rowid BETWEEN ?1 AND ?2;"));
    sqlite3_bind_int64(r.stmt(), 1, de);
    sqlite3_bind_int64(r.stmt(), 2, a);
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

void recopierLeBloc(Connexion &connexion, const Copie &copie, qint64 bloc)
{
    const auto [de, a] = bornesDuBloc(bloc);
    connexion.executer(QStringLiteral("DELETE FROM temp.") + nomPrive(copie.table)
                           + QStringLiteral(" WHERE rowid BETWEEN ? AND ?;"),
                       {de, a});
    connexion.executer(QStringLiteral("INSERT INTO temp.") + nomPrive(copie.table) + QLatin1Char('(') + copie.colonnes
                           + QStringLiteral(") SELECT ") + copie.colonnes + QStringLiteral(" FROM main.") + copie.table
                           + QStringLiteral(" WHERE rowid BETWEEN ? AND ?;"),
                       {de, a});
}

// Brings one copy in line with the file: every block whose content differs
// (`balayer`: the whole file table is compared) or that was written to.
// Returns whether a block was copied again.
bool synchroniser(Connexion &connexion, Copie &copie, bool balayer)
{
    std::set<qint64> aRecopier;
    Empreintes fichier;
    if (balayer) {
        fichier = empreintesDuFichier(connexion, copie.table, std::numeric_limits<qint64>::min(),
                                      std::numeric_limits<qint64>::max());
        for (const auto &[bloc, empreinte] : fichier) {
            const auto connu = copie.blocs.find(bloc);
            if (connu == copie.blocs.end() || !(connu->second == empreinte))
                aRecopier.insert(bloc);
        }
        for (const auto &[bloc, empreinte] : copie.blocs) {
            if (!fichier.contains(bloc))
                aRecopier.insert(bloc);
        }
    }
    aRecopier.insert(copie.sales.begin(), copie.sales.end());
    for (qint64 bloc : aRecopier) {
        if (!balayer) {
            const auto [de, a] = bornesDuBloc(bloc);
            const Empreintes un = empreintesDuFichier(connexion, copie.table, de, a);
            if (un.empty())
                fichier.erase(bloc);
            else
                fichier[bloc] = un.begin()->second;
        }
        recopierLeBloc(connexion, copie, bloc);
        const auto e = fichier.find(bloc);
        if (e == fichier.end())
            copie.blocs.erase(bloc);
        else
            copie.blocs[bloc] = e->second;
    }
    copie.sales.clear();
    return !aRecopier.empty();
}

void renommer(Connexion &connexion, bool versLesNomsDuFichier)
{
    for (const QString &t : kTablesDuVisionnage) {
        const QString de = versLesNomsDuFichier ? nomPrive(t) : t;
        const QString vers = versLesNomsDuFichier ? t : nomPrive(t);
        connexion.executer(QStringLiteral("ALTER TABLE temp.") + de + QStringLiteral(" RENAME TO ") + vers
                           + QLatin1Char(';'));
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
    // phase: 0 copying from the file (nothing noted), 1 replaying the pending
    // writes (rows noted), 2 the read (rows noted and counted).
    connexion.executer(QStringLiteral("CREATE TEMP TABLE ombre_etat(phase INTEGER NOT NULL, n INTEGER NOT NULL);"));
    connexion.executer(QStringLiteral("INSERT INTO temp.ombre_etat(phase, n) VALUES (0, 0);"));
    connexion.executer(QStringLiteral("CREATE TEMP TABLE ombre_touchees(t TEXT NOT NULL, r INTEGER NOT NULL);"));
    ombre.copies.clear();
    for (const QString &t : kTablesDuVisionnage) {
        for (const char *operation : {"INSERT", "UPDATE", "DELETE"}) {
            const QString op = QLatin1StringView(operation);
            QString notes;
            if (op != QLatin1StringView("DELETE"))
                notes += QStringLiteral("INSERT INTO ombre_touchees(t, r) VALUES ('") + t + QStringLiteral("', NEW.rowid); ");
            if (op != QLatin1StringView("INSERT"))
                notes += QStringLiteral("INSERT INTO ombre_touchees(t, r) VALUES ('") + t + QStringLiteral("', OLD.rowid); ");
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
        // empties the same profile's rows of the other copies.
        if (parentRecopie) {
            for (const auto &[bloc, empreinte] : copie.blocs)
                copie.sales.insert(bloc);
        }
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
