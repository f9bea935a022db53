/*
 * Decides whether a shrunken answer may replace the rows held, by comparing its size with the base
 * and with the last short answer remembered in kv. Answers that lose no more than half the rows
 * pass at once; below that, the first one leaves its count behind and a later one of similar size
 * is let through. An allowed deletion clears the count, so the next sharp drop has to be confirmed
 * anew.
 */
#include "data/import/garde_effacement.h"

#include "core/db.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/sql.h"

#include <optional>

namespace quelso {

namespace {

QString prefixe(const QString &libelle) { return QStringLiteral("garde-fou: ") + libelle; }

std::optional<qint64> lireMemoire(Connexion &connexion, const QString &libelle)
{
    try {
        // Counts are written as text, hence the parse below; an integer cell is taken as well, and
        // whatever is not a number counts as no memory.
        const std::optional<ValeurSql> v =
            connexion.valeur(QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {cleGardeEffacement(libelle)});
        if (!v || v->estNul())
            return std::nullopt;
        bool ok = false;
        qint64 n = 0;
        switch (v->type()) {
        case ValeurSql::Type::Entier:
            return v->entier();
        case ValeurSql::Type::Texte:
            n = v->texte().trimmed().toLongLong(&ok);
            return ok ? std::optional<qint64>(n) : std::nullopt;
        default:
            return std::nullopt;
        }
    } catch (const std::exception &e) {
        torvJournal(prefixe(libelle) + QStringLiteral(" - memoire illisible (") + texteDeLErreur(e)
                    + QStringLiteral(")"));
        return std::nullopt;
    }
}

void ecrireMemoire(Connexion &connexion, const QString &libelle, std::optional<qint64> valeur)
{
    const Chrono chrono;
    try {
        if (valeur)
            connexion.executer(QStringLiteral("INSERT INTO kv(key, value) VALUES(?, ?) "
                                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value;"),
                               {cleGardeEffacement(libelle), QString::number(*valeur)});
        else
            connexion.executer(QStringLiteral("DELETE FROM kv WHERE key = ?;"), {cleGardeEffacement(libelle)});
    } catch (const std::exception &e) {
        torvJournal(prefixe(libelle) + QStringLiteral(" - memoire non ecrite (") + texteDeLErreur(e)
                    + QStringLiteral(")"));
    }
    // Measured after the catch, so a write that waited long and then failed is reported as slow
    // too.
    const qint64 ms = chrono.ecouleMs();
    if (ms >= TorvDb::kEcritureLenteMs)
        torvJournal(QStringLiteral("LENT ecriture ") + QString::number(ms) + QStringLiteral("ms : garde-fou ")
                    + libelle);
}

} // namespace

QString cleGardeEffacement(const QString &libelle) { return QStringLiteral("garde_effacement:") + libelle; }

bool effacementPlausible(Connexion &connexion, qint64 enBase, const QString &libelle, qint64 recues, bool comprise)
{
    const QString chiffres =
        QString::number(recues) + QStringLiteral(" pour ") + QString::number(enBase) + QStringLiteral(" en base");
    if (enBase > 0 && recues < enBase) {
        // Leaves the memory untouched: such an answer neither confirms an earlier short one nor
        // becomes the count to compare with.
        if (!comprise) {
            torvJournal(prefixe(libelle) + QStringLiteral(" - reponse NON COMPRISE (") + QString::number(recues)
                        + QStringLiteral(" recues pour ") + QString::number(enBase)
                        + QStringLiteral(" en base) - effacement REFUSE"));
            return false;
        }
        // With 100 rows held, 50 received pass and 49 need confirming.
        if (2 * recues < enBase) {
            const std::optional<qint64> precedent = lireMemoire(connexion, libelle);
            // Within a factor of two either way: after 40, anything from 20 to 80 confirms. Zero
            // never does, so an empty answer cannot empty a filled base however often it returns.
            const bool confirme =
                recues >= 1 && precedent && *precedent <= 2 * recues && recues <= 2 * *precedent;
            if (!confirme) {
                // The newest count replaces the old one: 10 then 30 is refused, but 30 is now the
                // reference and a following 35 confirms it. If the caller rolls back its open
                // transaction, this count is lost with it.
                if (precedent != recues)
                    ecrireMemoire(connexion, libelle, recues);
                torvJournal(prefixe(libelle) + QStringLiteral(" rend ") + chiffres
                            + QStringLiteral(" - effacement REFUSE (moins de la moitie), catalogue garde en l etat"));
                return false;
            }
            torvJournal(prefixe(libelle) + QStringLiteral(" rend ") + chiffres
                        + QStringLiteral(" - CONFIRME par une seconde reponse (precedente: ")
                        + QString::number(*precedent) + QStringLiteral(") - effacement autorise"));
            ecrireMemoire(connexion, libelle, std::nullopt);
            return true;
        }
    }
    // Allowed: a refusal remembered from before no longer stands.
    if (lireMemoire(connexion, libelle))
        ecrireMemoire(connexion, libelle, std::nullopt);
    return true;
}

} // namespace quelso
