/*
 * Shortens a name that is too wide by estimating from two measured widths how many characters fit,
 * then correcting that estimate once. The QML entry point looks first in a process-wide table of
 * finished cuts and runs the estimate only on a miss; the estimate in turn reads a second
 * process-wide table, of metrics per style. Both tables are plain hashes without a lock, so calls
 * must stay on one thread.
 */
#include "features/search/coupe_par_le_milieu.h"

#include "platform/mesure_texte_gui.h"

#include <QFont>

#include <algorithm>
#include <cmath>

namespace quelso {

namespace {

const QString kEllipse = QStringLiteral("…");

// Rounds instead of truncating: 1.15 * 100 is 114.99999999999999 in a double and has to give 115.
int echelleArrondie(double echelle)
{
    return int(std::lround(echelle * 100));
}

QHash<QString, MetriquesDeCoupe> &metriquesDuProcessus()
{
    static QHash<QString, MetriquesDeCoupe> m;
    return m;
}

QHash<QString, QString> &coupes()
{
    static QHash<QString, QString> c;
    return c;
}

} // namespace

QString StyleDeCoupe::cleDesMetriques() const
{
    return QString::number(taille) + u'|' + famille + u'|' + QString::number(poids) + u'|'
           + QString::number(echelleArrondie(echelle));
}

QString essaiDe(const QString &texte, qsizetype m)
{
    // With 20 characters and m = 10, `fin` is lround(4.5) = 5, so 5 stay before the ellipsis and 5
    // after. Under 3 characters the upper bound would fall below 2, which std::clamp does not
    // allow.
    const qsizetype garde = std::clamp<qsizetype>(m, 2, texte.size() - 1);
    // Halves away from zero, as std::lround rounds.
    const qsizetype fin = std::clamp<qsizetype>(std::lround(double(garde) * 0.45), 1, garde - 1);
    return texte.left(garde - fin) + kEllipse + texte.right(fin);
}

QString coupeParLeMilieu(const QString &texte, const StyleDeCoupe &style, double largeur,
                         const LargeurDeTexte &largeurDe, QHash<QString, MetriquesDeCoupe> &metriques)
{
    if (largeurDe(texte) <= largeur)
        return texte;
    const QString cle = style.cleDesMetriques();
    auto it = metriques.constFind(cle);
    if (it == metriques.cend())
        it = metriques.insert(cle, MetriquesDeCoupe{largeurDe(kEllipse),
                                                    largeurDe(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ")) / 26.0});
    const MetriquesDeCoupe mesures = *it;
    const double place = largeur - mesures.ellipse;
    // A text of one or two characters has no middle to cut: the clamp of the
    // candidate would invert, so it gives the ellipsis alone.
    if (place <= 0 || mesures.parCaractere <= 0 || texte.size() < 3)
        return kEllipse;
    // With a width of 100, an ellipsis of 10 and 9 per character, `place` is 90 and n is 10.
    const auto n = qsizetype(std::floor(place / mesures.parCaractere));
    const QString candidat = essaiDe(texte, n);
    const double w = largeurDe(candidat);
    // The division truncates, so one more character goes for the dropped fraction: 18 too wide at
    // 9 each gives trop = 2, hence n - 3.
    if (w > largeur) {
        const auto trop = qsizetype((w - largeur) / mesures.parCaractere);
        return essaiDe(texte, n - trop - 1);
    }
    // Leftover room is tried once: the longer cut is kept if its laid-out width fits, otherwise
    // the first candidate stands.
    const auto enPlus = qsizetype(std::floor((largeur - w) / mesures.parCaractere));
    if (enPlus > 0) {
        const QString plusLong = essaiDe(texte, n + enPlus);
        if (largeurDe(plusLong) <= largeur)
            return plusLong;
    }
    return candidat;
}

QString coupeParLeMilieu(const QString &texte, const StyleDeCoupe &style, double largeur)
{
    const LargeurDeTexte largeurDe = [&style](const QString &t) {
        return MesureTexte::largeur(t, style.famille, style.taille, style.poids);
    };
    return coupeParLeMilieu(texte, style, largeur, largeurDe, metriquesDuProcessus());
}

// Widths that round to the same integer share an entry: 180.2 and 180.4 both give 180.
QString CoupesDeNoms::cle(const QString &texte, double largeur, double taille, double echelle)
{
    return texte + u'|' + QString::number(std::lround(largeur)) + u'|' + QString::number(taille) + u'|'
           + QString::number(echelleArrondie(echelle));
}

QString CoupesDeNoms::obtenir(const QString &cle, const std::function<QString()> &calcul)
{
    QHash<QString, QString> &c = coupes();
    if (const auto it = c.constFind(cle); it != c.cend())
        return *it;
    // Emptied before the insert, so the table does not grow past kMax.
    if (c.size() >= kMax)
        c.clear();
    const QString resultat = calcul();
    c.insert(cle, resultat);
    return resultat;
}

QString CoupeAuMilieu::couper(const QString &texte, const QString &famille, double taille, int poids, double largeur)
{
    if (largeur <= 0)
        return texte;
    const StyleDeCoupe style{famille, taille, poids, MesureTexte::facteurDeTexte()};
    return CoupesDeNoms::obtenir(CoupesDeNoms::cle(texte, largeur, taille, style.echelle),
                                 [&] { return coupeParLeMilieu(texte, style, largeur); });
}

qsizetype CoupesDeNoms::taille() { return coupes().size(); }
void CoupesDeNoms::vider() { coupes().clear(); }

} // namespace quelso
