/*
 * Fills the two works tables from the catalogue with generated SQL and stores a state text that
 * tells whether they can still be used. rebatirProjection does it in one transaction: empty,
 * insert one row per group key, add the TMDB notes, count, then store the state. That state
 * carries the epoch and a fingerprint of the hidden categories; projectionArmee computes both
 * again, so a change to either turns the tables off without touching them.
 */
#include "data/projection/projection_oeuvres.h"

#include "data/projection/croisements_par_tranches.h"

#include "core/db.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "data/projection/projection_interne.h"

#include <QStringList>

namespace quelso {

using projection_interne::exigerNomSql;
using projection_interne::kCleEtat;
using projection_interne::entierDe;
using projection_interne::lireKv;

namespace {

const QString kCleEpoque = QStringLiteral("catalogue.epoque");

QString ouEtPuis(const QString &condition, const QString &filtre)
{
    // `condition` is joined as it stands, so one holding an OR needs its own parentheses;
    // visibiliteDeLigne returns its text already enclosed.
    return filtre.isEmpty() ? condition : condition + QStringLiteral(" AND ") + filtre;
}

} // namespace

QString texteDuGenre(Genre genre)
{
    switch (genre) {
    case Genre::live:
        return QStringLiteral("live");
    case Genre::vod:
        return QStringLiteral("vod");
    case Genre::series:
        return QStringLiteral("series");
    }
    return QStringLiteral("series");
}

std::optional<Genre> genreDepuisTexte(const QString &texte)
{
    // Going through texteDuGenre keeps one spelling for both directions; the match is
    // case-sensitive.
    for (const Genre g : {Genre::live, Genre::vod, Genre::series}) {
        if (texteDuGenre(g) == texte)
            return g;
    }
    return std::nullopt;
}

QString tableProjection(Genre genre)
{
    return genre == Genre::vod ? QStringLiteral("oeuvres_vod") : QStringLiteral("oeuvres_series");
}

QString tableCatalogue(Genre genre) { return genre == Genre::vod ? QStringLiteral("vod") : QStringLiteral("series"); }

QString visibiliteDeLigne(Genre genre, const QString &alias, const QString &jeunesse)
{
    const QString &a = exigerNomSql(alias);
    // IS NOT matters in the last test: with no filling entry in `kv` the sub-query gives null, and
    // `source_id IS NOT NULL` holds for a row with a source, where `<>` would give null and hide
    // it. With the entry at 7, the rows of source 7 are left out.
    const QString base = QStringLiteral("((") + a
                         + QStringLiteral(".cat_id IS NULL OR NOT EXISTS (SELECT 1 FROM hidden_categories h WHERE "
                                          "h.source_id = ")
                         + a + QStringLiteral(".source_id AND h.kind = '") + texteDuGenre(genre)
                         + QStringLiteral("' AND h.cat_id = ") + a
                         + QStringLiteral(".cat_id)) AND ") + a
                         // A source whose first write is under way is not
                         // shown before it is whole.
                         + QStringLiteral(".source_id IS NOT (SELECT CAST(value AS INTEGER) FROM kv WHERE key = '")
                         + TorvDb::kCleDuRemplissage + QStringLiteral("'))");
    if (jeunesse == QStringLiteral("1"))
        return base;
    // AND binds tighter than OR, so a `jeunesse` holding an OR must bring its own parentheses.
    return QStringLiteral("(") + base + QStringLiteral(" AND ") + jeunesse + QStringLiteral(")");
}

QString visibiliteParDefaut(Genre genre, const QString &alias) { return visibiliteDeLigne(genre, alias); }

QString sqlConstruction(Genre genre, const QString &visibilite, const QString &cible, const QString &filtreCle)
{
    const QString table = cible.isEmpty() ? tableProjection(genre) : exigerNomSql(cible);
    // Relies on an SQLite rule: with a single MAX in the select list, the plain columns come from
    // the row holding that maximum. For one key with id 5 at 100 and id 9 at 300, `rep`, `rating`
    // and the rest come from row 9. Another MIN or MAX here would break this. On a tie either row
    // may be taken. The statement just inserts, so a full rebuild empties the table first.
    return QStringLiteral("INSERT INTO ") + table
           + QStringLiteral("(group_key, rep, rating, added_ts, clean_name, cat_id, source_id) "
                            "SELECT v.group_key, v.id, v.rating, MAX(v.added_ts), v.clean_name, v.cat_id, v.source_id "
                            "FROM ")
           + tableCatalogue(genre) + QStringLiteral(" v WHERE ") + ouEtPuis(visibilite, filtreCle)
           + QStringLiteral(" GROUP BY v.group_key;");
}

QString sqlNotesTmdb(Genre genre, const QString &cible, const QString &filtreCle)
{
    const QString table = cible.isEmpty() ? tableProjection(genre) : exigerNomSql(cible);
    const QString type = genre == Genre::vod ? QStringLiteral("movie") : QStringLiteral("tv");
    // A work without a matching cache row is not touched and keeps the notes it has. `filtreCle`
    // must name the alias `o`, since the cache has a `group_key` too.
    return QStringLiteral("UPDATE ") + table
           + QStringLiteral(" AS o SET note_tmdb = t.rating, votes_tmdb = t.vote_count FROM tmdb_cache t "
                            "WHERE t.item_type = '")
           + type + QStringLiteral("' AND t.group_key = o.group_key")
           + (filtreCle.isEmpty() ? QString() : QStringLiteral(" AND ") + filtreCle) + QLatin1Char(';');
}

void ecrireNotesTmdb(Connexion &connexion)
{
    for (const Genre g : kGenresProjetes)
        connexion.executer(sqlNotesTmdb(g));
}

ComptesCatalogue comptesCatalogue(Connexion &connexion)
{
    const auto lignes = connexion.lire(
        QStringLiteral("SELECT (SELECT COUNT(*) FROM vod), (SELECT IFNULL(MAX(id), 0) FROM vod), "
                       "(SELECT COUNT(*) FROM series), (SELECT IFNULL(MAX(id), 0) FROM series);"));
    const auto &l = lignes.at(0);
    return {l[0].entier(), l[1].entier(), l[2].entier(), l[3].entier()};
}

ComptesOeuvres comptesProjetes(Connexion &connexion)
{
    const auto lignes = connexion.lire(
        QStringLiteral("SELECT (SELECT COUNT(*) FROM oeuvres_series), (SELECT COUNT(*) FROM oeuvres_vod);"));
    // The query counts series first while ComptesOeuvres starts with vod, hence the swapped
    // indexes.
    return {lignes.at(0)[1].entier(), lignes.at(0)[0].entier()};
}

QString listeMasquees(Connexion &connexion)
{
    QStringList parties;
    // The text is hashed, so the fixed order is needed for the same set of hidden categories to
    // give the same fingerprint, for example "3:series:7,3:vod:12". Live is left out because it is
    // not projected.
    for (const auto &l : connexion.lire(QStringLiteral(
             "SELECT source_id || ':' || kind || ':' || cat_id FROM hidden_categories "
             "WHERE kind IN ('vod', 'series') ORDER BY source_id, kind, cat_id;")))
        parties << l[0].texteOuRien().value_or(QString());
    return parties.join(QLatin1Char(','));
}

QString epoqueCourante(Connexion &connexion) { return lireKv(connexion, kCleEpoque).value_or(QStringLiteral("0")); }

QString empreinteVisibilite(const QString &masquees, const QString &jeunesse)
{
    return projection_interne::sha1Hex(QStringLiteral("masquees=") + masquees + QStringLiteral("\njeunesse=")
                                       + jeunesse);
}

QString EtatProjection::encoder() const
{
    // Nothing is escaped, so no field may contain "|": decoder would count more than nine fields
    // and refuse the text.
    return QStringList{QStringLiteral("1"),
                       empreinte,
                       epoque,
                       QString::number(catalogue.nVod),
                       QString::number(catalogue.maxVod),
                       QString::number(catalogue.nSeries),
                       QString::number(catalogue.maxSeries),
                       QString::number(oeuvres.vod),
                       QString::number(oeuvres.series)}
        .join(QLatin1Char('|'));
}

std::optional<EtatProjection> EtatProjection::decoder(const std::optional<QString> &texte)
{
    if (!texte)
        return std::nullopt;
    const QStringList champs = texte->split(QLatin1Char('|'));
    if (champs.size() != 9 || champs.at(0) != QStringLiteral("1"))
        return std::nullopt;
    // Fields 3 to 8 are the counts, in the order encoder wrote them: four for the catalogue, then
    // two for the works. A new field means changing encoder, the size test and the format version
    // together.
    std::array<qint64, 6> n{};
    for (size_t i = 0; i < n.size(); ++i) {
        const auto v = entierDe(champs.at(static_cast<qsizetype>(i) + 3));
        if (!v)
            return std::nullopt;
        n[i] = *v;
    }
    return EtatProjection{champs.at(1), champs.at(2), {n[0], n[1], n[2], n[3]}, {n[4], n[5]}};
}

EtatProjection etatCourant(Connexion &connexion, const ComptesOeuvres &oeuvres)
{
    return {empreinteVisibilite(listeMasquees(connexion), QString()), epoqueCourante(connexion),
            comptesCatalogue(connexion), oeuvres};
}

void ecrireEtat(Connexion &connexion, const ComptesOeuvres &oeuvres)
{
    // Storing this text is what arms the projection, so the rows it describes must already be
    // written in the same transaction.
    projection_interne::poserKv(connexion, kCleEtat, etatCourant(connexion, oeuvres).encoder());
}

bool projectionArmee(Connexion &connexion)
{
    try {
        const auto etat = EtatProjection::decoder(lireKv(connexion, kCleEtat));
        // The catalogue and works counts are decoded but not compared; the epoch and the
        // fingerprint alone decide.
        return etat && etat->epoque == epoqueCourante(connexion)
               && etat->empreinte == empreinteVisibilite(listeMasquees(connexion), QString());
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("projection: etat illisible (") + texteDeLErreur(e) + QLatin1Char(')'));
        return false;
    }
}

