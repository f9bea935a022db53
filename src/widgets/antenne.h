#pragma once
// The live-channel card's rules: what its band says (the programme on now with
// the minutes left, the next one with its start, or simply that the channel is
// live), the heights the home screen keeps for a rail of these cards, the last
// live category remembered for the guide, and the thin progress line with
// round ends that other screens draw too.
#include "data/models.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelso {

struct BandeDAntenne {
    QString titre;
    QRgb couleurDuTitre = 0;
    QString note; // empty: none
    std::optional<double> progression; // clamped to 0..1; none: no line
};

// Whole minutes to the stop (truncated), at least 1 (also for a programme already over).
qint64 minutesRestantes(const QDateTime &fin, const QDateTime &maintenant);
BandeDAntenne bandeDAntenne(const std::optional<EpgEntry> &maintenantALAntenne, const std::optional<EpgEntry> &suivant,
                            const QDateTime &maintenant, bool francais);

// Heights, with k the salon factor and t the program-wide text scale.
double torvAntenneBande(double k, double t);
double torvAntenneHauteur(double k, double t);
double torvAntenneRail(double k, double t);


class Antenne : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Antenne(QObject *parent = nullptr) : QObject(parent) {}
    // Programmes are objects {titre, debut: Date, fin: Date}, or null. Answers
    // {titre, couleur, note, progression (-1: no line)}, in the interface's language.
    Q_INVOKABLE QVariantMap bande(const QVariant &maintenantALAntenne, const QVariant &suivant) const;
    Q_INVOKABLE double hauteurBande(double k) const;
    Q_INVOKABLE double hauteur(double k) const;
    Q_INVOKABLE double hauteurRail(double k) const;
    Q_INVOKABLE QString replay() const;
};

// A thin line with round ends: the track over the whole size, the filled part
// from the left (the fraction is not clamped here: callers clamp).
class TorvTraitProgression : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double fraction READ fraction WRITE setFraction NOTIFY change)
    Q_PROPERTY(QColor remplissage READ remplissage WRITE setRemplissage NOTIFY change)
    // An invalid colour (the default) draws the shared default track, white at 0.15.
    Q_PROPERTY(QColor piste READ piste WRITE setPiste NOTIFY change)

public:
    explicit TorvTraitProgression(QQuickItem *parent = nullptr);
    static QColor pisteParDefaut();
    void paint(QPainter *peintre) override;

    double fraction() const { return m_fraction; }
    void setFraction(double f);
    QColor remplissage() const { return m_remplissage; }
    void setRemplissage(const QColor &c);
    QColor piste() const { return m_piste; }
    void setPiste(const QColor &c);

signals:
    void change();

private:
    double m_fraction = 0;
    QColor m_remplissage = QColor::fromRgba(0xFFFF6B6B);
    QColor m_piste;
};

} // namespace quelso
