#pragma once
// One result row read by column name, with SQLite's five kinds of value kept
// apart. The database wrapper implements `Ligne` on its statements; row
// readers only see this interface, so they can be fed by tests and by states
// folded in memory (`LigneEnMemoire`).
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include "core/erreur.h"
#include "core/valeur_sql.h"

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace quelso {

class Ligne {
public:
    virtual ~Ligne() = default;
    // The value of column `nom`; a column the row does not have reads as NULL.
    virtual ValeurSql valeur(QStringView nom) const = 0;
};

class LigneEnMemoire final : public Ligne {
public:
    LigneEnMemoire() = default;
    LigneEnMemoire(std::initializer_list<std::pair<QString, ValeurSql>> colonnes);
    // Sets (or replaces) one column.
    void poser(const QString &nom, ValeurSql valeur);
    ValeurSql valeur(QStringView nom) const override;

private:
    std::vector<std::pair<QString, ValeurSql>> colonnes_;
};

// A required column held NULL or a value of another kind. Readers never put a
// default in its place: the query that called them fails with it.
class ErreurLigne : public Erreur {
public:
    ErreurLigne(QStringView colonne, const char *attendu, const ValeurSql &trouve);
    const QString &colonne() const { return colonne_; }
    // Stable name for the log: "ligne." and the column.
    QString nom() const override { return QStringLiteral("ligne.") + colonne_; }
    QString type() const override { return QStringLiteral("ErreurLigne"); }

private:
    QString colonne_;
};

// Strict accessors. "Requis": NULL or another kind throws. "Optionnel": NULL
// gives nothing, another kind throws.
qint64 entierRequis(const Ligne &ligne, QStringView colonne);
std::optional<qint64> entierOptionnel(const Ligne &ligne, QStringView colonne);
QString texteRequis(const Ligne &ligne, QStringView colonne);
std::optional<QString> texteOptionnel(const Ligne &ligne, QStringView colonne);
// An integer or a real, as a real.
std::optional<double> nombreOptionnel(const Ligne &ligne, QStringView colonne);
// Epoch seconds as a local date-time.
QDateTime dateDepuisEpoque(qint64 secondes);

} // namespace quelso
