/*
 * Lays out the timeline edge, words its texts and turns pointer gestures into calls on the bar.
 * GeometrieRive::de fills the margins, the line plan and the logo's place in one pass; the small
 * methods after it stack heights upward from `bas`, each resting on lower ones, so a change low
 * down moves what stands above. The text functions depend only on their arguments. GestesBarre
 * keeps whether the bar is held and a press counter, which lets a deferred release notice a newer
 * press.
 */
#include "features/player/rive_lecteur.h"

#include "app/window_chrome.h"
#include "core/heures.h"
#include "l10n/gen/app_localizations.h"

#include <algorithm>
#include <cmath>

namespace quelso {

QString texteDeLEtat(EtatRive e)
{
    switch (e) {
    case EtatRive::posee: return QStringLiteral("EtatRive.posee");
    case EtatRive::chasse: return QStringLiteral("EtatRive.chasse");
    case EtatRive::directNu: return QStringLiteral("EtatRive.directNu");
    case EtatRive::directProgramme: return QStringLiteral("EtatRive.directProgramme");
    }
    return {};
}

double ProgrammeDirect::avancement(const QDateTime &t) const
{
    // A programme shorter than a second, or ending before it starts, has no usable length to
    // divide by and stays at 0.
    const qint64 l = debut.secsTo(fin);
    if (l < 1)
        return 0;
    return std::clamp(static_cast<double>(debut.secsTo(t)) / static_cast<double>(l), 0.0, 1.0);
}

MargesSures MargesSures::de(const QQuickItem *item, const CotesLecteur &lecteur)
{
    Q_UNUSED(item);
    Q_UNUSED(lecteur);
    // The toolkit in use reports no safe-area insets for a window.
    return {};
}

GeometrieRive GeometrieRive::de(const CotesLecteur &lecteur, const MargesSures &margesVue, QSizeF coin, int commandes,
                                int commandesReservees, const std::vector<PastillePupitre> &dessines,
                                const std::vector<PastillePupitre> &planifies, MesureDeMot mesure)
{
    GeometrieRive g;
    g.lecteur = lecteur;
    g.habillage = CotesHabillage::de(lecteur);
    g.ligne = CotesLigne::de(lecteur);
    // With `salon` set the view's margins are ignored, and only the surbalayage terms shift the
    // edge.
    const MargesSures m = lecteur.salon ? MargesSures{} : margesVue;
    const CotesHabillage &h = g.habillage;
    const CotesLigne &l = g.ligne;

    // An inset brings 6 more of spacing, its absence none: 44 gives 50, 0 gives 0.
    const double extraG = m.gauche > 0 ? m.gauche + 6 : 0;
    const double extraD = m.droite > 0 ? m.droite + 6 : 0;
    g.gauche = h.margeBasX + lecteur.surbalayageX + extraG;
    g.droite = h.margeBasX + lecteur.surbalayageX + extraD;

    const double W = lecteur.l() - g.gauche - g.droite;
    const PlanificateurDeLigne planificateur(lecteur, mesure ? std::move(mesure) : mesureDesMots(l));
    // Planning for the larger count keeps room for reserved commands even while fewer are shown.
    g.plan = planificateur.planifier(std::max(commandes, commandesReservees), dessines, planifies, W);
    // Rows have one gap fewer than their number: two rows of 40 with a retraitPrise of 4 and a gap
    // of 8 give 2 × 48 + 8 = 104.
    g.hauteurLigne = (l.hauteur + 2 * l.retraitPrise) * g.plan.rangs + l.ecartRangs * (g.plan.rangs - 1);

    // The first match wins: a bottom inset counts for at least 24, and without one a large screen
    // sits at 0 while others keep the system margin, again at least 24.
    if (lecteur.salon)
        g.bas = lecteur.basDesInstruments();
    else if (m.bas > 0)
        g.bas = std::max(m.bas, 24.0);
    else
        g.bas = lecteur.grandEcran ? 0 : std::max(lecteur.margeBasSysteme, 24.0);

    if (lecteur.salon)
        g.haut = lecteur.surbalayageY + h.margeHaut;
    else if (m.haut > 0)
        g.haut = m.haut + 16;
    else if (!m.aucune())
        g.haut = std::max(h.margeHaut, 20.0);
    else
        g.haut = h.margeHaut;

    g.gaucheHaut = extraG + lecteur.surbalayageX + h.margeHautX;
    // The right end must clear both the margins and the window buttons. The corner's inset depends
    // on g.haut, which therefore has to be settled first.
    g.droiteHaut = std::max(lecteur.surbalayageX + h.margeHautX + extraD,
                            TorvCoinFenetre::retraitPour(coin, h.margeHautX, g.haut));

    // G is the logo's lower edge measured up from the bottom of the view, K its height and L its
    // width. yBarre and hautDuBas read bas, hauteurLigne and habillage, so these must be filled
    // before this point.
    const double G = std::max(g.yBarre() + h.ecartLogo, g.hautDuBas() + 4);
    const double K = std::min(h.hauteurLogo, lecteur.h() - G - (h.hauteurHaut + g.haut + 8));
    const double L = std::min(h.largeurLogo, 0.42 * W - 4);
    // A logo squeezed under a third of its full height is left out: for 90, K = 30 is still placed
    // and K = 29 is not. The rectangle's y is counted from the top, hence the subtraction from the
    // view's height.
    if (K >= h.hauteurLogo / 3 && L > 0)
        g.placeDuLogo = QRectF(g.gauche, lecteur.h() - G - K, L, K);
    return g;
}

double GeometrieRive::basTemps() const { return bas + habillage.margeBas + hauteurLigne + habillage.ecartLigne; }
double GeometrieRive::yBarre() const { return basTemps() + 1.25 * habillage.tailleTemps + habillage.ecartBarre; }
double GeometrieRive::hBarre() const
{
    // The bar's zone is centred on yBarre and grows beyond its minimum when the active button,
    // with a halo on both sides, is taller.
    return std::max(lecteur.grandEcran ? 24.0 : 44.0, habillage.boutonActif + 2 * habillage.haloBouton);
}
double GeometrieRive::basBarre() const { return yBarre() - hBarre() / 2; }
double GeometrieRive::hautDuBas() const { return yBarre() + hBarre() / 2; }
double GeometrieRive::basDesSuivants() const { return hautDuBas() + habillage.ecartLigne; }
double GeometrieRive::placeDesSuivants() const { return lecteur.h() - haut - (hautDuBas() + habillage.ecartLigne); }
double GeometrieRive::basDesOffres() const { return yBarre() + habillage.ecartOffres; }
double GeometrieRive::basDeLaReplique() const { return yBarre() + habillage.ecartReplique; }
double GeometrieRive::encreHaute() const
{
    // Capped at 34 % of the view: a sum of 90 gives 120, unless the view is less than about 353
    // high.
    return std::min((haut + habillage.hauteurHaut + 6) / 0.75, 0.34 * lecteur.h());
}
double GeometrieRive::largeurMaxDesOffres() const { return (lecteur.l() - gauche - droite) * 0.58 - 4; }

double largeurDuPanneau(const CotesLecteur &lecteur, const PastillePupitre &mot, double disponible)
{
    if (lecteur.h() > lecteur.l())
        return disponible;
    const int colonnes = static_cast<int>(mot.colonnes.size());
    const double parColonne = lecteur.profil == QLatin1String("plie") ? 180 : (colonnes < 3 ? 250 : 220);
    const double k = lecteur.salon ? lecteur.tailleTitreBande / 30.0 : 1.0;
    // From three columns on, each is narrower: with k = 1, two take 500 and three take 660, or 180
    // apiece in the "plie" profile, and never more than `disponible`.
    return std::min(colonnes * parColonne * k, disponible);
}

QString horlogeDuLecteur(double secondes)
{
    // NaN, infinite and negative times read "0:00". Others are rounded, not truncated: 59.6
    // becomes 60 and reads "1:00".
    const qint64 n = std::isfinite(secondes) && secondes > 0 ? static_cast<qint64>(std::llround(secondes)) : 0;
    const qint64 h = n / 3600, m = (n % 3600) / 60, s = n % 60;
    const auto deux = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h == 0)
        return QString::number(m) + QLatin1Char(':') + deux(s);
    return QString::number(h) + QLatin1Char(':') + deux(m) + QLatin1Char(':') + deux(s);
}

