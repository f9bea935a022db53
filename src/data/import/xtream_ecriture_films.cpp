#include "data/import/xtream_ecriture_films.h"

#include "core/db.h"
#include "core/journal.h"
#include "core/sql.h"
#include "data/import/etape_import.h"
#include "data/import/xtream_client.h"
#include "data/naming.h"
#include "data/renormalize.h"
#include "data/projection/memoire_catalogue.h"
#include "data/projection/projection_interne.h"

#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <span>
#include <thread>

namespace quelso {

namespace {

const QString kNom = QStringLiteral("name");

ValeurSql texte(const EntreeDuPanel &entree, const QString &cle) { return XtreamClient::asStr(entree.value(cle)); }

ValeurSql entier(const EntreeDuPanel &entree, const QString &cle) { return XtreamClient::asInt(entree.value(cle)); }

// The film's values between the parameters before and after them.
Parametres parametres(std::initializer_list<ValeurSql> avant, const ValeursFilm &valeurs,
                      std::initializer_list<ValeurSql> apres)
{
    Parametres p;
    p.reserve(avant.size() + valeurs.size() + apres.size());
    p.insert(p.end(), avant);
    p.insert(p.end(), valeurs.begin(), valeurs.end());
    p.insert(p.end(), apres);
    return p;
}

} // namespace

std::optional<double> rating5(const EntreeDuPanel &entree)
{
    // A panel writing "nan" or "inf" gives no rating: SQLite would store NULL
    // and the film would look changed at every import.
    const auto fini = [](std::optional<double> d) { return d && std::isfinite(*d) ? d : std::nullopt; };
    if (const std::optional<double> sur5 = fini(XtreamClient::asDouble(entree.value(QStringLiteral("rating_5based")))))
        return sur5;
    if (const std::optional<double> sur10 = fini(XtreamClient::asDouble(entree.value(QStringLiteral("rating")))))
        return *sur10 / 2;
    return std::nullopt;
}

std::optional<FilmDuPanel> filmDuPanel(const EntreeDuPanel &entree, const NormalizedTitle *deja)
{
    std::optional<QString> streamId = XtreamClient::asStr(entree.value(QStringLiteral("stream_id")));
    std::optional<QString> nom = XtreamClient::asStr(entree.value(kNom));
    if (!streamId || !nom)
        return std::nullopt;
    const NormalizedTitle titre = deja ? *deja : normalizeTitle(*nom);
    FilmDuPanel film;
    film.streamId = std::move(*streamId);
    ValeursFilm &v = film.valeurs;
    v[0] = std::move(*nom);
    v[1] = titre.cleanName;
    v[2] = titre.groupKey;
    v[3] = titre.versionLabel;
    v[4] = titre.year ? ValeurSql(*titre.year) : entier(entree, QStringLiteral("year"));
    v[5] = texte(entree, QStringLiteral("stream_icon"));
    v[6] = texte(entree, QStringLiteral("category_id"));
    v[7] = rating5(entree);
    v[8] = entier(entree, QStringLiteral("added"));
    v[9] = texte(entree, QStringLiteral("container_extension"));
    // The panel's synopsis: the film page shows it when no richer one exists.
    v[10] = texte(entree, QStringLiteral("plot"));
    return film;
}

namespace {

// Feeds `melanger` the length of `octets`, then their words, eight bytes a
// step (the last one padded with zeros).
template <class Melange>
void parMots(const char *octets, qsizetype taille, Melange &&melanger)
{
    melanger(quint64(taille));
    for (; taille >= 8; octets += 8, taille -= 8) {
        quint64 mot;
        std::memcpy(&mot, octets, 8);
        melanger(mot);
    }
    if (taille > 0) {
        quint64 mot = 0;
        std::memcpy(&mot, octets, std::size_t(taille));
        melanger(mot);
    }
}

// The walk behind `empreinteFilm`, value by value.
class EmpreinteEnCours {
public:
    void nul() { melanger(0x6E); }
    void nombre(double d)
    {
        melanger(0x23);
        melanger(std::bit_cast<quint64>(d));
    }
    // Texts go in as UTF-8, the form SQLite holds them in: a stored row is
    // hashed from its bytes without being converted. Eight bytes a step.
    void texte(const char *octets, qsizetype taille)
    {
        melanger(0x73);
        parMots(octets, taille, [this](quint64 mot) { melanger(mot); });
    }
    void texte(const QString &t)
    {
        const QByteArray utf8 = t.toUtf8();
        texte(utf8.constData(), utf8.size());
    }
    qint64 valeur() const { return std::bit_cast<qint64>(h_); }

private:
    // Every bit of `x` reaches the whole state: the product carries low bits
    // up, the shift brings high bits down.
    void melanger(quint64 x)
    {
        h_ = (h_ ^ x) * 0x9e3779b97f4a7c15ULL;
        h_ ^= h_ >> 31;
    }
    quint64 h_ = 0xcbf29ce484222325ULL;
};


// A stream identifier in the form panels send, decimal digits without a
// leading zero (at most 18), as its number: the stored films are keyed by it
// without a text per row. Any other identifier is keyed by its text; the two
// forms never meet, so equal keys are still equal texts.
template<typename Unite>
std::optional<qint64> fluxNumerique(const Unite *unites, qsizetype taille)
{
    if (taille < 1 || taille > 18 || (unites[0] == '0' && taille > 1))
        return std::nullopt;
    qint64 n = 0;
    for (qsizetype k = 0; k < taille; ++k) {
        if (unites[k] < '0' || unites[k] > '9')
            return std::nullopt;
        n = n * 10 + (unites[k] - '0');
    }
    return n;
}

// 128 bits over a panel film's packed bytes and the members of its list.
struct CleDEntree {
    quint64 a = 0;
    quint64 b = 0;
    bool operator==(const CleDEntree &) const = default;
};

// What an entry known to be a film gives: the fingerprint of its values, and
// its stream's number when it has one.
struct FilmConnu {
    qint64 empreinte = 0;
    std::optional<qint64> numero;
};

// Known films by key, open addressing on the key's first word: a lookup costs
// one visit to memory where a node map costs two.
class EmpreintesParCle {
public:
    std::size_t size() const { return nombre_; }
    void clear()
    {
        std::vector<Case>().swap(cases_);
        nombre_ = 0;
    }
    // Room for `n` films in all, taken at once.
    void prevoir(std::size_t n)
    {
        std::size_t taille = std::max<std::size_t>(1024, cases_.size());
        while (2 * n > taille)
            taille *= 2;
        if (taille > cases_.size())
            agrandir(taille);
    }
    std::optional<FilmConnu> trouver(const CleDEntree &cle) const
    {
        if (cases_.empty())
            return std::nullopt;
        for (std::size_t i = cle.a & masque();; i = (i + 1) & masque()) {
            const Case &k = cases_[i];
            if (k.numero == kVide)
                return std::nullopt;
            if (k.cle == cle)
                return FilmConnu{k.empreinte, k.numero == kSansNumero ? std::nullopt : std::optional(k.numero)};
        }
    }
    void poser(const CleDEntree &cle, const FilmConnu &film)
    {
        // At most half full, so that a probe ends soon.
        if (2 * (nombre_ + 1) > cases_.size())
            agrandir(std::max<std::size_t>(1024, 2 * cases_.size()));
        Case &k = caseDe(cle);
        if (k.numero == kVide)
            ++nombre_;
        k = {cle, film.empreinte, film.numero.value_or(kSansNumero)};
    }

private:
    // Stream numbers are never negative.
    static constexpr qint64 kSansNumero = -1;
    static constexpr qint64 kVide = -2;
    struct Case {
        CleDEntree cle;
        qint64 empreinte = 0;
        qint64 numero = kVide;
    };
    std::size_t masque() const { return cases_.size() - 1; }
    Case &caseDe(const CleDEntree &cle)
    {
        std::size_t i = cle.a & masque();
        while (cases_[i].numero != kVide && !(cases_[i].cle == cle))
            i = (i + 1) & masque();
        return cases_[i];
    }
    void agrandir(std::size_t taille)
    {
        std::vector<Case> anciennes(taille);
        anciennes.swap(cases_);
        for (const Case &k : anciennes)
            if (k.numero != kVide)
                caseDe(k.cle) = k;
    }

