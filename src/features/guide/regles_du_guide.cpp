/*
 * Turns instants into pixels, blocks and labels for a time grid. Widths and times meet in one
 * scale: elapsed seconds since the window start, times the pixels per hour chosen from the window
 * width. A scroll offset is first cut to a slice, and a row is then laid out for the band around
 * that slice, so scrolling inside one slice gives the same blocks. The current time, the language
 * and the scale factor come in as arguments, so equal arguments give equal layouts. Days and
 * labels use local dates, while block positions use epoch seconds.
 */
#include "features/guide/regles_du_guide.h"

#include "core/heures.h"
#include "l10n/gen/app_localizations.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace quelso {

// The bound itself is not narrow: 559.9 is, 560 is not. Both width functions below ask this one,
// so the hour scale and the channel column switch together.
bool guideEtroit(double largeurFenetre)
{
    return largeurFenetre < kGuideEtroit;
}

// The choice looks at the unscaled window width, and only the result is multiplied by k: a window
// 400 wide with k = 1.5 gives 190 × 1.5 = 285 pixels per hour.
double pxParHeureDuGuide(double largeurFenetre, double k)
{
    return (guideEtroit(largeurFenetre) ? 190 : 340) * k;
}

double largeurColonneDesChaines(double largeurFenetre, double k)
{
    return (guideEtroit(largeurFenetre) ? 76 : 210) * k;
}

// Not clamped: an instant before debut gives a negative x. At 340 pixels per hour, 90 minutes
// after debut is 5400 / 3600 × 340 = 510.
double xDuGuide(const QDateTime &debut, const QDateTime &t, double pxParHeure)
{
    return double(debut.secsTo(t)) / 3600.0 * pxParHeure;
}

int creneauxDuGuide(const QDateTime &debut, const QDateTime &fin)
{
    // A 95-minute window gives 95 / 30 = 3 slots. A reversed or empty window gives 0 instead of a
    // negative count.
    const qint64 minutes = debut.secsTo(fin) / 60;
    return minutes > 0 ? int(minutes / 30) : 0;
}

double trancheDuGuide(double decalage, double largeurVue)
{
    // Written as a negated test so that a NaN width also ends here, before the division.
    if (!(largeurVue > 0))
        return 0;
    // Offset 2500 with a width of 1000 gives floor(2.5) × 1000 = 2000. A negative offset would
    // round down to a negative slice, so it is held at 0.
    return std::max(0.0, std::floor(decalage / largeurVue) * largeurVue);
}

