/*
 * Holds the interface's active language and serves its texts, numbers and dates. The platform's
 * locales and the user's preference are stored separately, and a change to either runs the same
 * resolution, which signals only when the resulting language differs.
 */
#include "l10n/localisation.h"

#include "core/l10n.h"

#include <QJSEngine>
#include <QLocale>

namespace quelso {

L10n::L10n(QObject *parent)
    : QObject(parent)
    , m_localesPlateforme(QLocale::system().uiLanguages())
{
    resoudre();
}

L10n *L10n::instance()
{
    static L10n *unique = new L10n;
    return unique;
}

L10n *L10n::create(QQmlEngine *, QJSEngine *)
{
    // Keeps the QML engine from deleting an object that C++ callers share through instance().
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

AppLocalizations *L10n::messages() const
{
    return &lookupAppLocalizations(m_langue);
}

QString L10n::nombre(qint64 valeur) const
{
    return l10n::formaterNombre(valeur, m_langue);
}

QString L10n::date(const QDateTime &valeur, const QString &squelette) const
{
    return l10n::formaterDate(valeur, squelette, m_langue);
}

void L10n::definirLocalesPlateforme(const QStringList &locales)
{
    m_localesPlateforme = locales;
    resoudre();
}

void L10n::suivreLaPreference(const QString &langueApp)
{
    m_preference = langueApp;
    resoudre();
}

void L10n::resoudre()
{
    const QString langue = l10n::resoudreLangue(m_preference, m_localesPlateforme);
    if (langue == m_langue)
        return;
    // Stored before the signal, because listeners read the language back through the getters.
    m_langue = langue;
    // The toolkit formats numbers and dates of its own controls in the same language.
    QLocale::setDefault(QLocale(m_langue));
    emit langueChangee();
}

} // namespace quelso
