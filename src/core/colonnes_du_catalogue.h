#pragma once
// The columns of the catalogue tables, one table of them per catalogue
// table, and what fills each: the schema adds a column of these lists that a
// file lacks, the import writers build their statements and their rows from
// them, and the readers of stored rows that compare them with a provider's
// answer read them from here. A new column is one line below (and, when an
// import fills it from the provider, the member it reads), plus the schema
// step that adds it to existing files.
//
// Also the one rule of the derived search and saga columns ("name_fold",
// "saga_key"), in SQL for a pass over stored rows and in C++ for a writer
// that fills them as it writes.
#include "core/valeur_sql.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

namespace quelso {

class Connexion;

// What fills a column.
enum class RoleDeColonne {
    // The row's own keys, set by whoever inserts it (id, source_id, series_pk).
    cle,
    // The provider's identifier of the item (stream_id, series_id).
    flux,
    // A value of the provider's entry: compared and written by the import.
    entree,
    // Like `entree`, but an absent value keeps the stored one (a series'
    // cover, backdrop, plot: the series page may have filled them).
    entreeGardee,
    // Worked out from other columns of the row by the derived rule
    // (`RegleDerivee`): written with the row.
    derivee,
    // The first-seen date of the row's work, written by the novelty dates.
    nouveaute,
    // Written by others (the metadata, the player, the series page): the
    // import never touches it.
    autre,
};

// How an Xtream import reads a column from a panel entry.
enum class LectureXtream {
    aucune,
    texte,       // the member's text form, trimmed; "" and "null" absent
    entier,      // an integer, a real truncated, or digits in a text
    note,        // "rating_5based", else "rating" / 2; not finite is absent
    image,       // the first element of a list, else the value, as a text
    nom,         // the title ("name"), trimmed
    nomDeChaine, // a channel's name, "Chaîne <stream id>" when it has none
    archive,     // "tv_archive_duration", else "tv_archive", else 0
    nomPropre,   // the title's display name by the naming rules
    cleDeGroupe, // the title's group key
    version,     // the title's version label
    annee,       // the title's year, else the member as an integer
    anneeDuTitre // the title's year only
};

// How a playlist import fills a column from a playlist entry.
enum class LectureListe {
    aucune,
    nom,         // the entry's title
    adresse,     // its address
    logo,        // "tvg-logo"
    groupe,      // "group-title"
    guide,       // "tvg-id"
    zero,        // 0
    rang,        // its place among the playlist's channels, from 1
    nomPropre,   // the title's display name (of a series: its series title)
    cleDeGroupe, // the title's group key
    version,     // the title's version label
    annee,       // the title's year
    sansValeur,  // written as NULL
    saison,      // an episode's season
    episode,     // an episode's number
    agent,       // the entry's own user agent ("http-user-agent", "user-agent")
    referent,    // the entry's own referrer ("http-referrer")
};

// The derived columns' rule.
enum class RegleDerivee {
    aucune,
    // "torv_fold(clean_name) || ' ' || torv_fold(name)": a film's or a
    // series' search column.
    pliDuTitre,
    // "torv_fold(name)": a channel's search column.
    pliDuNom,
    // "torv_saga(clean_name)": the saga key.
    saga,
};

struct ColonneDuCatalogue {
    QStringView nom;
    // Its declaration in the table ("TEXT", "INTEGER NOT NULL").
    QStringView declaration;
    RoleDeColonne role = RoleDeColonne::autre;
    // The panel member an Xtream import reads (empty when it reads none).
    QStringView membre = {};
    LectureXtream xtream = LectureXtream::aucune;
    LectureListe liste = LectureListe::aucune;
    RegleDerivee regle = RegleDerivee::aucune;
};

struct TableDuCatalogue {
    QStringView nom;
    std::span<const ColonneDuCatalogue> colonnes;

    // The column of that name; nothing when the table has none.
    const ColonneDuCatalogue *colonne(QStringView nom) const;
    // The names of the columns of these roles, in table order.
    QStringList noms(std::initializer_list<RoleDeColonne> roles) const;
    // The columns of these roles, in table order.
    std::vector<const ColonneDuCatalogue *> avecLesRoles(std::initializer_list<RoleDeColonne> roles) const;
};

const TableDuCatalogue &tableDesFilms();
const TableDuCatalogue &tableDesSeries();
const TableDuCatalogue &tableDesChaines();
const TableDuCatalogue &tableDesEpisodes();
// The four, in that order.
std::span<const TableDuCatalogue *const> tablesDuCatalogue();

// The value of a derived column from the row's title and display name, as
// the SQL rule gives it.
ValeurSql valeurDerivee(RegleDerivee regle, const QString &nom, const QString &nomPropre);
// The SQL expression of the rule over the row's own columns, or over those
// of the row aliased `alias`.
QString expressionDerivee(RegleDerivee regle, const QString &alias = {});
// The columns the rule works from.
QStringList sourcesDeLaRegle(RegleDerivee regle);
// The search column of a film or series ("<fold of the display name> <fold
// of the title>").
QString plieDuTitre(const QString &nomPropre, const QString &nom);
// The saga key of a display name.
ValeurSql sagaDuTitre(const QString &nomPropre);

// Adds to each catalogue table of the file every column of its list that it
// lacks (with its declaration; a derived column filled by its rule), and logs
// each "schema: colonne <name> ajoutee a <table>". A table the file lacks is
// left alone. Returns the columns added.
int ajouterColonnesManquantes(Connexion &connexion);

} // namespace quelso