LigneDuGuide disposerLigneDuGuide(const std::vector<EpgEntry> &programmes, const QDateTime &debut,
                                  double largeurTotale, double pxParHeure, double k, const QDateTime &maintenant,
                                  double tranche, double largeurVue)
{
    LigneDuGuide ligne;
    double de = 0;
    double a = largeurTotale;
    // With slice 2000 and width 1000 the band is 1000 to 4000. An offset anywhere from 2000 up to
    // 3000 shows at most up to 4000, so the blocks stay valid until the slice changes.
    if (largeurVue > 0) {
        de = std::max(tranche - largeurVue, 0.0);
        a = tranche + 2 * largeurVue;
    }
    // Instants compared as epoch seconds: no time-zone work per programme.
    const qint64 debutS = debut.toSecsSinceEpoch();
    const qint64 maintenantS = maintenant.toSecsSinceEpoch();
    std::optional<qint64> prochain;
    // Keeps the earliest instant strictly after now. An instant equal to now is not kept,
    // otherwise the next change would already be due.
    const auto candidat = [&](qint64 t) {
        if (t > maintenantS && (!prochain || t < *prochain))
            prochain = t;
    };
    // Cuts a programme that overhangs the window at its edges. One wholly outside gets both ends
    // on the same edge, so a width of 0. std::clamp needs largeurTotale to be at least 0.
    const auto x = [&](qint64 t) {
        return std::clamp(double(t - debutS) / 3600.0 * pxParHeure, 0.0, largeurTotale);
    };
    const double minimum = 6 * k;
    // Each start is converted once: it is also the end of the programme before.
    qint64 s = programmes.empty() ? 0 : programmes.front().start.toSecsSinceEpoch();
    for (std::size_t i = 0; i < programmes.size(); ++i) {
        const EpgEntry &p = programmes[i];
        const qint64 suivant = i + 1 < programmes.size() ? programmes[i + 1].start.toSecsSinceEpoch() : 0;
        qint64 e = p.stop.toSecsSinceEpoch();
        // A programme from 20:00 to 21:10 followed by one at 21:00 ends at 21:00, so blocks do not
        // overlap. A gap before the next start stays a gap.
        if (i + 1 < programmes.size())
            e = std::min(e, suivant);
        const qint64 debutDuProgramme = s;
        // Moved on before any continue, so a skipped programme still hands the right start to the
        // next one.
        s = suivant;
        // Drops empty or reversed spans. When two programmes share a start, the earlier entry is
        // cut to nothing here and the later one stands.
        if (debutDuProgramme >= e)
            continue;
        // Offered before the width and band tests: a programme too thin or too far away to get a
        // block still counts for the next change.
        candidat(debutDuProgramme);
        candidat(e);
        const double x0 = x(debutDuProgramme);
        const double x1 = x(e);
        if (x1 - x0 < minimum || x1 < de || x0 > a)
            continue;
        // The index points into programmes, not blocs, as the two drift apart once an entry is
        // skipped. The current programme includes its start second and excludes its end second.
        ligne.blocs.push_back(BlocDuGuide{.index = int(i),
                                          .x0 = x0,
                                          .largeur = x1 - x0,
                                          .enCours = debutDuProgramme <= maintenantS && maintenantS < e,
                                          .passe = e < maintenantS});
    }
    if (prochain)
        ligne.prochainChangement = QDateTime::fromSecsSinceEpoch(*prochain);
    return ligne;
}

bool memesListesDuGuide(const DonneesGuide &a, const DonneesGuide &b)
{
    // The sizes are compared first because the loops below index b with the positions of a. Order
    // counts too: the same channels in another order make a different list.
    if (a.listesChargees != b.listesChargees || a.sourceActive != b.sourceActive || a.categorie != b.categorie
        || a.categories.size() != b.categories.size() || a.chaines.size() != b.chaines.size())
        return false;
    for (std::size_t i = 0; i < a.categories.size(); ++i) {
        const Category &x = a.categories[i];
        const Category &y = b.categories[i];
        if (x.catId != y.catId || x.name != y.name || x.n != y.n)
            return false;
    }
    for (std::size_t i = 0; i < a.chaines.size(); ++i) {
        const Channel &x = a.chaines[i];
        const Channel &y = b.chaines[i];
        if (x.id != y.id || x.sourceId != y.sourceId || x.streamId != y.streamId || x.name != y.name
            || x.logo != y.logo || x.epgId != y.epgId || x.catId != y.catId || x.archive != y.archive
            || x.num != y.num || x.url != y.url)
            return false;
    }
    return true;
}

// The age is measured from the programme's start, not its end. With archive = 2 the limit is
// 172800 seconds: a start 47 hours ago passes, a start 49 hours ago does not, even if the
// programme ended later.
bool replayPossible(const Channel &chaine, const EpgEntry &programme, const QDateTime &maintenant)
{
    return chaine.archive >= 1 && programme.stop < maintenant
           && programme.start.secsTo(maintenant) <= chaine.archive * 24 * 3600;
}

namespace {

// Day and month names follow the language asked for, not the system locale.
QLocale localeDe(bool francais)
{
    return francais ? QLocale(QLocale::French, QLocale::France) : QLocale(QLocale::English, QLocale::UnitedStates);
}

} // namespace

QString jourDuGuide(const QDateTime &t, bool francais)
{
    return cap(localeDe(francais).toString(t.toLocalTime().date(), QStringLiteral("ddd d")));
}

