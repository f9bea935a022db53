/*
 * Repairs the projection and its cross tables for one category, re-stamps the cross tables, and
 * checks the projection at start. Both repairs follow one path inside a transaction: collect the
 * category's group keys in a temporary table, delete the rows of those works, rebuild them with
 * the same key filter, verify, then write the state. The cross state is written against the armed
 * projection's, so the projection is repaired first when both need it.
 */
#include "data/projection/reparations.h"

#include "core/horloge.h"
#include "core/journal.h"
#include "data/projection/croisements.h"
#include "data/projection/projection_interne.h"

namespace quelso {

using namespace projection_interne;

namespace {

const QString kToucheesProjection = QStringLiteral("oe_touchees");
const QString kToucheesCroisements = QStringLiteral("oec_touchees");

QString sousRequeteTouchees(const QString &touchees)
{
    // Only text: the table is read when a statement runs, so the callers may build this before
    // creerTouchees() has filled it.
    return QStringLiteral("(SELECT group_key FROM temp.") + touchees + QLatin1Char(')');
}

// Only films and series have works.
Genre genreProjete(Genre genre)
{
    if (genre == Genre::live)
        throw ErreurEtat(QStringLiteral("reparation demandee pour des chaines : elles n ont pas d oeuvres"));
    return genre;
}

// The distinct group keys of every row of that category, visible or not: a
// work leaving the category must be rebuilt as much as one entering it.
void creerTouchees(Connexion &connexion, const QString &touchees, Genre genre, qint64 sourceId, const QString &catId)
{
    // A repair that stopped before jeterTouchees() may have left the table behind, and the CREATE
    // would then fail.
    connexion.executer(QStringLiteral("DROP TABLE IF EXISTS temp.") + touchees + QLatin1Char(';'));
    connexion.executer(QStringLiteral("CREATE TEMP TABLE ") + touchees + QStringLiteral("(group_key TEXT PRIMARY KEY);"));
    // DISTINCT keeps the primary key satisfied: rows with keys a, a and b give two entries.
    connexion.executer(QStringLiteral("INSERT INTO temp.") + touchees + QStringLiteral(" SELECT DISTINCT group_key FROM ")
                           + tableCatalogue(genre) + QStringLiteral(" WHERE source_id = ? AND cat_id = ?;"),
                       {sourceId, catId});
}

void jeterTouchees(Connexion &connexion, const QString &touchees)
{
    connexion.executer(QStringLiteral("DROP TABLE IF EXISTS temp.") + touchees + QLatin1Char(';'));
}

} // namespace

bool verifierProjection(Connexion &connexion)
{
    try {
        const auto etat = EtatProjection::decoder(lireKv(connexion, kCleEtat));
        // The catalogue is counted last, only when epoch and fingerprint already agree. A missing
        // state falls through to the rebuild like a differing one.
        if (etat && etat->epoque == epoqueCourante(connexion)
            && etat->empreinte == empreinteVisibilite(listeMasquees(connexion), QString())
            && etat->catalogue == comptesCatalogue(connexion))
            return true;
        torvJournal(QStringLiteral("projection: DESACCORD avec le catalogue (demarrage) - refonte"));
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("projection: garde lourde ILLISIBLE (demarrage : ") + texteDeLErreur(e)
                    + QStringLiteral(") - refonte"));
    }
    refaireProjection(connexion, QStringLiteral("demarrage"));
    return false;
}

