#pragma once
// The interface thread's connection. It behaves as the connection it wraps
// (same results, same failures) and adds three things: every statement is
// timed and handed to an observer (the per-frame SQL instrument), statements
// of 16 ms or more are logged as "LENT" lines with bursts thinned out, and it
// carries the door: once the launch has finished the interface thread should
// run no SQL at all, so any statement that still reaches it is logged as an
// incident, once per site, and still runs.
#include "core/sql.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quelso {

// ---- siteSql ---------------------------------------------------------------
// Names the block of statements being run (e.g. "empreinte:memos"); the
// instrumented connection labels its reports, slow lines and door incidents
// with it. Each execution context has its own, so a worker naming its blocks
// never relabels the interface thread's statements.
const std::optional<QString> &siteSql();

// Sets siteSql for its lifetime, then puts back the previous value.
class SiteSqlEnCours {
public:
    explicit SiteSqlEnCours(std::optional<QString> site);
    ~SiteSqlEnCours();
    SiteSqlEnCours(const SiteSqlEnCours &) = delete;
    SiteSqlEnCours &operator=(const SiteSqlEnCours &) = delete;

private:
    std::optional<QString> avant_;
};

// ---- the door --------------------------------------------------------------
class PorteDuFil {
public:
    // The one exception the program names: the final flush of pending
    // deferred writes on the interface connection at exit.
    static inline const QString kPoseFinaleDuCarnet = QStringLiteral("pose finale du carnet");

    virtual ~PorteDuFil() = default;

    // Closes the door, once; it never opens again.
    virtual void fermer() = 0;
    virtual bool estFermee() const = 0;

    // Runs `action` with the named exception `nom` in force (its statements
    // raise no incident) and returns its result; the previous exception is
    // back in force afterwards, whether the action succeeded or failed.
    template <class F>
    decltype(auto) exceptionNommee(const QString &nom, F &&action)
    {
        struct Retour {
            PorteDuFil &porte;
            std::optional<QString> avant;
            ~Retour() { porte.echangerException(std::move(avant)); }
        } retour{*this, echangerException(nom)};
        return std::forward<F>(action)();
    }

protected:
    // Puts `nom` in force and returns the exception that was.
    virtual std::optional<QString> echangerException(std::optional<QString> nom) = 0;
};

// ---- the connection --------------------------------------------------------
class ConnexionInstrumentee final : public Connexion, public PorteDuFil {
public:
    // Milliseconds, the label (siteSql, else the statement), and the key-value
    // key the statement reads or writes when there is one.
    using Observateur = std::function<void(double ms, const QString &libelle, const std::optional<QString> &cle)>;

    static constexpr double kSeuilLentMs = 16;

    explicit ConnexionInstrumentee(std::unique_ptr<Connexion> connexion, Observateur observateur = {});
    ~ConnexionInstrumentee() override;

    // What `TorvDb::open` takes to wrap the interface thread's connection.
    static std::function<std::unique_ptr<Connexion>(std::unique_ptr<Connexion>)>
    enveloppe(Observateur observateur = {});

    void executer(const QString &sql) override;
    void executer(const QString &sql, const Parametres &parametres) override;
    std::vector<LigneSql> lire(const QString &sql, const Parametres &parametres = {}) override;
    // Passes the door; the statement's runs are then timed as any other.
    Instruction preparer(const QString &sql) override;
    bool autocommit() const override { return connexion_->autocommit(); }
    qint64 dernierIdInsere() const override { return connexion_->dernierIdInsere(); }
    qint64 changements() const override { return connexion_->changements(); }
    sqlite3 *brut() const override { return connexion_->brut(); }

    void fermer() override;
    bool estFermee() const override;

protected:
    std::optional<QString> echangerException(std::optional<QString> nom) override;

private:
    class Instrument;
    std::unique_ptr<Connexion> connexion_;
    // Shared with the prepared statements handed out, which may outlive us.
    std::shared_ptr<Instrument> instrument_;
};

// The key-value key of a statement: its first parameter when that is text and
// the statement names the kv table (" kv"); absent otherwise.
std::optional<QString> cleKvDeLInstruction(const QString &sql, const Parametres &parametres);

// The statement's first word in lower case ("insert", "select"; "" when it
// opens with a parenthesis).
QString verbeSql(const QString &sql);

} // namespace quelso
