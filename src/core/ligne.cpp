#include "core/ligne.h"

namespace quelso {

namespace {

const char *genre(const ValeurSql &v)
{
    switch (v.index()) {
    case 0: return "NULL";
    case 1: return "entier";
    case 2: return "reel";
    case 3: return "texte";
    default: return "octets";
    }
}

std::string message(QStringView colonne, const char *attendu, const ValeurSql &trouve)
{
    return "colonne " + colonne.toString().toStdString() + " : " + attendu + " attendu, "
           + genre(trouve) + " trouve";
}

} // namespace

LigneEnMemoire::LigneEnMemoire(std::initializer_list<std::pair<QString, ValeurSql>> colonnes)
{
    for (const auto &[nom, v] : colonnes)
        poser(nom, v);
}

void LigneEnMemoire::poser(const QString &nom, ValeurSql valeur)
{
    for (auto &[n, v] : colonnes_) {
        if (n == nom) {
            v = std::move(valeur);
            return;
        }
    }
    colonnes_.emplace_back(nom, std::move(valeur));
}

ValeurSql LigneEnMemoire::valeur(QStringView nom) const
{
    for (const auto &[n, v] : colonnes_)
        if (n == nom)
            return v;
    return {};
}

ErreurLigne::ErreurLigne(QStringView colonne, const char *attendu, const ValeurSql &trouve)
    : std::runtime_error(message(colonne, attendu, trouve)), colonne_(colonne.toString())
{
}

qint64 entierRequis(const Ligne &ligne, QStringView colonne)
{
    const ValeurSql v = ligne.valeur(colonne);
    if (const auto *e = std::get_if<qint64>(&v))
        return *e;
    throw ErreurLigne(colonne, "entier", v);
}

std::optional<qint64> entierOptionnel(const Ligne &ligne, QStringView colonne)
{
    const ValeurSql v = ligne.valeur(colonne);
    if (std::holds_alternative<std::monostate>(v))
        return std::nullopt;
    if (const auto *e = std::get_if<qint64>(&v))
        return *e;
    throw ErreurLigne(colonne, "entier", v);
}

QString texteRequis(const Ligne &ligne, QStringView colonne)
{
    ValeurSql v = ligne.valeur(colonne);
    if (auto *t = std::get_if<QString>(&v))
        return std::move(*t);
    throw ErreurLigne(colonne, "texte", v);
}

std::optional<QString> texteOptionnel(const Ligne &ligne, QStringView colonne)
{
    ValeurSql v = ligne.valeur(colonne);
    if (std::holds_alternative<std::monostate>(v))
        return std::nullopt;
    if (auto *t = std::get_if<QString>(&v))
        return std::move(*t);
    throw ErreurLigne(colonne, "texte", v);
}

std::optional<double> nombreOptionnel(const Ligne &ligne, QStringView colonne)
{
    const ValeurSql v = ligne.valeur(colonne);
    if (std::holds_alternative<std::monostate>(v))
        return std::nullopt;
    if (const auto *e = std::get_if<qint64>(&v))
        return double(*e);
    if (const auto *r = std::get_if<double>(&v))
        return *r;
    throw ErreurLigne(colonne, "nombre", v);
}

QDateTime dateDepuisEpoque(qint64 secondes)
{
    return QDateTime::fromMSecsSinceEpoch(secondes * 1000);
}

} // namespace quelso
