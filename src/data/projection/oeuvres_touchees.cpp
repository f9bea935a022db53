#include "data/projection/oeuvres_touchees.h"

#include "core/projection_du_schema.h"
#include "core/horloge.h"
#include "data/projection/croisements.h"
#include "data/projection/projection_interne.h"

#include <functional>
#include <utility>
#include <vector>

namespace quelso {

using namespace projection_interne;

namespace {

// Touched works rebuilt by one write transaction at most. A work brings all
// its versions and its rows of every cross table (about ten rows in all), so a
// slice holds the lock about 0.3 ms a work: 500 keep a slice well under the
// quarter second other writers may wait.
constexpr qsizetype kOeuvresParTranche = 500;

const QString kLieuDesTouchees = QStringLiteral("projection");

QString tableDesTouchees(Genre genre) { return QStringLiteral("oe_touchees_") + texteDuGenre(genre); }

QString sousRequete(Genre genre)
{
    return QStringLiteral("(SELECT group_key FROM temp.") + tableDesTouchees(genre) + u')';
}

QString typeTmdb(Genre genre) { return genre == Genre::vod ? QStringLiteral("movie") : QStringLiteral("tv"); }

// Whether a projection row's TMDB note differs from the cache (the
// enrichment writes the cache without touching the projection).
bool notesAReprendre(Connexion &c, Genre genre)
{
    return c.valeur(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ") + tableProjection(genre)
                        + QStringLiteral(" o LEFT JOIN tmdb_cache t ON t.item_type = ? AND t.group_key = o.group_key "
                                         "WHERE o.note_tmdb IS NOT t.rating OR o.votes_tmdb IS NOT t.vote_count);"),
                    {typeTmdb(genre)})
               ->entier()
           != 0;
}

// The notes of every row of the kind, from the cache as it stands.
void reprendreLesNotes(Connexion &c, Genre genre)
{
    const QString table = tableProjection(genre);
    c.executer(QStringLiteral("UPDATE ") + table
                   + QStringLiteral(" SET note_tmdb = NULL, votes_tmdb = NULL WHERE note_tmdb IS NOT NULL "
                                    "OR votes_tmdb IS NOT NULL;"));
    c.executer(sqlNotesTmdb(genre));
}

// What the two states count: the works of each kind, the cross tables' rows
// per class, and the catalogue.
struct Comptes {
    ComptesOeuvres oeuvres;
    ComptesDesCroisements classes;
    ComptesCatalogue catalogue;
};

Comptes compterLesTables(Connexion &c)
{
    Comptes n;
    n.oeuvres = comptesProjetes(c);
    for (const Genre g : kGenresProjetes)
        n.classes[g] = comptesParClasse(c, tableCroisements(g));
    n.catalogue = comptesCatalogue(c);
    return n;
}

// Counts only another connection's commits: this one's own leave it as it is.
qint64 versionDesDonnees(Connexion &c) { return c.valeur(QStringLiteral("PRAGMA data_version;"))->entier(); }

// The counts read whole and the data version they were read at: they hold as
// long as the version does.
struct ComptesDates {
    Comptes comptes;
    qint64 version = 0;
};

// Counting whole tables takes a few hundred milliseconds on a large
// catalogue: it is done in a read transaction before the lock, and only done
// again under it when another connection wrote in between.
ComptesDates compterHorsDuVerrou(Connexion &c)
{
    c.executer(QStringLiteral("BEGIN;"));
    try {
        ComptesDates lus;
        lus.comptes = compterLesTables(c);
        lus.version = versionDesDonnees(c);
        c.executer(QStringLiteral("COMMIT;"));
        return lus;
    } catch (...) {
        annulerSiOuverte(c, kLieuDesTouchees);
        throw;
    }
}

// Under the lock: the counts as they stand.
void tenirAJour(Connexion &c, ComptesDates &lus)
{
    const qint64 version = versionDesDonnees(c);
    if (version == lus.version)
        return;
    lus.comptes = compterLesTables(c);
    lus.version = version;
}

// The tables hold what the noted states counted (`comptes`, as they stand),
// and nothing armed, built or hid anything since.
void exigerLesTablesNotees(Connexion &c, const QString &etat, const QString &classes, const Comptes &comptes)
{
    const auto refuser = [](const QString &pourquoi) { throw OeuvresNonReprises(pourquoi); };
    const std::optional<EtatProjection> avant = EtatProjection::decoder(etat);
    const std::optional<EtatCroisements> classesAvant = EtatCroisements::decoder(classes);
    if (!avant || !classesAvant || !classesAvant->servable(etat))
        refuser(QStringLiteral("etats notes illisibles"));
    const auto lignes = c.lire(QStringLiteral(
        "SELECT (SELECT value FROM kv WHERE key = 'oeuvres.etat'), (SELECT value FROM kv WHERE key = 'oeuvres.classes'), "
        "EXISTS (SELECT 1 FROM kv WHERE key GLOB 'oeuvres.*' AND key NOT IN ('oeuvres.etat', 'oeuvres.classes'));"));
    const std::optional<QString> etatPose = lignes.at(0)[0].texteOuRien();
    const std::optional<QString> classesPosees = lignes.at(0)[1].texteOuRien();
    if ((etatPose && *etatPose != etat) || (classesPosees && *classesPosees != classes))
        refuser(QStringLiteral("projection reposee depuis"));
    if (lignes.at(0)[2].entier() != 0)
        refuser(QStringLiteral("une construction est en cours ou a ete interrompue"));
    if (avant->empreinte != empreinteVisibilite(listeMasquees(c), QString()))
        refuser(QStringLiteral("categories masquees changees depuis"));
    if (comptes.oeuvres != avant->oeuvres)
        refuser(QStringLiteral("oeuvres changees depuis"));
    std::size_t position = 0;
    for (const Genre g : kGenresProjetes) {
        const ComptesParClasse &parClasse = comptes.classes.at(g);
        for (const Croisement &x : croisements()) {
            const auto n = parClasse.find(x.numero());
            if ((n == parClasse.end() ? 0 : n->second) != classesAvant->comptes[position++])
                refuser(QStringLiteral("croisements changes depuis"));
        }
    }
}

} // namespace

MesureDesTouchees mettreAJourLesOeuvresTouchees(Connexion &c, const std::map<Genre, QSet<QString>> &cles,
                                                const QString &etat, const QString &classes, TrousDuVerrou &trous)
{
    if (!c.autocommit())
        throw ErreurEtat(QStringLiteral("oeuvres touchees reprises dans une transaction ouverte : elles ouvrent les "
                                        "leurs"));
    creerTablesProjection(c);
    creerTablesCroisements(c);
    // Read before the lock: most often the notes are those of the cache.
    std::vector<Genre> notes;
    for (const Genre g : kGenresProjetes)
        if (notesAReprendre(c, g))
            notes.push_back(g);
    // The works by slices of at most `kOeuvresParTranche`, kind by kind.
    std::vector<std::pair<Genre, QStringList>> tranches;
    for (const Genre g : kGenresProjetes) {
        const auto touchees = cles.find(g);
        if (touchees == cles.end())
            continue;
        QStringList tranche;
        for (const QString &cle : touchees->second) {
            tranche << cle;
            if (tranche.size() >= kOeuvresParTranche)
                tranches.emplace_back(g, std::exchange(tranche, {}));
        }
        if (!tranche.isEmpty())
            tranches.emplace_back(g, std::move(tranche));
    }
    MesureDesTouchees mesure;
    ComptesDates lus = compterHorsDuVerrou(c);
    EcrivainParTranches ecrivain(c, kLieuDesTouchees);
    const QString jeton = nouveauJeton(QStringLiteral("touchees"));
    const auto exigerLeJeton = [&] {
        const auto lignes = c.lire(QStringLiteral("SELECT (SELECT value FROM kv WHERE key = ?), "
                                                  "(SELECT value FROM kv WHERE key = ?), "
                                                  "(SELECT value FROM kv WHERE key = ?);"),
                                   {kCleChantier, kCleEtat, kCleClasses});
        if (lignes.at(0)[0].texteOuRien() != jeton || !lignes.at(0)[1].estNul() || !lignes.at(0)[2].estNul())
            throw OeuvresNonReprises(QStringLiteral("une autre construction a pris la main"));
    };
    const auto ecrire = [&](const std::function<void()> &tranche) {
        ecrivain.ecrire(tranche);
        trous.apresCommit();
    };
    try {
        // The first slice finds the tables as noted and takes them: from here
        // on neither serves, and any other build that takes them stops this
        // one.
        ecrire([&] {
            tenirAJour(c, lus);
            exigerLesTablesNotees(c, etat, classes, lus.comptes);
            c.executer(QStringLiteral("DELETE FROM kv WHERE key IN (?, ?);"), {kCleEtat, kCleClasses});
            poserKv(c, kCleChantier, jeton);
        });
        for (const auto &[g, tranche] : tranches) {
            ecrire([&, g = g] {
                exigerLeJeton();
                const QString temp = tableDesTouchees(g);
                c.executer(QStringLiteral("DROP TABLE IF EXISTS temp.") + temp + QStringLiteral(";CREATE TEMP TABLE ")
                           + temp + QStringLiteral("(group_key TEXT PRIMARY KEY);"));
                {
                    Instruction ajout = c.preparer(QStringLiteral("INSERT INTO temp.") + temp
                                                   + QStringLiteral("(group_key) VALUES (?);"));
                    for (const QString &cle : tranche)
                        ajout.executer({cle});
                }
                const QString parmi = sousRequete(g);
                const QString visibilite = visibiliteParDefaut(g, QStringLiteral("v"));
                // The counts follow the rows the slice takes out and puts
                // back, as the statements report them: one row per visible
                // work (the construction groups by work), and per class the
                // rows the classes computed.
                c.executer(QStringLiteral("DELETE FROM ") + tableProjection(g) + QStringLiteral(" WHERE group_key IN ")
                           + parmi + u';');
                const qint64 oeuvresAvant = c.changements();
                c.executer(sqlConstruction(g, visibilite, {}, QStringLiteral("v.group_key IN ") + parmi));
                const qint64 oeuvresApres = c.changements();
                c.executer(sqlNotesTmdb(g, {}, QStringLiteral("o.group_key IN ") + parmi));
                mesure.oeuvres += oeuvresApres;
                (g == Genre::vod ? lus.comptes.oeuvres.vod : lus.comptes.oeuvres.series) +=
                    oeuvresApres - oeuvresAvant;
                ComptesParClasse &parClasse = lus.comptes.classes[g];
                for (const LigneSql &retiree :
                     c.lire(QStringLiteral("DELETE FROM ") + tableCroisements(g) + QStringLiteral(" WHERE ")
                            + rangeesDesCles(parmi) + QStringLiteral(" RETURNING classe;")))
                    --parClasse[int(retiree[0].entier())];
                const ClassesCalculees classes(c, g, visibilite, QStringLiteral("v.group_key IN ") + parmi);
                classes.ecrire(c, tableCroisements(g));
                for (const auto &[classe, n] : classes.comptes())
                    parClasse[classe] += n;
                c.executer(QStringLiteral("DROP TABLE temp.") + temp + u';');
            });
        }
        // The last puts both back in service.
        ecrire([&] {
            exigerLeJeton();
            for (const Genre g : notes)
                reprendreLesNotes(c, g);
            // Kept up to date slice by slice, unless another connection wrote
            // in between.
            tenirAJour(c, lus);
            const EtatProjection etatNeuf{empreinteVisibilite(listeMasquees(c), QString()), epoqueCourante(c),
                                          lus.comptes.catalogue, lus.comptes.oeuvres};
            poserKv(c, kCleEtat, etatNeuf.encoder());
            const std::optional<QString> principal = principalArme(c);
            if (!principal)
                throw ProjectionIncomplete(QStringLiteral("projection non armee apres la reprise des oeuvres touchees"));
            ecrireEtatCroisements(c, *principal, lus.comptes.classes);
            c.executer(QStringLiteral("DELETE FROM kv WHERE key = ?;"), {kCleChantier});
        });
    } catch (...) {
        annulerSiOuverte(c, kLieuDesTouchees);
        for (const Genre g : kGenresProjetes) {
            try {
                c.executer(QStringLiteral("DROP TABLE IF EXISTS temp.") + tableDesTouchees(g) + u';');
            } catch (const std::exception &) {
            }
        }
        throw;
    }
    mesure.tenueMaxMs = ecrivain.tenueMaxMs();
    mesure.transactions = ecrivain.transactions();
    return mesure;
}

} // namespace quelso
