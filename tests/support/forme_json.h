#pragma once
// The exact form of a JSON value, for comparing two readers of one answer:
// integers and reals kept apart, as Qt keeps them.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace quelso::test {

// Absent (undefined) and null apart, too.
inline QString forme(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Object: {
        QStringList champs;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            champs << it.key() + u'=' + forme(it.value());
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
