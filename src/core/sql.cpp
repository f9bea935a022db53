/*
 * Wraps SQLite's C interface in owning C++ types that report failures as exceptions. A connection
 * compiles text into an Instruction, which binds parameters, steps through the results and copies
 * them into rows that no longer depend on the statement. Typed values check their stored type when
 * read. Waiting for a locked database goes through one busy handler, whose limit is set per
 * connection and whose calls feed a counter shared by the whole process. Connections are opened
 * without SQLite's own mutex, so one connection must not be used by two threads at once.
 */
#include "core/sql.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace quelso {

namespace {

QString messageDe(sqlite3 *base, int code)
{
    // SQLite owns the message buffer and may overwrite it at the next call on the connection,
    // hence the immediate copy into a QString. Without a connection, only the generic text for the
    // code is available.
    if (base)
        return QString::fromUtf8(sqlite3_errmsg(base));
    return QString::fromUtf8(sqlite3_errstr(code));
}

int codeEtenduDe(sqlite3 *base, int code)
{
    // The connection's extended code describes the last failure on it; prefer
    // it when it refines the code we were handed.
    if (base) {
        // The low byte of an extended code is its primary code: 261 & 0xff is 5, so 261 refines a
        // plain SQLITE_BUSY (5). If the low bytes differ, the connection is describing another
        // failure and the given code is kept.
        const int etendu = sqlite3_extended_errcode(base);
        if ((etendu & 0xff) == (code & 0xff))
            return etendu;
    }
    return code;
}

// Being noreturn lets the typed accessors end on this call without returning a value.
[[noreturn]] void mauvaisType(const char *attendu)
{
    throw Erreur(QStringLiteral("valeur SQL lue comme ") + QLatin1StringView(attendu)
                 + QStringLiteral(" mais stockee autrement"));
}

} // namespace

ErreurSql::ErreurSql(int codeEtendu, const QString &message, const QString &sql)
    : Erreur(message + QStringLiteral(" (code ") + QString::number(codeEtendu) + QLatin1Char(')')),
      code_(codeEtendu), messageSqlite_(message), sql_(sql)
{
}

void leverErreurSql(sqlite3 *base, int code, const QString &sql)
{
    throw ErreurSql(codeEtenduDe(base, code), messageDe(base, code), sql);
}

void executerSansLigne(sqlite3 *base, sqlite3_stmt *s, const QString &sql)
{
    const int rc = sqlite3_step(s);
    // Reset comes before the check so that the statement is reusable even when this throws.
    // Anything but SQLITE_DONE counts as a failure, a returned row included.
    sqlite3_reset(s);
    if (rc != SQLITE_DONE)
        leverErreurSql(base, rc, sql);
}

// ---- ValeurSql -------------------------------------------------------------

qint64 ValeurSql::entier() const
{
    if (const auto *v = std::get_if<qint64>(&v_))
        return *v;
    mauvaisType("entier");
}

double ValeurSql::reel() const
{
    if (const auto *v = std::get_if<double>(&v_))
        return *v;
    mauvaisType("reel");
}

const QString &ValeurSql::texte() const
{
    if (const auto *v = std::get_if<QString>(&v_))
        return *v;
    mauvaisType("texte");
}

const QByteArray &ValeurSql::blob() const
{
    if (const auto *v = std::get_if<QByteArray>(&v_))
        return *v;
    mauvaisType("blob");
}

std::optional<qint64> ValeurSql::entierOuRien() const
{
    if (estNul())
        return std::nullopt;
    return entier();
}

qint64 ValeurSql::entierSouple() const
{
    // Never throws on a type mismatch: a real loses its fraction (3.9 gives 3), text that is not
    // wholly a number gives 0 ("12a"), and null and blob give 0 as well.
    switch (type()) {
    case Type::Entier:
        return entier();
    case Type::Reel:
        return static_cast<qint64>(reel());
    case Type::Texte:
        return texte().toLongLong();
    default:
        return 0;
    }
}

std::optional<double> ValeurSql::reelOuRien() const
{
    if (estNul())
        return std::nullopt;
    return reel();
}

std::optional<QString> ValeurSql::texteOuRien() const
{
    if (estNul())
        return std::nullopt;
    return texte();
}

// ---- LigneSql --------------------------------------------------------------

