#pragma once
// 32-bit FNV-1a over UTF-16 code units: each code unit is XORed in whole, not
// byte by byte. Stamps and short tokens that must stay equal from one run or
// machine to the next use it (the fold-recipe stamp, the log-masking tokens).
#include <QStringView>
#include <QtGlobal>

namespace quelso {

constexpr quint32 kFnv1aBase32 = 2166136261u;
constexpr quint32 kFnv1aPremier32 = 16777619u;

inline quint32 fnv1a32(QStringView texte)
{
    quint32 h = kFnv1aBase32;
    for (const QChar c : texte) {
        h ^= c.unicode();
        h *= kFnv1aPremier32;
    }
    return h;
}

} // namespace quelso