    std::vector<Case> cases_;
    std::size_t nombre_ = 0;
};

class CleEnCours {
public:
    void melanger(quint64 x)
    {
        c_.a = (c_.a ^ x) * 0x100000001b3ULL;
        c_.b = (c_.b + x) * 0x9e3779b97f4a7c15ULL;
        c_.b ^= c_.b >> 29;
    }
    void melanger(QByteArrayView octets)
    {
        parMots(octets.data(), octets.size(), [this](quint64 mot) { melanger(mot); });
    }
    const CleDEntree &cle() const { return c_; }

private:
    CleDEntree c_{0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL};
};

// The members of a list, which its entries' bytes refer to by index: folded
// into every key, so that equal bytes of lists with other members never meet.
quint64 empreinteDesNoms(const EntreesDuPanel &liste)
{
    CleEnCours e;
    for (const QString &nom : liste.noms())
        e.melanger(QByteArrayView(reinterpret_cast<const char *>(nom.utf16()), nom.size() * 2));
    return e.cle().a ^ std::rotl(e.cle().b, 17);
}

// A film's values are a function of the entry's bytes read under its list's
// members: the key of one is the key of the other.
CleDEntree cleDEntree(const EntreeDuPanel &entree, quint64 noms)
{
    CleEnCours e;
    e.melanger(noms);
    e.melanger(entree.octets());
    return e.cle();
}

// The panel films this process has cleaned, by the key of their entries: a
// film's values are a function of its entry and of the labels installed, so
// an unchanged entry of the next import is neither cleaned nor read again.
// Kept for the labels it was filled under; emptied past two million entries.
class MemoireDesFilms {
public:
    static MemoireDesFilms &instance()
    {
        static MemoireDesFilms m;
        return m;
    }
    // Empties the memory when it was filled under other labels, and makes
    // room for a list of `films`.
    void pourLesEtiquettes(const QStringList &etiquettes, qsizetype films)
    {
        const std::lock_guard garde(verrou_);
        if (!etiquettes_ || *etiquettes_ != etiquettes) {
            empreintes_.clear();
            etiquettes_ = etiquettes;
        }
        if (films < kPlafond)
            empreintes_.prevoir(std::size_t(films));
    }
    std::optional<FilmConnu> trouver(const CleDEntree &cle, const QStringList &etiquettes)
    {
        const std::lock_guard garde(verrou_);
        if (etiquettes_ != etiquettes)
            return std::nullopt;
        return empreintes_.trouver(cle);
    }
    void retenir(const CleDEntree &cle, const FilmConnu &film, const QStringList &etiquettes)
    {
        const std::lock_guard garde(verrou_);
        if (etiquettes_ != etiquettes)
            return;
        if (empreintes_.size() >= std::size_t(kPlafond))
            empreintes_.clear();
        empreintes_.poser(cle, film);
    }

private:
    static constexpr qsizetype kPlafond = 2'000'000;
    std::mutex verrou_;
    std::optional<QStringList> etiquettes_;
    EmpreintesParCle empreintes_;
};

// The cleaned titles of the series names this process has seen, by name: a
// cleaned title is a function of the name and of the labels installed, so an
// unchanged series of the next import is not cleaned again. Kept for the
// labels it was filled under; emptied past half a million names.
class MemoireDesTitres {
public:
    static MemoireDesTitres &instance()
    {
        static MemoireDesTitres m;
        return m;
    }
    NormalizedTitle titre(const QString &nom)
    {
        const QStringList &etiquettes = etiquettesApprises();
        {
            const std::lock_guard garde(verrou_);
            if (etiquettes_ == etiquettes) {
                const auto it = titres_.constFind(nom);
                if (it != titres_.cend())
                    return *it;
            }
        }
        NormalizedTitle titre = normalizeTitle(nom);
        const std::lock_guard garde(verrou_);
        if (etiquettes_ != etiquettes) {
            titres_.clear();
            etiquettes_ = etiquettes;
        }
        if (titres_.size() >= 500'000)
            titres_.clear();
        titres_.insert(nom, titre);
        return titre;
    }

private:
    std::mutex verrou_;
    std::optional<QStringList> etiquettes_;
    QHash<QString, NormalizedTitle> titres_;
};

// The film cleaned from an entry, as the memory keeps it.
FilmConnu filmConnu(const FilmDuPanel &film)
{
    return {empreinteFilm(film.valeurs), fluxNumerique(film.streamId.utf16(), film.streamId.size())};
}

// Notes a film just cleaned from `entree`, of a list whose members fold into
// `noms`.
void retenirFilm(const EntreeDuPanel &entree, quint64 noms, const FilmDuPanel &film)
{
    MemoireDesFilms::instance().retenir(cleDEntree(entree, noms), filmConnu(film), etiquettesApprises());
}

} // namespace

qint64 empreinteLue(const Instruction &lecture, int premiere, int nombre)
{
    sqlite3_stmt *stmt = lecture.brut();
    EmpreinteEnCours e;
    for (int k = premiere; k < premiere + nombre; ++k) {
        switch (sqlite3_column_type(stmt, k)) {
        case SQLITE_INTEGER:
            e.nombre(double(sqlite3_column_int64(stmt, k)));
            break;
        case SQLITE_FLOAT:
            e.nombre(sqlite3_column_double(stmt, k));
            break;
        case SQLITE_TEXT: {
            const auto *octets = reinterpret_cast<const char *>(sqlite3_column_text(stmt, k));
            e.texte(octets, sqlite3_column_bytes(stmt, k));
            break;
        }
        case SQLITE_BLOB:
            // A blob stands for its text form.
            e.texte(QString::fromUtf8(static_cast<const char *>(sqlite3_column_blob(stmt, k)),
                                      sqlite3_column_bytes(stmt, k)));
            break;
        default:
            e.nul();
            break;
        }
    }
    return e.valeur();
}

qint64 empreinteDesValeurs(std::span<const ValeurSql> valeurs)
{
    EmpreinteEnCours e;
    for (const ValeurSql &v : valeurs) {
        switch (v.type()) {
        case ValeurSql::Type::Nul:
            e.nul();
            break;
        case ValeurSql::Type::Entier:
            e.nombre(double(v.entier()));
            break;
        case ValeurSql::Type::Reel:
            e.nombre(v.reel());
            break;
        case ValeurSql::Type::Texte:
            e.texte(v.texte());
            break;
        case ValeurSql::Type::Blob:
            // A blob stands for its text form.
            e.texte(QString::fromUtf8(v.blob()));
            break;
        }
    }
    return e.valeur();
}

qint64 empreinteFilm(const ValeursFilm &valeurs) { return empreinteDesValeurs(valeurs); }

namespace {

// Past this many rows written by the import besides the adopted ones, their
// keys are not worth reading back: the adopted rows are written again and
// the grouping pass adopts them again.
constexpr std::size_t kTouchesAuPlus = 20'000;

// Stored films that the panel lists as it did, but that the grouping pass of
// an earlier import moved from their yearless work onto the one dated work
// of the same words (group key "<words> <year>", year set). Their panel values
// differ from the stored ones by that move alone; writing them back would
// undo it and the pass would do it again. Such a film is left as it is when
// the move still holds once this import is written: the dated works of its
// words, the film itself left out, have its year and no other.
void garderLesAdoptions(Connexion &connexion, const EntreesDuPanel &films, PlanFilms &plan)
{
    if (plan.miseAJour.empty())
        return;
    struct Adoptee {
        std::size_t rang; // in plan.miseAJour
        qint64 id;
        QString mots;
        qint64 annee;
    };
    std::vector<Adoptee> adoptees;
    // The words of every dated key this import writes or removes: an adoption
    // of those words may not hold any more, the pass decides.
    QSet<QString> touches;
    const auto toucher = [&touches](const ValeurSql &cle) {
        if (cle.type() == ValeurSql::Type::Texte)
            if (const std::optional<QString> mots = motsDeLaCleDatee(cle.texte()))
                touches.insert(*mots);
    };
    Instruction stockee = connexion.preparer(
        QStringLiteral("SELECT name, clean_name, group_key, version_label, year, icon, cat_id, rating, added_ts, "
                       "container, plot FROM vod WHERE id = ?;"));
    Instruction cle = connexion.preparer(QStringLiteral("SELECT group_key FROM vod WHERE id = ?;"));
    for (std::size_t k = 0; k < plan.miseAJour.size(); ++k) {
        const PlanFilms::MiseAJour &m = plan.miseAJour[k];
        std::optional<FilmDuPanel> film = filmDuPanel(films.at(m.position));
        stockee.reinitialiser();
        stockee.lier(1, m.id);
        if (!film || !stockee.pas())
            continue;
        const ValeurSql gardee = stockee.colonne(2);
        const ValeurSql annee = stockee.colonne(4);
        ValeursFilm &v = film->valeurs;
        const ValeurSql brute = v[2];
        const bool forme = v[4].estNul() && v[2].type() == ValeurSql::Type::Texte
                           && annee.type() == ValeurSql::Type::Entier && gardee.type() == ValeurSql::Type::Texte
                           && gardee.texte() == v[2].texte() + u' ' + QString::number(annee.entier());
        if (forme) {
            const QString mots = v[2].texte();
            v[2] = gardee;
            v[4] = annee;
            if (empreinteFilm(v) == empreinteLue(stockee, 0)) {
                adoptees.push_back({k, m.id, mots, annee.entier()});
                continue;
            }
        }
        toucher(gardee);
        toucher(brute);
    }
    if (adoptees.empty())
        return;
    if (plan.miseAJour.size() - adoptees.size() + plan.ajouts.size() + plan.retraits.size() > kTouchesAuPlus)
        return;
    for (const qint64 id : plan.retraits) {
        cle.reinitialiser();
        cle.lier(1, id);
        if (cle.pas())
            toucher(cle.colonne(0));
    }
    for (const qsizetype position : plan.ajouts)
        if (const std::optional<FilmDuPanel> film = filmDuPanel(films.at(position)))
            toucher(film->valeurs[2]);

    QSet<qint64> ids;
    for (const Adoptee &a : adoptees)
        ids.insert(a.id);
    Instruction datees = connexion.preparer(
        QStringLiteral("SELECT id, group_key, year FROM vod WHERE group_key BETWEEN ?1 || ' 1900' AND ?1 || ' 2099' "
                       "AND year IS NOT NULL;"));
    QHash<QString, std::optional<QSet<qint64>>> anneesParMots;
    std::vector<bool> gardees(plan.miseAJour.size(), false);
    qint64 nombre = 0;
    for (const Adoptee &a : adoptees) {
        if (touches.contains(a.mots))
            continue;
        std::optional<QSet<qint64>> &annees = anneesParMots[a.mots];
        if (!annees) {
            annees.emplace();
            datees.reinitialiser();
            datees.lier(1, a.mots);
            while (datees.pas()) {
                if (ids.contains(datees.colonne(0).entier()))
                    continue;
                if (motsDeLaCleDatee(datees.colonne(1).texte()) == a.mots)
                    annees->insert(datees.colonne(2).entier());
            }
        }
        if (*annees == QSet<qint64>{a.annee}) {
            gardees[a.rang] = true;
            ++nombre;
        }
    }
    if (nombre == 0)
        return;
    std::vector<PlanFilms::MiseAJour> restent;
    restent.reserve(plan.miseAJour.size() - std::size_t(nombre));
    for (std::size_t k = 0; k < plan.miseAJour.size(); ++k)
        if (!gardees[k])
            restent.push_back(plan.miseAJour[k]);
    plan.miseAJour = std::move(restent);
    plan.inchanges += nombre;
    plan.adoptionsGardees = nombre;
}

// A new source's films cleaned ahead, side by side, and their novelty
// dates worked out as the novelty pass works them out from the written rows:
// a stream's first sight is its earliest added date, a work's the earliest
// first sight of its streams. Written with the rows, they leave the pass
// nothing to rewrite but what the yearless grouping moves afterwards; rows
// the pass would date from the clock (no added date) keep their own, and the
// pass dates them. The writer takes the titles as they are, rather than
// cleaning them a second time.
void preparerLesAjoutsNeufs(const EntreesDuPanel &films, PlanFilms &plan)
{
    const std::vector<qsizetype> &positions = plan.ajouts;
    struct Ligne {
        QString flux;
        std::optional<qint64> ajout;
        bool film = false;
    };
    std::vector<Ligne> lignes(positions.size());
    plan.titres.assign(positions.size(), NormalizedTitle{});
    enTranches(positions.size(), [&](std::size_t debut, std::size_t fin) {
        for (std::size_t i = debut; i < fin; ++i) {
            const EntreeDuPanel entree = films.at(positions[i]);
            std::optional<QString> flux = XtreamClient::asStr(entree.value(QStringLiteral("stream_id")));
            const std::optional<QString> nom = XtreamClient::asStr(entree.value(kNom));
            if (!flux || !nom)
                continue;
            plan.titres[i] = normalizeTitle(*nom);
            lignes[i] = {std::move(*flux), XtreamClient::asInt(entree.value(QStringLiteral("added"))), true};
        }
    });
    const auto plusTot = [](QHash<QString, qint64> &dates, const QString &cle, qint64 date) {
        const auto it = dates.find(cle);
        if (it == dates.end())
            dates.insert(cle, date);
        else
            *it = std::min(*it, date);
    };
    QHash<QString, qint64> fluxVus;
    fluxVus.reserve(qsizetype(lignes.size()));
    for (const Ligne &l : lignes) {
        if (l.film && l.ajout)
            plusTot(fluxVus, l.flux, *l.ajout);
    }
    QHash<QString, qint64> oeuvresVues;
    oeuvresVues.reserve(qsizetype(lignes.size()));
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        const QString &groupe = plan.titres[i].groupKey;
        const auto vu = lignes[i].film && !groupe.isNull() ? fluxVus.constFind(lignes[i].flux) : fluxVus.constEnd();
        if (vu != fluxVus.constEnd())
            plusTot(oeuvresVues, groupe, *vu);
    }
    plan.datesDOeuvre.resize(lignes.size());
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        const QString &groupe = plan.titres[i].groupKey;
        const auto vue = groupe.isNull() ? oeuvresVues.constEnd() : oeuvresVues.constFind(groupe);
        plan.datesDOeuvre[i] = vue != oeuvresVues.constEnd() ? std::optional<qint64>(*vue) : lignes[i].ajout;
    }
}

} // namespace

