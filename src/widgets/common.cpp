#include "widgets/common.h"

#include "app/heritage.h"
#include "app/theme.h"
#include "core/journal_defilement.h"
#include "features/detail/regles_fiche.h"
#include "l10n/localisation.h"
#include "platform/mesure_texte_gui.h"

#include <QMetaMethod>

#include <algorithm>
#include <cmath>

namespace quelso {

double TorvDarkPillButton::largeurIcone()
{
    return 54;
}

double TorvDarkPillButton::largeurAvecMot(const QQuickItem *, const QString &mot)
{
    return MesureTexte::largeur(mot, familleDuTheme, 15, QFont::Medium) + 68 + 6;
}

bool TorvDarkPillButton::iconeSeule(bool iconeSeule, bool forcerMot, double largeurFenetre)
{
    return iconeSeule || (!forcerMot && largeurFenetre < 560);
}

std::optional<QString> noteLocale(const QQuickItem *, std::optional<double> note)
{
    const QString langue = L10n::instance()->langue();
    return noteDansLaLangue(note, langue.isEmpty() ? QStringLiteral("fr") : langue);
}

Composants::Composants(QObject *parent)
    : QObject(parent)
{
}

QString Composants::noteLocale(QQuickItem *contexte, const QVariant &note) const
{
    std::optional<double> valeur;
    bool ok = false;
    if (note.isValid() && !note.isNull()) {
        const double v = note.toDouble(&ok);
        if (ok)
            valeur = v;
    }
    return quelso::noteLocale(contexte, valeur).value_or(QString());
}

double Composants::fraction(double valeur) const
{
    return std::isfinite(valeur) ? std::clamp(valeur, 0.0, 1.0) : 0.0;
}

// ---- Scroll window

TorvFenetreDefilement::TorvFenetreDefilement(QQuickItem *parent)
    : QQuickItem(parent)
{
}

TorvFenetreDefilement::~TorvFenetreDefilement()
{
    // An open gesture is judged when the window goes.
    mesureDefilement().fermerGeste();
}

TorvFenetreDefilementAttache *TorvFenetreDefilement::qmlAttachedProperties(QObject *objet)
{
    return new TorvFenetreDefilementAttache(objet);
}

MesureDefilement &TorvFenetreDefilement::mesure() const
{
    return mesureDefilement();
}

MesureDefilement &TorvFenetreDefilement::mesureDe(const QQuickItem *item)
{
    if (auto *fenetre = ancetreDeType<TorvFenetreDefilement>(item))
        return fenetre->mesure();
    return mesureDefilement();
}

void TorvFenetreDefilement::notifier()
{
    ++m_notices;
    mesure().activite();
}

TorvFenetreDefilementAttache::TorvFenetreDefilementAttache(QObject *objet)
    : QObject(objet)
    , m_vue(objet)
{
}

void TorvFenetreDefilementAttache::setSuivre(bool suivre)
{
    if (suivre == m_suivre)
        return;
    m_suivre = suivre;
    for (const auto &lien : m_liens)
        QObject::disconnect(lien);
    m_liens.clear();
    if (suivre && m_vue) {
        // Flickables and the views built on them say they scrolled through these.
        const QMetaObject *meta = m_vue->metaObject();
        const QMetaMethod relais = metaObject()->method(metaObject()->indexOfMethod("signaler()"));
        for (const char *signal : {"contentXChanged()", "contentYChanged()"}) {
            const int index = meta->indexOfSignal(signal);
            if (index >= 0)
                m_liens.append(QObject::connect(m_vue, meta->method(index), this, relais));
        }
    }
    emit suivreChange();
}

void TorvFenetreDefilementAttache::signaler()
{
    auto *item = qobject_cast<QQuickItem *>(m_vue.data());
    if (auto *fenetre = ancetreDeType<TorvFenetreDefilement>(item))
        fenetre->notifier();
    else
        mesureDefilement().activite();
}

} // namespace quelso
