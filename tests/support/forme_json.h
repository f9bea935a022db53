#pragma once
// The exact form of a JSON value, for comparing two readers of one answer:
// integers and reals kept apart, as Qt keeps them.
#include "data/import/liste_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace quelso::test {

// Absent (undefined) and null apart, too.
inline QString forme(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Object: {
        // By exact names (a byte-order mark that opens one is part of it), in
        // their order.
        auto membres = membresExacts(v.toObject());
        std::sort(membres.begin(), membres.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList champs;
        for (const auto &[nom, valeur] : membres)
            champs << nom + u'=' + forme(valeur);
        return u'{' + champs.join(u',') + u'}';
    }
    case QJsonValue::Array: {
        QStringList valeurs;
        for (const QJsonValue &e : v.toArray())
            valeurs << forme(e);
        return u'[' + valeurs.join(u',') + u']';
    }
    case QJsonValue::Double:
        return (v.toVariant().typeId() == QMetaType::LongLong ? QStringLiteral("i:") : QStringLiteral("d:"))
            + v.toVariant().toString();
    case QJsonValue::String:
        return u'"' + v.toString() + u'"';
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("absent");
}

} // namespace quelso::test
