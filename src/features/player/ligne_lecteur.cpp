/*
 * Decides how the command line fits a given width: how many rows, how dense the words, and where
 * they split when they need two rows of their own. planifierLigne builds a PlanificateurDeLigne
 * with the theme's text measure, and planifier tries row and density pairs in order of preference
 * until one fits. Rows and density depend on the planned words alone, so a drawn word that was
 * already planned changes neither; the drawn words serve to translate the cut. The display rules
 * here feed both the measured widths and the QML views, so the two must change together.
 */
#include "features/player/ligne_lecteur.h"

#include "app/theme.h"
#include "l10n/gen/app_localizations.h"
#include "platform/mesure_texte_gui.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelso {

double valeurDuCurseur(const VolumeLigne &volume)
{
    // The finite check comes before the clamp because a NaN level would pass through std::clamp
    // unchanged. Muted shows 0 whatever the level, and an engine level of 130 shows 1.
    if (volume.muet || !std::isfinite(volume.niveau))
        return 0;
    return std::clamp(volume.niveau / 100.0, 0.0, 1.0);
}

double niveauAuPointeur(double x, double largeur)
{
    // A width below 1 counts as 1, which rules out a division by zero. With x 50 on a width of 200
    // the level is 25; a pointer beyond either end stops at 0 or 100, and a non-finite quotient
    // gives 0.
    const double v = x / std::max(largeur, 1.0) * 100.0;
    return std::isfinite(v) ? std::clamp(v, 0.0, 100.0) : 0.0;
}

QString PlanLigne::texte() const
{
    // Reads for instance "PlanLigne(3 rang(s), mots 1, coupe 4)"; the cut is left out when the
    // plan has none.
    QString t = QStringLiteral("PlanLigne(%1 rang(s), mots %2").arg(rangs).arg(mots);
    if (coupe)
        t += QStringLiteral(", coupe %1").arg(*coupe);
    return t + QLatin1Char(')');
}

bool iconeMontree(const PastillePupitre &mot, int densite)
{
    // Density 0 shows icon and label, 1 the label without its icon, 2 the icon without its label.
    // An icon-only word ignores density and keeps its icon at all three.
    return mot.icone.has_value() && (mot.iconeSeule || densite != 1);
}

bool libelleMontre(const PastillePupitre &mot, int densite)
{
    return !mot.iconeSeule && densite != 2;
}

QString texteDuVoisin(const PastillePupitre &mot, int densite)
{
    // Without a short label the full one stays at every density; largeurDuMot makes the same
    // choice when it measures.
    return densite >= 1 && mot.libelleCourt ? *mot.libelleCourt : mot.libelle;
}

std::vector<PastillePupitre> motsDuPlan(const std::vector<PastillePupitre> &dessines,
                                        const std::vector<PastillePupitre> &aVenir)
{
    // Starts from the drawn words and works in the later ones by kind, so a kind already present
    // is not added twice.
    std::vector<PastillePupitre> mots = dessines;
    for (const PastillePupitre &w : aVenir) {
        const auto meme = std::find_if(mots.begin(), mots.end(), [&](const PastillePupitre &m) { return m.sorte == w.sorte; });
        if (meme != mots.end()) {
            // A planned neighbour takes the place of the drawn one, so the room kept is that of
            // its placeholder label and does not vary with the episode number. For other kinds the
            // drawn word stays.
            if (w.voisin)
                *meme = w;
            continue;
        }
        // Inserts before the first word whose enum value is higher, which gives the right place
        // only if the drawn words already follow the order of MotDeLaLigne.
        const auto apres = std::find_if(mots.begin(), mots.end(), [&](const PastillePupitre &m) {
            return static_cast<int>(m.sorte) > static_cast<int>(w.sorte);
        });
        mots.insert(apres, w);
    }
    return mots;
}

MesureDeMot mesureDesMots(const CotesLigne &l)
{
    // The two sizes are captured by value, so the returned function stays valid after `l` is gone.
    return [tailleMot = l.tailleMot, taillePilule = l.taillePilule](const QString &texte, bool pilule) {
        return pilule ? MesureTexte::largeur(texte, familleDuTheme, taillePilule, 500, 0.2)
                      : MesureTexte::largeur(texte, familleDuTheme, tailleMot, 500, 0.1);
    };
}

// The measure must hold a callable: each width goes through it, and calling an empty std::function
// throws.
PlanificateurDeLigne::PlanificateurDeLigne(const CotesLecteur &lecteur, MesureDeMot mesure)
    : m_lecteur(lecteur)
    , m_ligne(CotesLigne::de(lecteur))
    , m_mesure(std::move(mesure))
{
}