QString dateDuGuide(const QDateTime &t, bool francais)
{
    return cap(localeDe(francais).toString(t.toLocalTime().date(),
                                           textes(francais).guideDddMmmD()));
}

// Compares local calendar days, not elapsed time: at 23:50, a start at 00:10 already gets the
// prefix.
QString prefixeDuJour(const QDateTime &debut, const QDateTime &maintenant, bool francais)
{
    if (debut.toLocalTime().date() == maintenant.toLocalTime().date())
        return {};
    return jourDuGuide(debut, francais) + QStringLiteral(" · ");
}

QString finDuGuideEnClair(const QDateTime &fin, bool francais)
{
    const QDateTime local = fin.toLocalTime();
    const QString date = localeDe(francais).toString(
        local.date(), textes(francais).guideMmmmDYyyy());
    return date + u' ' + hhmm(local);
}

} // namespace quelso

namespace quelso {

std::pair<QDateTime, QDateTime> fenetreAvecLeGuide(const std::pair<QDateTime, QDateTime> &fenetre,
                                                   const QDateTime &maintenant,
                                                   const std::optional<QDateTime> &debutDuGuide,
                                                   const std::optional<QDateTime> &finDuGuide)
{
    auto [debut, fin] = fenetre;
    // Both ends must be known and valid; with only one, the window comes back unchanged.
    if (!debutDuGuide || !finDuGuide || !debutDuGuide->isValid() || !finDuGuide->isValid())
        return {debut, fin};
    const qint64 portee = qint64{kJoursDuGuideAutourDeMaintenant} * 86'400;
    const QDateTime de = std::max(debutDuGuide->toLocalTime(), maintenant.addSecs(-portee).toLocalTime());
    const QDateTime a = std::min(finDuGuide->toLocalTime(), maintenant.addSecs(portee).toLocalTime());
    // A guide all outside the week around now widens nothing.
    if (!(de < a))
        return {debut, fin};
    // Back within the hour, as the window's own start is brought down.
    const QTime h = de.time();
    // For 20:47:12.300 the part removed is 17 minutes, 12 seconds and 300 ms, which gives 20:30
    // exactly.
    const QDateTime demiHeure = de.addMSecs(-((qint64{h.minute() % 30} * 60 + h.second()) * 1000 + h.msec()));
    if (demiHeure < debut)
        debut = demiHeure;
    if (a > fin)
        fin = a;
    return {debut, fin};
}

std::vector<JourDuGuide> joursDuGuide(const QDateTime &debut, const QDateTime &fin, const QDateTime &maintenant,
                                      bool francais)
{
    std::vector<JourDuGuide> jours;
    if (!debut.isValid() || !fin.isValid() || !(debut < fin))
        return jours;
    const QDate aujourdhui = maintenant.toLocalTime().date();
    // The end is exclusive: a window ending on 1 April at 00:00 has 31 March as its last day.
    // Without the millisecond taken off, a day with no visible time would be listed.
    const QDate dernier = fin.toLocalTime().addMSecs(-1).date();
    // Steps by calendar date rather than by 24 hours, so a day with a clock change is still listed
    // once.
    for (QDate d = debut.toLocalTime().date(); d <= dernier; d = d.addDays(1)) {
        JourDuGuide j;
        const QDateTime minuit = QDateTime(d, QTime(0, 0)).toLocalTime();
        // Only the first day can begin before the window; it then starts where the window does.
        j.debut = minuit < debut ? debut : minuit;
        const qint64 ecart = aujourdhui.daysTo(d);
        j.aujourdhui = ecart == 0;
        if (ecart == -1)
            j.texte = textes(francais).historyYesterday();
        else if (ecart == 0)
            j.texte = textes(francais).historyToday();
        else if (ecart == 1)
            j.texte = textes(francais).guideTomorrow();
        else
            j.texte = jourDuGuide(minuit, francais);
        jours.push_back(std::move(j));
    }
    return jours;
}

} // namespace quelso
