#include "data/recherche/titres_en_memoire.h"

#include "core/horloge.h"
#include "core/journal.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>

namespace quelso {

namespace {

thread_local CopieDesTitres *t_copie = nullptr;

char minusculeAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

QByteArray enMinusculesAscii(QByteArray texte)
{
    for (char &c : texte)
        c = minusculeAscii(c);
    return texte;
}

} // namespace

TitresEnMemoire::TitresEnMemoire(std::vector<Ligne> lignes)
{
    std::vector<std::size_t> ordre(lignes.size());
    std::iota(ordre.begin(), ordre.end(), std::size_t{0});
    std::sort(ordre.begin(), ordre.end(), [&](std::size_t a, std::size_t b) {
        const Ligne &x = lignes[a];
        const Ligne &y = lignes[b];
        if (x.ajout != y.ajout)
            return x.ajout > y.ajout; // a missing date sorts last
        return x.id > y.id;
    });
    qsizetype total = 0;
    for (const Ligne &l : lignes)
        total += l.titre.size() + 1;
    textes_.reserve(total);
    ids_.reserve(lignes.size());
    fins_.reserve(lignes.size());
    for (const std::size_t i : ordre) {
        const QByteArray &titre = lignes[i].titre;
        // A NUL inside a title would let a query match across two titles.
        if (titre.contains('\0'))
            continue;
        ids_.push_back(lignes[i].id);
        textes_.append(enMinusculesAscii(titre));
        fins_.push_back(quint32(textes_.size()));
        textes_.append('\0');
    }
}

TitresEnMemoire TitresEnMemoire::lire(Connexion &connexion, const QString &table)
{
    // Only the two table names reach the SQL text.
    const QString t = table == u"series" ? QStringLiteral("series") : QStringLiteral("vod");
    Instruction lecture = connexion.preparer(QStringLiteral("SELECT id, name_fold, added_ts FROM ") + t
                                             + QStringLiteral(" WHERE name_fold IS NOT NULL;"));
    std::vector<Ligne> lignes;
    sqlite3_stmt *stmt = lecture.brut();
    while (lecture.pas()) {
        Ligne l;
        l.id = sqlite3_column_int64(stmt, 0);
        const auto *octets = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
        l.titre = QByteArray(octets ? octets : "", sqlite3_column_bytes(stmt, 1));
        if (sqlite3_column_type(stmt, 2) != SQLITE_NULL)
            l.ajout = sqlite3_column_int64(stmt, 2);
        lignes.push_back(std::move(l));
    }
    return TitresEnMemoire(std::move(lignes));
}

std::vector<qint64> TitresEnMemoire::contenant(const QByteArray &texte) const
{
    std::vector<qint64> ids;
    const QByteArray motif = enMinusculesAscii(texte);
    if (motif.contains('\0'))
        return ids;
    const std::string_view tout(textes_.constData(), std::size_t(textes_.size()));
    if (motif.isEmpty()) {
        ids = ids_;
        return ids;
    }
    const std::string_view cherche(motif.constData(), std::size_t(motif.size()));
    std::size_t depuis = 0;
    while (depuis < tout.size()) {
        const std::size_t trouve = tout.find(cherche, depuis);
        if (trouve == std::string_view::npos)
            break;
        // The title that holds the match, then on past its end.
        const auto fin = std::upper_bound(fins_.begin(), fins_.end(), quint32(trouve));
        if (fin == fins_.end())
            break;
        ids.push_back(ids_[std::size_t(fin - fins_.begin())]);
        depuis = std::size_t(*fin) + 1;
    }
    return ids;
}

std::size_t TitresEnMemoire::octets() const
{
    return ids_.capacity() * sizeof(qint64) + fins_.capacity() * sizeof(quint32) + std::size_t(textes_.capacity());
}

bool CopieDesTitres::suivre(Connexion &connexion)
{
    // The data version is the connection's own count: another connection's
    // says nothing, and the catalogue is then checked.
    const qint64 version = connexion.valeur(QStringLiteral("PRAGMA data_version;"))->entier();
    if (connexion_ == connexion.brut() && versionDesDonnees_ == version && empreinte_)
        return false;
    connexion_ = connexion.brut();
    versionDesDonnees_ = version;
    const std::vector<LigneSql> l = connexion.lire(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM vod) || ':' || (SELECT COALESCE(MAX(rowid), 0) FROM vod) || ':' || "
        "(SELECT COUNT(*) FROM series) || ':' || (SELECT COALESCE(MAX(rowid), 0) FROM series) || ':' || "
        "COALESCE((SELECT value FROM kv WHERE key = 'catalogue.epoque'), '0');"));
    const QString empreinte = l.empty() ? QString() : l.front()[0].texteOuRien().value_or(QString());
    if (empreinte_ == empreinte)
        return false;
    const Chrono chrono;
    films_ = TitresEnMemoire::lire(connexion, QStringLiteral("vod"));
    series_ = TitresEnMemoire::lire(connexion, QStringLiteral("series"));
    empreinte_ = empreinte;
    torvJournal(QStringLiteral("recherche: titres copies en ") + QString::number(chrono.ecouleMs())
                + QStringLiteral("ms (") + QString::number(films_.taille()) + QStringLiteral(" films, ")
                + QString::number(series_.taille()) + QStringLiteral(" series, ")
                + QString::number((films_.octets() + series_.octets()) / 1024) + QStringLiteral(" Kio)"));
    return true;
}

CopieDesTitres *copieDesTitresDuFil() { return t_copie; }

void poserCopieDesTitresDuFil(CopieDesTitres *copie) { t_copie = copie; }

} // namespace quelso