double PlanificateurDeLigne::largeurLibelle(const PastillePupitre &mot, bool pilule) const
{
    // Takes the widest of the label and its variants, so the word keeps its width when its text
    // changes from one variant to another.
    double l = m_mesure(mot.libelle, pilule);
    for (const QString &v : mot.variantes)
        l = std::max(l, m_mesure(v, pilule));
    return l;
}

double PlanificateurDeLigne::largeurDuMot(const PastillePupitre &mot, int d) const
{
    const CotesLigne &c = m_ligne;
    // The neighbour case comes first, ahead of the pill case. From density 1 a short label is
    // measured alone, without the variants. With retraitPilule 8, chevron 16 and a text of 40, the
    // inside is 16 + 16 + 2 + 40 + 2 = 76, raised to largeurMin if that is larger, then
    // retraitPrise is added on both sides.
    if (mot.voisin) {
        const double t = d >= 1 && mot.libelleCourt ? m_mesure(*mot.libelleCourt, true) : largeurLibelle(mot, true);
        return std::max(2 * c.retraitPilule + c.chevron + 2 + t + 2, c.largeurMin) + 2 * c.retraitPrise;
    }
    if (mot.enPilule)
        return std::max({2 * c.retraitPilule + largeurLibelle(mot, true) + 2, c.hauteurMot, c.largeurMin})
               + 2 * c.retraitPrise;
    const bool icone = iconeMontree(mot, d);
    const double i = icone ? (mot.iconeSeule ? c.tailleIconeSeule : c.iconeMot) : 0;
    // The gap between icon and label counts only when both show; a word reduced to one of them
    // must not pay for it.
    const double l = libelleMontre(mot, d) ? (icone ? c.ecartIconeMot : 0) + largeurLibelle(mot, false) : 0;
    return std::max(2 * c.retraitMot + 2 + 2 * c.retraitPrise + i + l, c.largeurMin + 2 * c.retraitPrise);
}

double ecartEntreMots(const PastillePupitre &a, const PastillePupitre &b, double ecartMots)
{
    // Both words must be of the same sort for the narrow gap: a pill next to a neighbour word that
    // is no pill gets the full one.
    const bool pilules = a.enPilule && b.enPilule;
    const bool voisins = a.voisin.has_value() && b.voisin.has_value();
    return pilules || voisins ? 0.4 * ecartMots : ecartMots;
}

double PlanificateurDeLigne::ecartEntre(const PastillePupitre &a, const PastillePupitre &b) const
{
    return ecartEntreMots(a, b, m_ligne.ecartMots);
}

double PlanificateurDeLigne::largeurDesMots(const std::vector<PastillePupitre> &mots, int d, int debut, int fin) const
{
    // `fin` is exclusive, and a negative value means up to the last word.
    if (fin < 0)
        fin = static_cast<int>(mots.size());
    double total = 0;
    for (int i = debut; i < fin; ++i) {
        // Gaps are counted inside the run only. Two runs split at n therefore add up to less than
        // the whole, by the gap that the row break removes; an empty run is 0 wide.
        if (i > debut)
            total += ecartEntre(mots[i - 1], mots[i]);
        total += largeurDuMot(mots[i], d);
    }
    return total;
}

std::optional<int> PlanificateurDeLigne::coupeDesMots(const std::vector<PastillePupitre> &mots, int d, double W,
                                                      double fin) const
{
    const int nombre = static_cast<int>(mots.size());
    // Goes down from the largest cut, so the first row keeps as many words as it can while both
    // rows hold at least one. The second row must also have room for `fin`. With three words of
    // 100, gaps of 10, W 220 and fin 50, n = 2 gives 210 and 150, and 2 is returned. Fewer than
    // two words give no cut.
    for (int n = nombre - 1; n >= 1; --n)
        if (largeurDesMots(mots, d, 0, n) <= W && largeurDesMots(mots, d, n) + fin <= W)
            return n;
    return std::nullopt;
}

int PlanificateurDeLigne::coupeLaMoinsLarge(const std::vector<PastillePupitre> &mots, double fin) const
{
    const int nombre = static_cast<int>(mots.size());
    if (nombre < 2)
        return nombre;
    int meilleure = 1;
    double plusPetite = std::numeric_limits<double>::infinity();
    // Minimises the wider of the two rows at density 2. For words of 100, 50 and 60 with gaps of
    // 10 and fin 30, n = 1 gives max(100, 150) and n = 2 gives max(160, 90), so 1 wins. The strict
    // comparison keeps the smallest n on a tie.
    for (int n = 1; n < nombre; ++n) {
        const double l = std::max(largeurDesMots(mots, 2, 0, n), largeurDesMots(mots, 2, n) + fin);
        if (l < plusPetite) {
            plusPetite = l;
            meilleure = n;
        }
    }
    return meilleure;
}