PlanFilms planifierFilmsXtream(Connexion &connexion, qint64 sourceId, const EntreesDuPanel &films)
{
    const Chrono chrono;
    PlanFilms plan;
    const QStringList colonnes = colonnesDe(connexion, QStringLiteral("vod"));
    plan.nameFold = colonnes.contains(QStringLiteral("name_fold"));
    plan.sagaKey = colonnes.contains(QStringLiteral("saga_key"));
    plan.workAddedTs = colonnes.contains(QStringLiteral("work_added_ts"));

    // A stream identifier as the films are keyed by: its number, else its
    // text.
    struct Cle {
        std::optional<qint64> numero;
        QString texte;
        bool operator==(const Cle &) const = default;
    };
    const auto cleDe = [](const QString &flux) -> Cle {
        if (const std::optional<qint64> numero = fluxNumerique(flux.utf16(), flux.size()))
            return {numero, {}};
        return {std::nullopt, flux};
    };
    struct Stocke {
        qint64 id;
        qint64 empreinte;
    };
    struct Lu {
        Stocke stocke;
        Cle cle;
    };
    // The source's films in id order.
    std::vector<Lu> lus;
    lus.reserve(std::size_t(films.size()));
    {
        // The table is read in its own order: through the source's index,
        // the rows would be fetched page by page at random and sorted back by
        // id, which costs more than the read itself (the unary plus keeps the
        // planner off that index).
        Instruction lecture = connexion.preparer(
            QStringLiteral("SELECT id, stream_id, name, clean_name, group_key, version_label, year, icon, cat_id, "
                           "rating, added_ts, container, plot FROM vod WHERE +source_id = ? ORDER BY id;"));
        lecture.lier(1, sourceId);
        sqlite3_stmt *stmt = lecture.brut();
        while (lecture.pas()) {
            Cle cle;
            if (sqlite3_column_type(stmt, 1) == SQLITE_TEXT) {
                const auto *octets = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
                const int taille = sqlite3_column_bytes(stmt, 1);
                cle.numero = fluxNumerique(octets, taille);
                if (!cle.numero)
                    cle.texte = QString::fromUtf8(octets, taille);
            } else {
                const ValeurSql flux = lecture.colonne(1);
                cle = cleDe(flux.estNul() ? QString() : QString::number(flux.entierOuRien().value_or(0)));
            }
            lus.push_back({{sqlite3_column_int64(stmt, 0), empreinteLue(lecture, 2)}, std::move(cle)});
        }
    }

    // Stored films by stream, in id order, each taken once. Built only when
    // the panel's list leaves the order of the stored rows: while the k-th
    // film of the list has the stream of the k-th stored row, that row is the
    // one the lookup would give (the earliest not yet taken of its stream).
    struct ParFlux {
        QVarLengthArray<Stocke, 1> films;
        qsizetype pris = 0;
    };
    QHash<qint64, ParFlux> stockesParNumero;
    QHash<QString, ParFlux> stockesParTexte;
    const auto parCle = [&](const Cle &cle) -> ParFlux & {
        return cle.numero ? stockesParNumero[*cle.numero] : stockesParTexte[cle.texte];
    };
    std::size_t alignes = 0;
    bool enOrdre = true;
    const auto quitterLOrdre = [&] {
        enOrdre = false;
        stockesParNumero.reserve(qsizetype(lus.size()));
        for (std::size_t k = 0; k < lus.size(); ++k) {
            ParFlux &f = parCle(lus[k].cle);
            f.films.append(lus[k].stocke);
            if (k < alignes)
                ++f.pris;
        }
        stockesParNumero.squeeze();
        stockesParTexte.squeeze();
    };

    const QStringList &etiquettes = etiquettesApprises();
    MemoireDesFilms &memoire = MemoireDesFilms::instance();
    memoire.pourLesEtiquettes(etiquettes, films.size());
    const quint64 noms = empreinteDesNoms(films);

    for (qsizetype position = 0; position < films.size(); ++position) {
        const EntreeDuPanel entree = films.at(position);
        // A known entry is a film, whose stream number the memory holds.
        const CleDEntree cleBrute = cleDEntree(entree, noms);
        std::optional<FilmConnu> connu = memoire.trouver(cleBrute, etiquettes);
        Cle cle;
        if (connu && connu->numero) {
            cle.numero = connu->numero;
        } else {
            const std::optional<QString> streamId = XtreamClient::asStr(entree.value(QStringLiteral("stream_id")));
            if (!streamId || !XtreamClient::asStr(entree.value(kNom)))
                continue;
            cle = cleDe(*streamId);
        }
        std::optional<Stocke> s;
        if (enOrdre && alignes < lus.size() && lus[alignes].cle == cle) {
            s = lus[alignes++].stocke;
        } else {
            if (enOrdre)
                quitterLOrdre();
            ParFlux *it = nullptr;
            if (cle.numero) {
                const auto trouve = stockesParNumero.find(*cle.numero);
                it = trouve == stockesParNumero.end() ? nullptr : &*trouve;
            } else {
                const auto trouve = stockesParTexte.find(cle.texte);
                it = trouve == stockesParTexte.end() ? nullptr : &*trouve;
            }
            if (it && it->pris < it->films.size())
                s = it->films.at(it->pris++);
        }
        if (!s) {
            // A new row whatever its values: its title is cleaned when written.
            plan.ajouts.push_back(position);
            continue;
        }
        if (!connu) {
            connu = filmConnu(*filmDuPanel(entree));
            memoire.retenir(cleBrute, *connu, etiquettes);
        }
        if (s->empreinte == connu->empreinte)
            ++plan.inchanges;
        else
            plan.miseAJour.push_back({s->id, position});
    }
    if (enOrdre) {
        // In id order already.
        for (std::size_t k = alignes; k < lus.size(); ++k)
            plan.retraits.push_back(lus[k].stocke.id);
    } else {
        const auto retirerLesRestes = [&plan](const auto &stockes) {
            for (const ParFlux &f : stockes)
                for (qsizetype k = f.pris; k < f.films.size(); ++k)
                    plan.retraits.push_back(f.films.at(k).id);
        };
        retirerLesRestes(std::as_const(stockesParNumero));
        retirerLesRestes(std::as_const(stockesParTexte));
    }
    std::sort(plan.retraits.begin(), plan.retraits.end());
    garderLesAdoptions(connexion, films, plan);
    if (lus.empty() && plan.workAddedTs)
        preparerLesAjoutsNeufs(films, plan);
    plan.planMs = chrono.ecouleMs();
    return plan;
}

