#include "data/projection/croisements_par_tranches.h"

#include "core/horloge.h"
#include "core/journal.h"
#include "data/projection/croisements.h"
#include "data/projection/projection_interne.h"
#include "data/projection/projection_oeuvres.h"

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace quelso {

using namespace projection_interne;

namespace {

const QString kLieu = QStringLiteral("croisements");
// The lock a slice of rows aims to hold, and the bounds of its size.
constexpr qint64 kTenueViseeMs = 50;
constexpr qint64 kLignesAuMoins = 250;
constexpr qint64 kLignesAuPlus = 50'000;
const QString kColonnes =
    QStringLiteral("classe, group_key, rep, rating, added_ts, clean_name, cat_id, source_id, flux");
const QString kColonnesDeTravail = QStringLiteral(
    "classe INTEGER NOT NULL, group_key TEXT NOT NULL, rep INTEGER NOT NULL, rating REAL, added_ts INTEGER, "
    "clean_name TEXT, cat_id TEXT, source_id INTEGER, flux TEXT");

// The live rows the new classes no longer hold (their keys), and the new rows
// the live table lacks or holds with other values.
QString retraitsDe(Genre genre) { return QStringLiteral("temp.oec_retraits_") + texteDuGenre(genre); }
QString ecrituresDe(Genre genre) { return QStringLiteral("temp.oec_ecritures_") + texteDuGenre(genre); }

class RefonteCroisements {
public:
    explicit RefonteCroisements(Connexion &connexion)
        : c_(connexion), jeton_(nouveauJeton(QStringLiteral("construction"))), ecrivain_(connexion, kLieu)
    {
    }

    void lire()
    {
        creerTablesCroisements(c_);
        const Chrono chrono;
        c_.executer(QStringLiteral("BEGIN DEFERRED;"));
        try {
            const auto principal = principalArme(c_);
            if (!principal)
                throw ProjectionEteinte(QStringLiteral("projection d oeuvres eteinte : croisements non batis"));
            principal_ = *principal;
            std::map<Genre, qint64> retraits;
            std::map<Genre, qint64> ecritures;
            for (const Genre g : kGenresProjetes) {
                // Only the difference with the live table is written under
                // the lock: each row written there costs an entry in three
                // indexes, and a catalogue imported again unchanged has none.
                // The classes are computed in memory and compared with the
                // live rows in key order; their counts are what the closing
                // slice checks the copy against.
                const ClassesCalculees classes(c_, g, visibiliteParDefaut(g, QStringLiteral("v")));
                verifies_[g] = classes.comptes();
                creerTableDeTravail(c_, retraitsDe(g), QStringLiteral("classe INTEGER NOT NULL, group_key TEXT NOT NULL"));
                creerTableDeTravail(c_, ecrituresDe(g), kColonnesDeTravail);
                const auto difference = classes.ecrireDifference(c_, tableCroisements(g), retraitsDe(g), ecrituresDe(g));
                retraits[g] = difference.retraits;
                ecritures[g] = difference.ecritures;
            }
            // Reading the current tables and each of their indexes once brings
            // their pages into this connection's cache before the emptying
            // slices run under the lock.
            for (const Genre g : kGenresProjetes) {
                const QString table = tableCroisements(g);
                c_.valeur(QStringLiteral("SELECT COUNT(rep) FROM ") + table + QStringLiteral(" NOT INDEXED;"));
                for (const char *index : {"top", "az", "recent"})
                    c_.valeur(QStringLiteral("SELECT COUNT(rep) FROM ") + table + QStringLiteral(" INDEXED BY idx_oec_")
                              + texteDuGenre(g) + QLatin1Char('_') + QLatin1String(index) + QLatin1Char(';'));
            }
            c_.executer(QStringLiteral("COMMIT;"));
            tranches_.push_back({[this] { ouvrir(); }});
            for (const Genre g : kGenresProjetes) {
                parLignes(retraits[g], [this, g](qint64 de, qint64 a) { retirerLignes(g, de, a); });
                parLignes(ecritures[g], [this, g](qint64 de, qint64 a) {
                    copierLignes(c_, tableCroisements(g), ecrituresDe(g), kColonnes, de, a, !vides_.at(g));
                });
            }
            tranches_.push_back({[this] { conclure(); }});
        } catch (...) {
            annulerSansMasquer(c_, kLieu);
            throw;
        }
        lectureMs_ = chrono.ecouleMs();
    }

    // Runs the next slice in its own write transaction; true while slices remain.
    bool ecrireUneTranche()
    {
        Tranche &tranche = tranches_.at(prochaine_);
        qint64 ecrites = 0;
        ecrivain_.ecrire([&] {
            if (jetonPose_)
                exigerJeton();
            if (tranche.ecrire) {
                tranche.ecrire();
                return;
            }
            const qint64 a = std::min(tranche.fin, tranche.debut + tranche.taille);
            tranche.lignes(tranche.debut, a);
            ecrites = a - tranche.debut;
        });
        if (tranche.ecrire) {
            ++prochaine_;
        } else {
            // A whole slice tells the pace of these rows.
            if (ecrites == tranche.taille)
                tranche.taille = tailleSuivante(tranche.taille, ecrivain_.derniereTenueMs());
            tranche.debut += ecrites;
            if (tranche.debut >= tranche.fin)
                ++prochaine_;
        }
        return prochaine_ < tranches_.size();
    }

    MesureCroisements mesure() const
    {
        return {total_.ecouleMs(), lectureMs_, ecrivain_.tenueMaxMs(), ecrivain_.transactions()};
    }

    void nettoyer()
    {
        annulerSiOuverte(c_, kLieu);
        jeterTablesDeTravail(c_, kLieu, &retraitsDe);
        jeterTablesDeTravail(c_, kLieu, &ecrituresDe);
    }

private:
    // The projection must still be the one read: a rebuilt or repaired one
    // (or none) makes these classes stale.
    void exigerLeMemePrincipal()
    {
        if (principalArme(c_) != principal_)
            throw ConstructionCroisementsSupplantee(
                QStringLiteral("projection d oeuvres refaite pendant la construction"));
    }

    void ouvrir()
    {
        exigerLeMemePrincipal();
        c_.executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES (?, ?), (?, ?);"),
                    {kCleClasses, jeton_, kCleChantierClasses, jeton_});
        jetonPose_ = true;
        // A table empty under the token (a fresh catalogue, or one emptied
        // after a failure) only receives keys it lacks: its rows go in
        // without replacing, which spares each slice a copy of every page it
        // touches (see copierLignes).
        for (const Genre g : kGenresProjetes)
            vides_[g] = c_.valeur(QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM ") + tableCroisements(g)
                                  + QStringLiteral(");"))
                            ->entier()
                        != 0;
    }

    void retirerLignes(Genre g, qint64 de, qint64 a)
    {
        c_.executer(QStringLiteral("DELETE FROM ") + tableCroisements(g) + QStringLiteral(" WHERE (classe, group_key) IN "
                                                                                          "(SELECT classe, group_key FROM ")
                        + retraitsDe(g) + QStringLiteral(" WHERE rowid > ? AND rowid <= ?);"),
                    {de, a});
    }

    // The work rows of rowid in (0, fin], written by `lignes(de, a)` in
    // slices sized by time.
    void parLignes(qint64 fin, std::function<void(qint64, qint64)> lignes)
    {
        if (fin > 0)
            tranches_.push_back({.lignes = std::move(lignes), .fin = fin});
    }

    // The next slice aims at `kTenueViseeMs` of lock at the pace of the last
    // whole one: at most twice as many rows, at least a quarter as many.
    static qint64 tailleSuivante(qint64 taille, qint64 tenueMs)
    {
        const double facteur =
            std::clamp(double(kTenueViseeMs) / double(std::max<qint64>(tenueMs, 1)), 0.25, 2.0);
        return std::clamp(qint64(double(taille) * facteur), kLignesAuMoins, kLignesAuPlus);
    }

    void exigerJeton()
    {
        const auto lignes = c_.lire(QStringLiteral("SELECT (SELECT value FROM kv WHERE key = ?), "
                                                   "(SELECT value FROM kv WHERE key = ?);"),
                                    {kCleClasses, kCleChantierClasses});
        if (lignes.at(0)[1].texteOuRien() != jeton_)
            throw ConstructionCroisementsSupplantee(QStringLiteral("une autre construction a pris la main"));
        if (lignes.at(0)[0].texteOuRien() != jeton_)
            throw ConstructionCroisementsSupplantee(QStringLiteral("ligne d etat effacee (desarmement)"));
    }

    void conclure()
    {
        exigerLeMemePrincipal();
        ComptesDesCroisements copies;
        for (const Genre g : kGenresProjetes) {
            copies[g] = comptesParClasse(c_, tableCroisements(g));
            for (const Croisement &croisement : croisements()) {
                const int n = croisement.numero();
                const qint64 copie = copies[g].contains(n) ? copies[g].at(n) : 0;
                const qint64 verifie = verifies_[g].contains(n) ? verifies_[g].at(n) : 0;
                if (copie != verifie)
                    throw ProjectionIncomplete(QStringLiteral("croisement ") + QString::number(n) + QStringLiteral(" de ")
                                               + texteDuGenre(g) + QStringLiteral(" incomplet apres la copie : ")
                                               + QString::number(copie) + QStringLiteral(" oeuvres pour ")
                                               + QString::number(verifie) + QStringLiteral(" verifiees"));
            }
        }
        ecrireEtatCroisements(c_, principal_, copies);
        c_.executer(QStringLiteral("DELETE FROM kv WHERE key = ?;"), {kCleChantierClasses});
    }

    Connexion &c_;
    QString jeton_;
    const Chrono total_;
    QString principal_;
    ComptesDesCroisements verifies_;
    // Per kind, whether its table was empty when the token was posted.
    std::map<Genre, bool> vides_;
    // A step of its own (`ecrire`), or rows of a work table written from
    // `debut` to `fin` in as many slices as their pace asks (`lignes`), the
    // next one of `taille` rows (2000 at first).
    struct Tranche {
        std::function<void()> ecrire;
        std::function<void(qint64, qint64)> lignes;
        qint64 debut = 0;
        qint64 fin = 0;
        qint64 taille = kLignesParTranche;
    };
    std::vector<Tranche> tranches_;
    size_t prochaine_ = 0;
    bool jetonPose_ = false;
    qint64 lectureMs_ = 0;
    EcrivainParTranches ecrivain_;
};

} // namespace

