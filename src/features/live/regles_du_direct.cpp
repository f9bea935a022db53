/*
 * Stateless rules for a live channel page: text for a now/next pair, sizes worked out from the
 * window width and the factor `k`, the comparison of two channel answers and a plain-ASCII form of
 * a text. Row and preview both take their wording from `bandeDAntenne` and add start and stop
 * times through the same helper, so the two agree for the same pair and time.
 */
#include "features/live/regles_du_direct.h"

#include "core/heures.h"
#include "data/naming.h"
#include "widgets/antenne.h"

namespace quelso {

double hauteurDUneLigneDeChaine(double k)
{
    // The 6 does not scale with `k`: 1 gives 77, 2 gives 148.
    return 71 * k + 6;
}

double largeurDuNumero(int chiffres, double k)
{
    // Here the 2 scales as well: three digits at `k` = 1 give 24.18 + 2 = 26.18.
    return (chiffres * 13 * 0.62 + 2) * k;
}

bool pageEtroite(double largeurDeFenetre)
{
    // The bound itself is not narrow: 560 answers false.
    return largeurDeFenetre < kLargeurEtroite;
}

bool apercuMontre(double largeurDeLaZone, double k)
{
    return largeurDeLaZone >= kLargeurDeLApercu * k;
}

namespace {

QString heure(const QDateTime &t)
{
    return hhmm(t.toLocalTime());
}

QString debutEtFin(const EpgEntry &e)
{
    return heure(e.start) + QStringLiteral(" \u2013 ") + heure(e.stop);
}

} // namespace

DitDeLAntenne DitDeLAntenne::de(const std::optional<MaintenantEtEnsuite> &paire, const QDateTime &maintenant,
                                bool francais)
{
    DitDeLAntenne d;
    // Without a pair the defaults stand: empty label, the no-programme colour, no time and no
    // progress.
    if (!paire)
        return d;
    // The label, its colour and the progress are those of the channel cards.
    const BandeDAntenne bande = bandeDAntenne(paire->first, paire->second, maintenant, francais);
    d.libelle = bande.titre;
    d.couleur = bande.couleurDuTitre;
    if (paire->first) {
        d.temps = debutEtFin(*paire->first);
        d.progression = bande.progression;
    } else if (paire->second) {
        // With only a next programme, `progression` stays unset.
        d.temps = bande.note;
    }
    return d;
}

std::optional<QString> ligneDeTempsDeLApercu(const MaintenantEtEnsuite &paire, const QDateTime &maintenant,
                                             bool francais)
{
    const BandeDAntenne bande = bandeDAntenne(paire.first, paire.second, maintenant, francais);
    if (paire.first)
        return debutEtFin(*paire.first) + QStringLiteral("  \u00B7  ") + bande.note;
    if (paire.second)
        return bande.note;
    return std::nullopt;
}

namespace {

bool memesSources(const Source &a, const Source &b)
{
    return a.id == b.id && a.server == b.server && a.username == b.username && a.password == b.password
           && a.userAgent == b.userAgent;
}

bool memesCategories(const Category &a, const Category &b)
{
    return a.catId == b.catId && a.name == b.name && a.n == b.n;
}

bool memesChainesUnes(const Channel &a, const Channel &b)
{
    return a.id == b.id && a.sourceId == b.sourceId && a.streamId == b.streamId && a.name == b.name
           && a.logo == b.logo && a.epgId == b.epgId && a.catId == b.catId && a.archive == b.archive && a.num == b.num
           && a.url == b.url;
}

template <class T, class Egal>
bool memesListes(const std::vector<T> &a, const std::vector<T> &b, Egal egal)
{
    // The sizes must be compared first: this form of `std::equal` reads as many items from `b` as
    // `a` holds.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), egal);
}

} // namespace

bool memesChaines(const DonneesChaines &a, const DonneesChaines &b)
{
    // The cheap counts first: most different answers stop there.
    return a.extension == b.extension && a.categories.size() == b.categories.size()
           && a.chaines.size() == b.chaines.size() && memesListes(a.sources, b.sources, memesSources)
           && memesListes(a.categories, b.categories, memesCategories)
           && memesListes(a.chaines, b.chaines, memesChainesUnes);
}

QString enAscii(const QString &texte)
{
    QString s = foldForSearch(texte);
    s.replace(QStringLiteral("\u2026"), QStringLiteral("..."));
    for (QChar &c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            c = u'?';
    return s;
}

} // namespace quelso
