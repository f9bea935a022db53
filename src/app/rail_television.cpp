/*
 * Sizes the television rail from its measured labels and keeps its clock text current. QML passes
 * an item whose scale factor k feeds the width, height and offset calculations. The clock runs on
 * a single-shot timer: each timeout rereads the time, then arms the next wait.
 */
#include "app/rail_television.h"

#include "app/shell.h"
#include "app/shell_menu.h"
#include "app/theme_qml.h"
#include "core/horloge.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"

#include <QLocale>

#include <algorithm>

namespace quelso {

// The 6 is the one term that k does not scale. With k = 1 and a widest label of 200, the label is
// cut to 150: 16 + 6 + 40 + 8 + 150 + 14 = 234.
double MesuresDuRail::largeurDepliee(double k, double plusLargeLibelle)
{
    return 2 * 8 * k + 6 + 40 * k + 8 * k + std::min(plusLargeLibelle, libelleMax * k) + 14 * k;
}

QStringList MesuresDuRail::libelles(bool francais, const QString &libelleProfil)
{
    QStringList liste;
    for (const NavItem &item : NavItem::liste())
        liste << item.label(francais);
    liste << textes(francais).commonSearch()
          << textes(francais).commonWhatsNew()
          << textes(francais).commonSettings() << libelleProfil;
    return liste;
}

double TorvRailQml::largeurDepliee(QQuickItem *contexte, const QString &libelleProfil, const QString &langue) const
{
    const double k = TorvSalon::facteurDe(contexte);
    const double taille = MesuresDuMenu::tailleLibelle(TorvSalon::of(contexte), k);
    double l = 0;
    // Measured at the text size the menu gives for this k, so the width follows both scale and
    // language.
    for (const QString &texte : MesuresDuRail::libelles(langue == QLatin1String("fr"), libelleProfil))
        l = std::max(l, MesuresDuMenu::largeurTexte(texte, taille));
    return MesuresDuRail::largeurDepliee(k, l);
}

double TorvRailQml::largeurRepliee(QQuickItem *contexte) const
{
    return TorvRail::largeurRepliee(TorvSalon::facteurDe(contexte));
}

double TorvRailQml::hauteurNecessaire(QQuickItem *contexte, double hauteurHorloge) const
{
    return TorvRail::hauteurNecessaire(TorvSalon::facteurDe(contexte), hauteurHorloge);
}

QPointF TorvRailQml::decalageMenu(QQuickItem *contexte) const
{
    return TorvRail::decalageMenu(TorvSalon::facteurDe(contexte));
}

QString TorvRailQml::cleLigne(const QString &nom) const
{
    return TorvRail::cleLigne(nom);
}

// ---- Clock

HorlogeDuRail::HorlogeDuRail(QObject *parent)
    : QObject(parent)
{
    m_minute.setSingleShot(true);
    connect(&m_minute, &QTimer::timeout, this, [this] {
        lire();
        _programmer();
    });
    connect(L10n::instance(), &L10n::langueChangee, this, &HorlogeDuRail::lire);
    lire();
    _programmer();
}

QString HorlogeDuRail::formater(const QTime &heure, bool francais)
{
    // French skips the platform's format: 15:05 stays "15:05", while an English interface on an
    // AM/PM system gives "3:05 PM".
    if (!francais) {
        const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
        if (format.contains(QLatin1Char('a'), Qt::CaseInsensitive))
            return QLocale(QLocale::English, QLocale::UnitedStates).toString(heure, QStringLiteral("h:mm AP"));
    }
    return heure.toString(QStringLiteral("HH:mm"));
}

int HorlogeDuRail::jusquALaMinute(const QTime &heure)
{
    // Stays within 1 to 60000: 12:34:56.250 gives 3750, and an exact minute gives a full 60000, so
    // the timer never spins on zero.
    return 60000 - (heure.second() * 1000 + heure.msec());
}

void HorlogeDuRail::_programmer()
{
    m_minute.start(jusquALaMinute(maintenantLocal().time()));
}

void HorlogeDuRail::lire()
{
    const QString texte = formater(maintenantLocal().time(), L10n::instance()->francais());
    // A timeout slightly before the minute finds the same text: nothing is emitted, and the next
    // wait covers the remainder.
    if (texte == m_texte)
        return;
    m_texte = texte;
    emit texteChange();
}

} // namespace quelso
