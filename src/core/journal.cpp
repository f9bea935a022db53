/*
 * Appends diagnostic lines to a log file, with all state held separately by each thread. A line
 * has its secrets masked, then goes to the thread's writer if one is installed, or into a bounded
 * queue that the next installation drains in order. The writer prepares the folder and file before
 * its first line, reopens the file by path for each line, and carries the number of lost lines
 * into the next one that gets through. Lines judged to be incidents are also synced to storage
 * before the call returns. The remaining functions format times and durations and remember the
 * thread's place for slow-read lines.
 */
#include "core/journal.h"

#include "core/chiffres.h"
#include "core/fichiers_prives.h"
#include "core/masque_des_secrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cmath>
#include <deque>
#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quelso {

namespace {

// Keeps the time of the logging call, not of the later write, and the caller's raw flag, so that
// whether to sync is decided when the line is written.
struct LigneEnAttente {
    QString heure;
    std::optional<bool> incident;
    QString texte;
};

// Everything the log keeps is per execution context: each thread has its own
// writer, waiting lines, report and place, and none of it is shared.
struct ContexteDuJournal {
    std::unique_ptr<TorvJournal> ecrivain;
    std::deque<LigneEnAttente> tampon;
    qint64 perduesEnAttente = 0;
    RapportDInstallation rapport;
    std::optional<QString> lieuSql;
    std::optional<QString> demandeEnCours;
};

// Goes with its thread: lines still waiting when a thread ends without installing a writer
// disappear with it.
thread_local ContexteDuJournal t_contexte;

// Matched anywhere in the text, so "LENTEMENT" counts as an incident while "Impossible" does not.
// A word added here makes unflagged lines that hold it pay for a sync.
const std::array<QLatin1StringView, 10> kMotsIncident = {
    QLatin1StringView("ERREUR"), QLatin1StringView("GEL"),     QLatin1StringView("LENT"),
    QLatin1StringView("BLOQUE"), QLatin1StringView("ECHEC"),   QLatin1StringView("ECHOUE"),
    QLatin1StringView("ABANDON"), QLatin1StringView("LECTURE"), QLatin1StringView("impossible"),
    QLatin1StringView("perdue"),
};

// One append of one whole line: other contexts append to the same file without
// a lock, and O_APPEND with a single write keeps their lines whole.
bool ajouterAuFichier(const QString &chemin, const QByteArray &ligne, bool forcer)
{
    const QByteArray nom = QFile::encodeName(chemin);
    int fd;
    do {
        fd = ::open(nom.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    bool ok = true;
    const char *p = ligne.constData();
    qsizetype reste = ligne.size();
    // A write may take only part of the line; the loop goes on from the first unwritten byte.
    while (reste > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(reste));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += n;
        reste -= n;
    }
    // A failed sync or close reports the line as lost, although its bytes may already be in the
    // file.
    if (ok && forcer && ::fdatasync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

} // namespace

TorvJournal::TorvJournal(QString dossier) : dossier_(std::move(dossier)) {}

QString TorvJournal::chemin() const { return QDir(dossier_).filePath(QStringLiteral("quelso.log")); }

bool TorvJournal::estIncident(const QString &texte)
{
    for (const auto mot : kMotsIncident) {
        if (texte.contains(mot, Qt::CaseSensitive))
            return true;
    }
    return false;
}

bool TorvJournal::doitForcer(const QString &texte, std::optional<bool> incident)
{
    // An explicit false wins over the words: a "LENT" line flagged false is appended without a
    // sync.
    return incident.has_value() ? *incident : estIncident(texte);
}

bool TorvJournal::write(const QString &texte, std::optional<bool> incident)
{
    return poser(horodateJournal(maintenantLocal()), texte, incident);
}

// Does its checks once, then answers true at once until poser clears resolu_ after a failed
// append. A failure here leaves resolu_ false, so the next line tries again.
bool TorvJournal::resoudre()
{
    if (resolu_)
        return true;
    if (!preparerDossierPrive(dossier_))
        return false;
    const QString fichier = chemin();
    // A log left by an earlier version may be readable by others.
    rendreFichierPrive(fichier);
    rendreFichierPrive(fichier + QStringLiteral(".1"));
    const QFileInfo info(fichier);
    // The size is looked at only in this step, not on each line. A file of exactly 524288 bytes
    // stays; one of 524289 is moved.
    if (info.exists() && info.size() > kTailleMax) {
        const QString predecesseur = fichier + QStringLiteral(".1");
        // QFile::rename does not overwrite an existing file, so the old ".1" has to go first; a
        // single predecessor is kept.
        const bool deplace = (!QFileInfo::exists(predecesseur) || QFile::remove(predecesseur))
                             && QFile::rename(fichier, predecesseur);
        if (!deplace) {
            // A file found too large must not keep growing from there.
            QFile vider(fichier);
            if (!vider.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
        }
    }
    resolu_ = true;
    return true;
}

bool TorvJournal::poser(const QString &heure, const QString &texte, std::optional<bool> incident)
{
    if (!resoudre()) {
        ++perdues_;
        return false;
    }
    QString ligne = heure + QLatin1Char(' ');
    // Counts the losses since the last line that got through: after two failures the next line
    // reads "<time> [2 ligne(s) perdue(s)] <text>".
    if (perdues_ > 0)
        ligne += QLatin1Char('[') + QString::number(perdues_) + QStringLiteral(" ligne(s) perdue(s)] ");
    ligne += texte + QLatin1Char('\n');
    // The incident test gets `texte`, not `ligne`: the loss prefix itself contains the incident
    // word "perdue" and would force a sync.
    if (!ajouterAuFichier(chemin(), ligne.toUtf8(), doitForcer(texte, incident))) {
        ++perdues_;
        resolu_ = false; // the next line resolves the file again, size test included
        return false;
    }
    perdues_ = 0;
    return true;
}

void torvJournal(const QString &brut, std::optional<bool> incident)
{
    try {
        // Done before choosing between writer and queue, so that waiting lines hold the masked
        // text too.
        const QString texte = masquerSecrets(brut);
        auto &ctx = t_contexte;
        if (ctx.ecrivain) {
            ctx.ecrivain->write(texte, incident);
            return;
        }
        ctx.tampon.push_back({horodateJournal(maintenantLocal()), incident, texte});
        // With 400 lines waiting, one more pushes out the oldest, so the queue holds the most
        // recent ones.
        if (ctx.tampon.size() > static_cast<size_t>(TorvJournal::kTamponMax)) {
            ctx.tampon.pop_front();
            ++ctx.perduesEnAttente;
        }
    } catch (...) {
        // Logging never fails its caller.
    }
}

void installerJournal(const std::optional<QString> &dossier)
{
    try {
        auto &ctx = t_contexte;
        if (!dossier) {
            // Later lines of this thread wait in memory again until the next installation.
            ctx.ecrivain.reset();
            return;
        }
        auto ecrivain = std::make_unique<TorvJournal>(*dossier);
        if (ctx.tampon.empty()) {
            ctx.ecrivain = std::move(ecrivain);
            return;
        }
        // The waiting lines are only given up once the first of them is on disk;
        // otherwise they wait for a later installation.
        const auto &premiere = ctx.tampon.front();
        if (!ecrivain->poser(premiere.heure, premiere.texte, premiere.incident))
            return;
        ctx.ecrivain = std::move(ecrivain);
        // From here a line that fails is counted by the new writer and announced in its next
        // successful line; it does not wait for another installation.
        for (size_t i = 1; i < ctx.tampon.size(); ++i) {
            const auto &l = ctx.tampon[i];
            ctx.ecrivain->poser(l.heure, l.texte, l.incident);
        }
        ctx.rapport.retenuesAvantInstallation = static_cast<qint64>(ctx.tampon.size());
        ctx.rapport.perduesAvantInstallation = ctx.perduesEnAttente;
        ctx.tampon.clear();
        ctx.perduesEnAttente = 0;
        // Contains "perdue" even when the count is 0, so this unflagged line is treated as an
        // incident and synced.
        ctx.ecrivain->write(QStringLiteral("journal: ") + QString::number(ctx.rapport.retenuesAvantInstallation)
                            + QStringLiteral(" ligne(s) retenue(s) avant installation (")
                            + QString::number(ctx.rapport.perduesAvantInstallation) + QStringLiteral(" perdue(s))"));
    } catch (...) {
    }
}

std::optional<QString> cheminJournal()
{
    if (!t_contexte.ecrivain)
        return std::nullopt;
    return t_contexte.ecrivain->chemin();
}

RapportDInstallation rapportDInstallation() { return t_contexte.rapport; }

QString horodateJournal(const QDateTime &instant)
{
    return instant.toString(QStringLiteral("HH:mm:ss.zzz"));
}

// Truncates instead of rounding: 42900 ms gives 42s. For 7384000 ms, 7384 s is 2 h with 184 s
// over, and 184 / 60 = 3, so the text is 2h03 and the last seconds are dropped.
QString dureeCourte(qint64 ms)
{
    if (ms < 1000)
        return QString::number(ms) + QStringLiteral("ms");
    const qint64 s = ms / 1000;
    if (s < 60)
        return QString::number(s) + QStringLiteral("s");
    if (s < 3600)
        return QString::number(s / 60) + QStringLiteral("min") + deuxChiffres(s % 60) + QLatin1Char('s');
    return QString::number(s / 3600) + QLatin1Char('h') + deuxChiffres((s % 3600) / 60);
}

// Halves go away from zero: 16.5 gives "17".
QString entierProche(double x) { return QString::number(std::llround(x)); }

void poserLieuSql(const std::optional<QString> &lieu) { t_contexte.lieuSql = lieu; }

void poserDemandeEnCours(const std::optional<QString> &demande) { t_contexte.demandeEnCours = demande; }

// Also false on a thread whose place was never set.
bool estLeFilDInterface() { return t_contexte.lieuSql && *t_contexte.lieuSql == QLatin1StringView("fil"); }

QString suffixeLieuSql()
{
    const auto &ctx = t_contexte;
    if (!ctx.lieuSql)
        return {};
    // Tested before the request key, which is therefore left out on the interface thread even when
    // one is set.
    if (*ctx.lieuSql == QLatin1StringView("fil"))
        return QStringLiteral(" (fil)");
    if (!ctx.demandeEnCours)
        return QStringLiteral(" (isolat ") + *ctx.lieuSql + QLatin1Char(')');
    return QStringLiteral(" (isolat ") + *ctx.lieuSql + QStringLiteral(" : ") + *ctx.demandeEnCours
           + QLatin1Char(')');
}

namespace detail {

void journaliserChrono(const QString &libelle, qint64 ms, std::optional<bool> incident)
{
    // The text starts with an incident word, so a call without a flag syncs the line; passing
    // false avoids that cost.
    torvJournal(QStringLiteral("LENT ") + libelle + QLatin1Char(' ') + QString::number(ms) + QStringLiteral("ms"),
                incident);
}

void journaliserChronoBoucle(const QString &libelle, int requetes, qint64 ms)
{
    torvJournal(QStringLiteral("LENT lecture ") + QString::number(ms) + QStringLiteral("ms : ") + libelle
                + QStringLiteral(" (") + QString::number(requetes) + QStringLiteral(" requetes)")
                + suffixeLieuSql());
}

} // namespace detail

} // namespace quelso
