/*
 * Computes the sizes that page heads, section titles and rails need from a scale `k` and the
 * widths at hand. The QML entry point measures the title, and the fact when there is one, through
 * two separate memos, then passes those widths to TorvPageHead::disposer, which is plain
 * arithmetic and keeps no state. The memos are statics without a lock, so the measuring functions
 * must not run on two threads at once.
 */
#include "widgets/tetes.h"

#include "core/l10n.h"
#include "l10n/localisation.h"
#include "platform/mesure_texte_gui.h"

#include <QHash>

#include <algorithm>

namespace quelso {

namespace {

// Emptied when full, then the new width is stored.
struct MemoDeLargeurs {
    QHash<QString, double> largeurs;
    // On a hit `mesurer` is not run, so `cle` must carry whatever the width depends on.
    template <typename F>
    double lire(const QString &cle, F &&mesurer)
    {
        if (const auto it = largeurs.constFind(cle); it != largeurs.constEnd())
            return *it;
        const double l = mesurer();
        // The 129th distinct key empties the memo and is then stored alone.
        if (largeurs.size() >= 128)
            largeurs.clear();
        largeurs.insert(cle, l);
        return l;
    }
};

MemoDeLargeurs &largeursFait()
{
    static MemoDeLargeurs memo;
    return memo;
}

MemoDeLargeurs &largeursTitres()
{
    static MemoDeLargeurs memo;
    return memo;
}

QString echelleDuTexte()
{
    // Part of both memos' keys, in whole hundredths (1.25 gives "125"): a changed text scale
    // misses the old widths and measures again.
    return QString::number(std::lround(MesureTexte::facteurDeTexte() * 100));
}

} // namespace

QString TorvPageHead::nombre(const QString &langue, qint64 compte)
{
    return l10n::formaterNombre(compte, langue);
}

StyleTexte TorvPageHead::faitStyle(double k)
{
    StyleTexte s;
    s.taille = 14 * k;
    s.poids = QFont::DemiBold;
    s.couleur = QColor::fromRgba(TorvCouleurs::texteSecondaire);
    return s;
}

double TorvPageHead::largeurDuFait(double k, const QString &fait)
{
    const StyleTexte s = faitStyle(k);
    // Family and weight stay out of the key because faitStyle sets them alike for each fact; one
    // that came to vary would have to join it.
    const QString cle = fait + u'|' + QString::number(s.taille) + u'|' + echelleDuTexte();
    return largeursFait().lire(cle, [&] { return MesureTexte::largeur(fait, s.famille, s.taille, s.poids); });
}

int TorvPageHead::tailleDuMemo()
{
    return int(largeursFait().largeurs.size());
}

TorvPageHead::Disposition TorvPageHead::disposer(double k, double largeurFenetre, double largeurDonnee,
                                                 double largeurTitre, bool avecControle, bool avecFait,
                                                 double largeurDuFaitMesuree)
{
    const double G = 16 * k;
    const double C = 190 * k;
    Disposition d;
    d.etroit = avecControle && largeurFenetre < 560;
    // An infinite or NaN width falls back to the window's.
    const double donnee = std::isfinite(largeurDonnee) ? largeurDonnee : largeurFenetre;
    // Decided from the title alone, before the fact takes its share. At k = 1, 600 given and a
    // title of 400 leave 184 after the gap, under 190, so the control goes below.
    d.controleDessous = avecControle && (donnee - largeurTitre - G) < C;
    double R = std::max(0.0, donnee - largeurTitre);
    // At k = 1, 800 given, a title of 300 and a fact of 120: R is 500, the fact keeps 120, R falls
    // to 364 and the control gets 348.
    if (avecFait && !d.etroit) {
        d.montrerFait = true;
        d.largeurFait = std::max(0.0, std::min(largeurDuFaitMesuree, R - G));
        R = R - G - d.largeurFait;
    }
    if (avecControle)
        d.largeurControle = std::max(C, R - G);
    return d;
}

StyleTexte TorvSectionTitle::styleDuTitre(double k, double taille)
{
    StyleTexte s = buildTorvTheme(false, 1).texte.titleLarge;
    const double espacementDuTheme = s.espacement;
    s.taille = taille * k;
    // From 36 up the spacing tightens with the size (-0.72 at 36 and k = 1); below, the theme's
    // spacing is kept without scaling by `k`.
    if (taille >= 36) {
        s.poids = QFont::DemiBold;
        s.espacement = -0.02 * taille * k;
    } else {
        s.poids = QFont::Medium;
        s.espacement = espacementDuTheme;
    }
    return s;
}

double TorvSectionTitle::largeurDemandee(double k, const QString &titre)
{
    const StyleTexte s = styleDuTitre(k, 36);
    const QString cle = titre + u'|' + QString::number(s.taille) + u'|' + s.famille + u'|'
        + QString::number(s.espacement) + u'|' + echelleDuTexte();
    return largeursTitres().lire(cle,
                                 [&] { return MesureTexte::largeur(titre, s.famille, s.taille, s.poids, s.espacement); });
}

int TorvSectionTitle::tailleDuMemo()
{
    return int(largeursTitres().largeurs.size());
}

double MediaRail::page(double decalage, double decalageMax, double largeurFenetre, bool enAvant)
{
    const double d = 0.7 * largeurFenetre;
    // The upper bound is raised to 0 because std::clamp needs low <= high. With a window of 1000
    // and a maximum of 900, going on from 500 stops at 900 and going back stops at 0.
    return std::clamp(decalage + (enAvant ? d : -d), 0.0, std::max(0.0, decalageMax));
}

QString ReglesDesTetes::nombre(qint64 compte) const
{
    const QString langue = L10n::instance()->langue();
    return TorvPageHead::nombre(langue.isEmpty() ? QStringLiteral("fr") : langue, compte);
}

QVariantMap ReglesDesTetes::disposer(double k, double largeurFenetre, double largeurDonnee, const QString &titre,
                                     bool avecControle, const QString &fait) const
{
    const double T = TorvSectionTitle::largeurDemandee(k, titre);
    const bool avecFait = !fait.isEmpty();
    const auto d = TorvPageHead::disposer(k, largeurFenetre, largeurDonnee, T, avecControle, avecFait,
                                          avecFait ? TorvPageHead::largeurDuFait(k, fait) : 0);
    return {{QStringLiteral("etroit"), d.etroit},
            {QStringLiteral("controleDessous"), d.controleDessous},
            {QStringLiteral("montrerFait"), d.montrerFait},
            {QStringLiteral("largeurFait"), d.largeurFait},
            {QStringLiteral("largeurControle"), d.largeurControle}};
}

} // namespace quelso
