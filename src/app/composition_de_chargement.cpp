/*
 * Computes the geometry of the loading screens and paints their progress line. The layout starts
 * from the line's position, places the brand upward and the rows downward, then counts how many
 * rows leave room for the note and picks which ones to show. QML goes through an adapter that
 * measures the note's height, turns state names into values and returns the result as a map. The
 * painter is independent of the layout and draws from its own three properties.
 */
#include "app/composition_de_chargement.h"

#include "platform/mesure_texte_gui.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace quelso {

// Keeps the first unfinished row in view with one row before it when possible. With 6 rows and
// room for 3, a current row at index 3 gives {2, 3}; at index 0 the start is held at 0; with all
// rows finished the last one counts as current and the start is held at 3.
std::pair<int, int> CompositionDeChargement::fenetre(const QList<EtatDeLigne> &etats, int place)
{
    const int n = static_cast<int>(etats.size());
    if (place < 1)
        return {0, 0};
    // This also takes an empty list, so below this point n - place is positive and the clamp has
    // valid bounds.
    if (place >= n)
        return {0, n};
    int courante = n - 1;
    for (int i = 0; i < n; ++i) {
        if (etats[i] != EtatDeLigne::faite) {
            courante = i;
            break;
        }
    }
    return {std::clamp(courante - 1, 0, n - place), place};
}

QList<LigneAffichee> CompositionDeChargement::fenetre(const QList<LigneAffichee> &lignes, int place)
{
    QList<EtatDeLigne> etats;
    etats.reserve(lignes.size());
    for (const LigneAffichee &l : lignes)
        etats.append(l.etat);
    const auto [debut, nombre] = fenetre(etats, place);
    return lignes.mid(debut, nombre);
}

DispositionDeChargement CompositionDeChargement::disposer(const EntreeDeComposition &entree)
{
    DispositionDeChargement d;
    const double H = entree.hauteur;
    const double W = entree.largeur;
    // The thickness is divided by the ratio, so zero or a negative value is replaced by 1.
    const double r = entree.ratio > 0 ? entree.ratio : 1;
    d.ecart = ecart(H);
    d.coteDuSigle = coteDuSigle(d.ecart);
    d.largeurLigne = std::min(W - 32, 420.0);
    d.xLigne = (W - d.largeurLigne) / 2;
    // The line is a whole number of device pixels, from 1 to 12, turned back into logical units: a
    // ratio of 1.25 gives 2.5, rounded to 3, hence 2.4.
    d.epaisseur = std::clamp(std::round(2 * r), 1.0, 12.0) / r;
    d.yLigne = H / 2 - d.ecart;
    d.hautDeLaMarque = d.yLigne - d.ecart - tailleDuMot * entree.facteurDeTexte
                       - std::round(0.36 * d.coteDuSigle) - d.coteDuSigle;
    const double k = entree.salon ? 17 : 15;
    d.hauteurDeRangee = std::max(k * 1.3, 18.0);
    d.yRangees = d.yLigne + d.epaisseur + 22;
    // In the television layout the limit is a share of the height and the bottom inset plays no
    // part.
    d.limiteDeNote = entree.salon ? 0.95 * H : H - entree.encartBas - 16;
    const double nh = entree.hauteurDeNote;
    // n rows need only n - 1 gaps, so one gap is added before dividing. For H = 480, ratio 1, no
    // inset, outside the television layout and with a note 17 high, rows start at 234 and the
    // limit is 464: 203 / 33.5 gives 6 rows. A negative result shows none.
    const int place = static_cast<int>(std::floor((d.limiteDeNote - nh - std::min(d.ecart, 24.0) - d.yRangees
                                                   + ecartDesRangees)
                                                  / (d.hauteurDeRangee + ecartDesRangees)));
    const auto [debut, nombre] = fenetre(entree.etats, place);
    d.premiereRangee = debut;
    d.rangeesMontrees = nombre;
    const double bloc = nombre > 0 ? nombre * d.hauteurDeRangee + (nombre - 1) * ecartDesRangees : 0;
    d.hautDeLaNote = nombre > 0 ? d.yRangees + bloc + d.ecart : d.yRangees;
    // The count reserves at most 24 above the note, while the spacing can reach 64, so the note
    // may have to move up. In the example above, with six rows shown, it would start at 451 and
    // end at 468; it is put at 447, still 26 below the rows.
    if (d.hautDeLaNote + nh > d.limiteDeNote)
        d.hautDeLaNote = d.limiteDeNote - nh;
    return d;
}