RespirationVerrou::RespirationVerrou(Connexion &connexion, TrousDeLImport &trous)
    : connexion_(connexion), trous_(trous),
      points_(std::make_unique<projection_interne::PointsDeControleDiffere>(connexion))
{
}

RespirationVerrou::~RespirationVerrou() = default;

void RespirationVerrou::peutSouffler()
{
    if (++lignes_ < kLignesParControle)
        return;
    lignes_ = 0;
    const qint64 tenue = tenue_.ecouleMs();
    if (tenue < kTenueAvantRespirationMs)
        return;
    connexion_.executer(QStringLiteral("COMMIT;"));
    tenueMaxMs_ = std::max(tenueMaxMs_, tenue_.ecouleMs());
    ++respirations_;
    points_->apresCommit();
    trous_.apresCommit();
    connexion_.executer(QStringLiteral("BEGIN IMMEDIATE;"));
    tenue_.redemarrer();
}

void RespirationVerrou::attendreHorsDuVerrou(const std::function<void()> &attente)
{
    connexion_.executer(QStringLiteral("COMMIT;"));
    tenueMaxMs_ = std::max(tenueMaxMs_, tenue_.ecouleMs());
    ++respirations_;
    points_->apresCommit();
    attente();
    connexion_.executer(QStringLiteral("BEGIN IMMEDIATE;"));
    tenue_.redemarrer();
    lignes_ = 0;
}

