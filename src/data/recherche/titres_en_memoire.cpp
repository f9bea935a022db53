#include "data/recherche/titres_en_memoire.h"

#include "core/horloge.h"
#include "core/journal.h"
#include "platform/memoire_rendue.h"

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
    std::vector<Place> places;
    places.reserve(lignes.size());
    QByteArray textes;
    for (const Ligne &l : lignes) {
        places.push_back({l.id, l.ajout, quint32(textes.size()), quint32(l.titre.size())});
        textes.append(l.titre);
    }
    ranger(std::move(places), textes);
}

void TitresEnMemoire::ranger(std::vector<Place> places, const QByteArray &textes)
{
    std::sort(places.begin(), places.end(), [](const Place &x, const Place &y) {
        if (x.ajout != y.ajout)
            return x.ajout > y.ajout; // a missing date sorts last
        return x.id > y.id;
    });
    textes_.reserve(textes.size() + qsizetype(places.size()));
    ids_.reserve(places.size());
    fins_.reserve(places.size());
    for (const Place &p : places) {
        const QByteArrayView titre(textes.constData() + p.debut, p.longueur);
        // A NUL inside a title would let a query match across two titles.
        if (std::memchr(titre.data(), '\0', std::size_t(titre.size())))
            continue;
        ids_.push_back(p.id);
        const qsizetype debut = textes_.size();
        textes_.append(titre);
        for (qsizetype i = debut; i < textes_.size(); ++i)
            textes_[i] = minusculeAscii(textes_[i]);
        fins_.push_back(quint32(textes_.size()));
        textes_.append('\0');
    }
}

TitresEnMemoire TitresEnMemoire::lire(Connexion &connexion, const QString &table)
{
    // Only the two table names reach the SQL text. The rows are read into one
    // buffer, not one allocation per title: the copy is made on a 200,000-row
    // table.
    const QString t = table == u"series" ? QStringLiteral("series") : QStringLiteral("vod");
    Instruction lecture = connexion.preparer(QStringLiteral("SELECT id, name_fold, added_ts FROM ") + t
                                             + QStringLiteral(" WHERE name_fold IS NOT NULL;"));
    std::vector<Place> places;
    QByteArray textes;
    sqlite3_stmt *stmt = lecture.brut();
    while (lecture.pas()) {
        Place p;
        p.id = sqlite3_column_int64(stmt, 0);
        const auto *octets = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
        p.longueur = quint32(sqlite3_column_bytes(stmt, 1));
        p.debut = quint32(textes.size());
        if (octets)
            textes.append(octets, qsizetype(p.longueur));
        else
            p.longueur = 0;
        if (sqlite3_column_type(stmt, 2) != SQLITE_NULL)
            p.ajout = sqlite3_column_int64(stmt, 2);
        places.push_back(p);
    }
    TitresEnMemoire titres;
    titres.ranger(std::move(places), textes);
    return titres;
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
    // The pages the copy read are of no use to the searches that follow, nor
    // is what the reading freed.
    connexion.executer(QStringLiteral("PRAGMA shrink_memory;"));
    rendreLaMemoireLibre();
    torvJournal(QStringLiteral("recherche: titres copies en ") + QString::number(chrono.ecouleMs())
                + QStringLiteral("ms (") + QString::number(films_.taille()) + QStringLiteral(" films, ")
                + QString::number(series_.taille()) + QStringLiteral(" series, ")
                + QString::number((films_.octets() + series_.octets()) / 1024) + QStringLiteral(" Kio)"));
    return true;
}

CopieDesTitres *copieDesTitresDuFil() { return t_copie; }

void poserCopieDesTitresDuFil(CopieDesTitres *copie) { t_copie = copie; }

} // namespace quelso
