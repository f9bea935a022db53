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
    for (const char c : std::as_const(textes_))
        ++frequences_[static_cast<unsigned char>(c)];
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
    Parcours parcours(*this, texte);
    std::vector<qint64> ids;
    for (std::vector<qint64> suite; !(suite = parcours.suivants(4096)).empty();)
        ids.insert(ids.end(), suite.begin(), suite.end());
    return ids;
}

TitresEnMemoire::Parcours::Parcours(const TitresEnMemoire &titres, const QByteArray &texte)
    : titres_(titres)
    , motif_(enMinusculesAscii(texte))
{
    // No title holds a NUL.
    fini_ = motif_.contains('\0');
    for (qsizetype i = 1; i < motif_.size(); ++i)
        if (titres_.frequences_[static_cast<unsigned char>(motif_[i])]
            < titres_.frequences_[static_cast<unsigned char>(motif_[rare_])])
            rare_ = i;
    position_ = std::size_t(rare_);
}

std::vector<qint64> TitresEnMemoire::Parcours::suivants(std::size_t combien)
{
    std::vector<qint64> ids;
    const std::size_t nombre = titres_.ids_.size();
    if (motif_.isEmpty()) {
        const std::size_t fin = std::min(nombre, titre_ + combien);
        ids.assign(titres_.ids_.begin() + qsizetype(titre_), titres_.ids_.begin() + qsizetype(fin));
        titre_ = fin;
        return ids;
    }
    const char *tout = titres_.textes_.constData();
    const std::size_t taille = std::size_t(titres_.textes_.size());
    const std::size_t longueur = std::size_t(motif_.size());
    const std::size_t decalage = std::size_t(rare_);
    const char rare = motif_[rare_];
    while (!fini_ && ids.size() < combien) {
        // The motif's rarest byte first, then the motif around it. The motif
        // holds no NUL, so a match lies within one title.
        const void *trouve = position_ < taille ? std::memchr(tout + position_, rare, taille - position_) : nullptr;
        if (!trouve) {
            fini_ = true;
            break;
        }
        const std::size_t ici = std::size_t(static_cast<const char *>(trouve) - tout);
        const std::size_t debut = ici - decalage;
        const auto fin = std::upper_bound(titres_.fins_.begin(), titres_.fins_.end(), quint32(debut));
        if (fin == titres_.fins_.end()) {
            fini_ = true;
            break;
        }
        if (debut + longueur <= std::size_t(*fin) && std::memcmp(tout + debut, motif_.constData(), longueur) == 0) {
            ids.push_back(titres_.ids_[std::size_t(fin - titres_.fins_.begin())]);
            // One id per title: on to the next title.
            position_ = std::size_t(*fin) + 1 + decalage;
        } else {
            position_ = ici + 1;
        }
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
    // The ids are never given twice (AUTOINCREMENT): a new row has a larger
    // id than any before it, and a row gone only leaves a candidate the SQL
    // no longer finds. Counting the rows would read whole tables (a tenth of
    // a second on 200,000 films once their pages have left the cache).
    const std::vector<LigneSql> l = connexion.lire(QStringLiteral(
        "SELECT (SELECT COALESCE(MAX(rowid), 0) FROM vod) || ':' || (SELECT COALESCE(MAX(rowid), 0) FROM series) "
        "|| ':' || COALESCE((SELECT value FROM kv WHERE key = 'catalogue.epoque'), '0');"));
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
