#pragma once
// FNV-1a over UTF-16 code units: each code unit is XORed in whole, not byte by
// byte. Stamps, tokens and keys that must stay equal from one run or machine to
// the next use it (the fold-recipe stamp, the log-masking tokens on 32 bits; the
// playlist's stream ids and the kept title readings on 64). The values are
// stored: changing either loop changes what older catalogues hold.
#include <QStringView>
#include <QtGlobal>

namespace quelso {

constexpr quint32 kFnv1aBase32 = 2166136261u;
constexpr quint32 kFnv1aPremier32 = 16777619u;
constexpr quint64 kFnv1aBase64 = 0xcbf29ce484222325ULL;
constexpr quint64 kFnv1aPremier64 = 0x100000001b3ULL;

inline quint32 fnv1a32(QStringView texte)
{
    quint32 h = kFnv1aBase32;
    for (const QChar c : texte) {
        h ^= c.unicode();
        h *= kFnv1aPremier32;
    }
    return h;
}

// `base` is the offset basis; a caller may fold something into it first.
inline quint64 fnv1a64(QStringView texte, quint64 base = kFnv1aBase64)
{
    quint64 h = base;
    for (const QChar c : texte) {
        h ^= c.unicode();
        h *= kFnv1aPremier64;
    }
    return h;
}

} // namespace quelso