qint64 RespirationVerrou::tenuAuPlusMs() const { return std::max(tenueMaxMs_, tenue_.ecouleMs()); }

void RespirationVerrou::valider(const QString &etape)
{
    connexion_.executer(QStringLiteral("COMMIT;"));
    torvJournal(QStringLiteral("import: etape \"") + etape + QStringLiteral("\" - verrou tenu au plus ")
                + QString::number(tenuAuPlusMs()) + QStringLiteral(" ms, ") + QString::number(respirations_)
                + QStringLiteral(" respiration") + (respirations_ >= 2 ? QStringLiteral("s") : QString())
                + QStringLiteral(", ") + QString::number(trous_.trous())
                + QStringLiteral(" vrai(s) trou(s) depuis le debut de l import"));
}

namespace {

// A film of the list made ready for its write: cleaned, with its search and
// saga columns worked out.
struct FilmPret {
    FilmDuPanel film;
    ValeurSql pli;
    ValeurSql saga;
};

// Makes the films at `positions` ready ahead of the writer, on a few threads
// of its own, by chunks taken in order and never far ahead of the writer:
// the writer's holds of the lock go to writing rather than to cleaning
// titles. Each thread cleans under the writer's learned labels. A list of
// one chunk is made ready on the writer's thread.
class PreparationDesFilms {
public:
    // `titres`, when not empty, holds the names of `positions` already cleaned.
    PreparationDesFilms(const EntreesDuPanel &films, std::vector<qsizetype> positions, bool plis, bool sagas,
                        const std::vector<NormalizedTitle> *titres = nullptr)
        : films_(films), positions_(std::move(positions)), plis_(plis), sagas_(sagas), titres_(titres),
          etiquettes_(etiquettesApprises()), noms_(empreinteDesNoms(films)),
          morceaux_((positions_.size() + kMorceau - 1) / kMorceau)
    {
        if (morceaux_.size() < 2)
            return;
        const unsigned coeurs = std::max(2u, std::thread::hardware_concurrency());
        const std::size_t fils = std::min<std::size_t>({kFilsAuPlus, std::size_t(coeurs - 1), morceaux_.size()});
        for (std::size_t k = 0; k < fils; ++k)
            fils_.emplace_back([this] { travailler(); });
    }
    ~PreparationDesFilms()
    {
        {
            const std::lock_guard garde(verrou_);
            arret_ = true;
        }
        signal_.notify_all();
        for (std::thread &f : fils_)
            f.join();
    }
    PreparationDesFilms(const PreparationDesFilms &) = delete;
    PreparationDesFilms &operator=(const PreparationDesFilms &) = delete;

    // The next film can be had without waiting for a preparing thread.
    bool pret()
    {
        if (rang_ % kMorceau != 0 || fils_.empty() || rang_ >= positions_.size())
            return true;
        const std::lock_guard garde(verrou_);
        return morceaux_[rang_ / kMorceau].pret || erreur_;
    }
    // Waits until the next film can be had.
    void attendre()
    {
        if (pret())
            return;
        std::unique_lock verrou(verrou_);
        signal_.wait(verrou, [&] { return morceaux_[rang_ / kMorceau].pret || erreur_; });
    }

    // The next film of the positions, in order; nothing when its entry is
    // not a film. Rethrows what failed on a preparing thread.
    std::optional<FilmPret> suivant()
    {
        if (rang_ % kMorceau == 0) {
            const std::size_t k = rang_ / kMorceau;
            if (fils_.empty()) {
                courant_ = preparer(k);
            } else {
                std::unique_lock verrou(verrou_);
                signal_.wait(verrou, [&] { return morceaux_[k].pret || erreur_; });
                if (erreur_)
                    std::rethrow_exception(erreur_);
                courant_ = std::move(morceaux_[k].films);
                morceaux_[k].films = {};
                pris_ = k + 1;
                verrou.unlock();
                signal_.notify_all();
            }
        }
        return std::move(courant_[rang_++ % kMorceau]);
    }

private:
    static constexpr std::size_t kMorceau = 1024;
    static constexpr std::size_t kAvance = 8; // chunks ready or in the making ahead of the writer
    static constexpr std::size_t kFilsAuPlus = 3;

    struct Morceau {
        std::vector<std::optional<FilmPret>> films;
        bool pret = false;
    };

    std::vector<std::optional<FilmPret>> preparer(std::size_t k) const
    {
        const std::size_t debut = k * kMorceau;
        const std::size_t fin = std::min(positions_.size(), debut + kMorceau);
        std::vector<std::optional<FilmPret>> prets;
        prets.reserve(fin - debut);
        for (std::size_t i = debut; i < fin; ++i) {
            const EntreeDuPanel entree = films_.at(positions_[i]);
            std::optional<FilmDuPanel> film = filmDuPanel(entree, titres_ && i < titres_->size() ? &(*titres_)[i] : nullptr);
            if (!film) {
                prets.emplace_back();
                continue;
            }
            retenirFilm(entree, noms_, *film);
            FilmPret pret{std::move(*film), {}, {}};
            const ValeursFilm &v = pret.film.valeurs;
            if (plis_)
                pret.pli = plieDeTitre(v[1].texte(), v[0].texte());
            if (sagas_)
                pret.saga = sagaDeTitre(v[1].texte());
            prets.emplace_back(std::move(pret));
        }
        return prets;
    }

    void travailler()
    {
        installerEtiquettesApprises(etiquettes_);
        for (;;) {
            std::size_t k = 0;
            {
                std::unique_lock verrou(verrou_);
                signal_.wait(verrou, [&] {
                    return arret_ || prochain_ >= morceaux_.size() || prochain_ < pris_ + kAvance;
                });
                if (arret_ || prochain_ >= morceaux_.size())
                    return;
                k = prochain_++;
            }
            std::vector<std::optional<FilmPret>> prets;
            std::exception_ptr erreur;
            try {
                prets = preparer(k);
            } catch (...) {
                erreur = std::current_exception();
            }
            {
                const std::lock_guard garde(verrou_);
                if (erreur && !erreur_)
                    erreur_ = erreur;
                morceaux_[k].films = std::move(prets);
                morceaux_[k].pret = true;
            }
            signal_.notify_all();
        }
    }

    const EntreesDuPanel &films_;
    const std::vector<qsizetype> positions_;
    const bool plis_;
    const bool sagas_;
    const std::vector<NormalizedTitle> *titres_;
    const QStringList etiquettes_;
    const quint64 noms_;

    std::mutex verrou_;
    std::condition_variable signal_;
    std::vector<Morceau> morceaux_;
    std::size_t prochain_ = 0; // the next chunk a thread takes
    std::size_t pris_ = 0;     // chunks the writer has taken
    bool arret_ = false;
    std::exception_ptr erreur_;
    std::vector<std::thread> fils_;

    // The writer's side.
    std::size_t rang_ = 0;
    std::vector<std::optional<FilmPret>> courant_;
};

} // namespace

