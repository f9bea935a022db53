/*
 * Answers two preference questions through a replaceable source, with an in-memory one in place
 * from construction so that m_source is never null. Each setter ends in the change signal, on
 * which the message set re-reads the language. The living-room answer is computed on each read
 * from the stored text and the television flag.
 */
#include "app/reglages_interface.h"

#include "app/televiseur.h"
#include "l10n/localisation.h"

#include <QJSEngine>

namespace quelso {
namespace {

class ReglagesEnMemoire final : public SourceDesReglages
{
public:
    QString langueApp() const override { return langue; }
    QString salon() const override { return modeSalon; }
    QString langue;
    QString modeSalon = QStringLiteral("auto");
};

} // namespace

bool salonSelonPreference(const QString &preference, bool television)
{
    if (preference == QLatin1String("on"))
        return true;
    if (preference == QLatin1String("off"))
        return false;
    return television;
}

ReglagesInterface::ReglagesInterface(QObject *parent)
    : QObject(parent)
    , m_source(std::make_shared<ReglagesEnMemoire>())
{
    // The television flag takes part in salon(), so its change has to reach the bindings on that
    // property.
    connect(Televiseur::instance(), &Televiseur::change, this, &ReglagesInterface::change);
    // The message set follows the language preference, first of all that hear a change.
    connect(this, &ReglagesInterface::change, L10n::instance(),
            [this] { L10n::instance()->suivreLaPreference(langueApp()); });
    // No change has been signalled yet, so the first language is passed on by hand.
    L10n::instance()->suivreLaPreference(langueApp());
}

ReglagesInterface *ReglagesInterface::instance()
{
    static ReglagesInterface *unique = new ReglagesInterface;
    return unique;
}

ReglagesInterface *ReglagesInterface::create(QQmlEngine *, QJSEngine *)
{
    // Otherwise the QML engine would own the singleton and delete it, while instance() goes on
    // returning it.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

void ReglagesInterface::installerSource(std::shared_ptr<SourceDesReglages> source)
{
    m_source = source ? std::move(source) : std::make_shared<ReglagesEnMemoire>();
    emit change();
}

void ReglagesInterface::signalerChangement()
{
    emit change();
}

void ReglagesInterface::definirEnMemoire(const QString &langueApp, const QString &salon)
{
    // The cast gives null when another kind of source is installed; that one is then replaced, not
    // written to.
    auto memoire = std::dynamic_pointer_cast<ReglagesEnMemoire>(m_source);
    if (!memoire) {
        memoire = std::make_shared<ReglagesEnMemoire>();
        m_source = memoire;
    }
    memoire->langue = langueApp;
    memoire->modeSalon = salon;
    emit change();
}

QString ReglagesInterface::langueApp() const
{
    return m_source->langueApp();
}

bool ReglagesInterface::salon() const
{
    return salonSelonPreference(m_source->salon(), Televiseur::estTelevision());
}

} // namespace quelso
