#include "support/processus_quelso.h"

#include "support/journal_de_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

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

QString ProcessusQuelso::sortie() const { return QString::fromLocal8Bit(processus_.readAll()); }

} // namespace quelso::test