ContenuRive contenuDuDirect(bool francais, const std::optional<QString> &tempsDeVisionnage, const QDateTime &maintenant,
                            const QString &chaine, std::optional<int> numero,
                            const std::optional<ProgrammeDirect> &programme)
{
    ContenuRive c;
    c.titre = chaine;
    QStringList sur;
    if (numero)
        sur << QString::number(*numero);
    if (programme)
        sur << programme->titre;
    if (!sur.isEmpty())
        c.surtitre = sur.join(QStringLiteral(" · "));
    c.direct = textes(francais).playerLiveBadge();
    // Without a programme the time is the wall clock and the remainder's place carries the
    // watching time. `duree` is set in neither case.
    if (!programme) {
        c.temps = hhmm(maintenant);
        c.reste = tempsDeVisionnage;
        return c;
    }
    c.temps = hhmm(programme->debut) + QStringLiteral(" – ") + hhmm(programme->fin);
    c.reste = texteDuReste(francais, maintenant.secsTo(programme->fin));
    return c;
}

QString dureeRestante(qint64 secondes)
{
    return tempsRestant(secondes, [](qint64 m) { return QStringLiteral("%1 min").arg(m); });
}

QString texteDuReste(bool francais, qint64 secondes)
{
    const QString d = dureeRestante(secondes);
    return textes(francais).commonTimeLeft(d);
}

