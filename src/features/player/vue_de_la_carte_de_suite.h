#pragma once
// The next-episode card as the screen draws it. Without a card to show,
// `present` is false and the rest is empty.
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelso {

struct VueDeLaCarteDeSuite
{
    Q_GADGET
    QML_VALUE_TYPE(vueDeLaCarteDeSuite)
    Q_PROPERTY(bool present MEMBER present)
    Q_PROPERTY(bool aLaFin MEMBER aLaFin)
    Q_PROPERTY(int secondes MEMBER secondes)
    Q_PROPERTY(double progression MEMBER progression)
    Q_PROPERTY(bool enVol MEMBER enVol)
    Q_PROPERTY(double cible MEMBER cible)
    Q_PROPERTY(QString mot MEMBER mot)
    Q_PROPERTY(QString sousTitre MEMBER sousTitre)
    Q_PROPERTY(QString secondaire MEMBER secondaire)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(QString reserve MEMBER reserve)
    Q_PROPERTY(bool enchainement MEMBER enchainement)
    Q_PROPERTY(bool compact MEMBER compact)
    Q_PROPERTY(double largeurMax MEMBER largeurMax)

public:
    bool present = false;
    // At the end of the media, not during the credits.
    bool aLaFin = false;
    // The countdown's seconds left; −1 while not counting.
    int secondes = -1;
    // The fill now, and where it goes this second.
    double progression = 0;
    bool enVol = false;
    double cible = 0;
    // The pill's word, the next episode's title, the secondary control's label.
    QString mot;
    QString sousTitre;
    QString secondaire;
    // "in 3 s" while counting; the countdown's full length, which keeps the pill's room.
    QString detail;
    QString reserve;
    // The next episode starts by itself at the end of the countdown.
    bool enchainement = false;
    // The secondary control is a round × for want of room.
    bool compact = false;
    double largeurMax = 0;
    bool operator==(const VueDeLaCarteDeSuite &) const = default;
};

} // namespace quelso
