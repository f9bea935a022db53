#pragma once
// The one base of the failures our components raise. A failure carries a
// stable kind name (`nom()`), which log lines and callers compare, and a text
// that may reach the log or a screen: it never holds an address with
// credentials, a password or a token.
#include <QByteArray>
#include <QString>
#include <exception>

namespace quelso {

class ErreurTorv : public std::exception {
public:
    ErreurTorv(QString nom, QString texte)
        : nom_(std::move(nom)), texte_(std::move(texte)), utf8_(texte_.toUtf8())
    {
    }

    const char *what() const noexcept override { return utf8_.constData(); }
    const QString &nom() const noexcept { return nom_; }
    const QString &texte() const noexcept { return texte_; }

private:
    QString nom_;
    QString texte_;
    QByteArray utf8_;
};

} // namespace quelso
