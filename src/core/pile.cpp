/*
 * Return addresses are gathered by backtrace and stay raw until lignes() looks each one up with
 * dladdr, the costly half. Each resolved frame's text begins with its module's file name, the form
 * in which marqueurDuProgramme() gives the executable, so the two can be compared. resumerPile()
 * works on any stack text and needs no capture.
 */
#include "core/pile.h"

#include <QFileInfo>

#include <cstdlib>
#include <memory>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

namespace quelso {

namespace {

QString nomDeModule(const char *chemin)
{
    return chemin ? QFileInfo(QString::fromLocal8Bit(chemin)).fileName() : QStringLiteral("?");
}

// __cxa_demangle allocates with malloc, hence the std::free deleter. A name it cannot demangle,
// such as "main", comes back unchanged.
QString symboleLisible(const char *nom)
{
    int etat = 0;
    std::unique_ptr<char, void (*)(void *)> lisible(abi::__cxa_demangle(nom, nullptr, nullptr, &etat), std::free);
    return QString::fromLatin1(etat == 0 && lisible ? lisible.get() : nom);
}

} // namespace

PileDAppel PileDAppel::capturer(int sauter)
{
    void *tampon[kProfondeurMax];
    const int n = ::backtrace(tampon, kProfondeurMax);
    PileDAppel pile;
    // Frame 0 is this function: sauter = 2 starts the copy at 3, and a negative value counts as 0.
    // Skipped frames still use up places in kProfondeurMax.
    const int debut = 1 + (sauter > 0 ? sauter : 0);
    for (int i = debut; i < n; ++i)
        pile.adresses_.push_back(tampon[i]);
    return pile;
}

QStringList PileDAppel::lignes() const
{
    QStringList lignes;
    lignes.reserve(static_cast<qsizetype>(adresses_.size()));
    for (void *adresse : adresses_) {
        Dl_info info{};
        if (::dladdr(adresse, &info) == 0 || !info.dli_fbase) {
            lignes << QStringLiteral("? 0x") + QString::number(reinterpret_cast<quintptr>(adresse), 16);
            continue;
        }
        // A return address points just past its call: one byte back lands in
        // the calling line, which is the one worth reading.
        const quintptr decalage =
            reinterpret_cast<quintptr>(adresse) - reinterpret_cast<quintptr>(info.dli_fbase) - 1;
        QString ligne = nomDeModule(info.dli_fname) + QStringLiteral(" +0x") + QString::number(decalage, 16);
        if (info.dli_sname)
            ligne += QLatin1Char(' ') + symboleLisible(info.dli_sname);
        lignes << ligne;
    }
    return lignes;
}

QString resumerPile(const QString &texte, int lignes)
{
    QStringList gardees;
    for (const QString &ligne : texte.split(u'\n')) {
        if (gardees.size() == lignes)
            break;
        // Blank lines do not count towards the limit.
        if (!ligne.trimmed().isEmpty())
            gardees.append(ligne);
    }
    return gardees.join(QStringLiteral(" | "));
}

QString marqueurDuProgramme()
{
    static const QString marqueur = [] {
        const QString programme = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        return programme.isEmpty() ? QStringLiteral("quelso") : QFileInfo(programme).fileName();
    }();
    return marqueur;
}

} // namespace quelso