QString surtitreDEpisode(bool francais, const PlaceDansLaSerie &p, const QString &titre)
{
    QString t = p.saison > 0 ? QStringLiteral("S%1 · E%2").arg(p.saison).arg(p.episode)
                             : textes(francais).playerSpecialE1().arg(p.episode);
    const QString propre = titre.trimmed();
    if (!propre.isEmpty())
        t += QStringLiteral(" · ") + propre;
    return t;
}

QString titreDEpisode(bool francais, const PlaceDansLaSerie &p, bool court)
{
    if (p.saison < 1)
        return textes(francais).playerEpisode1().arg(p.episode);
    if (court)
        return textes(francais).playerS1Episode2().arg(p.saison).arg(p.episode);
    return textes(francais).playerSeason1Episode2()
        .arg(p.saison)
        .arg(p.episode);
}

double GestesBarre::fraction(double x) const
{
    // The floor of 1 avoids dividing by zero while the bar has no width, and a NaN gives 0. On a
    // width of 200, x = 50 gives 0.25.
    const double f = x / std::max(largeur, 1.0);
    return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
}

void GestesBarre::glisse(double x)
{
    barre_.barreVisee(fraction(x));
}

void GestesBarre::finDuGlisse()
{
    // The end of a drag brings no position, so the progress last shown is what gets released.
    lacher(barre_.progressionMontree());
}

void GestesBarre::prendre(double f)
{
    // Counted on every press, even one while the bar is held, so that a release put off by arrache
    // can tell it is outdated.
    ++generation;
    if (!tenue) {
        tenue = true;
        barre_.barrePrise(f);
    } else {
        barre_.barreVisee(f);
    }
}

void GestesBarre::lacher(double f)
{
    if (!tenue)
        return;
    // Cleared before calling the bar, so a release arriving from within that call finds nothing
    // held and is not reported twice.
    tenue = false;
    barre_.barreLachee(f);
}

void GestesBarre::arrache()
{
    if (!tenue)
        return;
    // The release waits until after the event, and a new press may come first: torn off at
    // generation 4 and pressed again at 5, the step does nothing. It also needs the bar still
    // mounted and held.
    const int vue = generation;
    auto etape = [this, vue] {
        if (barre_.barreMontee() && tenue && generation == vue)
            lacher(barre_.progressionMontree());
    };
    barre_.apresLEvenement(etape);
}

TraitDeLaBarre traitDeLaBarre(const CotesHabillage &h, bool chasse, bool visee, bool survol, bool interactive)
{
    // Hovering thickens the line only on an interactive bar, while `chasse` or `visee` does so on
    // any.
    const bool actif = chasse || visee || (survol && interactive);
    TraitDeLaBarre t;
    t.trait = actif ? h.traitActif : h.traitRepos;
    t.bouton = actif ? h.boutonActif : (interactive ? h.boutonRepos : 0);
    // A bar at rest that is not interactive has no button, and so no halo.
    t.halo = t.bouton > 0 ? h.haloBouton : 0;
    return t;
}

} // namespace quelso
