#pragma once
// A provider-sized live catalogue for the tests and benchmarks of the channel
// list and the guide: channels spread over categories, some without a number,
// some without an EPG id, a few separator rows, and a guide of one-hour
// programmes for every identified channel. Header only, so that the
// benchmarks (which do not link the test support library) build it the same
// way.
#include "core/sql.h"

#include <QString>

#include <array>

namespace quelso::test {

struct ChainesDuDirect {
    qint64 sourceId = 1;
    int chaines = 30000;
    int categories = 200;
    // The guide's first programme start (epoch seconds) and its length in hours.
    qint64 debutDuGuide = 0;
    int heuresDeGuide = 24;
};

// The category id of channel i.
inline QString categorieDeChaine(const ChainesDuDirect &d, int i) { return QStringLiteral("c%1").arg(i % d.categories); }
// Channel i has an EPG id ("ch<i>.fr") unless i is a multiple of 7.
inline bool chaineIdentifiee(int i) { return i % 7 != 0; }
// Channel i is a separator row when i is a multiple of 97.
inline bool chaineSeparatrice(int i) { return i % 97 == 0; }

inline QString nomDeChaine(int i)
{
    if (chaineSeparatrice(i))
        return QStringLiteral("===== BOUQUET %1 =====").arg(i);
    static constexpr std::array<const char *, 8> kNoms = {"France Info", "Sport Plus", "Cinema Etoile", "Musique Live",
                                                           "Télé Découverte", "Actu Monde", "Jeunes Talents",
                                                           "Histoire Vivante"};
    return QStringLiteral("%1 %2").arg(QString::fromUtf8(kNoms[std::size_t(i) % kNoms.size()])).arg(i);
}

// Writes the source, its live categories, channels (ids 1..n in order, with
// their folded names) and guide in one transaction.
inline void remplirChainesDuDirect(Connexion &c, const ChainesDuDirect &d)
{
    c.executer(QStringLiteral("BEGIN;"));
    c.executer(QStringLiteral("INSERT INTO sources(id, name, kind, server, username, created_at) "
                              "VALUES (?, 'Panel', 'xtream', 'http://panel.example', 'alice', 0);"),
               {d.sourceId});
    auto categorie = c.preparer(
        QStringLiteral("INSERT INTO categories(source_id, kind, cat_id, name, sort) VALUES (?, 'live', ?, ?, ?);"));
    for (int k = 0; k < d.categories; ++k)
        categorie.executer({d.sourceId, QStringLiteral("c%1").arg(k), QStringLiteral("Bouquet %1").arg(k), k});
    auto chaine = c.preparer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name, cat_id, epg_id, num) "
                                            "VALUES (?, ?, ?, ?, ?, ?);"));
    auto programme = c.preparer(QStringLiteral(
        "INSERT INTO epg(source_id, channel_id, start_ts, stop_ts, title, descr) VALUES (?, ?, ?, ?, ?, ?);"));
    for (int i = 0; i < d.chaines; ++i) {
        const QString epg = QStringLiteral("ch%1.fr").arg(i);
        chaine.executer({d.sourceId, QString::number(10000 + i), nomDeChaine(i), categorieDeChaine(d, i),
                         chaineIdentifiee(i) ? ValeurSql(epg) : ValeurSql(),
                         i % 50 == 3 ? ValeurSql() : ValeurSql(qint64{i + 1})});
        if (!chaineIdentifiee(i) || chaineSeparatrice(i))
            continue;
        for (int h = 0; h < d.heuresDeGuide; ++h) {
            const qint64 debut = d.debutDuGuide + qint64{h} * 3600;
            programme.executer({d.sourceId, epg, debut, debut + 3600, QStringLiteral("Emission %1").arg(h),
                                h % 3 == 0 ? ValeurSql() : ValeurSql(QStringLiteral("Un programme de la journee."))});
        }
    }
    c.executer(QStringLiteral("UPDATE live_channels SET name_fold = torv_fold(name) WHERE source_id = ?;"),
               {d.sourceId});
    c.executer(QStringLiteral("COMMIT;"));
}

} // namespace quelso::test