MesureCroisements rebatirCroisements(Connexion &connexion, TrousDuVerrou *trous)
{
    if (!connexion.autocommit())
        throw ErreurEtat(QStringLiteral("refonte des croisements appelee dans une transaction ouverte : elle ouvre "
                                        "les siennes"));
    RefonteCroisements refonte(connexion);
    try {
        refonte.lire();
        while (refonte.ecrireUneTranche()) {
            attendreLeFil(0);
            if (trous && trous->du())
                trous->trou();
        }
    } catch (...) {
        refonte.nettoyer();
        throw;
    }
    const MesureCroisements mesure = refonte.mesure();
    refonte.nettoyer();
    return mesure;
}

bool refaireCroisements(Connexion &connexion, const QString &raison)
{
    if (!projectionArmee(connexion)) {
        torvJournal(QStringLiteral("croisements: non batis (") + raison
                    + QStringLiteral(") - projection d oeuvres eteinte"));
        return false;
    }
    try {
        const MesureCroisements mesure = rebatirCroisements(connexion);
        torvJournal(QStringLiteral("croisements: refonte (") + raison + QStringLiteral(") en ")
                    + QString::number(mesure.dureeMs) + QStringLiteral("ms - ") + direTenueCroisements(mesure));
        return true;
    } catch (const ConstructionCroisementsSupplantee &e) {
        torvJournal(QStringLiteral("croisements: refonte ABANDONNEE (") + raison + QStringLiteral(") - ") + e.raison());
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("croisements: refonte IMPOSSIBLE (") + raison + QStringLiteral(") : ")
                    + texteDeLErreur(e));
        desarmerCroisements(connexion, QStringLiteral("refonte en echec (") + raison + QLatin1Char(')'));
        viderCroisements(connexion);
    }
    return false;
}

QString direTenueCroisements(const MesureCroisements &m)
{
    return QStringLiteral("verrou tenu au plus ") + QString::number(m.tenueMaxMs) + QStringLiteral(" ms en ")
           + QString::number(m.transactions) + QStringLiteral(" transactions (construction ")
           + QString::number(m.lectureMs) + QStringLiteral(" ms sans verrou)");
}

} // namespace quelso