qint64 reparerProjection(Connexion &connexion, Genre genre, qint64 sourceId, const QString &catId)
{
    const Chrono chrono;
    // Called for its exception alone, before the transaction opens, so a refused kind changes
    // nothing.
    genreProjete(genre);
    const QString table = tableProjection(genre);
    const QString visibilite = visibiliteParDefaut(genre, QStringLiteral("v"));
    const QString cles = sousRequeteTouchees(kToucheesProjection);
    dansUneTransaction(connexion, QStringLiteral("projection"), [&] {
        // Without a state the tables may be those of a sliced build caught
        // half-way through its copy: arming them would hide works.
        if (!lireKv(connexion, kCleEtat))
            throw ReparationRefusee(QStringLiteral("reparation refuse : aucun etat de projection, une construction "
                                                   "par tranches peut tenir les tables a moitie copiees"));
        creerTouchees(connexion, kToucheesProjection, genre, sourceId, catId);
        // Deleting comes first: a work with no visible row left simply gets none back. One with a
        // hidden row in this category and a visible row in another is rebuilt from the latter.
        connexion.executer(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE group_key IN ") + cles
                           + QLatin1Char(';'));
        connexion.executer(sqlConstruction(genre, visibilite, {}, QStringLiteral("v.group_key IN ") + cles));
        connexion.executer(sqlNotesTmdb(genre, {}, QStringLiteral("o.group_key IN ") + cles));
        // Must run before the touched keys are dropped, as it reads them.
        verifierTouchees(connexion, genre, visibilite);
        jeterTouchees(connexion, kToucheesProjection);
        // Counts both whole tables, not the touched works, and commits with the rows it describes.
        ecrireEtat(connexion, comptesProjetes(connexion));
    });
    return chrono.ecouleMs();
}

qint64 reparerCroisements(Connexion &connexion, Genre genre, qint64 sourceId, const QString &catId)
{
    const Chrono chrono;
    genreProjete(genre);
    const QString visibilite = visibiliteParDefaut(genre, QStringLiteral("v"));
    const QString cles = sousRequeteTouchees(kToucheesCroisements);
    creerTablesCroisements(connexion);
    dansUneTransaction(connexion, QStringLiteral("croisements"), [&] {
        // Read inside the transaction and stamped at its end, so the cross rows are tied to the
        // projection they were rebuilt from.
        const auto principal = principalArme(connexion);
        if (!principal)
            throw ProjectionEteinte(QStringLiteral("projection d oeuvres eteinte : croisements non repares"));
        exigerTablesCompletes(connexion, QStringLiteral("reparation"));
        creerTouchees(connexion, kToucheesCroisements, genre, sourceId, catId);
        connexion.executer(QStringLiteral("DELETE FROM ") + tableCroisements(genre) + QStringLiteral(" WHERE ")
                           + rangeesDesCles(cles) + QLatin1Char(';'));
        remplirCroisements(connexion, genre, visibilite, {}, QStringLiteral("v.group_key IN ") + cles);
        verifierCroisements(connexion, genre, visibilite, cles);
        jeterTouchees(connexion, kToucheesCroisements);
        ecrireEtatCroisements(connexion, *principal);
    });
    return chrono.ecouleMs();
}

void reestampillerCroisements(Connexion &connexion, const QString &raison)
{
    try {
        dansUneTransaction(connexion, QStringLiteral("croisements"), [&] {
            const auto principal = principalArme(connexion);
            if (!principal)
                throw ProjectionEteinte(QStringLiteral("projection d oeuvres eteinte"));
            exigerTablesCompletes(connexion, QStringLiteral("re-tamponnage"));
            ecrireEtatCroisements(connexion, *principal);
        });
        torvJournal(QStringLiteral("croisements: re-tamponnes (") + raison + QLatin1Char(')'));
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("croisements: re-tamponnage IMPOSSIBLE (") + raison + QStringLiteral(") : ")
                    + texteDeLErreur(e));
        // Placed after the transaction, so that a rollback made there does not undo the
        // switch-off.
        desarmerCroisements(connexion, QStringLiteral("re-tamponnage en echec (") + raison + QLatin1Char(')'));
    }
}

void exigerTablesCompletes(Connexion &connexion, const QString &action)
{
    // Only the entry's presence matters, whatever its value: a rebuild that died before removing
    // it blocks repairs until it is removed.
    if (lireKv(connexion, kCleChantierClasses))
        throw ReparationRefusee(action + QStringLiteral(" refuse : une refonte des croisements est en cours ou a ete "
                                                        "interrompue, les tables ne sont pas completes"));
}

void verifierTouchees(Connexion &connexion, Genre genre, const QString &visibilite)
{
    // Valid only between creerTouchees() and jeterTouchees() of a projection repair: the key table
    // has this fixed name and is gone afterwards.
    exigerUneLigneParOeuvre(connexion, genre, tableProjection(genre), visibilite,
                            QStringLiteral("reparation ") + texteDuGenre(genre) + QStringLiteral(" incomplete"),
                            sousRequeteTouchees(kToucheesProjection));
}

} // namespace quelso
