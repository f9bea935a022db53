// A secret service of the tests' own, for a private session bus: it takes the
// service's well-known name and answers every call only after a delay, as a
// desktop's keyring does while it starts or waits on a prompt nobody sees.
// Searches come back empty (no such entry); any other call is refused. Each
// call's member name goes, one a line, to the file named on the command line,
// so a test can tell whether the program asked it again.
//
//   service_de_secrets_lent <delay in ms> <file of calls>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

class ServiceLent final : public QDBusVirtualObject {
public:
    ServiceLent(int delaiMs, QString journal) : delaiMs_(delaiMs), journal_(std::move(journal)) {}

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connexion) override
    {
        QFile f(journal_);
        if (f.open(QIODevice::Append))
            f.write(message.member().toUtf8() + '\n');
        QDBusMessage differe = message;
        differe.setDelayedReply(true);
        QTimer::singleShot(delaiMs_, [differe, connexion] {
            QDBusConnection bus = connexion;
            if (differe.member() == QLatin1String("SearchItems")) {
                const QVariant vide = QVariant::fromValue(QList<QDBusObjectPath>());
                bus.send(differe.createReply({vide, vide}));
            } else {
                bus.send(differe.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                                  QStringLiteral("service de test")));
            }
        });
        return true;
    }
    QString introspect(const QString &) const override { return {}; }

private:
    int delaiMs_;
    QString journal_;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    ServiceLent service(QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &service,
                                   QDBusConnection::SubPath)
        || !bus.registerService(QStringLiteral("org.freedesktop.secrets")))
        return 1;
    // The test waits for this line before it starts the program.
    std::puts("pret");
    std::fflush(stdout);
    return app.exec();
}
