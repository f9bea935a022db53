#include "data/projection/croisements.h"

#include "core/crochets_projection.h"
#include "core/journal.h"
#include "core/marques_de_version.h"
#include "data/projection/projection_interne.h"

#include <algorithm>

namespace quelso {

using projection_interne::exigerNomSql;
using projection_interne::kCleChantierClasses;
using projection_interne::kCleClasses;
using projection_interne::entierDe;
using projection_interne::lireKv;

namespace {


using marques::doubleeMots;
using marques::dolbyVision;
using marques::quatreK;
using marques::sousTitresMots;
using marques::sousTitresSousChaines;
using marques::versionOriginaleMots;

int indexQualite(TorvQualite q) { return static_cast<int>(q); }
int indexVersion(TorvVersion v) { return static_cast<int>(v); }

} // namespace

int Croisement::numero() const { return indexQualite(qualite) * 3 + indexVersion(version); }

QString Croisement::filtre() const { return filtreDeCroisement(qualite, version); }

int Croisement::bits() const
{
    int b = 0;
    if (qualite == TorvQualite::quatreK)
        b |= marques::kBitQuatreK;
    else if (qualite == TorvQualite::dolbyVision)
        b |= marques::kBitDolbyVision;
    if (version == TorvVersion::doublee)
        b |= marques::kBitDoublee;
    else if (version == TorvVersion::sousTitree)
        b |= marques::kBitSousTitree;
    return b;
}

QString Croisement::filtreParClasses() const
{
    const QString b = QString::number(bits());
    return QStringLiteral(" AND (torv_classes(v.version_label) & ") + b + QStringLiteral(") = ") + b;
}

const std::array<Croisement, kNombreDeClasses> &croisements()
{
    static const std::array<Croisement, kNombreDeClasses> liste = [] {
        std::array<Croisement, kNombreDeClasses> l{};
        size_t i = 0;
        for (const auto q : {TorvQualite::toutes, TorvQualite::quatreK, TorvQualite::dolbyVision}) {
            for (const auto v : {TorvVersion::toutes, TorvVersion::doublee, TorvVersion::sousTitree}) {
                if (q == TorvQualite::toutes && v == TorvVersion::toutes)
                    continue;
                l[i++] = Croisement{q, v};
            }
        }
        return l;
    }();
    return liste;
}

QString filtreDeCroisement(TorvQualite qualite, TorvVersion version)
{
    return conditionQualite(QStringLiteral("v"), qualite) + conditionVersion(QStringLiteral("v"), version);
}

QString conditionQualite(const QString &alias, TorvQualite qualite)
{
    if (qualite == TorvQualite::toutes)
        return {};
    const QString &a = exigerNomSql(alias);
    QStringList termes;
    for (const QString &marque : qualite == TorvQualite::quatreK ? quatreK() : dolbyVision())
        termes << QStringLiteral("UPPER(") + a + QStringLiteral(".version_label) LIKE '%") + marque
                      + QStringLiteral("%'");
    return QStringLiteral(" AND (") + a + QStringLiteral(".version_label IS NOT NULL AND (")
           + termes.join(QStringLiteral(" OR ")) + QStringLiteral("))");
}

QString marquesDeVersion(const QString &alias, const QStringList &sousChaines, const QStringList &mots)
{
    const QString &a = exigerNomSql(alias);
    // The GLOB on first letters (both cases, GLOB being case-sensitive) is a
    // cheap pre-test that every matching label passes.
    QString lettres;
    for (const QString &m : sousChaines + mots) {
        if (!lettres.contains(m.at(0)))
            lettres += m.at(0);
    }
    std::sort(lettres.begin(), lettres.end());
    lettres += lettres.toLower();

    QStringList termes;
    for (const QString &m : sousChaines)
        termes << a + QStringLiteral(".version_label LIKE '%") + m + QStringLiteral("%'");
    for (const QString &m : mots)
        termes << QStringLiteral("(") + a + QStringLiteral(".version_label LIKE '%") + m
                      + QStringLiteral("%' AND (' ' || UPPER(") + a
                      + QStringLiteral(".version_label) || ' ') GLOB '*[^A-Z0-9]") + m
                      + QStringLiteral("[^A-Z0-9]*')");
    return QStringLiteral("(") + a + QStringLiteral(".version_label GLOB '*[") + lettres
           + QStringLiteral("]*' AND (") + termes.join(QStringLiteral(" OR ")) + QStringLiteral("))");
}

QString conditionVersion(const QString &alias, TorvVersion version)
{
    if (version == TorvVersion::toutes)
        return {};
    const QString &a = exigerNomSql(alias);
    const QString s = marquesDeVersion(a, sousTitresSousChaines(), sousTitresMots());
    if (version == TorvVersion::sousTitree)
        return QStringLiteral(" AND (") + a + QStringLiteral(".version_label IS NOT NULL AND ") + s
               + QLatin1Char(')');
    const QString o = marquesDeVersion(a, {}, versionOriginaleMots());
    const QString d = marquesDeVersion(a, {}, doubleeMots());
    return QStringLiteral(" AND (") + a + QStringLiteral(".version_label IS NULL OR (NOT ") + s
           + QStringLiteral(" AND (NOT ") + o + QStringLiteral(" OR ") + d + QStringLiteral(")))");
}

QString tableCroisements(Genre genre)
{
    return genre == Genre::vod ? QStringLiteral("oeuvres_vod_classe") : QStringLiteral("oeuvres_series_classe");
}

QString sourceDe(Genre genre) { return tableCatalogue(genre); }

QString fluxDe(Genre genre) { return genre == Genre::vod ? QStringLiteral("stream_id") : QStringLiteral("series_id"); }

void creerTablesCroisements(Connexion &connexion)
{
    for (const Genre g : kGenresProjetes) {
        creerTableDerivee(connexion, tableCroisements(g),
                          QStringLiteral("classe INTEGER NOT NULL, group_key TEXT NOT NULL, rep INTEGER NOT NULL, "
                                         "rating REAL, added_ts INTEGER, clean_name TEXT, cat_id TEXT, "
                                         "source_id INTEGER, flux TEXT, PRIMARY KEY (classe, group_key)"),
                          QStringLiteral("idx_oec_") + texteDuGenre(g),
                          {{"_top", "classe, rating DESC, added_ts DESC, group_key, rep"},
                           {"_az", "classe, clean_name, group_key, rep"},
                           {"_recent", "classe, added_ts DESC, flux, group_key, rep"}});
    }
}

QString sqlConstructionCroisement(Genre genre, const Croisement &croisement, const QString &visibilite,
                                  const QString &cible, const QString &filtreCle)
{
    const QString table = cible.isEmpty() ? tableCroisements(genre) : exigerNomSql(cible);
    return QStringLiteral("INSERT INTO ") + table
           + QStringLiteral("(classe, group_key, rep, rating, added_ts, clean_name, cat_id, source_id, flux) SELECT ")
           + QString::number(croisement.numero())
           + QStringLiteral(", v.group_key, v.id, v.rating, MAX(v.added_ts), v.clean_name, v.cat_id, v.source_id, v.")
           + fluxDe(genre) + QStringLiteral(" FROM ") + sourceDe(genre) + QStringLiteral(" v WHERE ") + visibilite
           + croisement.filtreParClasses() + (filtreCle.isEmpty() ? QString() : QStringLiteral(" AND ") + filtreCle)
           + QStringLiteral(" GROUP BY v.group_key;");
}

void remplirCroisements(Connexion &connexion, Genre genre, const QString &visibilite, const QString &cible,
                        const QString &filtreCle)
{
    for (const Croisement &c : croisements())
        connexion.executer(sqlConstructionCroisement(genre, c, visibilite, cible, filtreCle));
}

ComptesParClasse comptesParClasse(Connexion &connexion, const QString &table, const QString &cles)
{
    ComptesParClasse comptes;
    const QString sql = QStringLiteral("SELECT classe, COUNT(*) FROM ") + exigerNomSql(table)
                        + (cles.isEmpty() ? QString() : QStringLiteral(" WHERE group_key IN ") + cles)
                        + QStringLiteral(" GROUP BY classe;");
    for (const auto &l : connexion.lire(sql))
        comptes[static_cast<int>(l[0].entier())] = l[1].entier();
    return comptes;
}

ComptesParClasse verifierCroisements(Connexion &connexion, Genre genre, const QString &visibilite,
                                     const QString &cles, const QString &table)
{
    // One pass over the catalogue evaluates the eight conditions per row,
    // rather than eight counts.
    QStringList parOeuvre;
    QStringList sommes;
    for (const Croisement &c : croisements()) {
        const QString n = QString::number(c.numero());
        parOeuvre << QStringLiteral("MAX(CASE WHEN 1") + c.filtreParClasses() + QStringLiteral(" THEN 1 ELSE 0 END) AS c") + n;
        sommes << QStringLiteral("SUM(c") + n + QLatin1Char(')');
    }
    const QString sql = QStringLiteral("SELECT ") + sommes.join(QStringLiteral(", ")) + QStringLiteral(" FROM (SELECT ")
                        + parOeuvre.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + sourceDe(genre)
                        + QStringLiteral(" v WHERE ") + visibilite
                        + (cles.isEmpty() ? QString() : QStringLiteral(" AND v.group_key IN ") + cles)
                        + QStringLiteral(" GROUP BY v.group_key);");
    const auto attendues = connexion.lire(sql).at(0);
    const ComptesParClasse comptes =
        comptesParClasse(connexion, table.isEmpty() ? tableCroisements(genre) : table, cles);
    for (int i = 0; i < kNombreDeClasses; ++i) {
        const int n = croisements()[static_cast<size_t>(i)].numero();
        const qint64 attendu = attendues[i].entierOuRien().value_or(0);
        const auto trouve = comptes.find(n);
        const qint64 present = trouve == comptes.end() ? 0 : trouve->second;
        if (present != attendu)
            throw ProjectionIncomplete(QStringLiteral("croisement ") + QString::number(n) + QStringLiteral(" de ")
                                       + texteDuGenre(genre) + QStringLiteral(" incomplet : ")
                                       + QString::number(present) + QStringLiteral(" oeuvres pour ")
                                       + QString::number(attendu) + QStringLiteral(" attendues")
                                       + (cles.isEmpty() ? QString() : QStringLiteral(" parmi les clefs touchees")));
    }
    return comptes;
}

void ecrireEtatCroisements(Connexion &connexion, const QString &principal, const ComptesDesCroisements &portes)
{
    EtatCroisements etat;
    etat.empreinte = empreinteCroisements();
    etat.principal = principal;
    size_t position = 0;
    for (const Genre g : kGenresProjetes) {
        const auto porte = portes.find(g);
        const ComptesParClasse comptes =
            porte != portes.end() ? porte->second : comptesParClasse(connexion, tableCroisements(g));
        for (const Croisement &c : croisements()) {
            const auto n = comptes.find(c.numero());
            etat.comptes[position++] = n == comptes.end() ? 0 : n->second;
        }
    }
    projection_interne::poserKv(connexion, kCleClasses, etat.encoder());
}

const QString &empreinteCroisements()
{
    static const QString empreinte = [] {
        QStringList lignes;
        for (const Croisement &c : croisements())
            lignes << QString::number(c.numero()) + QLatin1Char('=') + c.filtre();
        return projection_interne::sha1Hex(lignes.join(QLatin1Char('\n')));
    }();
    return empreinte;
}

QString EtatCroisements::encoder() const
{
    QStringList nombres;
    for (const qint64 n : comptes)
        nombres << QString::number(n);
    return QStringLiteral("1|") + empreinte + QLatin1Char('|') + nombres.join(QLatin1Char(',')) + QLatin1Char('|')
           + principal;
}

std::optional<EtatCroisements> EtatCroisements::decoder(const std::optional<QString> &texte)
{
    if (!texte || !texte->startsWith(QStringLiteral("1|")))
        return std::nullopt;
    const qsizetype finEmpreinte = texte->indexOf(QLatin1Char('|'), 2);
    if (finEmpreinte < 0)
        return std::nullopt;
    const qsizetype finComptes = texte->indexOf(QLatin1Char('|'), finEmpreinte + 1);
    if (finComptes < 0)
        return std::nullopt;
    const QStringList parties = texte->mid(finEmpreinte + 1, finComptes - finEmpreinte - 1).split(QLatin1Char(','));
    if (parties.size() != 2 * kNombreDeClasses)
        return std::nullopt;
    EtatCroisements etat;
    for (qsizetype i = 0; i < parties.size(); ++i) {
        const auto n = entierDe(parties.at(i));
        if (!n)
            return std::nullopt;
        etat.comptes[static_cast<size_t>(i)] = *n;
    }
    etat.empreinte = texte->mid(2, finEmpreinte - 2);
    etat.principal = texte->mid(finComptes + 1);
    return etat;
}

qint64 EtatCroisements::compteDe(Genre genre, int numero) const
{
    const auto &liste = croisements();
    const auto it = std::find_if(liste.begin(), liste.end(), [&](const Croisement &c) { return c.numero() == numero; });
    if (it == liste.end())
        return 0;
    const auto position = static_cast<size_t>(it - liste.begin()) + (genre == Genre::vod ? 0 : kNombreDeClasses);
    return comptes[position];
}

bool EtatCroisements::servable(const QString &principalCourant) const
{
    return empreinte == empreinteCroisements() && principal == principalCourant;
}

bool croisementsServables(Connexion &connexion)
{
    try {
        const auto principal = principalArme(connexion);
        if (!principal)
            return false;
        const auto etat = EtatCroisements::decoder(lireKv(connexion, kCleClasses));
        return etat && etat->servable(*principal);
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("croisements: etat illisible (") + texteDeLErreur(e) + QLatin1Char(')'));
        return false;
    }
}

