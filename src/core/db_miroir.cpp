// The interface mirror on the handle: loading it when the door closes, and on
// worker handles the change counters whose movement decides which mirrored
// tables travel back after a request.
#include "core/db.h"

#include "core/connexion_instrumentee.h"
#include "core/journal.h"

namespace quelso {

namespace {

// These names are also the row keys of miroir_compte, so they must match the literals in the
// INSERT and the triggers of armerLeCompteDuMiroir.
const QString kKv = QStringLiteral("kv");
const QString kProfils = QStringLiteral("profiles");
const QString kSources = QStringLiteral("sources");

} // namespace

void TorvDb::chargerLeMiroir()
{
    InstantaneDuMiroir instantane = InstantaneDuMiroir::depuisLaBase(
        *connexion_, {.kv = true, .profils = true, .sources = true, .telechargements = true});
    if (!instantane.kv || !instantane.profils || !instantane.sources || !instantane.telechargements) {
        // A partial copy would answer "absent" for what the file holds: the
        // interface keeps reading through SQL instead.
        torvJournal(QStringLiteral("miroir: chargement INCOMPLET - le fil continue de lire la base"), true);
        return;
    }
    auto miroir = std::make_unique<MiroirDuFil>(instantane);
    // The two callbacks let the mirror ask whether the queue still holds a write for what it
    // shows. They capture the handle and read its queue directly, so they must run on the thread
    // that modifies it.
    miroir->cleEnAttente = [this](const QString &cle) {
        return std::any_of(gestesEnAttente_.begin(), gestesEnAttente_.end(),
                           [&](const GesteDiffere &g) { return g.kv == cle; });
    };
    miroir->profilsEnAttente = [this] {
        return std::any_of(gestesEnAttente_.begin(), gestesEnAttente_.end(), [](const GesteDiffere &g) {
            // An unrecognised statement gives nullopt, which differs from kProfils and so does not
            // count here, unlike in toucheLeVisionnage.
            return std::any_of(g.ecritures.begin(), g.ecritures.end(),
                               [](const EcritureSql &e) { return tableEcrite(e.sql) == kProfils; });
        });
    };
    // A reload keeps the listener. It must be taken over before the assignment below destroys the
    // old mirror.
    if (miroir_)
        miroir->surChangement = std::move(miroir_->surChangement);
    miroir_ = std::move(miroir);
}

void TorvDb::fermerLaPorte()
{
    // Loading reads through the connection, so it comes before the closing. If it fails, miroir_
    // stays null and the door is closed all the same.
    if (!miroir_)
        chargerLeMiroir();
    if (auto *porte = dynamic_cast<PorteDuFil *>(connexion_.get()))
        porte->fermer();
}

// Installs per-table counters as temporary objects: they belong to this connection, count its own
// writes and leave the catalogue file's schema unchanged. A rolled-back write takes its count back
// with it. Calling this again keeps the existing counts and takes a new baseline.
void TorvDb::armerLeCompteDuMiroir()
{
    Connexion &c = *connexion_;
    c.executer(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS miroir_compte(t TEXT PRIMARY KEY, n INTEGER NOT NULL);"));
    c.executer(QStringLiteral("INSERT OR IGNORE INTO temp.miroir_compte VALUES ('kv', 0), ('profiles', 0), ('sources', 0);"));
    // Writes to these keys do not move the counter, so they trigger no push by themselves. The row
    // is NEW for an insert or update, but a DELETE trigger only has OLD, which is why the name is
    // a parameter.
    const QString condition = QStringLiteral(" WHEN %1.key NOT LIKE 'memo.%' AND %1.key <> 'gestes.fil'");
    for (const auto &[suffixe, operation, ligne] :
         {std::tuple{"i", "INSERT", "NEW"}, std::tuple{"u", "UPDATE", "NEW"}, std::tuple{"d", "DELETE", "OLD"}}) {
        c.executer(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS miroir_kv_") + QLatin1StringView(suffixe)
                   + QStringLiteral(" AFTER ") + QLatin1StringView(operation) + QStringLiteral(" ON main.kv")
                   + condition.arg(QLatin1StringView(ligne))
                   + QStringLiteral(" BEGIN UPDATE miroir_compte SET n = n + 1 WHERE t = 'kv'; END;"));
    }
    // Here every row counts, without a condition. The names come out as miroir_profiles_insert,
    // for example.
    for (const QString &table : {kProfils, kSources}) {
        for (const char *operation : {"INSERT", "UPDATE", "DELETE"}) {
            const QString op = QLatin1StringView(operation);
            c.executer(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS miroir_") + table + QLatin1Char('_')
                       + op.toLower() + QStringLiteral(" AFTER ") + op + QStringLiteral(" ON main.") + table
                       + QStringLiteral(" BEGIN UPDATE miroir_compte SET n = n + 1 WHERE t = '") + table
                       + QStringLiteral("'; END;"));
        }
    }
    // The baseline for later comparisons; until it is set, pousseeDuMiroir returns null at once.
    compteDuMiroir_ = lireCompteDuMiroir();
}

QHash<QString, qint64> TorvDb::lireCompteDuMiroir()
{
    QHash<QString, qint64> comptes;
    for (const LigneSql &ligne : connexion_->lire(QStringLiteral("SELECT t, n FROM temp.miroir_compte;")))
        comptes.insert(ligne[0].texte(), ligne[1].entier());
    return comptes;
}

// Compares the counters with the last baseline, reads the parts that moved and advances the
// baseline. Null means there is nothing to send.
std::shared_ptr<const InstantaneDuMiroir> TorvDb::pousseeDuMiroir()
{
    if (!compteDuMiroir_)
        return nullptr;
    QHash<QString, qint64> comptes = lireCompteDuMiroir();
    // Only a difference matters, not its size: kv going from 5 to 7 asks for one read of that
    // part.
    const auto bouge = [&](const QString &t) { return comptes.value(t, 0) != compteDuMiroir_->value(t, 0); };
    // Downloads have no counter, so this path does not ask for them.
    const PartiesDuMiroir parties{
        .kv = bouge(kKv), .profils = bouge(kProfils), .sources = bouge(kSources), .telechargements = false};
    if (!parties.kv && !parties.profils && !parties.sources) {
        compteDuMiroir_ = std::move(comptes);
        return nullptr;
    }
    auto instantane = std::make_shared<InstantaneDuMiroir>(InstantaneDuMiroir::depuisLaBase(*connexion_, parties));
    // A part that could not be read keeps its old count, so that the next
    // push tries it again rather than forgetting the change.
    if (parties.kv && !instantane->kv)
        comptes.insert(kKv, compteDuMiroir_->value(kKv, 0));
    if (parties.profils && !instantane->profils)
        comptes.insert(kProfils, compteDuMiroir_->value(kProfils, 0));
    if (parties.sources && !instantane->sources)
        comptes.insert(kSources, compteDuMiroir_->value(kSources, 0));
    compteDuMiroir_ = std::move(comptes);
    // When every requested read failed, null is returned instead of an empty snapshot; the old
    // counts kept above make the next call retry.
    if (!instantane->kv && !instantane->profils && !instantane->sources)
        return nullptr;
    return instantane;
}

} // namespace quelso
