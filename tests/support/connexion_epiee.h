#pragma once
// A connection that passes everything to another one, counting the statements
// that go through it and letting a test act just before any of them runs (for
// instance, write from another connection right before a transaction opens).
#include "core/sql.h"

#include <QString>

#include <functional>
#include <memory>

namespace quelso::test {

class ConnexionEpiee final : public Connexion {
public:
    // Wraps a connection owned elsewhere.
    explicit ConnexionEpiee(Connexion &dedans) : dedans_(dedans) {}
    // Wraps and owns it.
    explicit ConnexionEpiee(std::unique_ptr<Connexion> dedans) : possedee_(std::move(dedans)), dedans_(*possedee_) {}

    // Called with the text and parameters of each statement before it runs
    // (prepared statements with their text and no parameters).
    std::function<void(const QString &sql, const Parametres &parametres)> avant;
    // Statements run or prepared through this wrapper.
    int instructions = 0;

    void executer(const QString &sql) override;
    void executer(const QString &sql, const Parametres &parametres) override;
    std::vector<LigneSql> lire(const QString &sql, const Parametres &parametres = {}) override;
    Instruction preparer(const QString &sql) override;
    bool autocommit() const override { return dedans_.autocommit(); }
    qint64 dernierIdInsere() const override { return dedans_.dernierIdInsere(); }
    qint64 changements() const override { return dedans_.changements(); }
    sqlite3 *brut() const override { return dedans_.brut(); }

private:
    void signaler(const QString &sql, const Parametres &parametres);

    std::unique_ptr<Connexion> possedee_;
    Connexion &dedans_;
};

} // namespace quelso::test
