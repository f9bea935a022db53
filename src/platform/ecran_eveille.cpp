/*
 * Brings the screen saver's inhibition into line with the last state asked for. The wanted state
 * and the token granted are kept apart: a change of the first sends a D-Bus call, and the answer
 * to Inhibit stores the second and compares them again. The program shares one instance, made on
 * first use unless another was installed.
 */
#include "platform/ecran_eveille.h"

#include "core/journal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace quelso {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kChemin = QStringLiteral("/org/freedesktop/ScreenSaver");

std::unique_ptr<EcranEveille> &instanceInstallee()
{
    static std::unique_ptr<EcranEveille> eveil;
    return eveil;
}

QDBusMessage appel(const QString &methode)
{
    return QDBusMessage::createMethodCall(kService, kChemin, kService, methode);
}

} // namespace

EcranEveille *EcranEveille::instance()
{
    auto &eveil = instanceInstallee();
    // Also true after a null instance was installed: the next call then makes the session-bus one.
    if (!eveil)
        eveil = std::make_unique<EcranEveilleDBus>();
    return eveil.get();
}

// The former instance is destroyed here, so pointers obtained earlier from instance() are no
// longer valid.
void EcranEveille::installer(std::unique_ptr<EcranEveille> eveil) { instanceInstallee() = std::move(eveil); }

EcranEveilleDBus::EcranEveilleDBus(QDBusConnection bus, QObject *parent) : QObject(parent), bus_(std::move(bus)) {}

EcranEveilleDBus::~EcranEveilleDBus()
{
    if (jeton_ && bus_.isConnected()) {
        QDBusMessage m = appel(QStringLiteral("UnInhibit"));
        m << *jeton_;
        // Sent without waiting for an answer, so that destruction does not block on the bus.
        bus_.call(m, QDBus::NoBlock);
    }
}

void EcranEveilleDBus::garderEveille(bool eveille)
{
    if (eveille == voulu_)
        return;
    // Stored even if the request then fails: eveille() tells what was asked, not what the screen
    // saver granted.
    voulu_ = eveille;
    appliquer();
}

// One request in flight at a time; when it answers, the wanted state is
// applied again, so a release asked while the token was on its way still
// hands the token back.
void EcranEveilleDBus::appliquer()
{
    if (enCours_)
        return;
    if (!voulu_ && jeton_) {
        QDBusMessage m = appel(QStringLiteral("UnInhibit"));
        m << *jeton_;
        // Dropped without waiting for the answer, so asking to stay awake again sends a new
        // Inhibit.
        jeton_.reset();
        bus_.asyncCall(m);
        return;
    }
    if (!voulu_ || jeton_)
        return;
    if (!bus_.isConnected()) {
        if (!echecAnnonce_)
            torvJournal(QStringLiteral("ecran: pas de bus de session, la veille reste active"));
        echecAnnonce_ = true;
        return;
    }
    QDBusMessage m = appel(QStringLiteral("Inhibit"));
    m << QStringLiteral("Quelso") << QStringLiteral("Lecture");
    enCours_ = true;
    auto *attente = new QDBusPendingCallWatcher(bus_.asyncCall(m), this);
    connect(attente, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // Must be cleared before appliquer() below, which returns at once while a request is in
        // flight.
        enCours_ = false;
        const QDBusPendingReply<uint> reponse = *w;
        if (reponse.isError()) {
            if (!echecAnnonce_)
                torvJournal(QStringLiteral("ecran: maintien de l'eveil refuse : ") + reponse.error().message());
            echecAnnonce_ = true;
            // No new attempt from here, which would loop on a service that keeps refusing; the
            // next one comes when the wanted state changes.
            return;
        }
        jeton_ = reponse.value();
        appliquer();
    });
}

} // namespace quelso
