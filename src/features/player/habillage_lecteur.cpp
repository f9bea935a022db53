#include "features/player/habillage_lecteur.h"

#include "app/heritage.h"

#include <QEasingCurve>
#include <QVariant>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace quelso {

double remonteeSousTitre(std::optional<double> plancher, const PlaceDesSousTitres &place, bool bandeOuverte)
{
    const double h = place.hauteurDuLecteur;
    const double base = (place.fractionDePosition + 0.05) * h;
    double remontee = 0;
    if (bandeOuverte)
        remontee = place.hautBandeDecalage + 0.03 * h - base;
    else if (plancher)
        remontee = *plancher - base;
    return std::max(0.0, remontee);
}

ReglesDeLHabillage::ReglesDeLHabillage(QObject *parent)
    : QObject(parent)
{
}

double ReglesDeLHabillage::remonteeSousTitre(const QVariant &plancher, double hauteurDuLecteur,
                                             double hautBandeDecalage, double fractionDePosition,
                                             bool bandeOuverte) const
{
    const bool avecPlancher = plancher.isValid() && !plancher.isNull();
    return quelso::remonteeSousTitre(avecPlancher ? std::optional<double>(plancher.toDouble()) : std::nullopt,
                                     {hauteurDuLecteur, hautBandeDecalage, fractionDePosition}, bandeOuverte);
}

// ---- ApparitionDeLHabillage

ApparitionDeLHabillage::ApparitionDeLHabillage(QQuickItem *parent)
    : QQuickItem(parent)
{
}

ApparitionDeLHabillageAttache *ApparitionDeLHabillage::qmlAttachedProperties(QObject *objet)
{
    return new ApparitionDeLHabillageAttache(objet);
}

ApparitionDeLHabillage *ApparitionDeLHabillage::de(const QQuickItem *item)
{
    return ancetreDeType<ApparitionDeLHabillage>(item);
}

void ApparitionDeLHabillage::setCourbe(double v)
{
    if (m_courbe == v)
        return;
    m_courbe = v;
    emit courbeChange();
}

ApparitionDeLHabillageAttache::ApparitionDeLHabillageAttache(QObject *objet)
    : QObject(objet)
    , m_suivi(new SuiviDAncetre(
          qobject_cast<QQuickItem *>(objet),
          [](const QQuickItem *p) { return qobject_cast<const ApparitionDeLHabillage *>(p) != nullptr; },
          SIGNAL(courbeChange()), this))
{
    connect(m_suivi, &SuiviDAncetre::change, this, &ApparitionDeLHabillageAttache::change);
}

bool ApparitionDeLHabillageAttache::presente() const
{
    return m_suivi->trouve() != nullptr;
}

double ApparitionDeLHabillageAttache::courbe() const
{
    auto *a = qobject_cast<ApparitionDeLHabillage *>(m_suivi->trouve());
    return a ? a->courbe() : 1.0;
}

// ---- EntreeDeLHabillage

EntreeDeLHabillage::EntreeDeLHabillage(QQuickItem *parent)
    : ApparitionDeLHabillage(parent)
    , m_animation(new QVariantAnimation(this))
{
    setCourbe(0);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { poserMarche(v.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        poserMarche(m_animation->endValue().toDouble());
        emit surFin();
    });
}

EntreeDeLHabillage::~EntreeDeLHabillage()
{
    m_animation->stop();
}

void EntreeDeLHabillage::setMontre(bool v)
{
    if (m_montre == v)
        return;
    m_montre = v;
    emit montreChange();
    if (isComponentComplete())
        lancer();
}

void EntreeDeLHabillage::componentComplete()
{
    ApparitionDeLHabillage::componentComplete();
    if (m_montre)
        lancer();
}

void EntreeDeLHabillage::lancer()
{
    // The controller turns round where it stands, at its own pace: a fade
    // reversed half-way comes to rest after the time it already ran.
    const double cible = m_montre ? 1.0 : 0.0;
    m_animation->stop();
    const double reste = std::abs(cible - m_marche);
    if (reste <= 0)
        return;
    m_animation->setStartValue(m_marche);
    m_animation->setEndValue(cible);
    m_animation->setDuration(std::max(1, int(std::lround(dureeMs * reste))));
    m_animation->start();
}

void EntreeDeLHabillage::poserMarche(double v)
{
    m_marche = std::clamp(v, 0.0, 1.0);
    setCourbe(QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_marche));
}

} // namespace quelso