LigneSql::LigneSql(std::shared_ptr<const QStringList> colonnes, std::vector<ValeurSql> valeurs)
    : colonnes_(std::move(colonnes)), valeurs_(std::move(valeurs))
{
}

const ValeurSql &LigneSql::operator[](int index) const
{
    if (index < 0 || index >= nombreDeColonnes())
        throw Erreur(QStringLiteral("colonne ") + QString::number(index) + QStringLiteral(" hors du resultat"));
    return valeurs_[static_cast<size_t>(index)];
}

const ValeurSql &LigneSql::valeur(const QString &nom) const
{
    // The match is exact, case included, and the first column wins when a result has two of the
    // same name.
    const qsizetype i = colonnes_->indexOf(nom);
    if (i < 0)
        throw Erreur(QStringLiteral("colonne ") + nom + QStringLiteral(" absente du resultat"));
    return valeurs_[static_cast<size_t>(i)];
}

void LigneSql::poser(const QString &nom, ValeurSql valeur)
{
    const qsizetype i = colonnes_->indexOf(nom);
    if (i < 0)
        throw Erreur(QStringLiteral("colonne ") + nom + QStringLiteral(" absente du resultat"));
    valeurs_[static_cast<size_t>(i)] = std::move(valeur);
}

ValeurSql LigneSql::valeur(QStringView nom) const
{
    // Unlike the QString overload, a missing column is no error here: the caller gets the same
    // empty value that a SQL NULL produces, and cannot tell the two apart.
    for (qsizetype i = 0; i < colonnes_->size(); ++i)
        if (colonnes_->at(i) == nom)
            return valeurs_[static_cast<size_t>(i)];
    return {};
}

// ---- Instruction -----------------------------------------------------------

Instruction::Instruction(sqlite3 *base, sqlite3_stmt *stmt, QString sql)
    : base_(base), stmt_(stmt), sql_(std::move(sql))
{
}

Instruction::~Instruction()
{
    if (stmt_)
        sqlite3_finalize(stmt_);
}

Instruction::Instruction(Instruction &&autre) noexcept
    : base_(autre.base_), stmt_(autre.stmt_), sql_(std::move(autre.sql_)), colonnes_(std::move(autre.colonnes_)),
      suivi_(std::move(autre.suivi_))
{
    // The source must let go of the statement, or both destructors would finalize it.
    autre.stmt_ = nullptr;
}

Instruction &Instruction::operator=(Instruction &&autre) noexcept
{
    if (this != &autre) {
        // The statement held so far is finalized before its pointer is overwritten; otherwise it
        // would leak and keep a closed connection from really going away.
        if (stmt_)
            sqlite3_finalize(stmt_);
        base_ = autre.base_;
        stmt_ = autre.stmt_;
        sql_ = std::move(autre.sql_);
        colonnes_ = std::move(autre.colonnes_);
        suivi_ = std::move(autre.suivi_);
        autre.stmt_ = nullptr;
    }
    return *this;
}

void Instruction::echec(int code) const { leverErreurSql(base_, code, sql_); }

