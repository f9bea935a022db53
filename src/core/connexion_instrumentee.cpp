/*
 * Wraps a Connexion so that its statements are timed, reported to an observer, and logged when
 * slow. Direct calls go through Instrument::mesurer, and prepared statements reach it through
 * Instrument::executer, sharing the same state even after the wrapper is gone. Once fermer has
 * been called, statements still run, but each new label is logged once unless a named exception is
 * in force. The label comes from the thread's SiteSqlEnCours, or else from the SQL. The shared
 * state has no lock, so a connection and its prepared statements must not run on two threads at
 * once.
 */
#include "core/connexion_instrumentee.h"

#include "core/horloge.h"
#include "core/journal.h"

#include <cmath>

namespace quelso {

namespace {

// One label per thread: a label set on one thread does not name the statements of another. Unset
// and empty differ: an empty label still replaces the SQL given to the observer.
thread_local std::optional<QString> t_siteSql;

constexpr qint64 kRafaleNs = 2'000'000'000; // one line per 2 s for short slow statements
constexpr double kToujoursLentMs = 100;     // from here every slow statement is logged

// The ellipsis comes on top of n: 81 characters cut at 80 give 81 again, the last being the
// ellipsis.
QString couper(const QString &sql, qsizetype n)
{
    if (sql.size() <= n)
        return sql;
    return sql.left(n) + QChar(0x2026);
}

bool verbeDEcriture(const QString &verbe)
{
    static const QSet<QString> ecritures = {
        QStringLiteral("insert"),  QStringLiteral("update"),    QStringLiteral("delete"),  QStringLiteral("replace"),
        QStringLiteral("begin"),   QStringLiteral("commit"),    QStringLiteral("rollback"), QStringLiteral("savepoint"),
        QStringLiteral("release"), QStringLiteral("create"),    QStringLiteral("drop"),    QStringLiteral("alter"),
        QStringLiteral("vacuum"),  QStringLiteral("reindex")};
    return ecritures.contains(verbe);
}

} // namespace

const std::optional<QString> &siteSql() { return t_siteSql; }

// Saves the label it replaces, so nested scopes give back the outer one. The object must end on
// the thread that made it, in reverse order of creation, as a local variable does.
SiteSqlEnCours::SiteSqlEnCours(std::optional<QString> site) : avant_(std::exchange(t_siteSql, std::move(site))) {}

SiteSqlEnCours::~SiteSqlEnCours() { t_siteSql = std::move(avant_); }

// Recognises a key only when it is the first parameter and a text, and when " kv" stands in the
// SQL in lower case after a space. "SELECT v FROM kv WHERE k = ?" bound to "theme" gives "theme".
std::optional<QString> cleKvDeLInstruction(const QString &sql, const Parametres &parametres)
{
    if (parametres.empty() || parametres.front().type() != ValeurSql::Type::Texte
        || !sql.contains(QLatin1StringView(" kv")))
        return std::nullopt;
    return parametres.front().texte();
}

// "  COMMIT;" gives "commit" and an empty text gives an empty verb. Stopping at codes up to 32
// also ends the word at tabs and line breaks.
QString verbeSql(const QString &sql)
{
    qsizetype i = 0;
    while (i < sql.size() && sql.at(i).isSpace())
        ++i;
    qsizetype fin = i;
    while (fin < sql.size()) {
        const QChar c = sql.at(fin);
        if (c.unicode() <= 32 || c == QLatin1Char(';') || c == QLatin1Char('('))
            break;
        ++fin;
    }
    return sql.mid(i, fin - i).toLower();
}

// Everything the wrapper keeps between statements; prepared statements hold it
// too so that their runs are timed and pass the door like the others.
class ConnexionInstrumentee::Instrument final : public SuiviDesInstructions {
public:
    explicit Instrument(Observateur observateur) : observateur_(std::move(observateur)) {}

    template <class F>
    void mesurer(const QString &sql, const Parametres &parametres, F &&execution)
    {
        // Done before the clock starts, so that writing the door's log line is not counted as
        // statement time.
        surLeFil(sql);
        const qint64 debut = monotoneNs();
        try {
            execution();
        } catch (const ErreurSql &e) {
            // A failed statement is reported too, then rethrown unchanged. The busy mark makes a
            // slow line say that the time went into waiting for a lock.
            rapporter(sql, parametres, monotoneNs() - debut, e.codePrimaire() == 5 /* busy */);
            throw;
        } catch (...) {
            rapporter(sql, parametres, monotoneNs() - debut, false);
            throw;
        }
        rapporter(sql, parametres, monotoneNs() - debut, false);
    }

    // Entry point for a prepared statement's runs, so the door is checked at each run and not just
    // at preparation.
    void executer(const QString &sql, const Parametres &parametres, Execution execution) override
    {
        mesurer(sql, parametres, execution);
    }

    void surLeFil(const QString &sql)
    {
        if (!porteFermee || exceptionEnCours)
            return;
        const auto &site = siteSql();
        const QString libelle = site ? *site : couper(sql, 80);
        // Remembered for the life of the instrument. Under one site label only the first statement
        // is logged; without a label, statements that share their first 80 characters count as
        // one.
        if (labelsSignales_.contains(libelle))
            return;
        labelsSignales_.insert(libelle);
        QString ligne = QStringLiteral("SQL SUR LE FIL : ") + libelle;
        if (site)
            ligne += QStringLiteral(" - ") + couper(sql, 80);
        torvJournal(ligne, true);
    }

