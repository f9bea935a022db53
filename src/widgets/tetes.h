#pragma once
// The rules of page heads, section titles and rails: counts in the language of
// the interface, the memoised widths of facts and titles, how a page head
// arranges its title, fact and control in the room it has, and how far a
// rail's arrows move it.
#include "app/theme.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cmath>

class QQmlEngine;
class QJSEngine;

namespace quelso {

namespace TorvPageHead {
// A count with the thousands grouped as the language writes them.
QString nombre(const QString &langue, qint64 compte);
StyleTexte faitStyle(double k);
// The one-line width of a fact (memoised, at most 128 keys).
double largeurDuFait(double k, const QString &fait);
int tailleDuMemo();

struct Disposition {
    bool etroit = false;         // the fact is never shown
    bool controleDessous = false; // the control goes on its own line, right-aligned
    bool montrerFait = false;
    double largeurFait = 0;      // F
    double largeurControle = 0;  // at most this wide
};
// `largeurDonnee` may be infinite (then the window width serves); T is the
// title's requested width.
Disposition disposer(double k, double largeurFenetre, double largeurDonnee, double largeurTitre, bool avecControle,
                     bool avecFait, double largeurDuFaitMesuree);
} // namespace TorvPageHead

namespace TorvSectionTitle {
StyleTexte styleDuTitre(double k, double taille);
// The title's one-line width at size 36 (memoised, at most 128 keys).
double largeurDemandee(double k, const QString &titre);
int tailleDuMemo();
} // namespace TorvSectionTitle

namespace MediaRail {
// The offset a click on an arrow goes to: 0.7 of the window width on, or back,
// within 0 and the largest offset.
double page(double decalage, double decalageMax, double largeurFenetre, bool enAvant);
} // namespace MediaRail

class ReglesDesTetes : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ReglesDesTetes(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE QString nombre(qint64 compte) const;
    Q_INVOKABLE quelso::StyleTexte faitStyle(double k) const { return TorvPageHead::faitStyle(k); }
    Q_INVOKABLE double largeurDuFait(double k, const QString &fait) const
    {
        return TorvPageHead::largeurDuFait(k, fait);
    }
    // {etroit, controleDessous, montrerFait, largeurFait, largeurControle}
    Q_INVOKABLE QVariantMap disposer(double k, double largeurFenetre, double largeurDonnee, const QString &titre,
                                     bool avecControle, const QString &fait) const;
    Q_INVOKABLE quelso::StyleTexte styleDuTitre(double k, double taille) const
    {
        return TorvSectionTitle::styleDuTitre(k, taille);
    }
    Q_INVOKABLE double largeurDemandee(double k, const QString &titre) const
    {
        return TorvSectionTitle::largeurDemandee(k, titre);
    }
    Q_INVOKABLE double page(double decalage, double decalageMax, double largeurFenetre, bool enAvant) const
    {
        return MediaRail::page(decalage, decalageMax, largeurFenetre, enAvant);
    }
};

} // namespace quelso
