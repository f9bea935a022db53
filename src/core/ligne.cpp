/*
 * Holds a row in memory as name and value pairs, and reads typed values out of any row. The
 * accessors fetch a column once through Ligne::valeur, check its kind and either return the value
 * or throw an ErreurLigne that names the column, the kind expected and the kind found.
 */
#include "core/ligne.h"

namespace quelso {

namespace {

const char *genre(const ValeurSql &v)
{
    switch (v.type()) {
    case ValeurSql::Type::Nul: return "NULL";
    case ValeurSql::Type::Entier: return "entier";
    case ValeurSql::Type::Reel: return "reel";
    case ValeurSql::Type::Texte: return "texte";
    // Leaves the switch for the return below; without a default case, the compiler can warn about
    // a kind that is not listed.
    case ValeurSql::Type::Blob: break;
    }
    return "octets";
}

QString texteDErreurDeLigne(QStringView colonne, const char *attendu, const ValeurSql &trouve)
{
    // For a NULL in a required integer column "id": "colonne id : entier attendu, NULL trouve".
    return QStringLiteral("colonne ") + colonne + QStringLiteral(" : ") + QLatin1StringView(attendu)
           + QStringLiteral(" attendu, ") + QLatin1StringView(genre(trouve)) + QStringLiteral(" trouve");
}

} // namespace

LigneEnMemoire::LigneEnMemoire(std::initializer_list<std::pair<QString, ValeurSql>> colonnes)
{
    // Through poser, so a name given twice keeps its last value.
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
    // Names are compared exactly, case included.
    for (const auto &[n, v] : colonnes_)
        if (n == nom)
            return v;
    return {};
}

ErreurLigne::ErreurLigne(QStringView colonne, const char *attendu, const ValeurSql &trouve)
    : Erreur(texteDErreurDeLigne(colonne, attendu, trouve)), colonne_(colonne.toString())
{
}

qint64 entierRequis(const Ligne &ligne, QStringView colonne)
{
    const ValeurSql v = ligne.valeur(colonne);
    // No conversion: a real such as 3.0 is refused as well.
    if (v.type() == ValeurSql::Type::Entier)
        return v.entier();
    throw ErreurLigne(colonne, "entier", v);
}

std::optional<qint64> entierOptionnel(const Ligne &ligne, QStringView colonne)
{
    const ValeurSql v = ligne.valeur(colonne);
    if (v.estNul())
        return std::nullopt;
    if (v.type() == ValeurSql::Type::Entier)
        return v.entier();
    throw ErreurLigne(colonne, "entier", v);
}

QString texteRequis(const Ligne &ligne, QStringView colonne)
{
    const ValeurSql v = ligne.valeur(colonne);
    if (v.type() == ValeurSql::Type::Texte)
        return v.texte();
    throw ErreurLigne(colonne, "texte", v);
}

std::optional<QString> texteOptionnel(const Ligne &ligne, QStringView colonne)
{
    const ValeurSql v = ligne.valeur(colonne);
    if (v.estNul())
        return std::nullopt;
    if (v.type() == ValeurSql::Type::Texte)
        return v.texte();
    throw ErreurLigne(colonne, "texte", v);
}

std::optional<double> nombreOptionnel(const Ligne &ligne, QStringView colonne)
{
    const ValeurSql v = ligne.valeur(colonne);
    if (v.estNul())
        return std::nullopt;
    if (v.type() == ValeurSql::Type::Entier)
        return double(v.entier());
    if (v.type() == ValeurSql::Type::Reel)
        return v.reel();
    throw ErreurLigne(colonne, "nombre", v);
}

QDateTime dateDepuisEpoque(qint64 secondes)
{
    // Qt counts in milliseconds: 86400 becomes 86,400,000, one day after the epoch, expressed in
    // local time.
    return QDateTime::fromMSecsSinceEpoch(secondes * 1000);
}

} // namespace quelso
