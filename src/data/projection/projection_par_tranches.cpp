/*
 * Rebuilds the projection without holding the write lock for long: the catalogue is grouped into
 * temporary tables under a read transaction, then copied over in short write transactions. Two kv
 * entries tie the steps together, the token of the build in progress and the encoded state that
 * arms the projection. Taking the token removes the state, each later slice first checks both
 * entries, and the last one compares the counts before writing the state back. Once the reading
 * has begun, failure and success go through the same cleaning.
 */
#include "data/projection/projection_par_tranches.h"

#include "core/projection_du_schema.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "data/projection/projection_interne.h"
#include "data/projection/projection_oeuvres.h"

#include <map>
#include <optional>

namespace quelso {

using namespace projection_interne;

namespace {

const QString kLieuProjection = QStringLiteral("projection");
const QString kColonnesProjection =
    QStringLiteral("group_key, rep, rating, added_ts, clean_name, cat_id, source_id, note_tmdb, votes_tmdb");
// The same nine columns as the list above, which the copy works from, so a column added to one
// must be added to the other.
const QString kColonnesDeTravailProjection = QStringLiteral(
    "group_key TEXT NOT NULL PRIMARY KEY, rep INTEGER NOT NULL, rating REAL, added_ts INTEGER, clean_name TEXT, "
    "cat_id TEXT, source_id INTEGER, note_tmdb REAL, votes_tmdb INTEGER");

QString travailDe(Genre genre) { return QStringLiteral("temp.oe_neuf_") + texteDuGenre(genre); }

// What the reading saw of the catalogue: the visibility fingerprint, the epoch
// and the highest ids (any new row raises one), with the stored state text.
struct Lecture {
    QString signature;
    std::optional<QString> etat;
    bool operator==(const Lecture &) const = default;
};

Lecture signatureLecture(Connexion &connexion)
{
    // Subqueries without a table around them give exactly one row, and an empty table counts as 0,
    // so the signature of an empty catalogue ends in "|0|0".
    const auto lignes = connexion.lire(QStringLiteral("SELECT (SELECT value FROM kv WHERE key = ?), "
                                                      "(SELECT IFNULL(MAX(id), 0) FROM vod), "
                                                      "(SELECT IFNULL(MAX(id), 0) FROM series);"),
                                       {kCleEtat});
    const auto &l = lignes.at(0);
    return {empreinteVisibilite(listeMasquees(connexion), QString()) + QLatin1Char('|') + epoqueCourante(connexion)
                + QLatin1Char('|') + QString::number(l[1].entier()) + QLatin1Char('|')
                + QString::number(l[2].entier()),
            l[0].texteOuRien()};
}

// The catalogue moved between a reading and its token slice: read again.
struct LectureDepassee {};

class ConstructionParTranches {
public:
    ConstructionParTranches(Connexion &connexion, TrousDuVerrou &verrou)
        : c_(connexion), verrou_(verrou), ecrivain_(connexion, kLieuProjection)
    {
    }

    ResultatProjectionParTranches executer()
    {
        const Chrono total;
        creerTablesProjection(c_);
        jeton_ = nouveauJeton(QStringLiteral("tranches"));
        for (const Genre g : kGenresProjetes)
            visibilite_[g] = visibiliteParDefaut(g, QStringLiteral("v"));
        const int trousAuDebut = verrou_.trous();
        try {
            poserLeJeton();
            for (const Genre g : kGenresProjetes) {
                // The emptying is checked like a copy: an overtaken build must not wipe tables
                // that another one has filled.
                ecrire([&] {
                    exigerJeton();
                    c_.executer(QStringLiteral("DELETE FROM ") + tableProjection(g) + QLatin1Char(';'));
                });
                for (const qint64 debut : debutsDesTranches(maxRowid_[g])) {
                    ecrire([&] {
                        exigerJeton();
                        copierTranche(c_, tableProjection(g), travailDe(g), kColonnesProjection, debut);
                    });
                }
            }
            ecrire([&] { conclure(); });
        } catch (...) {
            nettoyer();
            throw;
        }
        nettoyer();
        // Filled by position, with series before vod; both are qint64, so a swap would compile
        // unnoticed.
        return {total.ecouleMs(), lectureMs_,          etat_.oeuvres.series,
                etat_.oeuvres.vod, ecrivain_.tenueMaxMs(), ecrivain_.transactions(),
                verrou_.trous() - trousAuDebut};
    }

private:
    static constexpr int kLecturesAuPlus = 3;

    void ecrire(const std::function<void()> &tranche)
    {
        ecrivain_.ecrire(tranche);
        // The pause comes after the commit, when the lock is free for other writers; a slice that
        // throws skips it.
        verrou_.apresCommit();
    }

    // Reads, then takes the token; reads again while the catalogue moved in
    // between, three readings at most.
    void poserLeJeton()
    {
        for (int lecture = 1;; ++lecture) {
            lire();
            try {
                ecrire([&] { trancheDuJeton(); });
                return;
            } catch (const LectureDepassee &) {
                // Readings 1 and 2 are logged and made again; when the third is outdated as well,
                // the build gives up.
                if (lecture == kLecturesAuPlus)
                    throw ConstructionProjectionSupplantee(
                        QStringLiteral("le catalogue a bouge entre chaque lecture et son jeton"));
                torvJournal(QStringLiteral("projection: catalogue change entre la lecture et le jeton - lecture "
                                           "refaite (")
                            + QString::number(lecture) + QLatin1Char(')'));
            }
        }
    }

