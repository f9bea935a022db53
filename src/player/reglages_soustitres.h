#pragma once
// How the program's own subtitles look: a size, a backdrop and a height, kept
// as three preferences holding each value's key.
#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quelso {

class TorvPrefs;

enum class TailleSousTitre { petite, normale, grande, tresGrande };
enum class FondSousTitre { contour, voile, bandeau };
enum class PositionSousTitre { bas, releve, tresReleve };

// The stored key ("tres_grande"), the factor, the panel's label.
QString cleDe(TailleSousTitre v);
QString cleDe(FondSousTitre v);
QString cleDe(PositionSousTitre v);
// Multiplies the base font size.
double facteurDe(TailleSousTitre v);
// A fraction of the picture height added to the base height of 5 %.
double facteurDe(PositionSousTitre v);
QString libelleDe(TailleSousTitre v, bool francais);
QString libelleDe(FondSousTitre v, bool francais);
QString libelleDe(PositionSousTitre v, bool francais);

// The first value whose key is the text; the default for none or an unknown text.
TailleSousTitre tailleDepuis(const std::optional<QString> &texte);
FondSousTitre fondDepuis(const std::optional<QString> &texte);
PositionSousTitre positionDepuis(const std::optional<QString> &texte);

// The subtitle-settings panel's own texts.
struct TextesDuPanneauSousTitres {
    QString titre;
    QString taille;
    QString fond;
    QString hauteur;
    QString noteContour;
    QString pisteImage;
};
TextesDuPanneauSousTitres textesDuPanneauSousTitres(bool francais);

// QML reads each field as its stored key ("tres_grande", "voile", "releve").
struct ReglagesSousTitres {
    Q_GADGET
    QML_VALUE_TYPE(reglagesSousTitres)
    Q_PROPERTY(QString taille READ cleDeTaille)
    Q_PROPERTY(QString fond READ cleDuFond)
    Q_PROPERTY(QString position READ cleDeLaPosition)

public:
    TailleSousTitre taille = TailleSousTitre::normale;
    FondSousTitre fond = FondSousTitre::voile;
    PositionSousTitre position = PositionSousTitre::bas;

    QString cleDeTaille() const { return cleDe(taille); }
    QString cleDuFond() const { return cleDe(fond); }
    QString cleDeLaPosition() const { return cleDe(position); }

    // The plates' backing: 0xFF0B0A0F at opacity 0.62.
    static QColor voile();

    using LecteurDeCle = std::function<std::optional<QString>(const QString &cle)>;
    static ReglagesSousTitres lire(const LecteurDeCle &lireCle);
    static ReglagesSousTitres depuis(const std::optional<QString> &taille, const std::optional<QString> &fond,
                                     const std::optional<QString> &position);
    ReglagesSousTitres copyWith(std::optional<TailleSousTitre> taille = std::nullopt,
                                std::optional<FondSousTitre> fond = std::nullopt,
                                std::optional<PositionSousTitre> position = std::nullopt) const;

    friend bool operator==(const ReglagesSousTitres &, const ReglagesSousTitres &) = default;
};

// Writes the preference of each field of `nouveaux` that differs from `actuels`.
void ecrireReglagesSousTitres(TorvPrefs &prefs, const ReglagesSousTitres &actuels,
                              const ReglagesSousTitres &nouveaux);

} // namespace quelso