void desarmerCroisements(Connexion &connexion, const QString &raison)
{
    try {
        connexion.executer(QStringLiteral("DELETE FROM kv WHERE key = ?;"), {kCleClasses});
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("croisements: desarmement IMPOSSIBLE (") + texteDeLErreur(e) + QLatin1Char(')'));
    }
    torvJournal(QStringLiteral("croisements: ETEINTS - ") + raison);
}

void viderCroisements(Connexion &connexion)
{
    // The mark goes first: should the emptying stop half-way, repairs still
    // know the tables cannot be trusted.
    try {
        projection_interne::poserKv(connexion, kCleChantierClasses, QStringLiteral("tables videes"));
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("croisements: chantier NON POSE au vidage (") + texteDeLErreur(e)
                    + QLatin1Char(')'));
    }
    for (const Genre g : kGenresProjetes) {
        const QString table = tableCroisements(g);
        try {
            connexion.executer(QStringLiteral("DELETE FROM ") + table + QLatin1Char(';'));
        } catch (const std::exception &e) {
            const QString erreur = texteDeLErreur(e);
            if (!erreur.contains(QStringLiteral("no such table")))
                torvJournal(QStringLiteral("croisements: ") + table + QStringLiteral(" NON VIDEE (") + erreur
                            + QLatin1Char(')'));
        }
    }
}

} // namespace quelso
