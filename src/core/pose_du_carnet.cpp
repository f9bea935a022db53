#include "core/pose_du_carnet.h"

#include "core/db.h"
#include "core/journal.h"
#include "core/sql.h"

namespace quelso {

namespace {

const QString kLectureDeLaMarque = QStringLiteral("SELECT value FROM main.kv WHERE key = ?;");
const QString kEcritureDeLaMarque = QStringLiteral(
    "INSERT INTO main.kv(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value;");

void remettreLAttenteParDefaut(Connexion &connexion)
{
    try {
        poserAttenteDeVerrou(connexion, 5000);
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("geste: attente de verrou non retablie (") + texteDeLErreur(e) + QLatin1Char(')'));
    }
}

// What the database says of the write itself (a constraint, a type, a bind
// out of range, SQL it cannot run): trying it again gives the same answer.
// Anything else (a full disk, an I/O error, no memory) may pass.
bool estUnRefus(const ErreurSql &e)
{
    switch (e.codePrimaire()) {
    case 1:  // error
    case 19: // constraint
    case 20: // mismatch
    case 25: // range
        return true;
    default:
        return false;
    }
}

// One write under its own savepoint: a statement the database refuses undoes
// this write alone, which then leaves the queue like the others. A failure
// that may pass undoes the whole batch, which stays pending.
void poserUnGeste(Connexion &connexion, const GesteDiffere &geste, const QString &lieu)
{
    constaterLeGeste(connexion, geste.cle, geste.constat);
    connexion.executer(QStringLiteral("SAVEPOINT geste;"));
    qint64 changees = 0;
    try {
        for (const EcritureSql &e : geste.ecritures) {
            connexion.executer(e.sql, e.parametres);
            changees += connexion.changements();
        }
    } catch (const ErreurSql &e) {
        if (!estUnRefus(e))
            throw;
        connexion.executer(QStringLiteral("ROLLBACK TO geste;"));
        connexion.executer(QStringLiteral("RELEASE geste;"));
        torvJournal(QStringLiteral("geste: ECARTE par ") + lieu + QStringLiteral(" (") + geste.cle
                    + QStringLiteral(") - la base le refuse (") + QString::number(e.codePrimaire())
                    + QStringLiteral(" : ") + e.messageSqlite() + QLatin1Char(')'));
        return;
    }
    connexion.executer(QStringLiteral("RELEASE geste;"));
    if (changees == 0 && geste.siSansEffet)
        torvJournal(*geste.siSansEffet);
}

} // namespace

qint64 poseJusqua(Connexion &connexion, const QString &seance)
{
    const auto lignes = connexion.lire(kLectureDeLaMarque, {kCleGestesFil});
    if (lignes.empty())
        return 0;
    const std::optional<QString> valeur = lignes.front()[0].texteOuRien();
    const QString prefixe = seance + QLatin1Char(':');
    if (!valeur || !valeur->startsWith(prefixe))
        return 0;
    bool ok = false;
    const qint64 numero = QStringView(*valeur).mid(prefixe.size()).toLongLong(&ok, 10);
    return ok ? numero : 0;
}

ResultatDePose poserLeCarnet(Connexion &connexion, const std::vector<GesteDiffere> &gestes, const QString &lieu,
                             int busyMs, const QString &seance)
{
    if (gestes.empty())
        return {};
    struct Retablir {
        Connexion &c;
        ~Retablir() { remettreLAttenteParDefaut(c); }
    } retablir{connexion};

    poserAttenteDeVerrou(connexion, busyMs);
    try {
        connexion.executer(QStringLiteral("BEGIN IMMEDIATE;"));
    } catch (const ErreurSql &e) {
        // Someone else writes: the batch stays pending for the next attempt.
        if (e.codePrimaire() == 5 /* busy */ || e.codePrimaire() == 6 /* locked */)
            return {};
        throw;
    }

    ResultatDePose resultat;
    try {
        // Read under the write lock: whoever applied this run's writes before
        // us has committed its mark with them.
        const qint64 marque = poseJusqua(connexion, seance);
        qint64 plusHaut = marque;
        resultat.traites.reserve(gestes.size());
        for (const GesteDiffere &geste : gestes) {
            resultat.traites.push_back(geste.numero);
            if (geste.numero > marque)
                poserUnGeste(connexion, geste, lieu);
            else
                ++resultat.sautes;
            plusHaut = std::max(plusHaut, geste.numero);
        }
        connexion.executer(kEcritureDeLaMarque,
                           {ValeurSql(kCleGestesFil), ValeurSql(seance + QLatin1Char(':') + QString::number(plusHaut))});
        connexion.executer(QStringLiteral("COMMIT;"));
    } catch (...) {
        annulerSansMasquer(connexion, QStringLiteral("geste"));
        throw;
    }
    return resultat;
}

} // namespace quelso
