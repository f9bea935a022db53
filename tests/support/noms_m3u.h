#pragma once
// Entry names of a playlist by a minimal reading of its "#EXTINF:...,<name>"
// lines (the first comma outside quotes), for tests and benchmarks that need
// real names without the playlist reader. Header only: benchmarks include it.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace quelso::test {

inline QStringList nomsDesEntreesM3u(const QString &chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList noms;
    for (const QByteArray &ligne : f.readAll().split('\n')) {
        if (!ligne.startsWith("#EXTINF"))
            continue;
        const QString l = QString::fromUtf8(ligne).trimmed();
        bool guillemets = false;
        for (qsizetype i = 0; i < l.size(); ++i) {
            if (l[i] == u'"') {
                guillemets = !guillemets;
            } else if (l[i] == u',' && !guillemets) {
                noms.append(l.sliced(i + 1));
                break;
            }
        }
    }
    return noms;
}

} // namespace quelso::test
