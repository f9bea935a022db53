/*
 * Reads power state, memory and CPU times from small system files and the kernel's clocks. A
 * reading that cannot be had comes back as an empty optional, so callers can tell it from zero.
 * Power and CPU times are read afresh at each call, while the physical memory and the render
 * thread's id are looked up once and kept. Callers reach the measures through mesuresSysteme,
 * which prefers an installed object to the real one.
 */
#include "platform/mesures_systeme.h"

#include "core/isolat_ponctuel.h"

#include <QDir>
#include <QFile>

#include <ctime>
#include <unistd.h>

namespace quelso {

namespace {

// A small file of /proc or /sys, read whole; absent when it cannot be.
std::optional<QByteArray> lireFichier(const QString &chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The read is bounded by a fixed size because files of /proc commonly report a size of 0.
    return fichier.read(64 * 1024);
}

std::optional<qint64> lireEntier(const QString &chemin)
{
    const auto contenu = lireFichier(chemin);
    if (!contenu)
        return std::nullopt;
    bool ok = false;
    // The flag separates a real 0 from text that is no number, and an empty file counts as the
    // latter.
    const qint64 valeur = contenu->trimmed().toLongLong(&ok);
    return ok ? std::optional(valeur) : std::nullopt;
}

QString lireTexte(const QString &chemin)
{
    // A missing file reads as empty text, so comparisons with a given word simply fail.
    return QString::fromUtf8(lireFichier(chemin).value_or(QByteArray()).trimmed());
}

std::optional<qint64> microsDeLHorloge(clockid_t horloge)
{
    timespec t{};
    if (clock_gettime(horloge, &t) != 0)
        return std::nullopt;
    // Nanoseconds are cut, not rounded: 2 s and 345 678 999 ns give 2 345 678.
    return qint64(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

// The CPU clock of another thread of this process: the kernel names it by the
// thread id (the same identifier pthread_getcpuclockid gives for a thread).
clockid_t horlogeDuFil(qint64 tid)
{
    constexpr int kParFil = 4;   // a thread's clock, not its process's
    constexpr int kOrdonnanceur = 2; // time on a CPU as the scheduler counts it
    // The complemented id sits above three flag bits: thread 1000 gives -1001, shifted to -8008,
    // then -8002 with the flags. The shift is done unsigned because the complement is negative as
    // a signed number.
    return clockid_t((~unsigned(tid) << 3) | kParFil | kOrdonnanceur);
}

MesuresSysteme *&mesuresInstallees()
{
    static MesuresSysteme *mesures = nullptr;
    return mesures;
}

} // namespace

QString Alimentation::libelle() const
{
    if (surSecteur)
        return QStringLiteral("secteur");
    if (pourcentBatterie)
        return QStringLiteral("batterie %1 %").arg(*pourcentBatterie);
    return QStringLiteral("batterie");
}

std::optional<qint64> memoireResidenteOctets()
{
    const auto contenu = lireFichier(QStringLiteral("/proc/self/statm"));
    if (!contenu)
        return std::nullopt;
    const QList<QByteArray> champs = contenu->simplified().split(' ');
    if (champs.size() < 2)
        return std::nullopt;
    bool ok = false;
    const qint64 pages = champs[1].toLongLong(&ok);
    const long taillePage = sysconf(_SC_PAGESIZE);
    if (!ok || taillePage <= 0)
        return std::nullopt;
    // The second field of statm counts resident pages, not bytes: 5000 pages of 4096 bytes are 20
    // 480 000.
    return pages * taillePage;
}

MesuresSystemeLinux::MesuresSystemeLinux() : MesuresSystemeLinux(Chemins{}) {}

MesuresSystemeLinux::MesuresSystemeLinux(Chemins chemins) : chemins_(std::move(chemins)) {}

std::optional<Alimentation> MesuresSystemeLinux::alimentation()
{
    const QDir dossier(chemins_.alimentations);
    bool ligneSecteur = false;
    bool surSecteur = false;
    std::optional<int> pourcent;
    // Sorting by name makes the choice of the first usable battery repeatable.
    const QStringList noms = dossier.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &nom : noms) {
        const QString base = dossier.filePath(nom) + u'/';
        // A mouse's or a headset's battery says nothing of the machine's power.
        if (lireTexte(base + QStringLiteral("scope")).compare(u"Device", Qt::CaseInsensitive) == 0)
            continue;
        const QString type = lireTexte(base + QStringLiteral("type"));
        if (type == u"Mains") {
            if (const auto enLigne = lireEntier(base + QStringLiteral("online"))) {
                ligneSecteur = true;
                // One connected supply is enough when there are several.
                surSecteur = surSecteur || *enLigne == 1;
            }
        } else if (type == u"Battery" && !pourcent) {
            if (const auto capacite = lireEntier(base + QStringLiteral("capacity")); capacite && *capacite >= 0
                                                                                       && *capacite <= 100)
                pourcent = int(*capacite);
        }
    }
    // Without a readable mains entry nothing is reported, even if a battery was found.
    if (!ligneSecteur)
        return std::nullopt;
    return Alimentation{.surSecteur = surSecteur, .pourcentBatterie = pourcent};
}

std::optional<qint64> MesuresSystemeLinux::cpuFilMicros() { return microsDeLHorloge(CLOCK_THREAD_CPUTIME_ID); }

std::optional<qint64> MesuresSystemeLinux::cpuProcessusMicros() { return microsDeLHorloge(CLOCK_PROCESS_CPUTIME_ID); }

std::optional<qint64> MesuresSystemeLinux::cpuDuFil(qint64 tid)
{
    // Id 0 would encode the calling thread's own clock and give a plausible but unrelated time.
    if (tid <= 0)
        return std::nullopt;
    if (const auto micros = microsDeLHorloge(horlogeDuFil(tid)))
        return micros;
    // Without per-thread clocks: user and system ticks of its stat line, after
    // the name (which may hold blanks and parentheses).
    const auto stat = lireFichier(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat)
        return std::nullopt;
    const qsizetype finDuNom = stat->lastIndexOf(')');
    if (finDuNom < 0)
        return std::nullopt;
    // Skipping the parenthesis and the blank puts the state, field 3, at index 0, so field 14 is
    // at index 11.
    const QList<QByteArray> champs = stat->mid(finDuNom + 2).simplified().split(' ');
    // Fields 14 and 15 of the line are the 12th and 13th after the name.
    if (champs.size() < 13)
        return std::nullopt;
    bool okU = false, okS = false;
    const qint64 ticks = champs[11].toLongLong(&okU) + champs[12].toLongLong(&okS);
    const long parSeconde = sysconf(_SC_CLK_TCK);
    if (!okU || !okS || parSeconde <= 0)
        return std::nullopt;
    // Multiplying first keeps the fractions of a second: 250 ticks at 100 per second give 2 500
    // 000.
    return ticks * 1'000'000 / parSeconde;
}

// Returns the first thread, in order of directory name, whose comm matches without regard to case.
// The kernel cuts that name to 15 characters, so a longer nom finds nothing.
std::optional<qint64> MesuresSystemeLinux::chercherFil(const QString &dossierFils, const QString &nom)
{
    const QDir dossier(dossierFils);
    const QStringList fils = dossier.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &fil : fils) {
        bool ok = false;
        const qint64 tid = fil.toLongLong(&ok);
        if (ok && lireTexte(dossier.filePath(fil) + QStringLiteral("/comm")).compare(nom, Qt::CaseInsensitive) == 0)
            return tid;
    }
    return std::nullopt;
}

// Never waits for the search: the first call starts it, and calls return nothing until it has
// finished. After that the found id is used directly; a search that found nothing or failed is not
// repeated.
std::optional<qint64> MesuresSystemeLinux::cpuRasterMicros()
{
    if (!rechercheLancee_) {
        rechercheLancee_ = true;
        recherche_ = lancerIsolatPonctuel(QStringLiteral("torv-mesures"),
                                          [dossier = chemins_.fils, nom = chemins_.nomDuRendu] {
                                              return chercherFil(dossier, nom);
                                          });
        return std::nullopt;
    }
    if (!rechercheFinie_) {
        if (!recherche_.isFinished())
            return std::nullopt;
        rechercheFinie_ = true;
        try {
            filDuRendu_ = recherche_.result();
        } catch (...) {
            // A failed search is as good as none.
        }
        recherche_ = {};
    }
    if (!filDuRendu_)
        return std::nullopt;
    return cpuDuFil(*filDuRendu_);
}

std::optional<qint64> MesuresSystemeLinux::memoirePhysiqueOctets()
{
    if (memoireLue_)
        return memoire_;
    // Set before the read, so a failure is remembered too and later calls return the empty value.
    memoireLue_ = true;
    const auto contenu = lireFichier(chemins_.memoire);
    if (!contenu)
        return std::nullopt;
    for (const QByteArray &ligne : contenu->split('\n')) {
        if (!ligne.startsWith("MemTotal:"))
            continue;
        const QList<QByteArray> champs = ligne.simplified().split(' ');
        bool ok = false;
        const qint64 ko = champs.size() >= 2 ? champs[1].toLongLong(&ok) : 0;
        // The file gives kibibytes: 16 000 000 becomes 16 384 000 000 bytes.
        if (ok && ko > 0)
            memoire_ = ko * 1024;
        break;
    }
    return memoire_;
}

MesuresSysteme &mesuresSysteme()
{
    if (MesuresSysteme *installees = mesuresInstallees())
        return *installees;
    // Built at the first call that finds nothing installed.
    static MesuresSystemeLinux reelles;
    return reelles;
}

// Only the pointer is kept, so the object must outlive its use here; null brings the real measures
// back.
void poserMesuresSysteme(MesuresSysteme *mesures) { mesuresInstallees() = mesures; }

} // namespace quelso
