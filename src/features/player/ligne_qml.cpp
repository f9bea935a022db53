#include "features/player/ligne_qml.h"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace quelso {

namespace {

std::optional<QString> texteOuRien(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    const QString t = v.toString();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

MotDeLaLigne sorteDe(const QString &nom)
{
    static const QStringList noms = {QStringLiteral("precedent"), QStringLiteral("suivant"),
                                     QStringLiteral("episodes"),  QStringLiteral("chaines"),
                                     QStringLiteral("sousTitres"), QStringLiteral("audio"),
                                     QStringLiteral("qualite"),   QStringLiteral("vitesse"),
                                     QStringLiteral("plus")};
    const auto i = noms.indexOf(nom);
    return i < 0 ? MotDeLaLigne::plus : static_cast<MotDeLaLigne>(i);
}

} // namespace

PastillePupitre pastilleDeQml(const QVariant &valeur)
{
    const QVariantMap m = valeur.toMap();
    PastillePupitre p;
    p.libelle = m.value(QStringLiteral("libelle")).toString();
    p.libelleCourt = texteOuRien(m.value(QStringLiteral("libelleCourt")));
    p.sorte = sorteDe(m.value(QStringLiteral("sorte")).toString());
    const QString voisin = m.value(QStringLiteral("voisin")).toString();
    if (voisin == QLatin1String("precedent"))
        p.voisin = VoisinDEpisode::precedent;
    else if (voisin == QLatin1String("suivant"))
        p.voisin = VoisinDEpisode::suivant;
    p.variantes = m.value(QStringLiteral("variantes")).toStringList();
    p.icone = texteOuRien(m.value(QStringLiteral("icone")));
    for (const QVariant &c : m.value(QStringLiteral("colonnes")).toList()) {
        ColonnePanneau colonne;
        const QVariantMap cm = c.toMap();
        colonne.titre = cm.value(QStringLiteral("titre")).toString();
        colonne.lignes.resize(static_cast<size_t>(cm.value(QStringLiteral("lignes")).toList().size()));
        p.colonnes.push_back(std::move(colonne));
    }
    p.iconeSeule = m.value(QStringLiteral("iconeSeule")).toBool();
    p.ouvreLesSuivants = m.value(QStringLiteral("ouvreLesSuivants")).toBool();
    p.enPilule = m.value(QStringLiteral("enPilule")).toBool();
    p.inerte = m.value(QStringLiteral("inerte")).toBool();
    p.infobulle = texteOuRien(m.value(QStringLiteral("infobulle")));
    return p;
}

std::vector<PastillePupitre> pastillesDeQml(const QVariant &valeurs)
{
    std::vector<PastillePupitre> mots;
    for (const QVariant &v : valeurs.toList())
        mots.push_back(pastilleDeQml(v));
    return mots;
}

std::vector<std::pair<double, double>> bandesDesReperes(const ReperesBarre &reperes, double largeur)
{
    std::vector<std::pair<double, double>> bandes;
    if (!(reperes.duree > 0))
        return bandes;
    const auto x = [&](double t) { return std::clamp(t / reperes.duree, 0.0, 1.0) * largeur; };
    const auto ajouter = [&](double debut, double fin) {
        const double x0 = x(debut), x1 = x(fin);
        if (x1 - x0 >= 1)
            bandes.emplace_back(x0, x1);
    };
    if (reperes.intro)
        ajouter(reperes.intro->first, reperes.intro->second);
    if (reperes.generique)
        ajouter(*reperes.generique, reperes.duree);
    return bandes;
}

ReglesDeLaLigne::ReglesDeLaLigne(QObject *parent)
    : QObject(parent)
{
}

double ReglesDeLaLigne::valeurDuCurseur(double niveau, bool muet) const
{
    VolumeLigne v;
    v.niveau = niveau;
    v.muet = muet;
    return quelso::valeurDuCurseur(v);
}

double ReglesDeLaLigne::niveauAuPointeur(double x, double largeur) const
{
    return quelso::niveauAuPointeur(x, std::isfinite(largeur) ? largeur : 1.0);
}

QString ReglesDeLaLigne::infobulleDuPleinEcran(bool pleinEcran, bool francais) const
{
    return quelso::infobulleDuPleinEcran(pleinEcran, francais);
}

bool ReglesDeLaLigne::iconeMontree(const QVariant &mot, int densite) const
{
    return quelso::iconeMontree(pastilleDeQml(mot), densite);
}

bool ReglesDeLaLigne::libelleMontre(const QVariant &mot, int densite) const
{
    return quelso::libelleMontre(pastilleDeQml(mot), densite);
}

QString ReglesDeLaLigne::texteDuVoisin(const QVariant &mot, int densite) const
{
    return quelso::texteDuVoisin(pastilleDeQml(mot), densite);
}

int ReglesDeLaLigne::coupe(int rangs, const QVariant &coupe, int nombreDeMots) const
{
    if (rangs != 3)
        return 0;
    bool ok = false;
    const int c = coupe.toInt(&ok);
    const int n = ok && coupe.isValid() && !coupe.isNull() ? c : nombreDeMots;
    return std::clamp(n, 0, std::max(nombreDeMots, 0));
}

double ReglesDeLaLigne::ecartEntre(const QVariant &a, const QVariant &b, double ecartMots) const
{
    return ecartEntreMots(pastilleDeQml(a), pastilleDeQml(b), ecartMots);
}

} // namespace quelso
