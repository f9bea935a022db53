#pragma once
// Reading TMDB answers and writing the cache's JSON columns.
//
// The reader is typed: a member that is absent (or JSON null) falls back,
// while a member present with another JSON type than the one we read is an
// answer we do not understand, and ends the fetch with `ErreurReponseTmdb`.
// Integers and reals are kept apart as far as Qt's parser lets us: a number
// is an integer when its value is integral ("id": 12.5 is none; Qt reads
// "12.0" as 12, so that one counts as an integer).
//
// The writer keeps the order in which members are written: the cache's
// extras are stored in a fixed key order, which Qt's objects (sorted by key)
// would lose.
#include "core/erreur.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>

namespace quelso {

// A TMDB answer of a shape we cannot read.
class ErreurReponseTmdb : public Erreur {
public:
    using Erreur::Erreur;
    QString nom() const override { return QStringLiteral("reponse-tmdb"); }
    QString type() const override { return QStringLiteral("ErreurReponseTmdb"); }
};

namespace jsonTmdb {

// Absent: missing or JSON null.
inline bool absent(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }
// A number with an integral value that fits 64 bits.
bool estEntier(const QJsonValue &v);
// A number read as an integer, truncated toward zero (bounded to 64 bits).
qint64 versEntier(double d);

// Typed members: absent gives nothing (lists and objects: empty); another
// type throws `ErreurReponseTmdb` naming the member.
std::optional<QString> texte(const QJsonObject &o, QStringView cle);
std::optional<double> nombre(const QJsonObject &o, QStringView cle);
std::optional<qint64> entier(const QJsonObject &o, QStringView cle);
QJsonArray liste(const QJsonObject &o, QStringView cle);
QJsonObject objet(const QJsonObject &o, QStringView cle);

// Tolerant reads, for rules that test a member's type: anything else is none.
std::optional<QString> texteSiTexte(const QJsonValue &v);
// A number as an integer (truncated toward zero).
std::optional<qint64> entierSiNombre(const QJsonValue &v);
// A text that is not empty, else none.
std::optional<QString> texteNonVide(const QJsonValue &v);

// The value with every lone surrogate of its texts and names replaced by
// U+FFFD: what a text column of the cache can hold, so that an answer reads
// the same fresh and from the cache.
QJsonValue sansSurrogatSeul(const QJsonValue &valeur);

// The JSON text of a text (quotes, backslash, control characters, lone
// surrogates and byte-order marks escaped; other characters as they are).
QString chaine(QStringView texte);

// Compact JSON written member by member, in the order given.
class EcrivainJson {
public:
    EcrivainJson &debutObjet();
    EcrivainJson &finObjet();
    EcrivainJson &debutListe();
    EcrivainJson &finListe();
    // The key of the next value of the open object.
    EcrivainJson &cle(QStringView nom);
    EcrivainJson &valeur(QStringView texte);
    EcrivainJson &valeur(const std::optional<QString> &texte);
    EcrivainJson &valeur(qint64 nombre);
    EcrivainJson &valeur(const std::optional<qint64> &nombre);
    EcrivainJson &nul();
    // JSON text already written elsewhere, compact.
    EcrivainJson &brut(QStringView json);

    const QString &texte() const { return texte_; }

private:
    void avantValeur();

    QString texte_;
    // Per open level: whether a value was written at that level yet.
    QList<bool> niveaux_;
    bool apresCle_ = false;
};

// The members of a JSON object text in their written order, each value as
// compact JSON text. Nothing when the text is not a JSON object. A key given
// twice keeps its first place and its last value.
std::optional<QList<std::pair<QString, QString>>> membresOrdonnes(QStringView json);

// The compact form of a JSON text (blanks outside texts removed); the text is
// assumed to be valid JSON.
QString compacter(QStringView json);

} // namespace jsonTmdb
} // namespace quelso
