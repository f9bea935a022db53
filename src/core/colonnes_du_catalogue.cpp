/*
 * Describes the columns of the vod, series, live_channels and episodes tables as compile-time
 * data, and answers questions about them: which column bears a name, which have given roles, how a
 * derived one is worked out. The accessors wrap each array in a TableDuCatalogue that points into
 * it, so the columns they hand out stay valid for the whole run. The derived rule is written
 * twice, in C++ by valeurDerivee and in SQL by expressionDerivee, and both must give the same
 * value for the same row. ajouterColonnesManquantes uses the lists and the SQL form to add to an
 * existing file the columns it lacks.
 */
#include "core/colonnes_du_catalogue.h"

#include "core/journal.h"
#include "core/regles_sql.h"
#include "core/sql.h"

#include <array>

namespace quelso {

namespace {

using R = RoleDeColonne;
using X = LectureXtream;
using L = LectureListe;
using D = RegleDerivee;

// Columns in the order of the file's tables (their creation, then each
// column as a step of the schema added it).
constexpr std::array kFilms = {
    ColonneDuCatalogue{u"id", u"INTEGER PRIMARY KEY AUTOINCREMENT", R::cle},
    ColonneDuCatalogue{u"source_id", u"INTEGER NOT NULL REFERENCES sources(id) ON DELETE CASCADE", R::cle},
    ColonneDuCatalogue{u"stream_id", u"TEXT NOT NULL", R::flux, u"stream_id", X::texte},
    ColonneDuCatalogue{u"name", u"TEXT NOT NULL", R::entree, u"name", X::nom, L::nom},
    ColonneDuCatalogue{u"clean_name", u"TEXT NOT NULL", R::entree, {}, X::nomPropre, L::nomPropre},
    ColonneDuCatalogue{u"group_key", u"TEXT NOT NULL", R::entree, {}, X::cleDeGroupe, L::cleDeGroupe},
    ColonneDuCatalogue{u"version_label", u"TEXT", R::entree, {}, X::version, L::version},
    ColonneDuCatalogue{u"year", u"INTEGER", R::entree, u"year", X::annee, L::annee},
    ColonneDuCatalogue{u"icon", u"TEXT", R::entree, u"stream_icon", X::texte, L::logo},
    ColonneDuCatalogue{u"cat_id", u"TEXT", R::entree, u"category_id", X::texte, L::groupe},
    ColonneDuCatalogue{u"rating", u"REAL", R::entree, {}, X::note},
    ColonneDuCatalogue{u"added_ts", u"INTEGER", R::entree, u"added", X::entier},
    ColonneDuCatalogue{u"container", u"TEXT", R::entree, u"container_extension", X::texte},
    ColonneDuCatalogue{u"url", u"TEXT", R::entree, {}, X::aucune, L::adresse},
    ColonneDuCatalogue{u"tmdb_id", u"INTEGER", R::autre},
    // The panel's synopsis: the film page shows it when no richer one exists.
    ColonneDuCatalogue{u"plot", u"TEXT", R::entree, u"plot", X::texte},
    ColonneDuCatalogue{u"duration_s", u"INTEGER", R::autre},
    ColonneDuCatalogue{u"name_fold", u"TEXT", R::derivee, {}, X::aucune, L::aucune, D::pliDuTitre},
    ColonneDuCatalogue{u"work_added_ts", u"INTEGER", R::nouveaute},
    ColonneDuCatalogue{u"saga_key", u"TEXT", R::derivee, {}, X::aucune, L::aucune, D::saga},
};

// Fields are positional: a line that sets only its rule must still spell out {}, X::aucune and
// L::aucune before it. cover, backdrop and plot are entreeGardee, so an import that lacks them
// keeps the stored value, whereas the films' plot is plain entree.
constexpr std::array kSeries = {
    ColonneDuCatalogue{u"id", u"INTEGER PRIMARY KEY AUTOINCREMENT", R::cle},
    ColonneDuCatalogue{u"source_id", u"INTEGER NOT NULL REFERENCES sources(id) ON DELETE CASCADE", R::cle},
    ColonneDuCatalogue{u"series_id", u"TEXT NOT NULL", R::flux, u"series_id", X::texte},
    // A playlist names its series by their display name.
    ColonneDuCatalogue{u"name", u"TEXT NOT NULL", R::entree, u"name", X::nom, L::nomPropre},
    ColonneDuCatalogue{u"clean_name", u"TEXT NOT NULL", R::entree, {}, X::nomPropre, L::nomPropre},
    ColonneDuCatalogue{u"group_key", u"TEXT NOT NULL", R::entree, {}, X::cleDeGroupe, L::cleDeGroupe},
    ColonneDuCatalogue{u"version_label", u"TEXT", R::entree, {}, X::version, L::version},
    ColonneDuCatalogue{u"year", u"INTEGER", R::entree, {}, X::anneeDuTitre, L::sansValeur},
    ColonneDuCatalogue{u"cover", u"TEXT", R::entreeGardee, u"cover", X::texte, L::logo},
    ColonneDuCatalogue{u"backdrop", u"TEXT", R::entreeGardee, u"backdrop_path", X::image},
    ColonneDuCatalogue{u"cat_id", u"TEXT", R::entree, u"category_id", X::texte, L::groupe},
    ColonneDuCatalogue{u"rating", u"REAL", R::entree, {}, X::note},
    ColonneDuCatalogue{u"added_ts", u"INTEGER", R::entree, u"last_modified", X::entier},
    ColonneDuCatalogue{u"plot", u"TEXT", R::entreeGardee, u"plot", X::texte},
    ColonneDuCatalogue{u"tmdb_id", u"INTEGER", R::autre},
    ColonneDuCatalogue{u"episodes_loaded_at", u"INTEGER", R::autre},
    ColonneDuCatalogue{u"name_fold", u"TEXT", R::derivee, {}, X::aucune, L::aucune, D::pliDuTitre},
    ColonneDuCatalogue{u"work_added_ts", u"INTEGER", R::nouveaute},
    ColonneDuCatalogue{u"saga_key", u"TEXT", R::derivee, {}, X::aucune, L::aucune, D::saga},
};

// Channels have no clean_name, so name_fold takes pliDuNom, which works from name alone;
// pliDuTitre would build SQL over a column this table does not have. archive is the one NOT NULL
// column here with a default, which is what lets it be added to an older table.
constexpr std::array kChaines = {
    ColonneDuCatalogue{u"id", u"INTEGER PRIMARY KEY AUTOINCREMENT", R::cle},
    ColonneDuCatalogue{u"source_id", u"INTEGER NOT NULL REFERENCES sources(id) ON DELETE CASCADE", R::cle},
    ColonneDuCatalogue{u"stream_id", u"TEXT NOT NULL", R::flux, u"stream_id", X::texte},
    ColonneDuCatalogue{u"name", u"TEXT NOT NULL", R::entree, u"name", X::nomDeChaine, L::nom},
    ColonneDuCatalogue{u"logo", u"TEXT", R::entree, u"stream_icon", X::texte, L::logo},
    ColonneDuCatalogue{u"cat_id", u"TEXT", R::entree, u"category_id", X::texte, L::groupe},
    ColonneDuCatalogue{u"epg_id", u"TEXT", R::entree, u"epg_channel_id", X::texte, L::guide},
    ColonneDuCatalogue{u"archive", u"INTEGER NOT NULL DEFAULT 0", R::entree, u"tv_archive_duration", X::archive,
                       L::zero},
    // A playlist's order is its numbering: lists sort by number.
    ColonneDuCatalogue{u"num", u"INTEGER", R::entree, u"num", X::entier, L::rang},
    ColonneDuCatalogue{u"url", u"TEXT", R::entree, {}, X::aucune, L::adresse},
    ColonneDuCatalogue{u"name_fold", u"TEXT", R::derivee, {}, X::aucune, L::aucune, D::pliDuNom},
    // A playlist entry's own stream options, sent with that channel's requests.
    ColonneDuCatalogue{u"user_agent", u"TEXT", R::entree, {}, X::aucune, L::agent},
    ColonneDuCatalogue{u"referrer", u"TEXT", R::entree, {}, X::aucune, L::referent},
};

// The Xtream reading stays X::aucune throughout this table. stream_id has no playlist reading
// either, yet it is NOT NULL without a default, so whoever inserts an episode must supply it. With
// no derived column, a column added later to this table starts out NULL.
constexpr std::array kEpisodes = {
    ColonneDuCatalogue{u"id", u"INTEGER PRIMARY KEY AUTOINCREMENT", R::cle},
    ColonneDuCatalogue{u"source_id", u"INTEGER NOT NULL REFERENCES sources(id) ON DELETE CASCADE", R::cle},
    ColonneDuCatalogue{u"series_pk", u"INTEGER NOT NULL REFERENCES series(id) ON DELETE CASCADE", R::cle},
    ColonneDuCatalogue{u"season", u"INTEGER NOT NULL", R::entree, {}, X::aucune, L::saison},
    ColonneDuCatalogue{u"episode", u"INTEGER NOT NULL", R::entree, {}, X::aucune, L::episode},
    ColonneDuCatalogue{u"title", u"TEXT", R::entree, {}, X::aucune, L::nom},
    ColonneDuCatalogue{u"stream_id", u"TEXT NOT NULL", R::flux},
    ColonneDuCatalogue{u"container", u"TEXT", R::autre},
    ColonneDuCatalogue{u"plot", u"TEXT", R::autre},
    ColonneDuCatalogue{u"still", u"TEXT", R::autre},
    ColonneDuCatalogue{u"duration_s", u"INTEGER", R::autre},
    ColonneDuCatalogue{u"added_ts", u"INTEGER", R::autre},
    ColonneDuCatalogue{u"url", u"TEXT", R::entree, {}, X::aucune, L::adresse},
};


// An empty list of roles matches no column, so noms({}) and avecLesRoles({}) come back empty.
bool aUnRole(const ColonneDuCatalogue &c, std::initializer_list<RoleDeColonne> roles)
{
    for (const RoleDeColonne r : roles)
        if (c.role == r)
            return true;
    return false;
}

// A column that "ALTER TABLE ... ADD COLUMN" can add: no key, nothing
// required without a default.
bool ajoutable(const ColonneDuCatalogue &c)
{
    // Tested before the declaration because the text alone would not stop "id": "INTEGER PRIMARY
    // KEY AUTOINCREMENT" holds no NOT NULL, and SQLite refuses to add a primary key column.
    if (c.role == RoleDeColonne::cle || c.role == RoleDeColonne::flux)
        return false;
    // SQLite refuses an added NOT NULL column without a default, since existing rows would have no
    // value for it. So "TEXT" and "INTEGER NOT NULL DEFAULT 0" pass and "TEXT NOT NULL" does not.
    // The search is case-sensitive: declarations must keep these words in capitals.
    return !c.declaration.contains(u"NOT NULL") || c.declaration.contains(u"DEFAULT");
}

} // namespace

// Exact, case-sensitive match. The pointer leads into the table's own array and is not the
// caller's to delete.
const ColonneDuCatalogue *TableDuCatalogue::colonne(QStringView n) const
{
    for (const ColonneDuCatalogue &c : colonnes)
        if (c.nom == n)
            return &c;
    return nullptr;
}

// The order follows the table, not the roles asked for: for the series, the derivee role gives
// name_fold, then saga_key.
QStringList TableDuCatalogue::noms(std::initializer_list<RoleDeColonne> roles) const
{
    QStringList out;
    for (const ColonneDuCatalogue &c : colonnes)
        if (aUnRole(c, roles))
            out << c.nom.toString();
    return out;
}

std::vector<const ColonneDuCatalogue *> TableDuCatalogue::avecLesRoles(std::initializer_list<RoleDeColonne> roles) const
{
    std::vector<const ColonneDuCatalogue *> out;
    // The loop variable must stay a reference: the addresses kept are those of the array's
    // elements, and a copy would leave them dangling.
    for (const ColonneDuCatalogue &c : colonnes)
        if (aUnRole(c, roles))
            out.push_back(&c);
    return out;
}

// Made at first use: other files' constants may be built from them.
const TableDuCatalogue &tableDesFilms()
{
    static const TableDuCatalogue t{u"vod", kFilms};
    return t;
}

const TableDuCatalogue &tableDesSeries()
{
    static const TableDuCatalogue t{u"series", kSeries};
    return t;
}

const TableDuCatalogue &tableDesChaines()
{
    static const TableDuCatalogue t{u"live_channels", kChaines};
    return t;
}

const TableDuCatalogue &tableDesEpisodes()
{
    static const TableDuCatalogue t{u"episodes", kEpisodes};
    return t;
}

// The span looks at a static array, so it outlives the call. Filling that array calls the four
// accessors, which builds their tables if nothing has asked for them yet.
std::span<const TableDuCatalogue *const> tablesDuCatalogue()
{
    static const std::array<const TableDuCatalogue *, 4> tables{&tableDesFilms(), &tableDesSeries(),
                                                                 &tableDesChaines(), &tableDesEpisodes()};
    return tables;
}

// Takes the display name first, while valeurDerivee takes the title first; both are QString, so a
// swap compiles and silently reverses the halves. The space is written even when one half is
// empty, as in the SQL form.
QString plieDuTitre(const QString &nomPropre, const QString &nom)
{
    return plierSelonLaRegle(nomPropre) + u' ' + plierSelonLaRegle(nom);
}

// A name without a saga gives a default-constructed value, not an empty text.
ValeurSql sagaDuTitre(const QString &nomPropre)
{
    const std::optional<QString> saga = sagaSelonLaRegle(nomPropre);
    return saga ? ValeurSql(*saga) : ValeurSql();
}

ValeurSql valeurDerivee(RegleDerivee regle, const QString &nom, const QString &nomPropre)
{
    // The switches here, in expressionDerivee and in sourcesDeLaRegle go together: a new rule
    // needs its case in all three. None has a default label, so a compiler that warns about
    // unhandled enumerators can point to the one forgotten.
    switch (regle) {
    case RegleDerivee::pliDuTitre:
        return plieDuTitre(nomPropre, nom);
    case RegleDerivee::pliDuNom:
        return plierSelonLaRegle(nom);
    case RegleDerivee::saga:
        return sagaDuTitre(nomPropre);
    case RegleDerivee::aucune:
        break;
    }
    return {};
}

// With the alias "v", pliDuTitre gives "torv_fold(v.clean_name) || ' ' || torv_fold(v.name)"; one
// arg() call fills both %1 marks. torv_fold and torv_saga are not SQLite built-ins, so the
// connection must have them registered before it runs the expression. The alias goes in as it is,
// unquoted.
QString expressionDerivee(RegleDerivee regle, const QString &alias)
{
    const QString a = alias.isEmpty() ? QString() : alias + u'.';
    switch (regle) {
    case RegleDerivee::pliDuTitre:
        return QStringLiteral("torv_fold(%1clean_name) || ' ' || torv_fold(%1name)").arg(a);
    case RegleDerivee::pliDuNom:
        return QStringLiteral("torv_fold(%1name)").arg(a);
    case RegleDerivee::saga:
        return QStringLiteral("torv_saga(%1clean_name)").arg(a);
    case RegleDerivee::aucune:
        break;
    }
    // Keeps the result a valid expression, so a caller can place it after "SET x = " even for a
    // column without a rule.
    return QStringLiteral("NULL");
}

// Must name the same columns as expressionDerivee reads for the rule; nothing checks that the two
// agree.
QStringList sourcesDeLaRegle(RegleDerivee regle)
{
    switch (regle) {
    case RegleDerivee::pliDuTitre:
        return {QStringLiteral("clean_name"), QStringLiteral("name")};
    case RegleDerivee::pliDuNom:
        return {QStringLiteral("name")};
    case RegleDerivee::saga:
        return {QStringLiteral("clean_name")};
    case RegleDerivee::aucune:
        break;
    }
    return {};
}

// Can be run again: columns added by one pass are found present by the next, which then returns 0.
// No transaction is opened here, so a caller that wants all or nothing must open its own.
int ajouterColonnesManquantes(Connexion &connexion)
{
    int ajoutees = 0;
    for (const TableDuCatalogue *t : tablesDuCatalogue()) {
        const QString table = t->nom.toString();
        const QStringList presentes = colonnesDe(connexion, table);
        // An SQLite table has at least one column, so an empty list means that the file has no
        // such table.
        if (presentes.isEmpty())
            continue;
        // The derived rules read name and clean_name, which are NOT NULL without a default and so
        // are not added by this pass; they must already be in the table when the UPDATE below
        // runs.
        for (const ColonneDuCatalogue &c : t->colonnes) {
            // A missing column that ajoutable refuses is passed over without a log line and is not
            // counted.
            if (presentes.contains(c.nom.toString()) || !ajoutable(c))
                continue;
            // Names and types cannot be bound as parameters, hence the joined text, made only from
            // the constant lists: "ALTER TABLE vod ADD COLUMN saga_key TEXT;". Existing rows get
            // the declared default or NULL; work_added_ts, whose role is nouveaute, is left NULL
            // here.
            connexion.executer(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ")
                               + c.nom.toString() + u' ' + c.declaration.toString() + u';');
            // A derived column comes filled, as its rule makes it.
            if (c.role == RoleDeColonne::derivee)
                connexion.executer(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + c.nom.toString()
                                   + QStringLiteral(" = ") + expressionDerivee(c.regle) + u';');
            torvJournal(QStringLiteral("schema: colonne ") + c.nom.toString() + QStringLiteral(" ajoutee a ") + table);
            ++ajoutees;
        }
    }
    return ajoutees;
}

} // namespace quelso