void Instruction::lier(int position, const ValeurSql &valeur)
{
    int rc = SQLITE_OK;
    switch (valeur.type()) {
    case ValeurSql::Type::Nul:
        rc = sqlite3_bind_null(stmt_, position);
        break;
    case ValeurSql::Type::Entier:
        rc = sqlite3_bind_int64(stmt_, position, valeur.entier());
        break;
    case ValeurSql::Type::Reel:
        rc = sqlite3_bind_double(stmt_, position, valeur.reel());
        break;
    case ValeurSql::Type::Texte: {
        // The UTF-8 copy dies at the end of this case, while SQLite reads the value later, during
        // the steps. SQLITE_TRANSIENT makes SQLite take its own copy at once.
        const QByteArray utf8 = valeur.texte().toUtf8();
        rc = sqlite3_bind_text64(stmt_, position, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case ValeurSql::Type::Blob: {
        const QByteArray &b = valeur.blob();
        rc = sqlite3_bind_blob64(stmt_, position, b.constData(), static_cast<sqlite3_uint64>(b.size()),
                                 SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK)
        echec(rc);
}

void Instruction::lier(const Parametres &parametres)
{
    // SQLite treats an unbound parameter as NULL without complaint, so a count mismatch is refused
    // before anything is bound. The count is the highest parameter index: "?1" used twice expects
    // one value.
    const int attendus = sqlite3_bind_parameter_count(stmt_);
    if (static_cast<int>(parametres.size()) != attendus)
        throw ErreurSql(SQLITE_RANGE,
                        QString::number(parametres.size()) + QStringLiteral(" parametre(s) pour ")
                            + QString::number(attendus) + QStringLiteral(" attendu(s)"),
                        sql_);
    // SQLite numbers parameters from 1, the vector from 0.
    for (size_t i = 0; i < parametres.size(); ++i)
        lier(static_cast<int>(i) + 1, parametres[i]);
}

bool Instruction::pas()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Leave the statement reusable; the failure is already captured by rc and
    // the connection's message, which reset does not clear.
    const QString message = messageDe(base_, rc);
    const int code = codeEtenduDe(base_, rc);
    sqlite3_reset(stmt_);
    throw ErreurSql(code, message, sql_);
}

ValeurSql Instruction::colonne(int index) const
{
    // The type is asked before any value is fetched, because fetching may convert the column and
    // leave its type undefined.
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
        return ValeurSql(static_cast<qint64>(sqlite3_column_int64(stmt_, index)));
    case SQLITE_FLOAT:
        return ValeurSql(sqlite3_column_double(stmt_, index));
    case SQLITE_TEXT: {
        // The text is fetched in its own statement, before its byte count: the fetch may convert
        // the value, and the count must describe the converted form.
        const auto *texte = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, index));
        return ValeurSql(QString::fromUtf8(texte, sqlite3_column_bytes(stmt_, index)));
    }
    case SQLITE_BLOB: {
        // SQLite returns a null pointer for a zero-length blob; with a count of 0 that makes an
        // empty array, still typed as a blob and not as NULL.
        const auto *octets = static_cast<const char *>(sqlite3_column_blob(stmt_, index));
        return ValeurSql(QByteArray(octets, sqlite3_column_bytes(stmt_, index)));
    }
    default:
        return ValeurSql();
    }
}

std::shared_ptr<const QStringList> Instruction::colonnes() const
{
    // Names are read once per statement and then shared by its rows through the pointer, so a
    // large result does not carry a copy of them per row.
    if (!colonnes_) {
        QStringList noms;
        const int n = sqlite3_column_count(stmt_);
        noms.reserve(n);
        for (int i = 0; i < n; ++i)
            noms << QString::fromUtf8(sqlite3_column_name(stmt_, i));
        colonnes_ = std::make_shared<const QStringList>(std::move(noms));
    }
    return colonnes_;
}

LigneSql Instruction::ligne() const
{
    // Meaningful only after pas() has returned true and before the next step or reset.
    const int n = sqlite3_column_count(stmt_);
    std::vector<ValeurSql> valeurs;
    valeurs.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        valeurs.push_back(colonne(i));
    return LigneSql(colonnes(), std::move(valeurs));
}

void Instruction::reinitialiser(bool effacerLesParametres)
{
    // A reset alone keeps the bound values. Its return code is ignored because it merely repeats
    // the failure of the last step, which pas() has already thrown.
    sqlite3_reset(stmt_);
    if (effacerLesParametres)
        sqlite3_clear_bindings(stmt_);
}

std::vector<LigneSql> Instruction::tout(const Parametres &parametres)
{
    if (!suivi_)
        return toutDirect(parametres);
    std::vector<LigneSql> lignes;
    // The rows come back through the captured reference, so the result stays empty unless suivi_
    // runs the execution. The tracked path and the direct one share toutDirect, and so give the
    // same rows.
    auto execution = [&] { lignes = toutDirect(parametres); };
    suivi_->executer(sql_, parametres, SuiviDesInstructions::Execution(execution));
    return lignes;
}

void Instruction::executer(const Parametres &parametres)
{
    if (!suivi_)
        return executerDirect(parametres);
    auto execution = [&] { executerDirect(parametres); };
    suivi_->executer(sql_, parametres, SuiviDesInstructions::Execution(execution));
}

std::vector<LigneSql> Instruction::toutDirect(const Parametres &parametres)
{
    // Binding to a statement that is still mid-run is an error in SQLite, so any earlier run is
    // ended first.
    reinitialiser();
    lier(parametres);
    std::vector<LigneSql> lignes;
    while (pas())
        lignes.push_back(ligne());
    sqlite3_reset(stmt_);
    return lignes;
}