double CompositionDeChargement::mesurerHauteurDeNote(bool salon, double facteurDeTexte)
{
    QFont police(QStringLiteral("Outfit"));
    // Pixel sizes are whole and must be above zero, hence the floor of 1. A text scale of 1.3
    // turns 13 into 16.9, then 17.
    police.setPixelSize(std::max(1, static_cast<int>(std::lround((salon ? 15 : 13) * facteurDeTexte))));
    // A proportional line height of 1.3, as the note's text element lays it out.
    return QFontMetricsF(police).height() * 1.3;
}

QVariantMap MiseEnPageDeChargement::disposer(double hauteur, double largeur, double ratio, bool salon,
                                             const QStringList &etats) const
{
    EntreeDeComposition e;
    e.hauteur = hauteur;
    e.largeur = largeur;
    e.ratio = ratio;
    e.facteurDeTexte = MesureTexte::facteurDeTexte();
    e.salon = salon;
    e.hauteurDeNote = CompositionDeChargement::mesurerHauteurDeNote(salon, e.facteurDeTexte);
    // A state name that is not recognised counts as still to come. The bottom inset is not among
    // the arguments, so it keeps its default of 0.
    for (const QString &etat : etats)
        e.etats.append(etat == u"faite"_s ? EtatDeLigne::faite
                       : etat == u"enCours"_s ? EtatDeLigne::enCours
                                              : EtatDeLigne::aVenir);
    const DispositionDeChargement d = CompositionDeChargement::disposer(e);
    return {
        {u"ecart"_s, d.ecart},
        {u"coteDuSigle"_s, d.coteDuSigle},
        {u"xLigne"_s, d.xLigne},
        {u"largeurLigne"_s, d.largeurLigne},
        {u"epaisseur"_s, d.epaisseur},
        {u"yLigne"_s, d.yLigne},
        {u"hautDeLaMarque"_s, d.hautDeLaMarque},
        {u"hauteurDeRangee"_s, d.hauteurDeRangee},
        {u"yRangees"_s, d.yRangees},
        {u"premiereRangee"_s, d.premiereRangee},
        {u"rangeesMontrees"_s, d.rangeesMontrees},
        {u"hautDeLaNote"_s, d.hautDeLaNote},
        {u"limiteDeNote"_s, d.limiteDeNote},
        {u"hauteurDeNote"_s, e.hauteurDeNote},
    };
}

PeintreDuTrait::PeintreDuTrait(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// The three setters share this path and one change signal; setting an equal value neither signals
// nor schedules a repaint.
void PeintreDuTrait::poser(double &champ, double valeur)
{
    if (champ == valeur)
        return;
    champ = valeur;
    emit change();
    update();
}

void PeintreDuTrait::setProgres(double v) { poser(m_progres, v); }
void PeintreDuTrait::setPhase(double v) { poser(m_phase, v); }
void PeintreDuTrait::setFractionDuSegment(double v) { poser(m_fraction, v); }

void PeintreDuTrait::paint(QPainter *peintre)
{
    peindre(*peintre, size(), m_progres < 0 ? std::nullopt : std::optional<double>(m_progres),
            m_phase < 0 ? std::nullopt : std::optional<double>(m_phase), m_fraction);
    // The count goes up before the signal, so a handler that reads it sees this painting included.
    ++m_peintures;
    emit peint();
}

void PeintreDuTrait::peindre(QPainter &peintre, QSizeF taille, std::optional<double> progres,
                             std::optional<double> phase, double fraction)
{
    const double W = taille.width();
    const double H = taille.height();
    if (W <= 0 || H <= 0)
        return;
    const double rayon = H / 2;
    const QRectF piste(0, 0, W, H);
    peintre.save();
    peintre.setRenderHint(QPainter::Antialiasing);
    peintre.setPen(Qt::NoPen);
    peintre.setBrush(QColor(0xFF2A2733));
    peintre.drawRoundedRect(piste, rayon, rayon);
    QRectF plein;
    if (!phase) {
        // Without a progress value the fill is empty and only the track shows.
        plein = QRectF(0, 0, W * std::clamp(progres.value_or(0), 0.0, 1.0), H);
    } else {
        // The segment enters from beyond the left edge and leaves past the right one. With W = 400
        // and a fraction of 0.25, phase 0 puts its left at -100, phase 0.5 at 150 and phase 1 at
        // 400, so both ends of the cycle are invisible. Cutting it to the track keeps it from
        // spilling outside on the way.
        const double gauche = -fraction * W + (W + fraction * W) * *phase;
        plein = QRectF(gauche, 0, fraction * W, H).intersected(piste);
    }
    if (plein.width() > 0) {
        peintre.setBrush(QColor(0xFF9B7BFF));
        peintre.drawRoundedRect(plein, rayon, rayon);
    }
    peintre.restore();
}

} // namespace quelso
