#pragma once
// What the fuzz targets share: reading settings off the front of an input,
// and stopping loudly when two readers disagree.
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quelso::fuzz {

// The input, read from its front: a few bytes of settings, then the body.
class Entree {
public:
    Entree(const std::uint8_t *data, std::size_t size) : p_(reinterpret_cast<const char *>(data)), n_(size) {}

    std::uint8_t octet()
    {
        if (n_ == 0)
            return 0;
        --n_;
        return static_cast<std::uint8_t>(*p_++);
    }
    QByteArrayView reste() const { return {p_, qsizetype(n_)}; }

private:
    const char *p_;
    std::size_t n_;
};

// A value's exact form: integers and reals apart, texts unit by unit.
inline QString forme(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Object: {
        QStringList champs;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            champs << forme(it.key()) + u'=' + forme(it.value());
        return u'{' + champs.join(u',') + u'}';
    }
    case QJsonValue::Array: {
        QStringList valeurs;
        for (const QJsonValue &e : v.toArray())
            valeurs << forme(e);
        return u'[' + valeurs.join(u',') + u']';
    }
    case QJsonValue::Double:
        if (v.toVariant().typeId() == QMetaType::LongLong)
            return u"i:"_qs + QString::number(v.toInteger());
        return u"d:"_qs + QString::number(v.toDouble(), 'g', 17);
    case QJsonValue::String: {
        // Code units in hexadecimal: a lone surrogate shows as itself.
        QString t = u"\""_qs;
        for (const QChar c : v.toString())
            t += QString::number(c.unicode(), 16) + u' ';
        return t + u'"';
    }
    case QJsonValue::Bool:
        return v.toBool() ? u"true"_qs : u"false"_qs;
    case QJsonValue::Null:
        return u"null"_qs;
    case QJsonValue::Undefined:
        break;
    }
    return u"absent"_qs;
}

// A disagreement is a finding: the input is kept by the fuzzer.
[[noreturn]] inline void desaccord(const char *quoi, const QString &a, const QString &b)
{
    std::fprintf(stderr, "DESACCORD %s\n  %s\n  %s\n", quoi, qPrintable(a.left(2000)), qPrintable(b.left(2000)));
    std::abort();
}

} // namespace quelso::fuzz