    void lire()
    {
        const Chrono chrono;
        // Deferred takes no write lock: only the temporary schema is written here, and the main
        // tables are seen as of the first read until the commit.
        c_.executer(QStringLiteral("BEGIN DEFERRED;"));
        try {
            // Read inside the transaction, so it describes the very rows grouped below; taken
            // after the commit, it could hide a change from the token slice.
            lu_ = signatureLecture(c_);
            ComptesOeuvres oeuvres;
            for (const Genre g : kGenresProjetes) {
                const QString travail = travailDe(g);
                creerTableDeTravail(c_, travail, kColonnesDeTravailProjection);
                c_.executer(sqlConstruction(g, visibilite_[g], travail));
                c_.executer(sqlNotesTmdb(g, travail));
                (g == Genre::vod ? oeuvres.vod : oeuvres.series) = exigerUneLigneParOeuvre(
                    c_, g, travail, visibilite_[g],
                    QStringLiteral("projection ") + texteDuGenre(g) + QStringLiteral(" incomplete a la construction"));
                maxRowid_[g] = plusGrandRowid(c_, travail);
            }
            // Kept in memory until conclure() writes it: these are the counts the copied tables
            // must match.
            etat_ = etatCourant(c_, oeuvres);
            c_.executer(QStringLiteral("COMMIT;"));
        } catch (...) {
            annulerSansMasquer(c_, kLieuProjection);
            throw;
        }
        lectureMs_ += chrono.ecouleMs();
    }

    void trancheDuJeton()
    {
        const Lecture maintenant = signatureLecture(c_);
        // Tested before the general comparison, which would also see a new state but would answer
        // with another reading instead of yielding. With state A at the reading, B now means
        // overtaken, none now means read again.
        if (maintenant.etat && maintenant.etat != lu_.etat)
            throw ConstructionProjectionSupplantee(
                QStringLiteral("une autre construction a arme la projection depuis la lecture"));
        if (maintenant != lu_)
            throw LectureDepassee{};
        // From here on neither the projection nor the cross tables serve.
        c_.executer(QStringLiteral("DELETE FROM kv WHERE key IN (?, ?);"), {kCleEtat, kCleClasses});
        // Replaces the token of an earlier build, which then stops at its next exigerJeton().
        poserKv(c_, kCleChantier, jeton_);
    }

    void exigerJeton()
    {
        const auto lignes = c_.lire(QStringLiteral("SELECT (SELECT value FROM kv WHERE key = ?), "
                                                   "(SELECT value FROM kv WHERE key = ?);"),
                                    {kCleChantier, kCleEtat});
        if (lignes.at(0)[0].texteOuRien() != jeton_)
            throw ConstructionProjectionSupplantee(QStringLiteral("une autre construction a pris la main"));
        // A rebuild in one go may arm the projection without touching the token, so holding the
        // token is not enough.
        if (!lignes.at(0)[1].estNul())
            throw ConstructionProjectionSupplantee(QStringLiteral("projection refaite et armee pendant la pose"));
    }

    void conclure()
    {
        // Check, count and arming share one transaction, so no other writer can change the tables
        // between them. With 1200 films and 300 series built but 299 series copied, the message
        // reads 1200/299 for 1200/300.
        exigerJeton();
        const ComptesOeuvres poses = comptesProjetes(c_);
        if (poses != etat_.oeuvres)
            throw ProjectionIncomplete(QStringLiteral("projection incomplete apres la pose : ")
                                       + QString::number(poses.vod) + QLatin1Char('/') + QString::number(poses.series)
                                       + QStringLiteral(" oeuvres pour ") + QString::number(etat_.oeuvres.vod)
                                       + QLatin1Char('/') + QString::number(etat_.oeuvres.series)
                                       + QStringLiteral(" construites"));
        poserKv(c_, kCleEtat, etat_.encoder());
        c_.executer(QStringLiteral("DELETE FROM kv WHERE key = ?;"), {kCleChantier});
    }

    void nettoyer()
    {
        // Rolled back first, since tables dropped inside an open transaction would return with its
        // rollback. The kv entries are left alone: after a failure past the token, the state stays
        // absent or belongs to the build that won.
        annulerSiOuverte(c_, kLieuProjection);
        jeterTablesDeTravail(c_, kLieuProjection, &travailDe);
    }

    Connexion &c_;
    TrousDuVerrou &verrou_;
    EcrivainParTranches ecrivain_;
    QString jeton_;
    std::map<Genre, QString> visibilite_;
    Lecture lu_;
    EtatProjection etat_;
    std::map<Genre, qint64> maxRowid_;
    qint64 lectureMs_ = 0;
};

} // namespace

ResultatProjectionParTranches rebatirProjectionParTranches(Connexion &connexion, TrousDuVerrou &verrou)
{
    if (!connexion.autocommit())
        throw ErreurEtat(QStringLiteral("projection par tranches appelee dans une transaction ouverte : elle ouvre "
                                        "les siennes"));
    return ConstructionParTranches(connexion, verrou).executer();
}

QString direTenueProjection(const ResultatProjectionParTranches &r)
{
    return QStringLiteral("verrou tenu au plus ") + QString::number(r.tenueMaxMs) + QStringLiteral(" ms en ")
           + QString::number(r.transactions) + QStringLiteral(" transactions, ") + QString::number(r.trous)
           + QStringLiteral(" vrai(s) trou(s) (construction ") + QString::number(r.lectureMs)
           + QStringLiteral(" ms sans verrou ; ") + QString::number(r.vod) + QStringLiteral(" films, ")
           + QString::number(r.series) + QStringLiteral(" series)");
}

} // namespace quelso
