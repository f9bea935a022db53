#pragma once
// The numbers of the home's own screens: the television-only header, the
// featured banner's backdrop, and the arrival placeholder's rails.
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelso {

namespace ReglesAccueil {
// The television-only header: 0.46 of the screen height, within [340, 520].
double hauteurEnTeteTelevision(double hauteurEcran);
// A poster rail's height: poster, title block and 24 px, at layout scale `k`.
double hauteurRailAffiches(double k);

// The banner's backdrop: the large one with the small as fallback when the
// banner is wider than 1280 device pixels and a large one exists; else the
// small one alone.
struct FondDeBanniere {
    QString adresse;
    std::optional<QString> secours;
    bool operator==(const FondDeBanniere &) const = default;
};
FondDeBanniere fondDeBanniere(double largeur, double ratio, const QString &petite, const QString &grande);
} // namespace ReglesAccueil

class ReglesDeLAccueil : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ReglesDeLAccueil(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE double hauteurEnTeteTelevision(double hauteurEcran) const
    {
        return ReglesAccueil::hauteurEnTeteTelevision(hauteurEcran);
    }
    Q_INVOKABLE double hauteurRailAffiches(double k) const { return ReglesAccueil::hauteurRailAffiches(k); }
    // The normal home's card and rail measures for a window `largeur` wide,
    // page spacing `marge`, layout scale `echelle`: { telephone, largeurReprise,
    // hauteurImageReprise, hauteurRailReprise, largeurVedette,
    // hauteurImageVedette, hauteurRailVedette, hauteurRailAffiches,
    // largeurChaine, hauteurBlocTitre }.
    Q_INVOKABLE QVariantMap geometrie(double largeur, double marge, double echelle, bool salon) const;
    // { adresse, secours: [] or [small] }
    Q_INVOKABLE QVariantMap fondDeBanniere(double largeur, double ratio, const QString &petite,
                                           const QString &grande) const;
};

} // namespace quelso