qint64 appliquerPlanFilms(Connexion &connexion, qint64 sourceId, const PlanFilms &plan,
                        const EntreesDuPanel &films, RespirationVerrou &respiration)
{
    // The search and saga columns go in with the row, worked out as the
    // search pass would: that pass then finds nothing of this import to
    // rewrite.
    QString derivees;
    if (plan.nameFold)
        derivees += QStringLiteral(", name_fold = ?");
    if (plan.sagaKey)
        derivees += QStringLiteral(", saga_key = ?");
    Instruction miseAJour = connexion.preparer(
        QStringLiteral("UPDATE vod SET name = ?, clean_name = ?, group_key = ?, version_label = ?, year = ?, "
                       "icon = ?, cat_id = ?, rating = ?, added_ts = ?, container = ?, plot = ?")
        + derivees + QStringLiteral(" WHERE id = ? AND source_id = ?;"));
    // A new film gets its raw novelty date with the row: the step's closing
    // update then finds nothing left to date, instead of rewriting every row
    // of a fresh catalogue in one long hold of the lock.
    QString colonnes = QStringLiteral("source_id, stream_id, name, clean_name, group_key, version_label, year, icon, "
                                      "cat_id, rating, added_ts, container, plot");
    int nombre = 2 + int(std::tuple_size_v<ValeursFilm>);
    for (const auto &[presente, colonne] : {std::pair{plan.nameFold, QStringLiteral("name_fold")},
                                           std::pair{plan.sagaKey, QStringLiteral("saga_key")},
                                           std::pair{plan.workAddedTs, QStringLiteral("work_added_ts")}}) {
        if (presente) {
            colonnes += QStringLiteral(", ") + colonne;
            ++nombre;
        }
    }
    QStringList marques;
    for (int k = 0; k < nombre; ++k)
        marques << QStringLiteral("?");
    Instruction ajout = connexion.preparer(QStringLiteral("INSERT INTO vod(") + colonnes + QStringLiteral(") VALUES(")
                                           + marques.join(QStringLiteral(", ")) + QStringLiteral(");"));
    Instruction retrait = connexion.preparer(QStringLiteral("DELETE FROM vod WHERE id = ? AND source_id = ?;"));

    const auto inserer = [&](const FilmPret &pret, const std::optional<qint64> &dateDOeuvre) {
        Parametres p = parametres({sourceId, pret.film.streamId}, pret.film.valeurs, {});
        if (plan.nameFold)
            p.push_back(pret.pli);
        if (plan.sagaKey)
            p.push_back(pret.saga);
        if (plan.workAddedTs)
            p.push_back(dateDOeuvre ? ValeurSql(*dateDOeuvre) : pret.film.valeurs[8]);
        ajout.executer(p);
    };
    const auto mettreAJour = [&](const FilmPret &pret, qint64 id) {
        Parametres p = parametres({}, pret.film.valeurs, {});
        if (plan.nameFold)
            p.push_back(pret.pli);
        if (plan.sagaKey)
            p.push_back(pret.saga);
        p.insert(p.end(), {id, sourceId});
        miseAJour.executer(p);
    };

    qint64 misAJour = 0;
    qint64 ajoutes = 0;
    qint64 retires = 0;
    std::optional<int> respirationMarquee;
    {
        std::vector<qsizetype> positions;
        positions.reserve(plan.miseAJour.size());
        for (const PlanFilms::MiseAJour &m : plan.miseAJour)
            positions.push_back(m.position);
        PreparationDesFilms prets(films, std::move(positions), plan.nameFold, plan.sagaKey);
        for (const PlanFilms::MiseAJour &m : plan.miseAJour) {
            if (!prets.pret())
                respiration.attendreHorsDuVerrou([&prets] { prets.attendre(); });
            const std::optional<FilmPret> pret = prets.suivant();
            if (!pret)
                continue;
            if (respirationMarquee != respiration.respirations()) {
                MemoireCatalogue::marquerEcritureEnPlace(connexion);
                respirationMarquee = respiration.respirations();
            }
            mettreAJour(*pret, m.id);
            if (connexion.changements() == 0) {
                // Deleted meanwhile: the film comes back as a new row.
                inserer(*pret, std::nullopt);
                ++ajoutes;
            } else {
                ++misAJour;
            }
            respiration.peutSouffler();
        }
    }
    {
        PreparationDesFilms prets(films, plan.ajouts, plan.nameFold, plan.sagaKey, &plan.titres);
        for (std::size_t k = 0; k < plan.ajouts.size(); ++k) {
            if (!prets.pret())
                respiration.attendreHorsDuVerrou([&prets] { prets.attendre(); });
            if (const std::optional<FilmPret> pret = prets.suivant()) {
                inserer(*pret, k < plan.datesDOeuvre.size() ? plan.datesDOeuvre[k] : std::nullopt);
                ++ajoutes;
            }
            respiration.peutSouffler();
        }
    }
    for (const qint64 id : plan.retraits) {
        retrait.executer({id, sourceId});
        retires += connexion.changements();
        respiration.peutSouffler();
    }
    torvJournal(QStringLiteral("import: films en place - ") + QString::number(plan.inchanges)
                + QStringLiteral(" inchanges, ") + QString::number(misAJour) + QStringLiteral(" mis a jour, ")
                + QString::number(ajoutes) + QStringLiteral(" ajoutes, ") + QString::number(retires)
                + QStringLiteral(" retires (lecture et plan ") + QString::number(plan.planMs)
                + QStringLiteral(" ms hors verrou)")
                + (plan.adoptionsGardees > 0 ? QStringLiteral(" - ") + QString::number(plan.adoptionsGardees)
                                                   + QStringLiteral(" laisses sur leur oeuvre datee")
                                             : QString()));
    return misAJour + ajoutes + retires;
}

void avancerLaSequenceDesSeries(Connexion &c, qint64 nombre)
{
    if (nombre <= 0)
        return;
    c.executer(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, (SELECT ifnull(max(id), 0) FROM series)) + ? "
                              "WHERE name = 'series';"),
               {nombre});
    if (c.changements() == 0)
        c.executer(QStringLiteral("INSERT INTO sqlite_sequence(name, seq) SELECT 'series', ifnull(max(id), 0) + ? "
                                  "FROM series;"),
                   {nombre});
}

void nettoyerLesTitresDesSeries(const EntreesDuPanel &series)
{
    for (const EntreeDuPanel entree : series)
        if (const std::optional<QString> nom = XtreamClient::asStr(entree.value(kNom)))
            MemoireDesTitres::instance().titre(*nom);
}

qint64 seriesEcrivables(const EntreesDuPanel &series)
{
    qint64 n = 0;
    for (const EntreeDuPanel entree : series)
        if (XtreamClient::asStr(entree.value(QStringLiteral("series_id"))) && XtreamClient::asStr(entree.value(kNom)))
            ++n;
    return n;
}

namespace {

// The series writer of one import step.
class EcritureSeries {
public:
    // Nothing when no series may be written (the fallback rewrite was refused).
    static std::unique_ptr<EcritureSeries> ouvrir(TorvDb &db, qint64 sourceId, const EntreesDuPanel &series,
                                                  bool enPlace, const std::function<void()> &surConfirmation);

    // Writes the next series of the list; false at its end.
    bool ecrireUne();
    bool enPlace() const { return enPlace_; }
    bool derniereAChange() const { return derniereAChange_; }
    // Removes the series no longer listed (in place only) and marks the write;
    // returns the series removed.
    qint64 clore();

private:
    EcritureSeries(TorvDb &db, qint64 sourceId, const EntreesDuPanel &series, bool enPlace, qint64 avant,
                   std::function<void()> surConfirmation)
        : db_(db), sourceId_(sourceId), series_(series), enPlace_(enPlace), avant_(avant),
          surConfirmation_(std::move(surConfirmation))
    {
    }
    // The number of series deleted.
    qint64 supprimerSeriesAbsentes();
    // Reads the source's series as they stand, for `ecrireUne` to skip the
    // ones the panel did not change.
    void lireStockees();
    // An upsert that meets its row still draws a number from the table's
    // sequence: the series skipped draw theirs here, so that the numbers of
    // later series are the same as if each had been upserted.
    void avancerLaSequence();

