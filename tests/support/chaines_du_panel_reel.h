#pragma once
// A live catalogue read from a real provider's channel list (4,950 streams,
// 50 categories, 288 streams without a category, 39 with catch-up), written
// straight into the tables, with a guide of half-hour programmes around `now`
// for the first channels that have an EPG id. Header only: the state and the
// screen tests of the live page share it.
#include "core/sql.h"
#include "support/dossier_temporaire.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>

namespace quelso::test {

struct PanelReel {
    qint64 chaines = 0;
    qint64 categories = 0;
    qint64 sansCategorie = 0;
    qint64 avecReplay = 0;
    qint64 plusGrandNumero = 0;
};

// `guidees`: how many channels with an EPG id get programmes.
inline PanelReel remplirPanelReel(Connexion &c, const QDateTime &maintenant, int guidees = 60)
{
    QFile f(donneeDeTest(QStringLiteral("xtream/tellytv_hellraiser_get_live_streams.json")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray flux = QJsonDocument::fromJson(f.readAll()).array();
    PanelReel p;
    c.executer(QStringLiteral("BEGIN;"));
    c.executer(QStringLiteral("INSERT INTO sources(id, name, kind, server, username, created_at) "
                              "VALUES (1, 'Hellraiser', 'xtream', 'http://panel.example', 'alice', 0);"));
    auto chaine = c.preparer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name, cat_id, epg_id, "
                                            "archive, num) VALUES (1, ?, ?, ?, ?, ?, ?);"));
    auto programme = c.preparer(QStringLiteral(
        "INSERT INTO epg(source_id, channel_id, start_ts, stop_ts, title, descr) VALUES (1, ?, ?, ?, ?, NULL);"));
    QStringList ordre;
    QSet<QString> vues;
    QSet<QString> guidesEcrits;
    const qint64 demiHeure = maintenant.toSecsSinceEpoch() / 1800 * 1800;
    int guideesFaites = 0;
    for (const QJsonValue &v : flux) {
        const QJsonObject o = v.toObject();
        const QJsonValue cat = o.value(QStringLiteral("category_id"));
        const QString catId = cat.isString() ? cat.toString() : QString();
        if (catId.isEmpty())
            ++p.sansCategorie;
        else if (!vues.contains(catId)) {
            vues.insert(catId);
            ordre << catId;
        }
        const QJsonValue epg = o.value(QStringLiteral("epg_channel_id"));
        const QString epgId = epg.isString() ? epg.toString() : QString();
        const QJsonValue duree = o.value(QStringLiteral("tv_archive_duration"));
        const qint64 archive = duree.isString() ? duree.toString().toLongLong() : qint64(duree.toDouble());
        p.avecReplay += archive > 0 ? 1 : 0;
        const qint64 num = qint64(o.value(QStringLiteral("num")).toDouble());
        p.plusGrandNumero = std::max(p.plusGrandNumero, num);
        chaine.executer({QString::number(qint64(o.value(QStringLiteral("stream_id")).toDouble())),
                         o.value(QStringLiteral("name")).toString(),
                         catId.isEmpty() ? ValeurSql() : ValeurSql(catId),
                         epgId.isEmpty() ? ValeurSql() : ValeurSql(epgId), archive,
                         num > 0 ? ValeurSql(num) : ValeurSql()});
        ++p.chaines;
        // Several streams share a guide id: its programmes are written once.
        if (!epgId.isEmpty() && guideesFaites < guidees && !guidesEcrits.contains(epgId)) {
            ++guideesFaites;
            guidesEcrits.insert(epgId);
            for (int h = -2; h < 10; ++h) {
                const qint64 debut = demiHeure + qint64{h} * 1800;
                programme.executer({epgId, debut, debut + 1800,
                                    QStringLiteral("Programme %1 de %2").arg(h + 3).arg(epgId)});
            }
        }
    }
    auto categorie = c.preparer(
        QStringLiteral("INSERT INTO categories(source_id, kind, cat_id, name, sort) VALUES (1, 'live', ?, ?, ?);"));
    for (qsizetype i = 0; i < ordre.size(); ++i)
        categorie.executer({ordre[i], QStringLiteral("Bouquet %1").arg(ordre[i]), qint64(i)});
    p.categories = ordre.size();
    c.executer(QStringLiteral("UPDATE live_channels SET name_fold = torv_fold(name);"));
    c.executer(QStringLiteral("COMMIT;"));
    return p;
}

} // namespace quelso::test
