#pragma once
// Readable Qt values in test failure messages.
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

inline void PrintTo(const QString &texte, std::ostream *os) { *os << '"' << texte.toStdString() << '"'; }

inline void PrintTo(const QStringList &liste, std::ostream *os)
{
    *os << '[';
    for (qsizetype i = 0; i < liste.size(); ++i)
        *os << (i ? ", " : "") << '"' << liste[i].toStdString() << '"';
    *os << ']';
}