    // A stored series: fingerprints of the values the upsert always takes,
    // and of those it keeps when the panel has none; `vue` once listed.
    struct Stockee {
        qint64 id;
        qint64 valeurs;
        qint64 cover;
        qint64 backdrop;
        qint64 plot;
        bool vue = false;
        // A series an earlier grouping pass moved onto the dated work of its
        // words: those words and that year; empty words otherwise.
        QString mots;
        qint64 annee = 0;
    };
    bool inchangee(const Stockee &stockee, const Parametres &ligne) const;
    // The years of the dated works of each words once this list is written:
    // the panel's series and the other sources' stored ones.
    void lireLesOeuvresDatees();
    QString libelle() const { return QStringLiteral("series source ") + QString::number(sourceId_); }

    TorvDb &db_;
    qint64 sourceId_;
    const EntreesDuPanel &series_;
    bool enPlace_;
    // The table has the search and saga columns.
    bool derivees_ = false;
    qint64 avant_;
    std::function<void()> surConfirmation_;
    std::optional<Instruction> insertion_;
    // In place: the source's series by identifier, and the identifiers the
    // list added.
    QHash<QString, Stockee> stockees_;
    QSet<QString> nouvelles_;
    QHash<QString, QSet<qint64>> anneesDatees_;
    qint64 sautees_ = 0;
    qsizetype position_ = 0;
    bool derniereAChange_ = false;
};

// The search and saga columns go in with the row when the table has them.
QString colonnesSeries(bool derivees)
{
    return QStringLiteral("INSERT INTO series(source_id, series_id, name, clean_name, group_key, version_label, year, "
                          "cover, backdrop, cat_id, rating, added_ts, plot")
           + (derivees ? QStringLiteral(", name_fold, saga_key) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                       : QStringLiteral(") VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
}

// On a known series the panel's values win, except an absent cover, backdrop
// or plot, which keeps the stored one; an unchanged series is not written.
// The search and saga columns follow the names they are worked out from.
QString miseAJourSeries(bool derivees)
{
    return QStringLiteral(
               " ON CONFLICT(source_id, series_id) DO UPDATE SET name = excluded.name, clean_name = excluded.clean_name, "
               "group_key = excluded.group_key, version_label = excluded.version_label, year = excluded.year, "
               "cover = COALESCE(excluded.cover, series.cover), backdrop = COALESCE(excluded.backdrop, series.backdrop), "
               "cat_id = excluded.cat_id, rating = excluded.rating, added_ts = excluded.added_ts, "
               "plot = COALESCE(excluded.plot, series.plot) ")
           + (derivees ? QStringLiteral(", name_fold = excluded.name_fold, saga_key = excluded.saga_key ") : QString())
           + QStringLiteral(
               "WHERE series.name IS NOT excluded.name OR series.clean_name IS NOT excluded.clean_name "
               "OR series.group_key IS NOT excluded.group_key OR series.version_label IS NOT excluded.version_label "
               "OR series.year IS NOT excluded.year OR series.cover IS NOT COALESCE(excluded.cover, series.cover) "
               "OR series.backdrop IS NOT COALESCE(excluded.backdrop, series.backdrop) "
               "OR series.cat_id IS NOT excluded.cat_id "
               "OR series.rating IS NOT excluded.rating OR series.added_ts IS NOT excluded.added_ts "
               "OR series.plot IS NOT COALESCE(excluded.plot, series.plot)");
}

qint64 compterSeries(Connexion &connexion, qint64 sourceId)
{
    return connexion.valeur(QStringLiteral("SELECT COUNT(*) FROM series WHERE source_id = ?;"), {sourceId})->entier();
}

std::unique_ptr<EcritureSeries> EcritureSeries::ouvrir(TorvDb &db, qint64 sourceId, const EntreesDuPanel &series,
                                                       bool enPlace, const std::function<void()> &surConfirmation)
{
    Connexion &c = db.connexion();
    const qint64 avant = compterSeries(c, sourceId);
    std::unique_ptr<EcritureSeries> e(new EcritureSeries(db, sourceId, series, enPlace, avant, surConfirmation));
    e->derivees_ = aLesColonnes(c, QStringLiteral("series"), {u"name_fold", u"saga_key"});
    if (enPlace) {
        try {
            e->insertion_.emplace(c.preparer(colonnesSeries(e->derivees_) + miseAJourSeries(e->derivees_) + u';'));
        } catch (const ErreurSql &erreur) {
            torvJournal(QStringLiteral("import: ON CONFLICT refuse (") + texteDeLErreur(erreur)
                        + QStringLiteral(") - repli effacer/reinserer"));
            if (!effacementAutorise(db, avant, e->libelle(), series.size(), surConfirmation)) {
                torvJournal(QStringLiteral("import: repli effacer/reinserer REFUSE - les ") + QString::number(avant)
                            + QStringLiteral(" series de la source ") + QString::number(sourceId)
                            + QStringLiteral(" sont gardees en l etat, aucune n a ete ecrite"));
                return nullptr;
            }
            c.executer(QStringLiteral("DELETE FROM series WHERE source_id = ?;"), {sourceId});
            e->enPlace_ = false;
        }
    }
    if (!e->insertion_)
        e->insertion_.emplace(c.preparer(colonnesSeries(e->derivees_) + u';'));
    if (e->enPlace_)
        e->lireStockees();
    return e;
}

void EcritureSeries::lireStockees()
{
    // Columns as `inchangee` splits the values it binds.
    Instruction lecture = db_.connexion().preparer(
        QStringLiteral("SELECT id, series_id, name, clean_name, group_key, version_label, year, cat_id, rating, "
                       "added_ts, cover, backdrop, plot FROM series WHERE source_id = ?;"));
    lecture.lier(1, sourceId_);
    stockees_.reserve(avant_);
    sqlite3_stmt *stmt = lecture.brut();
    bool adoptees = false;
    while (lecture.pas()) {
        const QString seriesId = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)),
                                                   sqlite3_column_bytes(stmt, 1));
        const qint64 valeurs = empreinteLue(lecture, 2, 5) ^ std::rotl(quint64(empreinteLue(lecture, 7, 3)), 1);
        Stockee stockee{sqlite3_column_int64(stmt, 0), valeurs, empreinteLue(lecture, 10, 1),
                        empreinteLue(lecture, 11, 1), empreinteLue(lecture, 12, 1)};
        if (sqlite3_column_type(stmt, 6) == SQLITE_INTEGER && sqlite3_column_type(stmt, 4) == SQLITE_TEXT) {
            const qint64 annee = sqlite3_column_int64(stmt, 6);
            const QString cle = lecture.colonne(4).texte();
            const QString suffixe = u' ' + QString::number(annee);
            if (cle.endsWith(suffixe) && motsDeLaCleDatee(cle)) {
                stockee.mots = cle.chopped(suffixe.size());
                stockee.annee = annee;
                adoptees = true;
            }
        }
        stockees_.insert(seriesId, std::move(stockee));
    }
    if (adoptees)
        lireLesOeuvresDatees();
}

