#pragma once
// The names a provider really sends, gathered from the real samples: entry
// names and groups of the playlists, channel names, titles and categories of
// the guides, names, titles and category names of the panel answers and the
// metadata answers. For tests and benchmarks of the text rules. Header only:
// benchmarks include it.
#include "support/noms_m3u.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace quelso::test {

namespace detail {

inline void chainesDuJson(const QJsonValue &v, const QString &cle, QStringList &out)
{
    static const QStringList cles = {u"name"_qs,           u"title"_qs,         u"category_name"_qs,
                                     u"original_title"_qs, u"original_name"_qs, u"title_english"_qs,
                                     u"title_japanese"_qs, u"character"_qs,     u"episode_name"_qs};
    if (v.isString()) {
        if (cles.contains(cle))
            out.append(v.toString());
    } else if (v.isArray()) {
        for (const QJsonValue &e : v.toArray())
            chainesDuJson(e, cle, out);
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            chainesDuJson(it.value(), it.key(), out);
    }
}

inline QString sansEntitesXml(QString t)
{
    static const QRegularExpression numerique(u"&#(x?)([0-9A-Fa-f]+);"_qs);
    QString out;
    qsizetype pos = 0;
    for (auto it = numerique.globalMatch(t); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(t).sliced(pos, m.capturedStart() - pos);
        const uint c = m.captured(2).toUInt(nullptr, m.captured(1).isEmpty() ? 10 : 16);
        out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
        pos = m.capturedEnd();
    }
    out += QStringView(t).sliced(pos);
    out.replace(u"&lt;"_qs, u"<"_qs).replace(u"&gt;"_qs, u">"_qs).replace(u"&quot;"_qs, u"\""_qs);
    out.replace(u"&apos;"_qs, u"'"_qs).replace(u"&amp;"_qs, u"&"_qs);
    return out;
}

} // namespace detail

// Every such text of the samples under `dossier`, in a stable order (files by
// path, texts as they come), duplicates kept.
inline QStringList textesReels(const QString &dossier = QStringLiteral(QUELSO_TESTDATA))
{
    QStringList fichiers;
    for (QDirIterator it(dossier, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        fichiers.append(it.next());
    std::sort(fichiers.begin(), fichiers.end());

    static const QRegularExpression groupe(u"group-title=\"([^\"]*)\""_qs);
    static const QRegularExpression balise(
        u"<(title|sub-title|display-name|category)\\b[^>]*>([^<]*)</\\1>"_qs);
    QStringList out;
    for (const QString &chemin : std::as_const(fichiers)) {
        QFile f(chemin);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        if (chemin.endsWith(u".m3u")) {
            out += nomsDesEntreesM3u(chemin);
            const QString texte = QString::fromUtf8(f.readAll());
            for (auto it = groupe.globalMatch(texte); it.hasNext();)
                out.append(it.next().captured(1));
        } else if (chemin.endsWith(u".xml")) {
            const QString texte = QString::fromUtf8(f.readAll());
            for (auto it = balise.globalMatch(texte); it.hasNext();)
                out.append(detail::sansEntitesXml(it.next().captured(2)));
        } else if (chemin.endsWith(u".json")) {
            const QJsonDocument d = QJsonDocument::fromJson(f.readAll());
            detail::chainesDuJson(d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object()), {}, out);
        }
    }
    return out;
}

} // namespace quelso::test
