#pragma once
// The player chrome's appearance: one fade controller whose curve every
// animated part of the chrome reads from the nearest publisher above it, the
// rule by which subtitles rise above the chrome.
//   EntreeDeLHabillage { montre: page.chromeVisible; onSurFin: page.chromeAuRepos()
//       Item { opacity: ApparitionDeLHabillage.courbe } }
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QVariantAnimation;

namespace quelso {

class SuiviDAncetre;

// What `remonteeSousTitre` needs of the player and its metrics.
struct PlaceDesSousTitres
{
    double hauteurDuLecteur = 0;     // H
    double hautBandeDecalage = 0;    // top of the offset band, from the bottom
    double fractionDePosition = 0;   // the subtitle position's height fraction
};

// How many logical pixels the subtitle cues rise: above the offset band while
// it is open, else above the cue floor the chrome gives; never below 0.
double remonteeSousTitre(std::optional<double> plancher, const PlaceDesSousTitres &place, bool bandeOuverte);

class ApparitionDeLHabillageAttache;

// The chrome's rules for QML.
class ReglesDeLHabillage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ReglesDeLHabillage(QObject *parent = nullptr);
    // `plancher`: the cue floor, or undefined when the chrome gives none.
    Q_INVOKABLE double remonteeSousTitre(const QVariant &plancher, double hauteurDuLecteur, double hautBandeDecalage,
                                         double fractionDePosition, bool bandeOuverte) const;
};

// Publishes the chrome's appearance curve (0 to 1) to its subtree.
class ApparitionDeLHabillage : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(quelso::ApparitionDeLHabillageAttache)
    Q_PROPERTY(double courbe READ courbe WRITE setCourbe NOTIFY courbeChange)

public:
    explicit ApparitionDeLHabillage(QQuickItem *parent = nullptr);
    static ApparitionDeLHabillageAttache *qmlAttachedProperties(QObject *objet);
    // The nearest publisher above `item`, or null.
    static ApparitionDeLHabillage *de(const QQuickItem *item);

    double courbe() const { return m_courbe; }
    void setCourbe(double v);

signals:
    void courbeChange();

private:
    double m_courbe = 1;
};

class ApparitionDeLHabillageAttache : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    // Whether a curve is above; without one, parts show in place.
    Q_PROPERTY(bool presente READ presente NOTIFY change)
    // The curve above, 1 when there is none.
    Q_PROPERTY(double courbe READ courbe NOTIFY change)

public:
    explicit ApparitionDeLHabillageAttache(QObject *objet);
    bool presente() const;
    double courbe() const;

signals:
    void change();

private:
    SuiviDAncetre *m_suivi = nullptr;
};

// Its base is named with its namespace for the QML tools (see src/CMakeLists.txt).
// The chrome's fade: a 320 ms controller run forward while `montre` and back
// otherwise, its ease-out cubic curve published to the chrome below it.
// `surFin` is emitted each time the controller comes to rest at 1 or at 0.
class EntreeDeLHabillage : public quelso::ApparitionDeLHabillage
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool montre READ montre WRITE setMontre NOTIFY montreChange)
    // The controller's linear value.
    Q_PROPERTY(double marche READ marche NOTIFY courbeChange)

public:
    static constexpr int dureeMs = 320;

    explicit EntreeDeLHabillage(QQuickItem *parent = nullptr);
    ~EntreeDeLHabillage() override;

    bool montre() const { return m_montre; }
    void setMontre(bool v);
    double marche() const { return m_marche; }

signals:
    void montreChange();
    void surFin();

protected:
    void componentComplete() override;

private:
    void lancer();
    void poserMarche(double v);

    bool m_montre = false;
    double m_marche = 0;
    QVariantAnimation *m_animation = nullptr;
};

} // namespace quelso
