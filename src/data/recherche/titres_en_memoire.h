#pragma once
// The search worker's copy of the searchable titles (`name_fold`) of films
// and series. A title query is a "contains" match, which no index serves:
// in SQLite it reads every row of a 200,000-film table, a quarter of a second
// per keystroke. The copy finds the rows whose title holds the query in a
// few milliseconds, newest first; SQL then applies the hidden categories, the
// kids and French filters and the grouping to those rows only, and checks
// their titles again, so a copy one write behind never shows a wrong row.
//
// The copy follows the catalogue: each search asks the connection whether
// another one wrote since (`PRAGMA data_version`, free), and only then reads
// the tables' largest ids and the in-place write epoch; when they moved, the
// titles are read again.
//
// One copy per search worker, installed for its thread, following the
// worker's one connection; nothing is shared.
#include "core/sql.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace quelso {

// The titles of one table, newest row first (largest `added_ts`, rows
// without one last, then the largest id).
class TitresEnMemoire {
public:
    struct Ligne {
        qint64 id = 0;
        std::optional<qint64> ajout;
        QByteArray titre; // UTF-8
    };

    TitresEnMemoire() = default;
    explicit TitresEnMemoire(std::vector<Ligne> lignes);
    // `SELECT id, name_fold, added_ts` of `table` ("vod" or "series"); rows
    // without a folded title are left out (they match no query).
    static TitresEnMemoire lire(Connexion &connexion, const QString &table);

    // The ids of the rows whose title contains `texte` (UTF-8; ASCII letters
    // match whatever their case, as SQL's LIKE does), newest first.
    std::vector<qint64> contenant(const QByteArray &texte) const;

    // The same ids, a few at a time: a short query matches much of the
    // catalogue, of which the search needs only the newest.
    class Parcours {
    public:
        Parcours(const TitresEnMemoire &titres, const QByteArray &texte);
        // Up to `combien` more ids, in order; empty once all are given.
        std::vector<qint64> suivants(std::size_t combien);

    private:
        const TitresEnMemoire &titres_;
        QByteArray motif_;
        // The motif's least frequent byte in the titles, where the scan looks first.
        qsizetype rare_ = 0;
        // Where the scan for the rarest byte goes on.
        std::size_t position_ = 0;
        // With an empty motif, the next title.
        std::size_t titre_ = 0;
        bool fini_ = false;
    };

    std::size_t taille() const { return ids_.size(); }
    std::size_t octets() const;

private:
    // Where one row's title lies in the buffer it was read into.
    struct Place {
        qint64 id = 0;
        std::optional<qint64> ajout;
        quint32 debut = 0;
        quint32 longueur = 0;
    };
    void ranger(std::vector<Place> places, const QByteArray &textes);

    std::vector<qint64> ids_;
    // How often each byte occurs in the titles.
    std::array<std::size_t, 256> frequences_{};
    // End of each title in `textes_` (each title is followed by a NUL).
    std::vector<quint32> fins_;
    // The titles, ASCII letters lowered, in the rows' order.
    QByteArray textes_;
};

class CopieDesTitres {
public:
    // Brings the copy up to date with the catalogue `connexion` reads.
    // Answers whether the titles were read again.
    bool suivre(Connexion &connexion);
    const TitresEnMemoire &films() const { return films_; }
    const TitresEnMemoire &series() const { return series_; }

private:
    const sqlite3 *connexion_ = nullptr;
    std::optional<qint64> versionDesDonnees_;
    std::optional<QString> empreinte_;
    TitresEnMemoire films_;
    TitresEnMemoire series_;
};

// The copy of the calling thread's search worker, when it keeps one.
CopieDesTitres *copieDesTitresDuFil();
// Installs `copie` (kept alive by the caller) for the calling thread; nullptr removes it.
void poserCopieDesTitresDuFil(CopieDesTitres *copie);

} // namespace quelso
