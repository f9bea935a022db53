#include "support/processus_quelso.h"

#include "support/journal_de_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace quelso::test {

namespace {

QString executer(const QString &programme, const QStringList &arguments)
{
    QProcess p;
    p.start(programme, arguments);
    if (!p.waitForFinished(5000))
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Every top-level window of the display: "0x… "title": ("res" "class")  WxH+X+Y  +X+Y".
QList<FenetreX11> fenetresDuPremierNiveau()
{
    static const QRegularExpression ligne(
        QString::fromLatin1(R"re(^\s{5}(0x[0-9a-f]+) "([^"]*)": \((.*)\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s)re"));
    QList<FenetreX11> fenetres;
    for (const auto &l : executer(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")})
                             .split(QLatin1Char('\n'))) {
        const auto m = ligne.match(l);
        if (!m.hasMatch())
            continue;
        FenetreX11 f;
        f.id = m.captured(1);
        f.titre = m.captured(2);
        f.cadre = QRect(m.captured(6).toInt(), m.captured(7).toInt(), m.captured(4).toInt(), m.captured(5).toInt());
        fenetres << f;
    }
    return fenetres;
}

std::optional<qint64> pidDeLaFenetre(const QString &id)
{
    static const QRegularExpression valeur(QString::fromLatin1(R"(= (\d+))"));
    const auto m = valeur.match(executer(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_PID")}));
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toLongLong();
}

std::optional<bool> decorationsDeLaFenetre(const QString &id)
{
    // flags, functions, decorations, input mode, status
    static const QRegularExpression valeurs(QString::fromLatin1(R"(= (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+))"));
    const auto m = valeurs.match(
        executer(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_MOTIF_WM_HINTS")}));
    if (!m.hasMatch())
        return std::nullopt;
    const uint drapeaux = m.captured(1).toUInt(nullptr, 16);
    if (!(drapeaux & 0x2)) // the decorations field is not set: the manager decides
        return std::nullopt;
    return m.captured(3).toUInt(nullptr, 16) != 0;
}

bool estVisible(const QString &id)
{
    return executer(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).contains(QStringLiteral("IsViewable"));
}

} // namespace

QString cheminDuProgramme()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../src/quelso"));
}

ProcessusQuelso::ProcessusQuelso() : environnement_(QProcessEnvironment::systemEnvironment())
{
    environnement_.insert(QStringLiteral("XDG_DATA_HOME"), donnees_.path());
    environnement_.remove(QStringLiteral("APPDATA"));
    environnement_.remove(QStringLiteral("QUELSO_TEST_INCIDENT"));
    environnement_.remove(QStringLiteral("QUELSO_TEST_MESURES"));
    processus_.setProcessChannelMode(QProcess::MergedChannels);
}

ProcessusQuelso::~ProcessusQuelso() { arreter(); }

QString ProcessusQuelso::dossierApplication() const
{
    return QDir(donnees_.path()).filePath(QStringLiteral("Quelso/Quelso"));
}

void ProcessusQuelso::demarrer()
{
    processus_.setProcessEnvironment(environnement_);
    processus_.start(cheminDuProgramme(), {});
    processus_.waitForStarted(10000);
}

std::optional<int> ProcessusQuelso::attendreLaFin(int limiteMs)
{
    if (enCours() && !processus_.waitForFinished(limiteMs))
        return std::nullopt;
    if (processus_.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return processus_.exitCode();
}

void ProcessusQuelso::arreter()
{
    if (!enCours())
        return;
    processus_.kill();
    processus_.waitForFinished(5000);
}

QStringList ProcessusQuelso::journal() const { return lignesDuJournal(dossierApplication()); }

bool ProcessusQuelso::attendreLigne(const QString &morceau, int limiteMs) const
{
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < limiteMs) {
        if (journalContient(dossierApplication(), morceau))
            return true;
        QThread::msleep(50);
    }
    return false;
}

std::optional<FenetreX11> ProcessusQuelso::fenetre() const
{
    for (auto f : fenetresDuPremierNiveau()) {
        if (f.cadre.width() <= 1 || f.cadre.height() <= 1 || pidDeLaFenetre(f.id) != pid() || !estVisible(f.id))
            continue;
        f.visible = true;
        f.decorations = decorationsDeLaFenetre(f.id);
        return f;
    }
    return std::nullopt;
}

std::optional<FenetreX11> ProcessusQuelso::attendreFenetre(int limiteMs) const
{
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < limiteMs) {
        if (auto f = fenetre())
            return f;
        QThread::msleep(50);
    }
    return std::nullopt;
}

bool ProcessusQuelso::fermerLaFenetre() const
{
    const auto f = fenetre();
    if (!f)
        return false;
    bool ok = false;
    const xcb_window_t id = f->id.toUInt(&ok, 16);
    if (!ok)
        return false;
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        xcb_disconnect(x);
        return false;
    }
    const auto atome = [x](const char *nom) -> xcb_atom_t {
        xcb_intern_atom_reply_t *r =
            xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(nom)), nom), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        std::free(r);
        return a;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = atome("WM_PROTOCOLS");
    message.data.data32[0] = atome("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    xcb_flush(x);
    xcb_disconnect(x);
    return true;
}

QString ProcessusQuelso::sortie() const { return QString::fromLocal8Bit(processus_.readAll()); }

} // namespace quelso::test
