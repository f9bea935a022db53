#include "data/import/passes_de_confort.h"

#include "core/db.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/registre_de_crochets.h"
#include "core/sql.h"
#include "data/import/etape_import.h"
#include "data/import/garde_effacement.h"
#include "data/projection/croisements.h"
#include "data/projection/croisements_par_tranches.h"
#include "data/projection/projection_oeuvres.h"
#include "data/projection/projection_par_tranches.h"
#include "data/renormalize.h"
#include "data/repo/repo.h"

#include <algorithm>

namespace quelso {

namespace {

struct Crochet {
    PassesDeConfort passes;
};

Crochet reelles()
{
    return Crochet{[](TorvDb &db, Etape &etape, qint64 sourceId, TrousDeLImport &trous) {
        passesDeConfortApresImport(db, etape, sourceId, trous);
    }};
}

using Registre = RegistreDeCrochets<Crochet, &Crochet::passes>;

Registre &registre()
{
    static Registre r(&reelles);
    return r;
}

CrochetsDeConfort crochetsProvisoires()
{
    CrochetsDeConfort c;
    c.memoriserRangees = [](Repo &repo) {
        // The import's worker has nothing else to run between two rails.
        repo.movieRailsParEtapes({});
        repo.seriesRailsParEtapes({});
    };
    return c;
}

using RegistreConfort = RegistreDeCrochets<CrochetsDeConfort, &CrochetsDeConfort::memoriserRangees>;

RegistreConfort &registreConfort()
{
    static RegistreConfort r(&crochetsProvisoires);
    return r;
}

void poserAttente(Connexion &c, int ms) { c.executer(QStringLiteral("PRAGMA busy_timeout = %1;").arg(ms)); }

void annulerSiOuverte(Connexion &c)
{
    if (!c.autocommit())
        annulerSansMasquer(c, QStringLiteral("import"));
}

// The derived columns of the search pass: table, column, value expression.
struct ColonneDerivee {
    const char16_t *table;
    const char16_t *colonne;
    const char16_t *expression;
};
constexpr ColonneDerivee kColonnesDerivees[] = {
    {u"vod", u"name_fold", u"torv_fold(clean_name) || ' ' || torv_fold(name)"},
    {u"series", u"name_fold", u"torv_fold(clean_name) || ' ' || torv_fold(name)"},
    {u"live_channels", u"name_fold", u"torv_fold(name)"},
    {u"vod", u"saga_key", u"torv_saga(clean_name)"},
    {u"series", u"saga_key", u"torv_saga(clean_name)"},
};

void journaliserColonneImpossible(const QString &colonne, const QString &table, const std::exception &e)
{
    torvJournal(QStringLiteral("schema: ") + colonne + QStringLiteral(" impossible sur ") + table + QStringLiteral(" (")
                + texteDeLErreur(e) + u')');
}

// One immediate transaction of the novelty pass, timed, followed by the
// breather's pause when one is owed.
void etapeDEcriture(Connexion &c, TrousDeLImport &trous, const std::function<void(qint64)> &surTenue,
                    const std::function<void()> &ecrire)
{
    c.executer(QStringLiteral("BEGIN IMMEDIATE;"));
    const Chrono tenue;
    try {
        ecrire();
        c.executer(QStringLiteral("COMMIT;"));
    } catch (...) {
        annulerSiOuverte(c);
        throw;
    }
    if (surTenue)
        surTenue(tenue.ecouleMs());
    trous.apresCommit();
}

void nouveautePour(Connexion &c, qint64 sourceId, qint64 maintenant, const QString &table, const QString &colonneFlux,
                   const QString &type, TrousDeLImport &trous, const std::function<void(qint64)> &surTenue)
{
    const QString oeuvre = type + QStringLiteral(":oeuvre");
    const ValeurSql src(sourceId);

    // Streams, read outside the lock (temporary tables take no write lock).
    c.executer(QStringLiteral("DELETE FROM temp.nv_flux; DELETE FROM temp.nv_morts;"));
    c.executer(QStringLiteral("INSERT INTO temp.nv_flux(flux, ts) SELECT t.") + colonneFlux
                   + QStringLiteral(", COALESCE(t.added_ts, ?3) FROM ") + table
                   + QStringLiteral(" t LEFT JOIN catalog_first_seen m ON m.source_id = ?1 AND m.item_type = ?2 "
                                    "AND m.flux_id = t.")
                   + colonneFlux + QStringLiteral(" WHERE t.source_id = ?1 AND t.") + colonneFlux
                   + QStringLiteral(" IS NOT NULL AND (m.first_seen_ts IS NULL "
                                    "OR m.first_seen_ts > COALESCE(t.added_ts, ?3));"),
               {src, type, maintenant});
    // NOT IN over a sub-select: SQLite indexes the sub-select's values once.
    c.executer(QStringLiteral("INSERT INTO temp.nv_morts(item_type, flux_id) SELECT m.item_type, m.flux_id "
                              "FROM catalog_first_seen m WHERE m.source_id = ?1 AND m.item_type = ?2 "
                              "AND m.flux_id NOT IN (SELECT ")
                   + colonneFlux + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE source_id = ?1 AND ")
                   + colonneFlux
                   + QStringLiteral(" IS NOT NULL) UNION ALL SELECT m.item_type, m.flux_id FROM catalog_first_seen m "
                                    "WHERE m.source_id = ?1 AND m.item_type = ?3 AND m.flux_id NOT IN ("
                                    "SELECT group_key FROM ")
                   + table + QStringLiteral(" WHERE source_id = ?1 AND group_key IS NOT NULL);"),
               {src, type, oeuvre});

    etapeDEcriture(c, trous, surTenue, [&] {
        c.executer(QStringLiteral("INSERT INTO catalog_first_seen(source_id, item_type, flux_id, first_seen_ts) "
                                  "SELECT ?1, ?2, flux, MIN(ts) FROM temp.nv_flux WHERE 1 GROUP BY flux "
                                  "ON CONFLICT(source_id, item_type, flux_id) DO UPDATE SET "
                                  "first_seen_ts = excluded.first_seen_ts "
                                  "WHERE excluded.first_seen_ts < catalog_first_seen.first_seen_ts;"),
                   {src, type});
        const qint64 enMemoire = c.valeur(QStringLiteral("SELECT COUNT(*) FROM catalog_first_seen WHERE source_id = ? "
                                                         "AND item_type = ?;"),
                                          {src, type})
                                     ->entier();
        const qint64 lignes =
            c.valeur(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE source_id = ?;"), {src})
                ->entier();
        // A table that lost most of its rows at once may be a truncated
        // answer: its streams keep their first-seen dates until confirmed.
        if (effacementPlausible(c, enMemoire, QStringLiteral("memoire ") + table + QStringLiteral(" source ")
                                                  + QString::number(sourceId),
                                lignes))
            c.executer(QStringLiteral("DELETE FROM catalog_first_seen WHERE source_id = ? AND (item_type, flux_id) IN "
                                      "(SELECT item_type, flux_id FROM temp.nv_morts);"),
                       {src});
    });

    // Works, read outside the lock.
    c.executer(QStringLiteral("DELETE FROM temp.nouveaute; DELETE FROM temp.nv_oeuvres; DELETE FROM temp.nv_dates;"));
    c.executer(QStringLiteral("INSERT INTO temp.nouveaute(gk, ts) SELECT g.gk, CASE WHEN o.first_seen_ts IS NOT NULL "
                              "AND (g.ts IS NULL OR o.first_seen_ts < g.ts) THEN o.first_seen_ts ELSE g.ts END FROM ("
                              "SELECT t.group_key AS gk, MIN(m.first_seen_ts) AS ts FROM ")
                   + table
                   + QStringLiteral(" t LEFT JOIN catalog_first_seen m ON m.source_id = ?1 AND m.item_type = ?2 "
                                    "AND m.flux_id = t.")
                   + colonneFlux
                   + QStringLiteral(" WHERE t.source_id = ?1 GROUP BY t.group_key) g "
                                    "LEFT JOIN catalog_first_seen o ON o.source_id = ?1 AND o.item_type = ?3 "
                                    "AND o.flux_id = g.gk;"),
               {src, type, oeuvre});
    c.executer(QStringLiteral("INSERT INTO temp.nv_oeuvres(gk, ts) SELECT n.gk, n.ts FROM temp.nouveaute n "
                              "LEFT JOIN catalog_first_seen o ON o.source_id = ?1 AND o.item_type = ?2 "
                              "AND o.flux_id = n.gk WHERE n.gk IS NOT NULL AND n.ts IS NOT NULL "
                              "AND (o.first_seen_ts IS NULL OR o.first_seen_ts > n.ts);"),
               {src, oeuvre});
    c.executer(QStringLiteral("INSERT INTO temp.nv_dates(id, d) SELECT t.id, COALESCE(n.ts, t.added_ts) FROM ") + table
                   + QStringLiteral(" t LEFT JOIN temp.nouveaute n ON n.gk = t.group_key WHERE t.source_id = ? "
                                    "AND t.work_added_ts IS NOT COALESCE(n.ts, t.added_ts);"),
               {src});

    etapeDEcriture(c, trous, surTenue, [&] {
        c.executer(QStringLiteral("INSERT INTO catalog_first_seen(source_id, item_type, flux_id, first_seen_ts) "
                                  "SELECT ?1, ?2, gk, MIN(ts) FROM temp.nv_oeuvres WHERE 1 GROUP BY gk "
                                  "ON CONFLICT(source_id, item_type, flux_id) DO UPDATE SET "
                                  "first_seen_ts = excluded.first_seen_ts "
                                  "WHERE excluded.first_seen_ts < catalog_first_seen.first_seen_ts;"),
                   {src, oeuvre});
        c.executer(QStringLiteral("UPDATE ") + table
                   + QStringLiteral(" SET work_added_ts = (SELECT d FROM temp.nv_dates WHERE nv_dates.id = ") + table
                   + QStringLiteral(".id) WHERE id IN (SELECT id FROM temp.nv_dates);"));
    });
}

} // namespace

void poserPassesDeConfort(PassesDeConfort passes) { registre().poser(Crochet{std::move(passes)}); }

void retablirPassesDeConfort() { registre().retablir(); }

PassesDeConfort passesDeConfort() { return registre().copie().passes; }

void poserCrochetsDeConfort(const CrochetsDeConfort &crochets) { registreConfort().poser(crochets); }

void retablirCrochetsDeConfort() { registreConfort().retablir(); }

CrochetsDeConfort crochetsDeConfort() { return registreConfort().copie(); }

PassesDeConfort passesDeConfortAvec(ReglagesConfort reglages)
{
    return [reglages](TorvDb &db, Etape &etape, qint64 sourceId, TrousDeLImport &trous) {
        passesDeConfortApresImport(db, etape, sourceId, trous, reglages);
    };
}

bool passeDeConfort(Connexion &c, const QString &libelle, const std::function<void(Connexion &)> &appliquer,
                    TrousDeLImport &trous, const ReglagesConfort &reglages)
{
    trous.trou();
    for (int essai = 1;; ++essai) {
        const Chrono chrono;
        try {
            c.executer(QStringLiteral("BEGIN IMMEDIATE;"));
            appliquer(c);
            c.executer(QStringLiteral("COMMIT;"));
            torvJournal(QStringLiteral("import: confort \"") + libelle + QStringLiteral("\" fait en ")
                        + QString::number(chrono.ecouleMs()) + QStringLiteral("ms"));
            return true;
        } catch (const std::exception &e) {
            annulerSiOuverte(c);
            journaliserEchecImport(QStringLiteral("confort \"") + libelle + QStringLiteral("\" (essai %1/2)").arg(essai),
                                   e);
            const auto *sql = dynamic_cast<const ErreurSql *>(&e);
            const bool occupee = sql && (sql->codePrimaire() == 5 || sql->codePrimaire() == 6);
            if (essai >= 2 || !occupee)
                return false;
            attendreLeFil(reglages.pauseAvantReessaiMs);
        }
    }
}

std::vector<NomReplie> planifierNomReplie(Connexion &c)
{
    std::vector<NomReplie> plan;
    for (const ColonneDerivee &d : kColonnesDerivees) {
        NomReplie n{QString::fromUtf16(d.table), QString::fromUtf16(d.colonne), false, {}};
        const QString expression = QString::fromUtf16(d.expression);
        try {
            n.presente = colonnesDe(c, n.table).contains(n.colonne);
            const QString sql = QStringLiteral("SELECT rowid, ") + expression + QStringLiteral(" FROM ") + n.table
                                + (n.presente ? QStringLiteral(" WHERE ") + n.colonne + QStringLiteral(" IS NOT (")
                                                    + expression + u')'
                                              : QString())
                                + u';';
            Instruction lecture = c.preparer(sql);
            while (lecture.pas())
                n.lignes.emplace_back(lecture.colonne(0).entier(), lecture.colonne(1));
            plan.push_back(std::move(n));
        } catch (const std::exception &e) {
            journaliserColonneImpossible(n.colonne, n.table, e);
        }
    }
    return plan;
}

void appliquerNomReplie(Connexion &c, const std::vector<NomReplie> &plan)
{
    for (const NomReplie &n : plan) {
        try {
            if (!n.presente) {
                c.executer(QStringLiteral("ALTER TABLE ") + n.table + QStringLiteral(" ADD COLUMN ") + n.colonne
                           + QStringLiteral(" TEXT;"));
                torvJournal(QStringLiteral("schema: colonne ") + n.colonne + QStringLiteral(" reparee sur ") + n.table);
            }
            Instruction ecriture = c.preparer(QStringLiteral("UPDATE ") + n.table + QStringLiteral(" SET ") + n.colonne
                                              + QStringLiteral(" = ? WHERE rowid = ?;"));
            for (const auto &[rowid, valeur] : n.lignes)
                ecriture.executer({valeur, rowid});
            torvJournal(QStringLiteral("import: ") + n.colonne + u' ' + n.table + QStringLiteral(" - ")
                        + QString::number(n.lignes.size()) + QStringLiteral(" lignes"));
        } catch (const std::exception &e) {
            journaliserColonneImpossible(n.colonne, n.table, e);
        }
    }
}

void rafraichirNouveauteParEtapes(Connexion &c, qint64 sourceId, TrousDeLImport &trous,
                                  const std::function<void(qint64 ms)> &surTenue)
{
    const qint64 maintenant = maintenantLocal().toMSecsSinceEpoch() / 1000;
    const auto supprimer = [&c] {
        try {
            c.executer(QStringLiteral("DROP TABLE IF EXISTS temp.nv_flux; DROP TABLE IF EXISTS temp.nv_morts; "
                                      "DROP TABLE IF EXISTS temp.nouveaute; DROP TABLE IF EXISTS temp.nv_oeuvres; "
                                      "DROP TABLE IF EXISTS temp.nv_dates;"));
        } catch (const std::exception &e) {
            torvJournal(QStringLiteral("import: tables de nouveaute non supprimees (") + texteDeLErreur(e) + u')');
        }
    };
    try {
        c.executer(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS nv_flux(flux TEXT, ts INTEGER);"
                                  "CREATE TEMP TABLE IF NOT EXISTS nv_morts(item_type TEXT, flux_id TEXT);"
                                  "CREATE TEMP TABLE IF NOT EXISTS nouveaute(gk TEXT, ts INTEGER);"
                                  "CREATE INDEX IF NOT EXISTS temp.idx_nouveaute ON nouveaute(gk);"
                                  "CREATE TEMP TABLE IF NOT EXISTS nv_oeuvres(gk TEXT, ts INTEGER);"
                                  "CREATE TEMP TABLE IF NOT EXISTS nv_dates(id INTEGER, d INTEGER);"
                                  "CREATE INDEX IF NOT EXISTS temp.idx_nv_dates ON nv_dates(id);"));
        nouveautePour(c, sourceId, maintenant, QStringLiteral("vod"), QStringLiteral("stream_id"),
                      QStringLiteral("vod"), trous, surTenue);
        nouveautePour(c, sourceId, maintenant, QStringLiteral("series"), QStringLiteral("series_id"),
                      QStringLiteral("series"), trous, surTenue);
    } catch (...) {
        supprimer();
        throw;
    }
    supprimer();
}

bool passeProjection(Connexion &c, TrousDeLImport &trous)
{
    const QString etape = QStringLiteral("confort \"projection des oeuvres\"");
    trous.trou();
    const Chrono chrono;
    try {
        const ResultatProjectionParTranches r = rebatirProjectionParTranches(c, trous);
        torvJournal(QStringLiteral("import: ") + etape + QStringLiteral(" fait en ") + QString::number(chrono.ecouleMs())
                    + QStringLiteral("ms - ") + direTenueProjection(r));
        return true;
    } catch (const ConstructionProjectionSupplantee &e) {
        torvJournal(QStringLiteral("import: ") + etape + QStringLiteral(" ABANDONNE - ") + e.message());
        try {
            return projectionArmee(c);
        } catch (const std::exception &) {
            return false;
        }
    } catch (const std::exception &e) {
        journaliserEchecImport(etape, e);
        try {
            desarmerProjection(c, QStringLiteral("refonte de fin d import en echec"));
        } catch (const std::exception &d) {
            journaliserEchecImport(etape, d);
        }
        return false;
    }
}

bool passeCroisements(Connexion &c, TrousDeLImport &trous)
{
    const QString etape = QStringLiteral("confort \"projection des croisements\"");
    const Chrono chrono;
    try {
        const MesureCroisements m = rebatirCroisements(c, &trous);
        torvJournal(QStringLiteral("import: ") + etape + QStringLiteral(" fait en ") + QString::number(chrono.ecouleMs())
                    + QStringLiteral("ms - ") + direTenueCroisements(m));
        return true;
    } catch (const ConstructionCroisementsSupplantee &e) {
        torvJournal(QStringLiteral("import: ") + etape + QStringLiteral(" ABANDONNE - ") + e.message());
        return false;
    } catch (const std::exception &e) {
        journaliserEchecImport(etape, e);
        try {
            desarmerCroisements(c, QStringLiteral("refonte de fin d import en echec"));
        } catch (const std::exception &d) {
            journaliserEchecImport(etape, d);
        }
        return false;
    }
}

bool drapeauKv(Connexion &c)
{
    try {
        const std::optional<ValeurSql> v =
            c.valeur(QStringLiteral("SELECT value FROM kv WHERE key = 'pref.french_only';"));
        const std::optional<QString> texte = v ? v->texteOuRien() : std::nullopt;
        return texte && (*texte == u"true" || *texte == u"1");
    } catch (const std::exception &) {
        return false;
    }
}

bool profilActifEstEnfant(Connexion &c)
{
    try {
        const std::optional<ValeurSql> v = c.valeur(
            QStringLiteral("SELECT p.is_kids FROM kv JOIN profiles p ON p.id = CAST(kv.value AS INTEGER) "
                           "WHERE kv.key = 'active_profile' AND kv.value GLOB '[0-9]*';"));
        return v && v->type() == ValeurSql::Type::Entier && v->entier() != 0;
    } catch (const std::exception &) {
        return false;
    }
}

bool passeMemoireRangees(TorvDb &db)
{
    const Chrono chrono;
    try {
        Repo repo(db);
        repo.poserFrenchOnly(drapeauKv(db.connexion()));
        repo.poserKidsMode(profilActifEstEnfant(db.connexion()));
        crochetsDeConfort().memoriserRangees(repo);
        torvJournal(QStringLiteral("import: confort \"memoire des rangees\" fait en ")
                    + QString::number(chrono.ecouleMs()) + QStringLiteral("ms"));
        return true;
    } catch (const std::exception &e) {
        journaliserEchecImport(QStringLiteral("confort \"memoire des rangees\""), e);
        return false;
    }
}

void passesDeConfortApresImport(TorvDb &db, Etape &etape, qint64 sourceId, TrousDeLImport &trous,
                                const ReglagesConfort &reglages)
{
    Connexion &c = db.connexion();
    poserAttente(c, reglages.attenteVerrouMs);
    QStringList echecs;
    try {
        etape.poserTexte(QStringLiteral("regroupement des titres sans annee"));
        etape.confort(1);
        std::function<void(Connexion &)> adoption;
        try {
            // Planned outside the lock, applied inside the pass's transaction.
            adoption = [plan = planifierAdoption(c)](Connexion &cc) { appliquerAdoption(cc, plan); };
        } catch (const std::exception &e) {
            journaliserEchecImport(QStringLiteral("confort \"regroupement des titres sans annee\" (lecture)"), e);
        }
        if (!adoption || !passeDeConfort(c, QStringLiteral("regroupement des titres sans annee"), adoption, trous,
                                         reglages))
            echecs << QStringLiteral("regroupement");

        etape.poserTexte(QStringLiteral("colonne de recherche"));
        etape.confort(2);
        const std::vector<NomReplie> plan = planifierNomReplie(c);
        if (!passeDeConfort(
                c, QStringLiteral("colonne de recherche"), [&plan](Connexion &cc) { appliquerNomReplie(cc, plan); },
                trous, reglages))
            echecs << QStringLiteral("recherche");

        etape.poserTexte(QStringLiteral("date de nouveaute des oeuvres"));
        etape.confort(3);
        trous.trou();
        {
            const Chrono chrono;
            qint64 plusLongue = 0;
            try {
                rafraichirNouveauteParEtapes(c, sourceId, trous,
                                             [&plusLongue](qint64 ms) { plusLongue = std::max(plusLongue, ms); });
                torvJournal(QStringLiteral("import: confort \"date de nouveaute\" fait en ")
                            + QString::number(chrono.ecouleMs()) + QStringLiteral("ms - verrou tenu au plus ")
                            + QString::number(plusLongue) + QStringLiteral(" ms"));
            } catch (const std::exception &e) {
                journaliserEchecImport(QStringLiteral("confort \"date de nouveaute\""), e);
                echecs << QStringLiteral("nouveaute");
            }
        }

        etape.poserTexte(QStringLiteral("projection des oeuvres"));
        etape.confort(4);
        if (passeProjection(c, trous)) {
            etape.poserTexte(QStringLiteral("projection des croisements"));
            etape.confort(5);
            trous.trou();
            if (!passeCroisements(c, trous))
                echecs << QStringLiteral("projection des croisements");
        } else {
            echecs << QStringLiteral("projection des oeuvres");
        }

        etape.poserTexte(QStringLiteral("memoire des rangees"));
        etape.confort(6);
        trous.trou();
        if (!passeMemoireRangees(db))
            echecs << QStringLiteral("memoire des rangees");
    } catch (...) {
        try {
            poserAttente(c, reglages.attenteHorsConfortMs);
        } catch (const std::exception &) {
        }
        throw;
    }
    poserAttente(c, reglages.attenteHorsConfortMs);

    etape.poserTexte(QStringLiteral("trace des passes de confort"));
    try {
        if (echecs.isEmpty()) {
            c.executer(QStringLiteral("DELETE FROM kv WHERE key = 'import_confort_ko';"));
        } else {
            c.executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES ('import_confort_ko', ?);"),
                       {echecs.join(u',')});
            torvJournal(QStringLiteral("import: confort incomplet - ") + echecs.join(QStringLiteral(", ")));
        }
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("import: trace confort non ecrite (") + texteDeLErreur(e) + u')');
    }
}

} // namespace quelso
