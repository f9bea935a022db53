// Deferred writes: the interface thread queues its user-state writes on its
// handle; the journal writer applies them on a worker. Here: queueing, the
// direct path of handles that do not defer, and the pending-state lookups.
#include "core/db.h"

#include "core/ecritures_de_secours.h"
#include "core/journal.h"
#include "core/regex_ecma.h"

#include <QMutex>
#include <QSet>

#include <algorithm>

namespace quelso {

namespace {

// Keys whose check has already been logged, for the whole process (every
// context that applies writes shares it).
QMutex g_verrouConstats;
// Guarded by g_verrouConstats. Keys starting with "watch|" can leave the set again, in
// constaterLeGeste; any other key stays until the process ends, so its check is logged at most
// once.
QSet<QString> g_constatsDits;

QString texteDeValeur(const ValeurSql &v)
{
    switch (v.type()) {
    case ValeurSql::Type::Nul:
        return QStringLiteral("null");
    case ValeurSql::Type::Entier:
        return QString::number(v.entier());
    case ValeurSql::Type::Reel:
        // The shortest form that reads back as the same double: 0.1 stays "0.1" instead of showing
        // its rounding tail.
        return QString::number(v.reel(), 'g', QLocale::FloatingPointShortest);
    case ValeurSql::Type::Texte:
        return v.texte();
    case ValeurSql::Type::Blob:
        return QString::fromUtf8(v.blob());
    }
    return {};
}

} // namespace

// Reads the target table from the head of the statement: "INSERT OR IGNORE INTO Watch ..." gives
// "watch". The name is lower-cased because callers compare it with lower-case literals. A
// statement of another shape gives nullopt, and each caller decides what that means.
std::optional<QString> tableEcrite(const QString &sql)
{
    // One per thread: workers apply writes too.
    thread_local const RegexEcma motif(
        QStringLiteral("^\\s*(?:INSERT(?:\\s+OR\\s+\\w+)?\\s+INTO|REPLACE\\s+INTO|UPDATE(?:\\s+OR\\s+\\w+)?"
                       "|DELETE\\s+FROM)\\s+(\\w+)"),
        OptionsEcma{.casse = true});
    const auto m = motif.chercher(sql);
    if (!m)
        return std::nullopt;
    return m.vue(1).toString().toLower();
}

// An explicit flag settles it; otherwise one write to a listed table is enough. gestesPoses uses
// the answer to decide whether to call surVisionnage_.
bool GesteDiffere::toucheLeVisionnage() const
{
    if (visionnage)
        return true;
    static const QSet<QString> tables = {QStringLiteral("profiles"), QStringLiteral("watch"),
                                         QStringLiteral("favorites"), QStringLiteral("sync_tombes")};
    return std::any_of(ecritures.begin(), ecritures.end(), [](const EcritureSql &e) {
        const auto table = tableEcrite(e.sql);
        // A statement whose table cannot be read counts as a viewing write: a needless
        // notification is preferred to a missed one.
        return !table || tables.contains(*table);
    });
}

// Runs the check's query and logs its text once per key. executerGeste calls it ahead of the
// writes, so the query sees the rows as they were before them.
void constaterLeGeste(Connexion &connexion, const QString &cle, const std::optional<ConstatDeGeste> &constat)
{
    if (!constat) {
        // A "watch|" write that carries no check re-arms its key: the next check that finds a row
        // is logged again.
        if (cle.startsWith(QLatin1StringView("watch|"))) {
            const QMutexLocker verrou(&g_verrouConstats);
            g_constatsDits.remove(cle);
        }
        return;
    }
    const auto lignes = connexion.lire(constat->sql, constat->parametres);
    // No row means nothing to report, and the key is not marked, so a later check can still speak.
    if (lignes.empty())
        return;
    bool dejaDit = false;
    {
        // Test and insert share one lock, otherwise two threads applying the same key could both
        // find it absent and log twice. The logging itself happens after the lock is released.
        const QMutexLocker verrou(&g_verrouConstats);
        dejaDit = g_constatsDits.contains(cle);
        g_constatsDits.insert(cle);
    }
    if (dejaDit)
        return;
    QString texte = constat->texte;
    texte.replace(QStringLiteral("{valeur}"), texteDeValeur(lignes.front()[0]));
    torvJournal(texte, false);
}

// Returns true when the write was executed here, false when it was only queued.
bool TorvDb::ecrireGeste(const QString &cle, std::vector<EcritureSql> ecritures, OptionsDeGeste options)
{
    // With a transaction open on this connection, the write must run inside it; queued, it would
    // be applied apart from that transaction. The mirror is updated after the execution, so an
    // exception leaves it untouched.
    if (!modeDiffere_ || !connexion_->autocommit()) {
        const bool fait = executerGeste(cle, ecritures, options);
        refleterAuMiroir(options.kv, options.valeurKv, options.retireLigneKv);
        return fait;
    }
    // Reads from the mirror see the write at once; the queue folds it in too
    // until it is applied.
    refleterAuMiroir(options.kv, options.valeurKv, options.retireLigneKv);

    // The moves empty the kv fields of options, so the mirror has to be updated before this point.
    // The number identifies this very write, not its key: if number 4 is being applied when number
    // 5 replaces it in the queue, the report for 4 leaves 5 waiting.
    GesteDiffere geste{
        .cle = cle,
        .numero = ++dernierNumero_,
        .ecritures = std::move(ecritures),
        .kv = std::move(options.kv),
        .valeurKv = std::move(options.valeurKv),
        .retireLigneKv = std::move(options.retireLigneKv),
        .etat = std::move(options.etat),
        .visionnage = options.visionnage,
        .siSansEffet = std::move(options.siSansEffet),
        .constat = std::move(options.constat),
    };

    switch (options.remplacement) {
    case Remplacement::parCle:
        std::erase_if(gestesEnAttente_, [&](const GesteDiffere &g) { return g.cle == cle; });
        break;
    case Remplacement::progression: {
        // Only the newest viewing write may go: an older write of the same key
        // behind another viewing write keeps its place in the order.
        const auto dernier = std::find_if(gestesEnAttente_.rbegin(), gestesEnAttente_.rend(),
                                          [](const GesteDiffere &g) { return g.visionnage; });
        // A reverse iterator's base() points one element further on, hence the std::next: in A, B,
        // C with dernier on B, dernier.base() is C and std::next(dernier).base() is B.
        if (dernier != gestesEnAttente_.rend() && dernier->cle == cle)
            gestesEnAttente_.erase(std::next(dernier).base());
        break;
    }
    case Remplacement::jamais:
        break;
    }

    // Tested after the replacement: when the new write displaces the sole queued one, the clock
    // restarts with it. gestesPoses stops the clock once the queue is empty.
    if (gestesEnAttente_.empty())
        chronoDuPremierGeste_.emplace();
    gestesEnAttente_.push_back(std::move(geste));
    // Once the file is known damaged, the write is also kept beside it.
    garderPourLeSecours(*this);
    // Called after the push, so whoever is woken finds the write already in the queue.
    if (reveil_)
        reveil_();
    return false;
}

bool TorvDb::executerGeste(const QString &cle, const std::vector<EcritureSql> &ecritures,
                           const OptionsDeGeste &options)
{
    constaterLeGeste(*connexion_, cle, options.constat);
    qint64 changees = 0;
    const auto executer = [&] {
        for (const auto &e : ecritures) {
            connexion_->executer(e.sql, e.parametres);
            changees += connexion_->changements();
        }
    };
    // A single statement is atomic by itself, and SQLite refuses a BEGIN inside an open
    // transaction. Only a group written in autocommit mode therefore needs a transaction of its
    // own, to land whole or not at all.
    if (ecritures.size() == 1 || !connexion_->autocommit())
        executer();
    else
        transaction(executer);
    // The count is the sum over the group: a DELETE that matches nothing followed by an INSERT of
    // one row gives 1, and the message stays silent.
    if (options.siSansEffet && changees == 0)
        torvJournal(*options.siSansEffet);
    return true;
}

void TorvDb::refleterAuMiroir(const std::optional<QString> &cle, const std::optional<QString> &valeur,
                              const std::optional<QString> &retireLigne)
{
    if (!miroir_ || !cle)
        return;
    // A line removal takes precedence over valeur: it is computed from the mirror's current value,
    // so earlier changes still waiting in the queue are kept.
    if (retireLigne)
        miroir_->ecrireKv(*cle, retirerLigneKv(miroir_->kv(*cle), *retireLigne));
    else
        miroir_->ecrireKv(*cle, valeur);
}

// Oldest first, one entry per queued write, with no filtering on the state it carries.
std::vector<std::shared_ptr<const EtatDeGeste>> TorvDb::etatsEnAttente() const
{
    std::vector<std::shared_ptr<const EtatDeGeste>> etats;
    etats.reserve(gestesEnAttente_.size());
    for (const auto &g : gestesEnAttente_)
        etats.push_back(g.etat);
    return etats;
}

std::shared_ptr<const EtatDeGeste> TorvDb::etatDuGeste(const QString &cle) const
{
    // Searched from the newest end, so the last write queued under a key answers for it.
    for (auto g = gestesEnAttente_.rbegin(); g != gestesEnAttente_.rend(); ++g) {
        if (g->cle == cle)
            return g->etat;
    }
    return nullptr;
}

std::optional<QString> TorvDb::kvEcritParLeFil() const
{
    for (auto g = gestesEnAttente_.rbegin(); g != gestesEnAttente_.rend(); ++g) {
        // Line removals are skipped because they carry no complete value; the search goes on to
        // the older writes.
        if (g->kv == kCleCategorieDuGuide && !g->retireLigneKv)
            return g->valeurKv;
    }
    // Once the write has been applied and has left the queue, the value kept by ecrireKvAuCarnet
    // still answers.
    const auto retenue = kvDuFil_.constFind(kCleCategorieDuGuide);
    if (retenue != kvDuFil_.cend())
        return *retenue;
    return std::nullopt;
}

void TorvDb::ecrireKvAuCarnet(const QString &valeur)
{
    kvDuFil_.insert(kCleCategorieDuGuide, valeur);
    setKv(kCleCategorieDuGuide, valeur);
}

} // namespace quelso
