#pragma once
// Masks log lines for display, so that a user can read the diagnostics page or
// pass its lines on without exposing what is personal: names between French
// quotation marks, titles at the known places of known lines, host names,
// addresses and the private strings the page knows become short tokens. A token
// names the kind of thing hidden and carries four hexadecimal digits derived
// from the hidden text, so that one text gives one token in every line.
//
// Credentials are apart: a panel user name, a password, a parental code or the
// account token becomes the fixed token "<masque>", whatever its length. Four
// hexadecimal digits of a short secret would let anyone who reads the line find
// it by trying every candidate.
#include <QList>
#include <QString>
#include <QStringList>

namespace quelso {

class MasqueJournal {
public:
    // What a credential becomes, in every line and whatever its value.
    static inline const QString kJetonIdentifiant = QStringLiteral("<masque>");

    // `chaines`: private strings (hosts of the sources' addresses...), used
    // from 4 characters, or from 8 when they hold no ASCII letter.
    // `identifiants`: credentials, used whatever their length.
    explicit MasqueJournal(const QStringList &chaines = {}, const QStringList &identifiants = {});

    // The masked line; the log itself is never rewritten.
    QString ligne(const QString &ligne) const;

    // "<genre xxxx>": the low 16 bits of the FNV-1a hash of the trimmed,
    // lower-cased text; "<genre>" when that text is empty.
    static QString jeton(const QString &genre, const QString &valeur);

    struct Entree {
        // True for a credential, and for a text that holds no ASCII letter: it
        // is then replaced only where no letter or digit touches it.
        bool borne = false;
        QString valeur;
        // What replaces it: its own token, or the credential token.
        QString remplacement;
    };
    // Longest first; a credential goes before a private string of its length.
    const QList<Entree> &entrees() const { return entrees_; }

private:
    QList<Entree> entrees_;
};

} // namespace quelso