int coupeDesDessines(const std::vector<PastillePupitre> &planifies, int n, const std::vector<PastillePupitre> &dessines)
{
    // Turns a cut counted in planned words into one counted in drawn words, matching by kind since
    // planned words may not be drawn yet. If the first three planned are precedent, suivant and
    // episodes, and the drawn ones are episodes, sousTitres and audio, the result is 1.
    std::vector<MotDeLaLigne> sortes;
    for (int i = 0; i < n && i < static_cast<int>(planifies.size()); ++i)
        sortes.push_back(planifies[i].sorte);
    int coupe = 0;
    for (const PastillePupitre &m : dessines) {
        // Stops at the first drawn word that belongs to the second row: the cut is the length of a
        // leading run, so later matches must not count.
        if (std::find(sortes.begin(), sortes.end(), m.sorte) == sortes.end())
            break;
        ++coupe;
    }
    return coupe;
}

PlanLigne PlanificateurDeLigne::planifier(int c, const std::vector<PastillePupitre> &dessines,
                                          const std::vector<PastillePupitre> &planifies, double W) const
{
    const CotesLigne &l = m_ligne;
    // Each command takes its minimum width plus the grip inset on both sides, with gaps only
    // between commands: three commands have two gaps.
    const double commandes = c * (l.largeurMin + 2 * l.retraitPrise) + (c > 1 ? (c - 1) * l.ecartCommandes : 0);
    const double fixe = commandes + l.ecartCommandes + l.largeurMin + l.largeurVolume + l.ecartGroupes + l.ecartMots
                        + l.largeurMin;
    // What the last word row carries after its words. The one-row total `fixe` already includes
    // these same two terms.
    const double fin = l.ecartMots + l.largeurMin;
    const bool haute = m_lecteur.profil == QLatin1String("salon") || m_lecteur.h() >= 500;

    // A tall window, or the salon profile, does not try density 2 on a single row: it would rather
    // add a row than lose the labels.
    const int densitesSurUnRang = haute ? 2 : 3;
    for (int d = 0; d < densitesSurUnRang; ++d)
        if (fixe + largeurDesMots(planifies, d) <= W)
            return {1, d, std::nullopt};

    // The order is the preference, and the first pair that fits wins. Tall layouts go to three
    // rows at densities 0 and 1 before accepting density 2 on two rows; low ones try every density
    // on two rows before taking a third.
    static const std::pair<int, int> hautes[] = {{2, 0}, {2, 1}, {3, 0}, {3, 1}, {2, 2}, {3, 2}};
    static const std::pair<int, int> basses[] = {{2, 0}, {2, 1}, {2, 2}, {3, 0}, {3, 1}, {3, 2}};
    for (const auto &[rangs, d] : haute ? hautes : basses) {
        if (rangs == 2) {
            if (largeurDesMots(planifies, d) + fin <= W)
                return {2, d, std::nullopt};
        } else if (const auto n = coupeDesMots(planifies, d, W, fin)) {
            // The cut was found on planned words, but the view splits the words it draws, hence
            // the translation.
            return {3, d, coupeDesDessines(planifies, *n, dessines)};
        }
    }
    // Nothing fits, so the plan takes the most rows and the highest density, with the cut that
    // leaves the widest row as narrow as possible.
    return {3, 2, coupeDesDessines(planifies, coupeLaMoinsLarge(planifies, fin), dessines)};
}

PlanLigne planifierLigne(const CotesLecteur &lecteur, int commandes, const std::vector<PastillePupitre> &dessines,
                         const std::vector<PastillePupitre> &planifies, double largeur)
{
    // The measure is built from the same CotesLigne that the planner derives from `lecteur`, so
    // text sizes and insets belong together.
    const PlanificateurDeLigne p(lecteur, mesureDesMots(CotesLigne::de(lecteur)));
    return p.planifier(commandes, dessines, planifies, largeur);
}

QString infobulleDuPleinEcran(bool pleinEcran, bool francais)
{
    if (pleinEcran)
        return textes(francais).playerExitFullScreenEsc();
    return textes(francais).playerFullscreenF();
}

} // namespace quelso
