/*
 * Works out what a channel's band says about the current or next programme, how tall the band and
 * its surroundings are, and paints a thin progress bar. The `Antenne` methods gather the outside
 * inputs (clock, language, text factor) and unpack variant maps, then pass them to free functions
 * that work from their arguments. The bar is independent of these: it paints from its own three
 * values and repaints when one changes.
 */
#include "widgets/antenne.h"

#include "core/heures.h"
#include "core/horloge.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"
#include "platform/mesure_texte_gui.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quelso {

// Whole minutes, rounded down but never below 1: 150 s left gives 2, 90 s gives 1, and a programme
// already over still gives 1.
qint64 minutesRestantes(const QDateTime &fin, const QDateTime &maintenant)
{
    // Absolute instants on one clock, whatever the time zones of the two dates.
    const qint64 ms = fin.toMSecsSinceEpoch() - maintenant.toMSecsSinceEpoch();
    return std::max<qint64>(1, ms / 60000);
}

// The current programme wins; without one, the next is announced with its start in local time;
// with neither, only the live label is set and the note stays empty.
BandeDAntenne bandeDAntenne(const std::optional<EpgEntry> &maintenantALAntenne, const std::optional<EpgEntry> &suivant,
                            const QDateTime &maintenant, bool francais)
{
    BandeDAntenne b;
    if (maintenantALAntenne) {
        b.titre = maintenantALAntenne->title;
        b.couleurDuTitre = 0xFFF4F2F8;
        const QString n = QString::number(minutesRestantes(maintenantALAntenne->stop, maintenant));
        b.note = textes(francais).commonMinutesLeft(n);
        // Kept within 0 to 1, which leaves negative values free to mean no progress. The other
        // branches leave it unset.
        b.progression = std::clamp(maintenantALAntenne->progress(maintenant), 0.0, 1.0);
    } else if (suivant) {
        b.titre = suivant->title;
        b.couleurDuTitre = 0xFFA9A3B8;
        b.note = textes(francais).antennaAt(hhmm(suivant->start.toLocalTime()));
    } else {
        b.titre = textes(francais).commonLive();
        b.couleurDuTitre = 0xFF8C8699;
    }
    return b;
}

double torvAntenneBande(double k, double t)
{
    return 46 * k * t;
}

double torvAntenneHauteur(double k, double t)
{
    return 132 * k + (torvAntenneBande(k, t) - 46 * k);
}

double torvAntenneRail(double k, double t)
{
    // The 6 is added as is, not scaled: k = 2 and t = 1 give 264 + 6 = 270.
    return torvAntenneHauteur(k, t) + 6;
}

namespace {

// An absent, null or empty value means no programme, and so does one that cannot convert to a map.
std::optional<EpgEntry> programmeDe(const QVariant &valeur)
{
    if (!valeur.isValid() || valeur.isNull())
        return std::nullopt;
    const QVariantMap m = valeur.toMap();
    if (m.isEmpty())
        return std::nullopt;
    EpgEntry e;
    e.title = m.value(QStringLiteral("titre")).toString();
    e.start = m.value(QStringLiteral("debut")).toDateTime();
    e.stop = m.value(QStringLiteral("fin")).toDateTime();
    return e;
}

} // namespace

QVariantMap Antenne::bande(const QVariant &maintenantALAntenne, const QVariant &suivant) const
{
    const BandeDAntenne b = bandeDAntenne(programmeDe(maintenantALAntenne), programmeDe(suivant), maintenantLocal(),
                                          L10n::instance()->francais());
    // With no current programme the progress is sent as -1, since the map carries a plain number.
    return {{QStringLiteral("titre"), b.titre},
            {QStringLiteral("couleur"), QColor::fromRgba(b.couleurDuTitre)},
            {QStringLiteral("note"), b.note},
            {QStringLiteral("progression"), b.progression.value_or(-1)}};
}

double Antenne::hauteurBande(double k) const
{
    return torvAntenneBande(k, MesureTexte::facteurDeTexte());
}

double Antenne::hauteur(double k) const
{
    return torvAntenneHauteur(k, MesureTexte::facteurDeTexte());
}

double Antenne::hauteurRail(double k) const
{
    return torvAntenneRail(k, MesureTexte::facteurDeTexte());
}

QString Antenne::replay() const
{
    return QStringLiteral("Replay");
}

TorvTraitProgression::TorvTraitProgression(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

QColor TorvTraitProgression::pisteParDefaut()
{
    // The alpha rounds from 38.25 to 38; the colour is built once and reused.
    static const QColor piste(255, 255, 255, qRound(0.15 * 255));
    return piste;
}

void TorvTraitProgression::paint(QPainter *peintre)
{
    const double w = width();
    const double h = height();
    if (w <= 0 || h <= 0)
        return;
    // Half the height as radius makes the ends fully round.
    const double rayon = h / 2;
    peintre->setRenderHint(QPainter::Antialiasing);
    peintre->setPen(Qt::NoPen);
    // An invalid track colour counts as not set and falls back to the default.
    peintre->setBrush(m_piste.isValid() ? m_piste : pisteParDefaut());
    peintre->drawRoundedRect(QRectF(0, 0, w, h), rayon, rayon);
    // A width of 200 at 0.25 fills 50 from the left; zero or a negative fraction leaves just the
    // track.
    const double rempli = w * m_fraction;
    if (rempli > 0) {
        peintre->setBrush(m_remplissage);
        peintre->drawRoundedRect(QRectF(0, 0, rempli, h), rayon, rayon);
    }
}

// The three setters share one signal. An equal value returns first, so rewriting the same value
// neither signals nor repaints.
void TorvTraitProgression::setFraction(double f)
{
    if (f == m_fraction)
        return;
    m_fraction = f;
    emit change();
    update();
}

void TorvTraitProgression::setRemplissage(const QColor &c)
{
    if (c == m_remplissage)
        return;
    m_remplissage = c;
    emit change();
    update();
}

void TorvTraitProgression::setPiste(const QColor &c)
{
    if (c == m_piste)
        return;
    m_piste = c;
    emit change();
    update();
}

} // namespace quelso
