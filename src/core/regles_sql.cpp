/*
 * Exposes text rules to SQL: three one-argument SQLite functions hand their argument to C++ code
 * and give back its result. Two of them load their rule from a process-wide atomic pointer at each
 * call, so a newly installed rule also reaches connections registered earlier; the third goes
 * through a per-thread memory of label results. The C++ entry points that apply a rule directly
 * load the same pointers, so a writer and a query get the same answer from the same installed
 * rule.
 */
#include "core/regles_sql.h"

#include "core/marques_de_version.h"
#include "core/sql.h"

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quelso {

namespace {

std::atomic<RegleDePliage> g_pliage{&pliageProvisoire};
std::atomic<RegleDeSaga> g_saga{&sagaProvisoire};

QString texteDe(sqlite3_value *valeur)
{
    // The text must be asked for before the size: this call may convert the value to UTF-8, and
    // sqlite3_value_bytes then gives the length of that converted form.
    const auto *octets = reinterpret_cast<const char *>(sqlite3_value_text(valeur));
    return QString::fromUtf8(octets, sqlite3_value_bytes(valeur));
}

void rendreTexte(sqlite3_context *ctx, const QString &texte)
{
    const QByteArray utf8 = texte.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because utf8 is destroyed when this
    // function returns.
    sqlite3_result_text64(ctx, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

void fonctionFold(sqlite3_context *ctx, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) != SQLITE_TEXT) {
        sqlite3_result_value(ctx, args[0]);
        return;
    }
    // SQLite is C code, so an exception must not travel through its frames; it becomes an SQL
    // error of the running statement instead.
    try {
        rendreTexte(ctx, g_pliage.load(std::memory_order_acquire)(texteDe(args[0])));
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

void fonctionSaga(sqlite3_context *ctx, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) != SQLITE_TEXT) {
        sqlite3_result_null(ctx);
        return;
    }
    try {
        const auto cle = g_saga.load(std::memory_order_acquire)(texteDe(args[0]));
        if (cle)
            rendreTexte(ctx, *cle);
        else
            sqlite3_result_null(ctx);
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// The transparent hash, paired with std::equal_to<>, lets find() take a string_view, so a label
// already known costs no std::string allocation.
struct HachageDeTexte {
    using is_transparent = void;
    size_t operator()(std::string_view t) const { return std::hash<std::string_view>{}(t); }
};

// The class bits of a label, remembered per thread: a catalogue holds a few
// hundred distinct labels over hundreds of thousands of rows, and the checks
// of the cross tables ask for one row's label once per class.
int classesMemorisees(const char *octets, size_t taille)
{
    constexpr size_t kLabelsRetenus = 4096;
    thread_local std::unordered_map<std::string, int, HachageDeTexte, std::equal_to<>> memoire;
    const std::string_view label(octets, taille);
    if (const auto trouve = memoire.find(label); trouve != memoire.end())
        return trouve->second;
    // Emptying the whole map at the limit bounds the memory of each thread; the labels still in
    // use are simply computed again.
    if (memoire.size() >= kLabelsRetenus)
        memoire.clear();
    const int bits = marques::classesDeVersion(octets, taille);
    memoire.emplace(label, bits);
    return bits;
}

void fonctionClasses(sqlite3_context *ctx, int, sqlite3_value **args)
{
    // NULL is recognised by its type and passed on as a null pointer, which keeps it distinct from
    // an empty text, passed as "" with size 0.
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, marques::classesDeVersion(nullptr, 0));
        return;
    }
    const auto *octets = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
    const int taille = sqlite3_value_bytes(args[0]);
    sqlite3_result_int(ctx, classesMemorisees(octets ? octets : "", static_cast<size_t>(taille)));
}

void enregistrer(Connexion &connexion, const char *nom, void (*fonction)(sqlite3_context *, int, sqlite3_value **))
{
    // Direct only: a function of ours inside a view, trigger or index of the
    // file would make the file unreadable to any tool that lacks it.
    const int rc = sqlite3_create_function_v2(connexion.brut(), nom, 1,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                              fonction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        leverErreurSql(connexion.brut(), rc);
}

} // namespace

void poserReglesSql(RegleDePliage pliage, RegleDeSaga saga)
{
    // The release store pairs with the acquire load of the readers, which may run on other
    // threads.
    g_pliage.store(pliage ? pliage : &pliageProvisoire, std::memory_order_release);
    g_saga.store(saga ? saga : &sagaProvisoire, std::memory_order_release);
}

QString plierSelonLaRegle(const QString &texte) { return g_pliage.load(std::memory_order_acquire)(texte); }

std::optional<QString> sagaSelonLaRegle(const QString &titre) { return g_saga.load(std::memory_order_acquire)(titre); }

void enregistrerTorvFold(Connexion &connexion) { enregistrer(connexion, "torv_fold", &fonctionFold); }

void enregistrerTorvSaga(Connexion &connexion) { enregistrer(connexion, "torv_saga", &fonctionSaga); }

void enregistrerTorvClasses(Connexion &connexion) { enregistrer(connexion, "torv_classes", &fonctionClasses); }

void enregistrerFonctionsSql(Connexion &connexion)
{
    enregistrerTorvFold(connexion);
    enregistrerTorvSaga(connexion);
    enregistrerTorvClasses(connexion);
}

QString pliageProvisoire(const QString &texte)
{
    // Decomposition splits a letter from its accents, so that dropping the non-spacing marks
    // leaves the base letter: "Été" becomes E, U+0301, t, e, U+0301, then "Ete", then "ete".
    const QString decompose = texte.normalized(QString::NormalizationForm_D);
    QString sortie;
    sortie.reserve(decompose.size());
    for (const QChar c : decompose) {
        if (c.category() != QChar::Mark_NonSpacing)
            sortie.append(c);
    }
    return sortie.toLower();
}

std::optional<QString> sagaProvisoire(const QString &) { return std::nullopt; }

} // namespace quelso
