#pragma once
// One SQLite value: NULL, integer, real, text or blob, kept apart.
#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

#include <concepts>
#include <cstddef>
#include <optional>
#include <variant>

namespace quelso {

// A value read from or bound to SQLite.
class ValeurSql {
public:
    enum class Type { Nul, Entier, Reel, Texte, Blob };

    ValeurSql() = default;
    ValeurSql(std::nullptr_t) {}
    ValeurSql(std::nullopt_t) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    ValeurSql(T v) : v_(static_cast<qint64>(v)) {}
    ValeurSql(bool v) : v_(static_cast<qint64>(v ? 1 : 0)) {}
    ValeurSql(double v) : v_(v) {}
    ValeurSql(const QString &v) : v_(v) {}
    ValeurSql(QString &&v) : v_(std::move(v)) {}
    ValeurSql(const char *v) : v_(QString::fromUtf8(v)) {}
    ValeurSql(QLatin1StringView v) : v_(QString(v)) {}
    ValeurSql(const QByteArray &v) : v_(v) {}
    template <class T>
    ValeurSql(const std::optional<T> &v)
    {
        if (v)
            *this = ValeurSql(*v);
    }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool estNul() const { return type() == Type::Nul; }

    // Strict readers: asking for another storage class than the stored one
    // throws (a stored "12" is text, not an integer).
    qint64 entier() const;
    double reel() const;
    const QString &texte() const;
    const QByteArray &blob() const;

    // Absent for NULL, otherwise as the strict readers.
    std::optional<qint64> entierOuRien() const;
    std::optional<double> reelOuRien() const;
    std::optional<QString> texteOuRien() const;

    // Lenient: an integer whatever the storage class (a real truncated, a
    // text read as a number); NULL, blobs and unreadable text give 0.
    qint64 entierSouple() const;

    bool operator==(const ValeurSql &) const = default;

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> v_;
};

} // namespace quelso