    void fermer()
    {
        if (porteFermee)
            return;
        porteFermee = true;
        torvJournal(QStringLiteral("porte du fil fermee : plus aucune instruction SQL sur le fil d affichage "
                                   "(exceptions nommees : pose finale du carnet)"),
                    false);
    }

    bool porteFermee = false;
    std::optional<QString> exceptionEnCours;

private:
    // Never throws: the statement's own outcome is what reaches the caller.
    void rapporter(const QString &sql, const Parametres &parametres, qint64 ns, bool occupe) noexcept
    {
        try {
            // Whole microseconds first, then milliseconds: 1 234 567 ns becomes 1234, then 1.234
            // ms.
            const double ms = static_cast<double>(ns / 1000) / 1000.0;
            const auto cle = cleKvDeLInstruction(sql, parametres);
            if (observateur_) {
                // Called for fast and slow statements alike, with the full SQL when there is no
                // label.
                const auto &site = siteSql();
                observateur_(ms, site ? *site : sql, cle);
            }
            if (ms >= kSeuilLentMs)
                lent(sql, cle, occupe, ms);
        } catch (...) {
            // An observer in trouble must not turn a statement into a failure.
        }
    }

    void lent(const QString &sql, const std::optional<QString> &cle, bool occupe, double ms)
    {
        const qint64 maintenant = monotoneNs();
        // After a logged line, a slow statement of 60 ms arriving 0.5 s later is only counted,
        // while one of 150 ms is written. The time is not moved on for a counted one, so a steady
        // stream still gets a line every 2 s.
        if (ms < kToujoursLentMs && dernierLent_ && maintenant - *dernierLent_ < kRafaleNs) {
            ++tues_;
            return;
        }
        dernierLent_ = maintenant;
        const QString verbe = verbeSql(sql);
        QString ligne = QStringLiteral("LENT ")
                        + (verbeDEcriture(verbe) ? QStringLiteral("ecriture") : QStringLiteral("lecture"))
                        + QLatin1Char(' ') + QString::number(std::llround(ms)) + QStringLiteral("ms : ");
        const auto &site = siteSql();
        if (site && !site->isEmpty())
            ligne += *site + QStringLiteral(" - ");
        if (cle)
            ligne += QStringLiteral("[cle ") + *cle + QStringLiteral("] ");
        ligne += couper(sql, 90) + QStringLiteral(" (fil)");
        if (tues_ >= 1)
            ligne += QStringLiteral(" (+") + QString::number(tues_) + QStringLiteral(" tues)");
        // BEGIN IMMEDIATE and BEGIN EXCLUSIVE take their lock at once, so a slow one most likely
        // waited for it; a plain BEGIN defers its locks.
        const bool verrou = verbe == QLatin1StringView("begin")
                            && (sql.contains(QLatin1StringView("IMMEDIATE")) || sql.contains(QLatin1StringView("immediate"))
                                || sql.contains(QLatin1StringView("EXCLUSIVE"))
                                || sql.contains(QLatin1StringView("exclusive")));
        if (occupe || verrou)
            ligne += QStringLiteral(" (attente de verrou)");
        torvJournal(ligne);
        tues_ = 0;
    }

    Observateur observateur_;
    // Empty until the first slow line, which is therefore never held back.
    std::optional<qint64> dernierLent_;
    qint64 tues_ = 0;
    QSet<QString> labelsSignales_;
};

ConnexionInstrumentee::ConnexionInstrumentee(std::unique_ptr<Connexion> connexion, Observateur observateur)
    : connexion_(std::move(connexion)), instrument_(std::make_shared<Instrument>(std::move(observateur)))
{
}

ConnexionInstrumentee::~ConnexionInstrumentee() = default;

std::function<std::unique_ptr<Connexion>(std::unique_ptr<Connexion>)>
ConnexionInstrumentee::enveloppe(Observateur observateur)
{
    return [observateur = std::move(observateur)](std::unique_ptr<Connexion> brute) -> std::unique_ptr<Connexion> {
        // The observer is copied, not moved, so the same function can wrap several connections.
        return std::make_unique<ConnexionInstrumentee>(std::move(brute), observateur);
    };
}

void ConnexionInstrumentee::executer(const QString &sql)
{
    instrument_->mesurer(sql, {}, [&] { connexion_->executer(sql); });
}

void ConnexionInstrumentee::executer(const QString &sql, const Parametres &parametres)
{
    instrument_->mesurer(sql, parametres, [&] { connexion_->executer(sql, parametres); });
}

std::vector<LigneSql> ConnexionInstrumentee::lire(const QString &sql, const Parametres &parametres)
{
    // Declared outside the lambda because mesurer returns nothing. The time measured covers
    // reading all the rows.
    std::vector<LigneSql> lignes;
    instrument_->mesurer(sql, parametres, [&] { lignes = connexion_->lire(sql, parametres); });
    return lignes;
}

Instruction ConnexionInstrumentee::preparer(const QString &sql)
{
    // Preparation passes the door but is not timed; only the runs are, through the instrument
    // attached below.
    instrument_->surLeFil(sql);
    Instruction instruction = connexion_->preparer(sql);
    instruction.suivrePar(instrument_);
    return instruction;
}

void ConnexionInstrumentee::fermer() { instrument_->fermer(); }

bool ConnexionInstrumentee::estFermee() const { return instrument_->porteFermee; }

std::optional<QString> ConnexionInstrumentee::echangerException(std::optional<QString> nom)
{
    // Hands back the previous name so that the caller can restore it; passing nullopt ends the
    // exception.
    return std::exchange(instrument_->exceptionEnCours, std::move(nom));
}

} // namespace quelso