void Instruction::executerDirect(const Parametres &parametres)
{
    reinitialiser();
    lier(parametres);
    // Rows are discarded, but stepping goes on to the end: a single step would stop a query at its
    // first row.
    while (pas()) {
    }
    sqlite3_reset(stmt_);
}

// ---- Waiting for the lock ---------------------------------------------------

namespace {

std::atomic<quint64> g_demandesDuVerrou{0};

// The wait each connection was given, by handle: SQLite keeps the handler's
// argument but cannot give it back.
struct Attentes {
    std::mutex verrou;
    std::unordered_map<sqlite3 *, int> parBase;
};
Attentes &attentes()
{
    // Built on first use, with initialization that the language makes thread-safe.
    static Attentes a;
    return a;
}

// SQLite's own schedule (its default handler's): short retries first, then
// every 100 ms, until the wait is spent.
int attendreLeVerrou(void *argument, int essais)
{
    g_demandesDuVerrou.fetch_add(1, std::memory_order_relaxed);
    static constexpr int kDelais[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    static constexpr int kTotaux[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
    constexpr int kPas = int(std::size(kDelais));
    // The pointer argument carries the limit in milliseconds itself, not an address; null
    // therefore means 0.
    const int limite = int(reinterpret_cast<std::intptr_t>(argument));
    int delai = 0;
    int deja = 0;
    // kTotaux[i] is the sum of the delays before try i, so both tables must change together. Past
    // the table, each try adds 100 ms: try 13 has already waited 228 + 100 * 2 = 428 ms.
    if (essais < kPas) {
        delai = kDelais[essais];
        deja = kTotaux[essais];
    } else {
        delai = kDelais[kPas - 1];
        deja = kTotaux[kPas - 1] + delai * (essais - (kPas - 1));
    }
    // The last sleep is cut to what remains. With a limit of 250, try 11 has waited 228 and sleeps
    // 22; try 12 then finds nothing left and returns 0, which makes SQLite report SQLITE_BUSY. A
    // limit of 0 gives up at the first try, after counting it.
    if (deja + delai > limite) {
        delai = limite - deja;
        if (delai <= 0)
            return 0;
    }
    sqlite3_sleep(delai);
    return 1;
}

void oublierLAttente(sqlite3 *base)
{
    Attentes &a = attentes();
    const std::lock_guard garde(a.verrou);
    // A later connection may be allocated at the same address and would otherwise inherit this
    // wait.
    a.parBase.erase(base);
}

} // namespace

void poserAttenteDeVerrou(Connexion &connexion, int ms)
{
    sqlite3 *base = connexion.brut();
    ms = std::max(0, ms);
    {
        Attentes &a = attentes();
        const std::lock_guard garde(a.verrou);
        a.parBase[base] = ms;
    }
    const int rc = sqlite3_busy_handler(base, &attendreLeVerrou, reinterpret_cast<void *>(std::intptr_t(ms)));
    if (rc != SQLITE_OK)
        leverErreurSql(base, rc, QStringLiteral("attente de verrou"));
}

int attenteDeVerrou(Connexion &connexion)
{
    sqlite3 *base = connexion.brut();
    // A wait set by the pragma since replaced ours (installing ours sets the
    // pragma's value to 0).
    const std::optional<ValeurSql> v = connexion.valeur(QStringLiteral("PRAGMA busy_timeout;"));
    if (v && v->entierOuRien().value_or(0) > 0)
        return int(*v->entierOuRien());
    Attentes &a = attentes();
    const std::lock_guard garde(a.verrou);
    const auto it = a.parBase.find(base);
    return it == a.parBase.end() ? 0 : it->second;
}

quint64 demandesDuVerrou() { return g_demandesDuVerrou.load(std::memory_order_relaxed); }

void signalerDemandeDuVerrou() { g_demandesDuVerrou.fetch_add(1, std::memory_order_relaxed); }

// ---- Connexion -------------------------------------------------------------

std::optional<ValeurSql> Connexion::valeur(const QString &sql, const Parametres &parametres)
{
    auto lignes = lire(sql, parametres);
    // No row gives nullopt, whereas a row holding SQL NULL gives a value that is null. The query
    // runs to its end even though only its first row is used.
    if (lignes.empty() || lignes.front().nombreDeColonnes() == 0)
        return std::nullopt;
    return lignes.front()[0];
}

std::unique_ptr<ConnexionSqlite> ConnexionSqlite::ouvrir(const QString &chemin, Mode mode)
{
    sqlite3 *base = nullptr;
    // With SQLITE_OPEN_EXRESCODE, calls return extended codes, so a comparison with a primary code
    // needs the low byte alone.
    int drapeaux = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    switch (mode) {
    case Mode::LectureEcriture:
        drapeaux |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case Mode::Existant:
        drapeaux |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::Lecture:
        drapeaux |= SQLITE_OPEN_READONLY;
        break;
    }
    const int rc = sqlite3_open_v2(chemin.toUtf8().constData(), &base, drapeaux, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed.
        // Both message and code are read before that; closing a null handle does nothing.
        const QString message = messageDe(base, rc);
        const int code = base ? sqlite3_extended_errcode(base) : rc;
        sqlite3_close_v2(base);
        throw ErreurSql(code, message + QStringLiteral(" : ") + chemin);
    }
    sqlite3_extended_result_codes(base, 1);
    // No wait until one is set, as SQLite's own default; a statement that
    // meets the lock held is still counted as asking for it.
    sqlite3_busy_handler(base, &attendreLeVerrou, nullptr);
    return std::unique_ptr<ConnexionSqlite>(new ConnexionSqlite(base));
}

ConnexionSqlite::~ConnexionSqlite()
{
    // Done while the handle is still open, so its address cannot yet belong to a new connection
    // whose entry would be erased.
    oublierLAttente(base_);
    // close_v2 defers the close until every statement still alive is finalized.
    sqlite3_close_v2(base_);
}

void ConnexionSqlite::executer(const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    const char *debut = utf8.constData();
    const char *fin = debut + utf8.size();
    // Compiles and runs one statement per turn, with suite pointing just past it. Statements are
    // compiled only when reached, so the second can use a table the first creates. If one fails,
    // the earlier ones stay done unless the caller opened a transaction.
    while (debut < fin) {
        sqlite3_stmt *stmt = nullptr;
        const char *suite = nullptr;
        const int rc = sqlite3_prepare_v2(base_, debut, static_cast<int>(fin - debut), &stmt, &suite);
        if (rc != SQLITE_OK)
            leverErreurSql(base_, rc, sql);
        debut = suite;
        if (!stmt)
            continue; // blank or comment between statements
        // Takes ownership of stmt, so it is finalized even when a step throws.
        Instruction instruction(base_, stmt, sql);
        while (instruction.pas()) {
        }
    }
}

Instruction ConnexionSqlite::preparer(const QString &sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    // Only the first statement of the text is compiled, since no tail pointer is requested. Blank
    // or comment-only text compiles to a null statement, refused below.
    const int rc = sqlite3_prepare_v2(base_, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        leverErreurSql(base_, rc, sql);
    if (!stmt)
        throw ErreurSql(SQLITE_MISUSE, QStringLiteral("instruction vide"), sql);
    return Instruction(base_, stmt, sql);
}

void ConnexionSqlite::executer(const QString &sql, const Parametres &parametres)
{
    preparer(sql).executer(parametres);
}

std::vector<LigneSql> ConnexionSqlite::lire(const QString &sql, const Parametres &parametres)
{
    return preparer(sql).tout(parametres);
}

bool ConnexionSqlite::autocommit() const { return sqlite3_get_autocommit(base_) != 0; }

qint64 ConnexionSqlite::dernierIdInsere() const { return sqlite3_last_insert_rowid(base_); }

qint64 ConnexionSqlite::changements() const { return sqlite3_changes64(base_); }

void garderLeJournalWal(Connexion &connexion, bool garder)
{
    // SQLite takes the address of an int here: 1 keeps the WAL files on disk after the last
    // connection closes, 0 lets them be deleted.
    int valeur = garder ? 1 : 0;
    sqlite3_file_control(connexion.brut(), "main", SQLITE_FCNTL_PERSIST_WAL, &valeur);
}

// ---- schema helpers --------------------------------------------------------

QStringList colonnesDe(Connexion &connexion, const QString &table)
{
    QStringList noms;
    for (const auto &l : connexion.lire(QStringLiteral("SELECT name FROM pragma_table_info(?);"), {table}))
        noms << l[0].texte();
    return noms;
}

bool existeDansLeSchema(Connexion &connexion, const QString &nom)
{
    // Matches tables, indexes, views and triggers alike, by exact name including case.
    return !connexion.lire(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ?;"), {nom}).empty();
}

} // namespace quelso
