#pragma once
// The name a source shows. The form has no name field: a new source is stored
// under the default name of the language of the moment ("Ma source", "My
// source", numbered from 2 when taken). Such a name follows the interface's
// language, number kept; any other name shows as written.
#include "l10n/localisation.h"

#include <QRegularExpression>
#include <QString>

namespace quelso {

inline QString nomAfficheDeSource(const QString &nom, bool francais)
{
    const QString fr = lookupAppLocalizations(QStringLiteral("fr")).onboardingDefaultName();
    const QString en = lookupAppLocalizations(QStringLiteral("en")).onboardingDefaultName();
    const QString voulu = francais ? fr : en;
    for (const QString &base : {fr, en}) {
        if (base == voulu || !nom.startsWith(base))
            continue;
        const QString suite = nom.mid(base.size());
        static const QRegularExpression numero(QStringLiteral("^( [2-9]| [1-9][0-9]+)?$"));
        if (numero.match(suite).hasMatch())
            return voulu + suite;
    }
    return nom;
}

} // namespace quelso
