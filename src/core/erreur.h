#pragma once
// The program's own failures. Inside a component they travel as exceptions of
// this base type; the component boundary catches them and logs one line.
#include "core/pile.h"

#include <QString>
#include <optional>
#include <stdexcept>
#include <typeinfo>

namespace quelso {

class Erreur : public std::runtime_error {
public:
    explicit Erreur(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message), pile_(PileDAppel::capturer(1))
    {
    }

    // Stable name of the failure kind, fit for a log line or a comparison.
    virtual QString nom() const { return type(); }
    // Name of the failure's type, as the log lines show it ("<type> : <message>").
    virtual QString type() const { return QStringLiteral("Erreur"); }
    const QString &message() const { return message_; }
    // Where the failure was made (from the constructor of its own type), for the log.
    const PileDAppel &pile() const { return pile_; }

private:
    QString message_;
    PileDAppel pile_;
};

// A state that should not happen was reached (wrong order of calls, a
// transaction that vanished under us).
class ErreurEtat : public Erreur {
public:
    using Erreur::Erreur;
    QString type() const override { return QStringLiteral("ErreurEtat"); }
};

// The type and text of any failure, for log lines of the form "<type> : <text>".
QString typeDeLErreur(const std::exception &e);
QString texteDeLErreur(const std::exception &e);
// The stack where one of our failures was made, as text; absent for failures
// of libraries, which carry none.
std::optional<QString> pileDeLErreur(const std::exception &e);
// The readable C++ name of a type ("quelso::ErreurSql").
QString nomDeTypeCpp(const std::type_info &type);

} // namespace quelso
