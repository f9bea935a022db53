#pragma once
// The texts and measures of the sources settings page: the monogram letters,
// the import line, the card's status, the counts line, the loss summary of a
// deletion and the columns of the add tiles.
#include "data/repo/depot_du_fil.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace quelso {

// "Mon abonnement TV" → "MA", "Box" → "BO", "X" → "X", blanks → "".
QString monogrammeDeSource(const QString &nom);
// "importé le 03/04 à 09:05" / "imported on 03/04 at 09:05", in local time.
QString texteDImport(const QDateTime &quand, bool francais);
// Films, series then channels above zero, joined with ", " ("1 250 films").
QString perteDeSource(const ComptesDeSource &comptes, bool francais);
// "12 chaînes · 3 films · 1 série".
QString comptesDeSource(const ComptesDeSource &comptes, bool francais);
// The card's status while an import of this source runs: the stage label,
// a blank, and the count (plain digits) when 1 or more outside "confort".
QString texteDAttente(const QString &libelleEtape, const QString &codeEtape, int compte);
// Columns of the add tiles at width `largeur`.
int colonnesDesTuiles(double largeur, int tuiles);

class ReglesDesSources : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static ReglesDesSources *create(QQmlEngine *, QJSEngine *);
    Q_INVOKABLE QString monogramme(const QString &nom) const { return monogrammeDeSource(nom); }
    Q_INVOKABLE int colonnes(double largeur, int tuiles) const { return colonnesDesTuiles(largeur, tuiles); }

private:
    explicit ReglesDesSources(QObject *parent = nullptr) : QObject(parent) {}
};

} // namespace quelso
