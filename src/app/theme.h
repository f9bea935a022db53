#pragma once
// The visual ground of every screen: palette, the scale law of salon mode, page
// margins, text styles, focus chrome and glass decorations. Pure values and
// functions; theme_qml.h publishes them to QML.
#include "design/polices.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelso {

// The palette; every screen uses these colours by name.
namespace TorvCouleurs {
inline constexpr QRgb page = 0xFF0B0A0F;            // pages, scaffold, transitions
inline constexpr QRgb toile = 0xFF14131A;           // dialogs, sheets, filled inputs; glass tint
inline constexpr QRgb surface = 0xFF1C1A24;         // message bars, pop-up menus, glass bodies
inline constexpr QRgb filet = 0xFF22202A;           // 1 px hairline around overlays
inline constexpr QRgb separateur = 0xFF2A2733;      // dividers, scrollbar thumb, input borders
inline constexpr QRgb bordureBouton = 0xFF3A3645;   // outlined buttons
inline constexpr QRgb texte = 0xFFF4F2F8;           // primary text and icons
inline constexpr QRgb texteDoux = 0xFFD9D5E3;       // long body text
inline constexpr QRgb texteSecondaire = 0xFFA9A3B8; // secondary text, text buttons, kicker
inline constexpr QRgb texteTertiaire = 0xFF8C8699;  // tertiary text, hints
inline constexpr QRgb contourFocus = 0xFFBAA0FF;    // focus outline
inline constexpr QRgb erreur = 0xFFFF5C5C;
inline constexpr QRgb accent = 0xFF9B7BFF;          // progress, selection
inline constexpr QRgb rougeDirect = 0xFFFF6B6B;     // live
} // namespace TorvCouleurs

struct TorvScale
{
    // Salon mode sizes against a 960 × 540 reference; outside salon mode k is 1.
    // Off a television k never falls below 1.
    static double k(QSizeF tailleLogique, bool salon, bool television);
    // Same, with the process-wide television flag.
    static double k(QSizeF tailleLogique, bool salon);
    // A stroke width times k, snapped to whole device pixels.
    static double trait(double k, double largeur, double ratioPixels);
};

struct TorvSpace
{
    // The page side margin (not multiplied by k).
    static double page(double largeurFenetre, double paddingGauche = 0, double paddingDroit = 0);
};

struct TorvChrome
{
    // The top of the shell's chrome.
    static double hautDuChrome(double k, double paddingHaut, double overscanHaut);
};

// Top inset of a page's content inside the shell: under the television rail's
// marker k × 7, else k × 78, plus the chrome's extra offset.
double topInsetDuShell(double k, bool sousLeRail, double decalageHaut);

class StyleTexte
{
    Q_GADGET
    QML_VALUE_TYPE(styleTexte)
    Q_PROPERTY(QString famille MEMBER famille)
    Q_PROPERTY(double taille MEMBER taille)
    Q_PROPERTY(int poids MEMBER poids)
    Q_PROPERTY(double espacement MEMBER espacement)
    Q_PROPERTY(double hauteurLigne MEMBER hauteurLigne)
    Q_PROPERTY(QColor couleur MEMBER couleur)
    Q_PROPERTY(QFont police READ police)

public:
    QString famille = familleDuTheme;
    double taille = 14;
    int poids = QFont::Normal;
    double espacement = 0; // letter spacing in logical pixels
    double hauteurLigne = 1.3;
    QColor couleur = QColor::fromRgba(TorvCouleurs::texte);

    QFont police() const;
    bool operator==(const StyleTexte &) const = default;
};

// The text theme: Material roles, sizes and letter spacings times k, larger in salon mode.
class ThemeTexte
{
    Q_GADGET
    QML_VALUE_TYPE(themeTexte)
    Q_PROPERTY(quelso::StyleTexte displayLarge MEMBER displayLarge)
    Q_PROPERTY(quelso::StyleTexte displayMedium MEMBER displayMedium)
    Q_PROPERTY(quelso::StyleTexte headlineMedium MEMBER headlineMedium)
    Q_PROPERTY(quelso::StyleTexte titleLarge MEMBER titleLarge)
    Q_PROPERTY(quelso::StyleTexte titleMedium MEMBER titleMedium)
    Q_PROPERTY(quelso::StyleTexte titleSmall MEMBER titleSmall)
    Q_PROPERTY(quelso::StyleTexte bodyLarge MEMBER bodyLarge)
    Q_PROPERTY(quelso::StyleTexte bodyMedium MEMBER bodyMedium)
    Q_PROPERTY(quelso::StyleTexte bodySmall MEMBER bodySmall)
    Q_PROPERTY(quelso::StyleTexte labelLarge MEMBER labelLarge)

public:
    StyleTexte displayLarge, displayMedium, headlineMedium, titleLarge, titleMedium, titleSmall, bodyLarge,
        bodyMedium, bodySmall, labelLarge;
    bool operator==(const ThemeTexte &) const = default;
};

struct TorvType
{
    // The kicker above titles: 13 × k, weight 500, letter spacing 1.82 (not scaled).
    static StyleTexte kicker(double k);
};

class TorvTheme
{
    Q_GADGET
    QML_VALUE_TYPE(torvTheme)
    Q_PROPERTY(bool salon MEMBER salon)
    Q_PROPERTY(double facteur MEMBER facteur)
    Q_PROPERTY(QString famille MEMBER famille)
    Q_PROPERTY(quelso::ThemeTexte texte MEMBER texte)

public:
    bool salon = false;
    double facteur = 1;
    QString famille = familleDuTheme;
    ThemeTexte texte;
    bool operator==(const TorvTheme &) const = default;
};

TorvTheme buildTorvTheme(bool salon = false, double facteur = 1);

// Interaction states of a control, for the shared focus chrome.
struct EtatsInteraction
{
    bool focus = false;
    bool presse = false;
    bool survole = false;
};

struct Cote
{
    double largeur = 1;
    QColor couleur;
    bool interieur = true; // drawn inside the shape
    bool operator==(const Cote &) const = default;
};

struct TorvFocusChrome
{
    // White at alpha 0.18: the focus veil, also the theme's focus colour.
    static QColor voile();
    // Overlay of a control: focus → the veil; pressed → c at 0.10; hovered → c at 0.08; else none (invalid colour).
    static QColor calque(QColor c, EtatsInteraction etats);
    // Outline: focused → 2 px 0xFFBAA0FF inside the shape; otherwise the given side.
    static std::optional<Cote> cote(std::optional<Cote> cote, EtatsInteraction etats);
};

struct TorvVerre
{
    // Gradient body of glass: top, middle, bottom colours at stops 0, 0.35 and 1.
    static QList<QColor> corps(QColor couleur);
    // Stops of that gradient on a surface of the given height: above 180 the
    // gradient is compressed into the top 180 units and the last colour fills the rest.
    static QList<double> arrets(double hauteur);
};

} // namespace quelso