void EcritureSeries::lireLesOeuvresDatees()
{
    for (const EntreeDuPanel entree : series_) {
        const std::optional<QString> nom = XtreamClient::asStr(entree.value(kNom));
        if (!nom || !XtreamClient::asStr(entree.value(QStringLiteral("series_id"))))
            continue;
        const NormalizedTitle titre = MemoireDesTitres::instance().titre(*nom);
        if (titre.year)
            if (const std::optional<QString> mots = motsDeLaCleDatee(titre.groupKey))
                anneesDatees_[*mots].insert(*titre.year);
    }
    Instruction autres = db_.connexion().preparer(
        QStringLiteral("SELECT group_key, year FROM series WHERE source_id <> ? AND year IS NOT NULL;"));
    autres.lier(1, sourceId_);
    while (autres.pas())
        if (const std::optional<QString> mots = motsDeLaCleDatee(autres.colonne(0).texteOuRien().value_or(QString())))
            anneesDatees_[*mots].insert(autres.colonne(1).entier());
}

void EcritureSeries::avancerLaSequence()
{
    avancerLaSequenceDesSeries(db_.connexion(), sautees_);
    sautees_ = 0;
}

// True when the upsert of `ligne` (values in the insert's column order) would
// leave the stored series as it is. A series listed twice is compared the
// first time only: its row may have moved since it was read.
bool EcritureSeries::inchangee(const Stockee &stockee, const Parametres &ligne) const
{
    const auto valeur = [&ligne](int k) { return std::span<const ValeurSql>(&ligne[k], 1); };
    const auto gardee = [&](int k, qint64 empreinte) {
        return ligne[k].estNul() || empreinteDesValeurs(valeur(k)) == empreinte;
    };
    const auto empreinte = [](const Parametres &l) {
        return qint64(quint64(empreinteDesValeurs(std::span<const ValeurSql>(&l[2], 5)))
                      ^ std::rotl(quint64(empreinteDesValeurs(std::span<const ValeurSql>(&l[9], 3))), 1));
    };
    if (!(gardee(7, stockee.cover) && gardee(8, stockee.backdrop) && gardee(12, stockee.plot)))
        return false;
    if (empreinte(ligne) == stockee.valeurs)
        return true;
    // Moved by an earlier grouping pass onto the dated work of its words: left
    // there while that work is still the only dated one of those words.
    if (stockee.mots.isEmpty() || !ligne[6].estNul() || ligne[4].type() != ValeurSql::Type::Texte
        || ligne[4].texte() != stockee.mots)
        return false;
    const auto annees = anneesDatees_.constFind(stockee.mots);
    if (annees == anneesDatees_.cend() || *annees != QSet<qint64>{stockee.annee})
        return false;
    Parametres adoptee = ligne;
    adoptee[4] = QString(stockee.mots + u' ' + QString::number(stockee.annee));
    adoptee[6] = stockee.annee;
    return empreinte(adoptee) == stockee.valeurs;
}

bool EcritureSeries::ecrireUne()
{
    while (position_ < series_.size()) {
        const EntreeDuPanel entree = series_.at(position_++);
        const std::optional<QString> seriesId = XtreamClient::asStr(entree.value(QStringLiteral("series_id")));
        const std::optional<QString> nom = XtreamClient::asStr(entree.value(kNom));
        if (!seriesId || !nom)
            continue;
        const NormalizedTitle titre = MemoireDesTitres::instance().titre(*nom);
        QJsonValue fond = entree.value(QStringLiteral("backdrop_path"));
        if (fond.isArray()) {
            const QJsonArray images = fond.toArray();
            fond = images.isEmpty() ? QJsonValue() : images.first();
        }
        Parametres ligne{sourceId_, *seriesId, *nom, titre.cleanName, titre.groupKey, titre.versionLabel,
                titre.year ? ValeurSql(*titre.year) : ValeurSql(), texte(entree, QStringLiteral("cover")),
                ValeurSql(XtreamClient::asStr(fond)), texte(entree, QStringLiteral("category_id")),
                ValeurSql(rating5(entree)), entier(entree, QStringLiteral("last_modified")),
                texte(entree, QStringLiteral("plot"))};
        if (derivees_)
            ligne.insert(ligne.end(), {plieDeTitre(titre.cleanName, *nom), sagaDeTitre(titre.cleanName)});
        if (enPlace_) {
            const auto stockee = stockees_.find(*seriesId);
            if (stockee == stockees_.end()) {
                nouvelles_.insert(*seriesId);
            } else {
                const bool premiereFois = !stockee->vue;
                stockee->vue = true;
                if (premiereFois && inchangee(*stockee, ligne)) {
                    ++sautees_;
                    derniereAChange_ = false;
                    return true;
                }
            }
        }
        insertion_->executer(ligne);
        derniereAChange_ = db_.connexion().changements() > 0;
        return true;
    }
    return false;
}

qint64 EcritureSeries::supprimerSeriesAbsentes()
{
    Connexion &c = db_.connexion();
    qint64 vues = nouvelles_.size();
    std::vector<qint64> absentes;
    for (const Stockee &s : std::as_const(stockees_)) {
        if (s.vue)
            ++vues;
        else
            absentes.push_back(s.id);
    }
    if (!effacementAutorise(db_, avant_, libelle(), vues, surConfirmation_))
        return 0;
    qint64 supprimees = 0;
    if (!absentes.empty()) {
        std::sort(absentes.begin(), absentes.end());
        Instruction suppression = c.preparer(QStringLiteral("DELETE FROM series WHERE id = ?;"));
        for (const qint64 id : absentes) {
            suppression.executer({id});
            supprimees += c.changements();
        }
    }
    torvJournal(QStringLiteral("import: series en place - ") + QString::number(vues) + QStringLiteral(" recues, ")
                + QString::number(avant_) + QStringLiteral(" avant, ") + QString::number(compterSeries(c, sourceId_))
                + QStringLiteral(" apres"));
    return supprimees;
}

qint64 EcritureSeries::clore()
{
    insertion_.reset();
    if (!enPlace_)
        return 0;
    avancerLaSequence();
    // Changed rows marked the catalogue as they were written; deletions
    // mark it here, as does a first write in place (the counter then starts),
    // and a list that moved nothing leaves it as it was.
    const qint64 supprimees = supprimerSeriesAbsentes();
    if (supprimees > 0
        || !db_.connexion().valeur(QStringLiteral("SELECT 1 FROM kv WHERE key = 'catalogue.epoque';")).has_value())
        MemoireCatalogue::marquerEcritureEnPlace(db_.connexion());
    return supprimees;
}

} // namespace

qint64 ecrireSeriesXtreamEnRespirant(TorvDb &db, qint64 sourceId, const EntreesDuPanel &series, bool enPlace,
                                     RespirationVerrou &respiration, const std::function<void()> &surConfirmation)
{
    const qint64 avant = compterSeries(db.connexion(), sourceId);
    std::unique_ptr<EcritureSeries> ecriture = EcritureSeries::ouvrir(db, sourceId, series, enPlace, surConfirmation);
    if (!ecriture)
        return 0;
    // The fallback rewrite deleted every series of the source first.
    qint64 ecrites = ecriture->enPlace() ? 0 : avant;
    std::optional<int> respirationMarquee;
    while (ecriture->ecrireUne()) {
        if (ecriture->derniereAChange())
            ++ecrites;
        if (ecriture->enPlace() && ecriture->derniereAChange() && respirationMarquee != respiration.respirations()) {
            MemoireCatalogue::marquerEcritureEnPlace(db.connexion());
            respirationMarquee = respiration.respirations();
        }
        respiration.peutSouffler();
    }
    return ecrites + ecriture->clore();
}

} // namespace quelso
