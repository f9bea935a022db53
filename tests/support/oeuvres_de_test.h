#pragma once
// Catalogue rows for the tests of the works projection and its cross tables:
// films and series written straight into a real catalogue file.
#include "core/db.h"
#include "core/sql.h"
#include "support/journal_de_test.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quelso::test {

// One film or series row; what is left out stays NULL.
struct LigneDOeuvre {
    QString groupKey;
    std::optional<qint64> addedTs;
    std::optional<QString> versionLabel;
    std::optional<QString> catId;
    std::optional<double> rating;
    qint64 sourceId = 1;
    // The clean name; the group key when empty.
    QString cleanName;
    std::optional<qint64> year;
};

// One row of the metadata cache; `extra_json` holds the release date and the
// vote count when given.
struct LigneDeFiche {
    QString groupKey;
    QString itemType = QStringLiteral("movie");
    std::optional<qint64> tmdbId;
    std::optional<QString> title;
    std::optional<double> rating;
    std::optional<qint64> voteCount;
    std::optional<QString> poster;
    std::optional<QString> backdrop;
    // A JSON array text.
    std::optional<QString> genres;
    std::optional<QString> releaseDate;
};

// A source row with that id.
void ajouterSource(Connexion &connexion, qint64 id);
// Adds a film (stream id "f<id>") or a series (series id "s<id>"); returns its id.
qint64 ajouterFilm(Connexion &connexion, const LigneDOeuvre &ligne);
qint64 ajouterSerie(Connexion &connexion, const LigneDOeuvre &ligne);
// Adds a metadata cache row.
void ajouterFiche(Connexion &connexion, const LigneDeFiche &fiche);
// Adds a category of a kind ("live", "vod", "series") with its name.
void ajouterCategorie(Connexion &connexion, qint64 sourceId, const QString &kind, const QString &catId,
                      const QString &nom);
// Hides or shows a category of a kind ("live", "vod", "series").
void masquerCategorie(Connexion &connexion, qint64 sourceId, const QString &kind, const QString &catId);
void montrerCategorie(Connexion &connexion, qint64 sourceId, const QString &kind, const QString &catId);
// The value of a `kv` entry.
std::optional<QString> kv(Connexion &connexion, const QString &cle);

// Runs `travail` on a thread of its own with its own connection to the
// catalogue file `fichier` (set up as every connection is), as another worker
// would, and waits for it; its failure is thrown here.
void dansUnAutreFil(const QString &fichier, const std::function<void(Connexion &)> &travail);

// Every row of a table in key order, one text per row, for comparisons.
QStringList lignesDe(Connexion &connexion, const QString &table, const QString &ordre = QStringLiteral("group_key"));

// A new catalogue file in the test's folder, whose log the test reads.
class AvecCatalogue : public AvecJournal {
protected:
    void SetUp() override;
    void TearDown() override;

    Connexion &c() { return db_->connexion(); }
    // The catalogue file.
    QString fichier() const { return *db_->chemin(); }
    // Log lines written since the file was created.
    QStringList journalDuTest() const { return journal().mid(debut_); }
    // The integer of a one-value query.
    qint64 nombre(const QString &sql) { return c().valeur(sql)->entier(); }

    std::unique_ptr<TorvDb> db_;

private:
    qsizetype debut_ = 0;
};

} // namespace quelso::test
