/*
 * Computes the sizes and line layout of the player's side panels and passes lines and their
 * actions to QML. PlanDeColonne turns detail flags and a text size into cumulative tops, from
 * which view height, centring and visible lines are derived. DispositionDeColonne keeps such a
 * plan for QML and rebuilds it when its lines or size change. Actions cross over as ActionDeLigne
 * objects, which ReglesDuPanneau::lancer() runs alongside plain QML functions.
 */
#include "features/player/panneaux_lecteur.h"

#include <algorithm>
#include <cmath>

namespace quelso {

TaillesDuPanneau taillesDuPanneau(bool salon, const QString &profil, double k)
{
    TaillesDuPanneau t;
    // The factor k applies only in this branch, and only to the two text sizes; the gap stays
    // fixed.
    if (salon) {
        t.ligne = 14.5 * k;
        t.titre = 12.5 * k;
        t.ecart = 16;
        return t;
    }
    t.titre = 11;
    t.ligne = profil == QLatin1String("plie") ? 13 : profil == QLatin1String("pli") ? 13.5 : 14;
    t.ecart = 14;
    return t;
}

PlanDeColonne::PlanDeColonne(const std::vector<bool> &avecDetail, double s)
    : m_s(s)
{
    // One entry more than there are lines: the last is the total, and the initial 0 keeps total()
    // valid for an empty column. With s = 10, a plain line then a detailed one give 0, 21.5 and
    // 50.5.
    m_hauts.reserve(avecDetail.size() + 1);
    double y = 0;
    m_hauts.push_back(0);
    for (bool d : avecDetail) {
        y += (d ? 2.9 : 2.15) * s;
        m_hauts.push_back(y);
        m_avecDetail = m_avecDetail || d;
    }
}

double PlanDeColonne::vue(std::optional<double> disponible) const
{
    if (!disponible || !std::isfinite(*disponible) || *disponible >= total())
        return total();
    if (m_avecDetail)
        return std::max(0.0, *disponible);
    const double ligne = 2.15 * m_s;
    // With s = 14 a line is 30.1 high, so a room of 100 shows 3 lines, or 90.3. The small
    // tolerance keeps an exact multiple from losing a line to floating-point error.
    const double entieres = ligne > 0 ? std::floor(*disponible / ligne + 1e-9) : 1;
    return std::max(1.0, entieres) * ligne;
}

double PlanDeColonne::centrage(int t, double vue) const
{
    if (t < 0 || nombre() == 0)
        return 0;
    const double ligne = 2.15 * m_s;
    const int v = std::max(1, ligne > 0 ? int(std::floor(vue / ligne + 1e-9)) : 1);
    const int premiere = std::clamp(t - (v - 1) / 2, 0, std::max(0, nombre() - v));
    return std::clamp(haut(premiere), 0.0, std::max(0.0, total() - vue));
}

std::pair<int, int> PlanDeColonne::visibles(double decalage, double vue) const
{
    const int n = nombre();
    if (n == 0 || vue <= 0)
        return {0, -1};
    // The first line whose bottom lies below the top of the view, and the last
    // whose top lies above its bottom: two binary searches over the tops.
    const auto debut = std::upper_bound(m_hauts.begin() + 1, m_hauts.end(), decalage + 1e-6);
    const int premiere = std::clamp(int(debut - m_hauts.begin()) - 1, 0, n - 1);
    const auto fin = std::lower_bound(m_hauts.begin(), m_hauts.end() - 1, decalage + vue - 1e-6);
    const int derniere = std::clamp(int(fin - m_hauts.begin()) - 1, premiere, n - 1);
    return {premiere, derniere};
}

int cibleDeColonne(const std::vector<bool> &choisies, int focalisee)
{
    // A focused index is returned without comparing it to the number of lines. The -1 for no
    // target makes centrage() answer 0, the top of the list.
    if (focalisee >= 0)
        return focalisee;
    const auto it = std::find(choisies.begin(), choisies.end(), true);
    return it == choisies.end() ? -1 : int(it - choisies.begin());
}

QString nomDePiste(const std::optional<QString> &titre, const std::optional<QString> &langue, const QString &repli)
{
    const bool avecLangue = langue && !langue->isEmpty();
    if (titre && !titre->isEmpty())
        return avecLangue ? *titre + QStringLiteral(" (") + *langue + QLatin1Char(')') : *titre;
    // The code "und" means undetermined, so alone it gives way to the fallback, while "fre"
    // becomes "FRE". Next to a title the code is shown as it is.
    if (avecLangue && *langue != QLatin1String("und"))
        return langue->toUpper();
    return repli;
}

ActionDeLigne::ActionDeLigne(std::function<void()> action, QObject *parent)
    : QObject(parent)
    , m_action(std::move(action))
{
}

void ActionDeLigne::lancer() const
{
    if (m_action)
        m_action();
}

// Every call with an owner creates new action objects, which live until that owner is destroyed.
// Lines without an owner carry a null action, which lancer() ignores.
QList<ColonneDePanneau> colonnesPourQml(const std::vector<ColonnePanneau> &colonnes, QObject *proprietaire)
{
    QList<ColonneDePanneau> resultat;
    for (const ColonnePanneau &c : colonnes) {
        ColonneDePanneau colonne{c.titre, {}};
        for (const LignePanneau &l : c.lignes)
            colonne.lignes << LigneDePanneau{l.libelle,
                                             l.detail.value_or(QString()),
                                             l.aDroite.value_or(QString()),
                                             l.choisie,
                                             l.aPart,
                                             proprietaire ? new ActionDeLigne(l.action, proprietaire) : nullptr};
        resultat << colonne;
    }
    return resultat;
}

namespace {

std::optional<double> finie(double v)
{
    // QML has no optional to pass, so infinity, NaN and negative values stand for no bound.
    return std::isfinite(v) && v >= 0 ? std::optional<double>(v) : std::nullopt;
}

} // namespace

DispositionDeColonne::DispositionDeColonne(QObject *parent)
    : QObject(parent)
{
}

void DispositionDeColonne::setLignes(const QList<LigneDePanneau> &lignes)
{
    m_lignes = lignes;
    // Both flag lists are derived before refaire(), because the plan is built from m_details and
    // the signal's listeners may ask for cible(), which reads m_choisies.
    m_details.clear();
    m_choisies.clear();
    m_details.reserve(std::size_t(lignes.size()));
    m_choisies.reserve(std::size_t(lignes.size()));
    for (const LigneDePanneau &l : lignes) {
        m_details.push_back(!l.detail.isEmpty());
        m_choisies.push_back(l.choisie);
    }
    refaire();
}

void DispositionDeColonne::setS(double s)
{
    // An unchanged size emits nothing, which spares the bindings a pointless update.
    if (m_s == s)
        return;
    m_s = s;
    refaire();
}

void DispositionDeColonne::refaire()
{
    // The plan is replaced before the signal, so bindings that react to it read the new layout.
    m_plan = PlanDeColonne(m_details, m_s);
    emit change();
}

double DispositionDeColonne::vue(double disponible) const
{
    return m_plan.vue(finie(disponible));
}

QList<int> DispositionDeColonne::visibles(double decalage, double vue) const
{
    const auto [premiere, derniere] = m_plan.visibles(decalage, vue);
    QList<int> r;
    for (int i = premiere; i <= derniere; ++i)
        r.append(i);
    return r;
}

double DispositionDeColonne::haut(int i) const
{
    // The index equal to the line count is accepted and gives the total height; QML can pass any
    // other index and get 0.
    return i >= 0 && i <= m_plan.nombre() ? m_plan.haut(i) : 0;
}

ReglesDuPanneau::ReglesDuPanneau(QObject *parent)
    : QObject(parent)
{
}

TaillesDuPanneau ReglesDuPanneau::tailles(bool salon, const QString &profil, double k) const
{
    return taillesDuPanneau(salon, profil, k);
}

QString ReglesDuPanneau::nomDePiste(const QVariant &titre, const QVariant &langue, const QString &repli) const
{
    auto texte = [](const QVariant &v) {
        return v.isValid() && !v.isNull() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    return quelso::nomDePiste(texte(titre), texte(langue), repli);
}

void ReglesDuPanneau::lancer(const QJSValue &action) const
{
    if (action.isCallable()) {
        QJSValue(action).call();
        return;
    }
    // What is not callable may be a wrapped ActionDeLigne; any other value, null included, does
    // nothing.
    if (auto *a = qobject_cast<ActionDeLigne *>(action.toQObject()))
        a->lancer();
}

} // namespace quelso