std::optional<QString> principalArme(Connexion &connexion)
{
    if (!projectionArmee(connexion))
        return std::nullopt;
    return lireKv(connexion, kCleEtat);
}

void desarmerProjection(Connexion &connexion, const QString &raison)
{
    // `desarmer`, like `vider` and `refaire` below, is inherited from ProjectionDuSchema; the
    // class here overrides `rebatir` alone.
    projectionDesOeuvres().desarmer(connexion, raison);
}

void viderProjection(Connexion &connexion) { projectionDesOeuvres().vider(connexion); }

ComptesOeuvres verifierComplete(Connexion &connexion, const QString &conditionVod, const QString &conditionSeries)
{
    ComptesOeuvres comptes;
    // Films are checked first, and the first kind that differs throws. The conditions must be the
    // ones the tables were filled with, or the counts would disagree for no real gap.
    for (const Genre g : kGenresProjetes)
        (g == Genre::vod ? comptes.vod : comptes.series) = projection_interne::exigerUneLigneParOeuvre(
            connexion, g, tableProjection(g), g == Genre::vod ? conditionVod : conditionSeries,
            QStringLiteral("projection ") + texteDuGenre(g) + QStringLiteral(" incomplete"));
    return comptes;
}

qint64 rebatirProjection(Connexion &connexion, const ConditionDeVisibilite &condition)
{
    const Chrono chrono;
    // Runs before the transaction opens, so in autocommit mode a later rollback does not undo it.
    creerTablesProjection(connexion);
    const QString conditionVod = condition(Genre::vod, QStringLiteral("v"));
    const QString conditionSeries = condition(Genre::series, QStringLiteral("v"));
    // Inside the schema upgrade (or any caller's transaction) the rows and the
    // state join that transaction; on its own the rebuild takes the write lock
    // once for the whole run, so no reader sees the tables half filled.
    projection_interne::dansUneTransaction(connexion, QStringLiteral("projection"), [&] {
        for (const Genre g : kGenresProjetes) {
            connexion.executer(QStringLiteral("DELETE FROM ") + tableProjection(g) + QLatin1Char(';'));
            connexion.executer(sqlConstruction(g, g == Genre::vod ? conditionVod : conditionSeries));
        }
        // The notes are written by an UPDATE, so the rows must be there first.
        ecrireNotesTmdb(connexion);
        // As an argument, verifierComplete runs before ecrireEtat: if it throws, no new state is
        // stored, and rolling back restores the former rows along with their state.
        ecrireEtat(connexion, verifierComplete(connexion, conditionVod, conditionSeries));
    });
    return chrono.ecouleMs();
}

bool refaireProjection(Connexion &connexion, const QString &raison)
{
    return projectionDesOeuvres().refaire(connexion, raison);
}

qint64 ProjectionDesOeuvres::rebatir(Connexion &connexion) const { return rebatirProjection(connexion); }

const ProjectionDesOeuvres &projectionDesOeuvres()
{
    // Built on the first call; C++ guarantees that this initialisation happens once even with
    // several threads.
    static const ProjectionDesOeuvres projection;
    return projection;
}

} // namespace quelso
