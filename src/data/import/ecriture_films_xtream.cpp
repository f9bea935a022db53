#include "data/import/ecriture_films_xtream.h"

#include "core/journal.h"
#include "core/sql.h"
#include "data/etiquettes.h"
#include "data/import/lecture_xtream.h"
#include "data/import/memoire_des_entrees.h"
#include "data/import/xtream_client.h"
#include "data/projection/memoire_catalogue.h"
#include "data/renormalize.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace quelso {

const std::vector<const ColonneDuCatalogue *> &colonnesDesFilms()
{
    static const std::vector<const ColonneDuCatalogue *> colonnes =
        tableDesFilms().avecLesRoles({RoleDeColonne::entree, RoleDeColonne::entreeGardee});
    static const std::vector<const ColonneDuCatalogue *> lues = [] {
        std::vector<const ColonneDuCatalogue *> l;
        for (const ColonneDuCatalogue *c : colonnes)
            if (c->xtream != LectureXtream::aucune)
                l.push_back(c);
        return l;
    }();
    return lues;
}

namespace {

const QString kNom = QStringLiteral("name");

int placeDe(QStringView colonne)
{
    const std::vector<const ColonneDuCatalogue *> &colonnes = colonnesDesFilms();
    for (std::size_t k = 0; k < colonnes.size(); ++k)
        if (colonnes[k]->nom == colonne)
            return int(k);
    throw ErreurEtat(QStringLiteral("colonne de film inconnue : ") + colonne.toString());
}

// The compared columns, as a select list.
QString listeDesValeurs()
{
    QStringList noms;
    for (const ColonneDuCatalogue *c : colonnesDesFilms())
        noms << c->nom.toString();
    return noms.join(QStringLiteral(", "));
}

// The places of the columns the adoptions read.
const int kPlaceCle = placeDe(u"group_key");
const int kPlaceAnnee = placeDe(u"year");
const int kPlaceNomPropre = placeDe(u"clean_name");
const int kPlaceNom = placeDe(u"name");
const int kPlaceAjout = placeDe(u"added_ts");

} // namespace

const ValeurSql &FilmDuPanel::valeur(QStringView colonne) const { return valeurs.at(std::size_t(placeDe(colonne))); }

ValeurSql &FilmDuPanel::valeur(QStringView colonne) { return valeurs.at(std::size_t(placeDe(colonne))); }

std::optional<FilmDuPanel> filmDuPanel(const EntreeDuPanel &entree, const NormalizedTitle *deja)
{
    std::optional<QString> streamId = XtreamClient::asStr(entree.value(QStringLiteral("stream_id")));
    std::optional<QString> nom = XtreamClient::asStr(entree.value(kNom));
    if (!streamId || !nom)
        return std::nullopt;
    const NormalizedTitle titre = deja ? *deja : normalizeTitle(*nom);
    FilmDuPanel film;
    film.streamId = std::move(*streamId);
    const std::vector<const ColonneDuCatalogue *> &colonnes = colonnesDesFilms();
    film.valeurs.reserve(colonnes.size());
    for (const ColonneDuCatalogue *c : colonnes)
        film.valeurs.push_back(lireXtream(*c, entree, *nom, titre));
    return film;
}

qint64 empreinteFilm(std::span<const ValeurSql> valeurs) { return empreinteDesValeurs(valeurs); }

namespace {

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
    Instruction stockee =
        connexion.preparer(QStringLiteral("SELECT ") + listeDesValeurs() + QStringLiteral(" FROM vod WHERE id = ?;"));
    Instruction cle = connexion.preparer(QStringLiteral("SELECT group_key FROM vod WHERE id = ?;"));
    for (std::size_t k = 0; k < plan.miseAJour.size(); ++k) {
        const PlanFilms::MiseAJour &m = plan.miseAJour[k];
        std::optional<FilmDuPanel> film = filmDuPanel(films.at(m.position));
        stockee.reinitialiser();
        stockee.lier(1, m.id);
        if (!film || !stockee.pas())
            continue;
        const ValeurSql gardee = stockee.colonne(kPlaceCle);
        const ValeurSql annee = stockee.colonne(kPlaceAnnee);
        std::vector<ValeurSql> &v = film->valeurs;
        ValeurSql &cleDuPanel = v[std::size_t(kPlaceCle)];
        ValeurSql &anneeDuPanel = v[std::size_t(kPlaceAnnee)];
        const ValeurSql brute = cleDuPanel;
        const bool forme = anneeDuPanel.estNul() && cleDuPanel.type() == ValeurSql::Type::Texte
                           && annee.type() == ValeurSql::Type::Entier && gardee.type() == ValeurSql::Type::Texte
                           && gardee.texte() == cleDuPanel.texte() + u' ' + QString::number(annee.entier());
        if (forme) {
            const QString mots = cleDuPanel.texte();
            cleDuPanel = gardee;
            anneeDuPanel = annee;
            if (empreinteFilm(v) == empreinteLue(stockee, 0, int(v.size()))) {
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
            toucher(film->valeurs[std::size_t(kPlaceCle)]);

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
// cleaning them a second time. Alone in the catalogue, the films are grouped
// here as the grouping pass would group them once written, and, with no
// first sight stored for the source, every date is the pass's.
void preparerLesAjoutsNeufs(Connexion &connexion, qint64 sourceId, const EntreesDuPanel &films, PlanFilms &plan)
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

    plan.regroupes = connexion.valeur(QStringLiteral("SELECT EXISTS (SELECT 1 FROM vod);"))->entier() == 0;
    if (plan.regroupes) {
        AdoptionsDesLignes regroupement;
        for (std::size_t i = 0; i < lignes.size(); ++i)
            if (lignes[i].film)
                regroupement.noter(plan.titres[i].groupKey, plan.titres[i].year);
        plan.adoptions = regroupement.adoptions();
        QHash<QString, const AdoptionPrevue *> parCle;
        for (const AdoptionPrevue &a : plan.adoptions)
            parCle.insert(a.sansAnnee, &a);
        plan.adoptes.assign(lignes.size(), false);
        for (std::size_t i = 0; i < lignes.size(); ++i) {
            NormalizedTitle &titre = plan.titres[i];
            if (!lignes[i].film || titre.year)
                continue;
            if (const AdoptionPrevue *a = parCle.value(titre.groupKey)) {
                titre.groupKey = a->datee;
                titre.year = int(a->annee);
                plan.adoptes[i] = true;
            }
        }
    }
    if (plan.regroupes && !premieresVuesStockees(connexion, sourceId, QStringLiteral("vod"))) {
        std::vector<LigneADater> aDater;
        aDater.reserve(lignes.size());
        for (std::size_t i = 0; i < lignes.size(); ++i)
            if (lignes[i].film)
                aDater.push_back({lignes[i].flux, plan.titres[i].groupKey, lignes[i].ajout});
        NouveauteDuRemplissage nouveaute = nouveauteDuRemplissage(aDater, maintenantEnS());
        plan.datesDOeuvre.assign(lignes.size(), std::nullopt);
        std::size_t k = 0;
        for (std::size_t i = 0; i < lignes.size(); ++i)
            if (lignes[i].film)
                plan.datesDOeuvre[i] = nouveaute.dates[k++];
        nouveaute.dates = {};
        plan.nouveaute = std::move(nouveaute);
        return;
    }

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

namespace {

// A stream identifier as the films are keyed by: its number, else its text.
struct CleDeFlux {
    std::optional<qint64> numero;
    QString texte;
    bool operator==(const CleDeFlux &) const = default;
};

CleDeFlux cleDeFlux(const QString &flux)
{
    if (const std::optional<qint64> numero = fluxNumerique(flux.utf16(), flux.size()))
        return {numero, {}};
    return {std::nullopt, flux};
}

// The stream identifier of the statement's column `k`, as the films are
// keyed by.
CleDeFlux cleDeFluxLue(const Instruction &lecture, int k)
{
    sqlite3_stmt *stmt = lecture.brut();
    if (sqlite3_column_type(stmt, k) == SQLITE_TEXT) {
        const auto *octets = reinterpret_cast<const char *>(sqlite3_column_text(stmt, k));
        const int taille = sqlite3_column_bytes(stmt, k);
        CleDeFlux cle;
        cle.numero = fluxNumerique(octets, taille);
        if (!cle.numero)
            cle.texte = QString::fromUtf8(octets, taille);
        return cle;
    }
    const ValeurSql flux = lecture.colonne(k);
    return cleDeFlux(flux.estNul() ? QString() : QString::number(flux.entierOuRien().value_or(0)));
}

// The plan when the source's rows are those of the entries the last import
// kept: the entries the memory knows are unchanged; only the stored rows of
// the others are read, and only the other entries cleaned. Nothing when the
// memory and the stored rows disagree.
std::optional<PlanFilms> planifierParLaMemoire(Connexion &connexion, qint64 sourceId, const EntreesDuPanel &films,
                                               MemoireDesEntrees &memoire)
{
    const Chrono chrono;
    const std::optional<ValeurSql> stockes =
        connexion.valeur(QStringLiteral("SELECT COUNT(*) FROM vod WHERE source_id = ?;"), {sourceId});
    if (!stockes || stockes->entier() != qint64(memoire.size()))
        return std::nullopt;
    PlanFilms plan;
    plan.colonnes = colonnesEcrites(connexion, tableDesFilms(), Lecteur::xtream);
    plan.parLaMemoire = true;
    const quint64 noms = empreinteDesNoms(films);
    plan.cles.resize(std::size_t(films.size()));
    plan.ids.assign(std::size_t(films.size()), -1);
    // Every entry's bytes are digested, side by side; the rows are then taken
    // in the list's order.
    enTranches(plan.cles.size(), [&](std::size_t debut, std::size_t fin) {
        for (std::size_t k = debut; k < fin; ++k)
            plan.cles[k] = cleDEntree(films.at(qsizetype(k)), noms);
    });
    std::vector<qsizetype> autres;
    for (qsizetype position = 0; position < films.size(); ++position) {
        const CleDEntree &cle = plan.cles[std::size_t(position)];
        if (const std::optional<qint64> id = memoire.prendre(cle)) {
            plan.ids[std::size_t(position)] = *id;
            ++plan.inchanges;
        } else {
            autres.push_back(position);
        }
    }
    // The rows of the entries that changed or went, by stream in id order.
    struct Reste {
        qint64 id;
        qint64 empreinte;
        bool pris = false;
    };
    std::vector<Reste> restes;
    QHash<qint64, std::vector<std::size_t>> parNumero;
    QHash<QString, std::vector<std::size_t>> parTexte;
    {
        const int valeurs = int(colonnesDesFilms().size());
        Instruction lecture = connexion.preparer(QStringLiteral("SELECT stream_id, ") + listeDesValeurs()
                                                 + QStringLiteral(" FROM vod WHERE id = ? AND source_id = ?;"));
        for (const qint64 id : memoire.restes()) {
            lecture.reinitialiser();
            lecture.lier({id, sourceId});
            if (!lecture.pas())
                return std::nullopt;
            const CleDeFlux flux = cleDeFluxLue(lecture, 0);
            (flux.numero ? parNumero[*flux.numero] : parTexte[flux.texte]).push_back(restes.size());
            restes.push_back(Reste{id, empreinteLue(lecture, 1, valeurs)});
        }
    }
    plan.relus = qint64(restes.size());
    for (const qsizetype position : autres) {
        const std::optional<FilmDuPanel> film = filmDuPanel(films.at(position));
        if (!film)
            continue;
        ++plan.nettoyes;
        const CleDeFlux cle = cleDeFlux(film->streamId);
        const std::vector<std::size_t> *duFlux = nullptr;
        if (cle.numero) {
            const auto it = parNumero.constFind(*cle.numero);
            duFlux = it == parNumero.cend() ? nullptr : &*it;
        } else {
            const auto it = parTexte.constFind(cle.texte);
            duFlux = it == parTexte.cend() ? nullptr : &*it;
        }
        Reste *s = nullptr;
        if (duFlux)
            for (const std::size_t k : *duFlux)
                if (!restes[k].pris) {
                    s = &restes[k];
                    break;
                }
        if (!s) {
            plan.ajouts.push_back(position);
            plan.ids[std::size_t(position)] = 0;
            continue;
        }
        s->pris = true;
        plan.ids[std::size_t(position)] = s->id;
        if (s->empreinte == empreinteFilm(film->valeurs))
            ++plan.inchanges;
        else
            plan.miseAJour.push_back({s->id, position});
    }
    for (const Reste &reste : restes)
        if (!reste.pris)
            plan.retraits.push_back(reste.id);
    plan.planMs = chrono.ecouleMs();
    return plan;
}

} // namespace

PlanFilms planifierFilmsXtream(Connexion &connexion, qint64 sourceId, const EntreesDuPanel &films,
                               std::optional<MemoireDesEntrees> memoire)
{
    if (memoire)
        if (std::optional<PlanFilms> plan = planifierParLaMemoire(connexion, sourceId, films, *memoire))
            return std::move(*plan);
    const Chrono chrono;
    PlanFilms plan;
    plan.colonnes = colonnesEcrites(connexion, tableDesFilms(), Lecteur::xtream);
    const int valeurs = int(colonnesDesFilms().size());
    plan.cles.resize(std::size_t(films.size()));
    plan.ids.assign(std::size_t(films.size()), -1);

    using Cle = CleDeFlux;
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
        Instruction lecture = connexion.preparer(QStringLiteral("SELECT id, stream_id, ") + listeDesValeurs()
                                                 + QStringLiteral(" FROM vod WHERE +source_id = ? ORDER BY id;"));
        lecture.lier(1, sourceId);
        sqlite3_stmt *stmt = lecture.brut();
        while (lecture.pas()) {
            Cle cle = cleDeFluxLue(lecture, 1);
            lus.push_back({{sqlite3_column_int64(stmt, 0), empreinteLue(lecture, 2, valeurs)}, std::move(cle)});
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
    MemoireDesFilms &connus = MemoireDesFilms::instance();
    connus.pourLesEtiquettes(etiquettes, films.size());
    const quint64 noms = empreinteDesNoms(films);

    for (qsizetype position = 0; position < films.size(); ++position) {
        const EntreeDuPanel entree = films.at(position);
        // A known entry is a film, whose stream number the memory holds.
        const CleDEntree cleBrute = cleDEntree(entree, noms);
        plan.cles[std::size_t(position)] = cleBrute;
        std::optional<FilmConnu> connu = connus.trouver(cleBrute, etiquettes);
        Cle cle;
        if (connu && connu->numero) {
            cle.numero = connu->numero;
        } else {
            const std::optional<QString> streamId = XtreamClient::asStr(entree.value(QStringLiteral("stream_id")));
            if (!streamId || !XtreamClient::asStr(entree.value(kNom)))
                continue;
            cle = cleDeFlux(*streamId);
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
            plan.ids[std::size_t(position)] = 0;
            continue;
        }
        plan.ids[std::size_t(position)] = s->id;
        if (!connu) {
            connu = filmConnu(*filmDuPanel(entree));
            connus.retenir(cleBrute, *connu, etiquettes);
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
    if (lus.empty() && plan.colonnes.nouveaute)
        preparerLesAjoutsNeufs(connexion, sourceId, films, plan);
    plan.planMs = chrono.ecouleMs();
    return plan;
}

namespace {

// A film of the list made ready for its write: cleaned, with its derived
// columns worked out.
struct FilmPret {
    FilmDuPanel film;
    std::vector<ValeurSql> derivees;
};

// Makes the films at `positions` ready ahead of the writer, on a few threads
// of its own, by chunks taken in order and never far ahead of the writer:
// the writer's holds of the lock go to writing rather than to cleaning
// titles. Each thread cleans under the writer's learned labels. A list of
// one chunk is made ready on the writer's thread.
class PreparationDesFilms {
public:
    // `titres`, when not empty, holds the names of `positions` already
    // cleaned, and `adoptes` those of them moved onto their dated work.
    PreparationDesFilms(const EntreesDuPanel &films, std::vector<qsizetype> positions, const ColonnesEcrites &colonnes,
                        const std::vector<NormalizedTitle> *titres = nullptr,
                        const std::vector<bool> *adoptes = nullptr)
        : films_(films), positions_(std::move(positions)), colonnes_(colonnes), titres_(titres), adoptes_(adoptes),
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
            // A film moved onto its dated work does not hold its entry's own
            // values: the memory of cleaned entries would take the move for
            // what the panel says, and a later import would keep it unasked.
            if (!adoptes_ || i >= adoptes_->size() || !(*adoptes_)[i])
                retenirFilm(entree, noms_, *film);
            FilmPret pret{std::move(*film), {}};
            const std::vector<ValeurSql> &v = pret.film.valeurs;
            ajouterDerivees(colonnes_, v[std::size_t(kPlaceNom)].texte(), v[std::size_t(kPlaceNomPropre)].texte(),
                            pret.derivees);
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
    const ColonnesEcrites &colonnes_;
    const std::vector<NormalizedTitle> *titres_;
    const std::vector<bool> *adoptes_;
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

qint64 appliquerPlanFilms(Connexion &connexion, qint64 sourceId, PlanFilms &plan, const EntreesDuPanel &films,
                          RespirationVerrou &respiration)
{
    // The derived columns go in with the row, worked out as the search pass
    // would: that pass then finds nothing of this import to rewrite.
    const ColonnesEcrites &ecrites = plan.colonnes;
    QStringList affectations;
    for (const QString &nom : ecrites.nomsDesValeurs() + ecrites.nomsDesDerivees())
        affectations << nom + QStringLiteral(" = ?");
    Instruction miseAJour = connexion.preparer(QStringLiteral("UPDATE vod SET ")
                                               + affectations.join(QStringLiteral(", "))
                                               + QStringLiteral(" WHERE id = ? AND source_id = ?;"));
    // A new film gets its raw novelty date with the row: the step's closing
    // update then finds nothing left to date, instead of rewriting every row
    // of a fresh catalogue in one long hold of the lock.
    QStringList colonnes = QStringList{QStringLiteral("source_id"), QStringLiteral("stream_id")}
                           + ecrites.nomsDesValeurs() + ecrites.nomsDesDerivees();
    if (ecrites.nouveaute)
        colonnes << QStringLiteral("work_added_ts");
    Instruction ajout = connexion.preparer(QStringLiteral("INSERT INTO vod(") + colonnes.join(QStringLiteral(", "))
                                           + QStringLiteral(") VALUES(")
                                           + QStringList(colonnes.size(), QStringLiteral("?")).join(QStringLiteral(", "))
                                           + QStringLiteral(");"));
    Instruction retrait = connexion.preparer(QStringLiteral("DELETE FROM vod WHERE id = ? AND source_id = ?;"));

    const auto inserer = [&](const FilmPret &pret, const std::optional<qint64> &dateDOeuvre) {
        Parametres p{sourceId, pret.film.streamId};
        p.insert(p.end(), pret.film.valeurs.begin(), pret.film.valeurs.end());
        p.insert(p.end(), pret.derivees.begin(), pret.derivees.end());
        if (ecrites.nouveaute)
            p.push_back(dateDOeuvre ? ValeurSql(*dateDOeuvre) : pret.film.valeurs[std::size_t(kPlaceAjout)]);
        ajout.executer(p);
    };
    const auto mettreAJour = [&](const FilmPret &pret, qint64 id) {
        Parametres p(pret.film.valeurs.begin(), pret.film.valeurs.end());
        p.insert(p.end(), pret.derivees.begin(), pret.derivees.end());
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
        PreparationDesFilms prets(films, std::move(positions), plan.colonnes);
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
                plan.ids[std::size_t(m.position)] = connexion.dernierIdInsere();
                ++ajoutes;
            } else {
                ++misAJour;
            }
            respiration.peutSouffler();
        }
    }
    {
        PreparationDesFilms prets(films, plan.ajouts, plan.colonnes, &plan.titres, &plan.adoptes);
        for (std::size_t k = 0; k < plan.ajouts.size(); ++k) {
            if (!prets.pret())
                respiration.attendreHorsDuVerrou([&prets] { prets.attendre(); });
            if (const std::optional<FilmPret> pret = prets.suivant()) {
                inserer(*pret, k < plan.datesDOeuvre.size() ? plan.datesDOeuvre[k] : std::nullopt);
                plan.ids[std::size_t(plan.ajouts[k])] = connexion.dernierIdInsere();
                ++ajoutes;
            }
            respiration.peutSouffler();
        }
    }
    if (plan.nouveaute)
        ecrirePremieresVues(connexion, sourceId, QStringLiteral("vod"), *plan.nouveaute, respiration);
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
                                             : QString())
                + (plan.parLaMemoire ? QStringLiteral(" - par la memoire des entrees : ") + QString::number(plan.relus)
                                           + QStringLiteral(" relus, ") + QString::number(plan.nettoyes)
                                           + QStringLiteral(" nettoyes")
                                     : QString()));
    return misAJour + ajoutes + retires;
}

std::vector<EntreeEcrite> entreesEcrites(const PlanFilms &plan)
{
    std::vector<EntreeEcrite> entrees;
    entrees.reserve(plan.ids.size());
    for (std::size_t k = 0; k < plan.ids.size() && k < plan.cles.size(); ++k)
        if (plan.ids[k] > 0)
            entrees.push_back({plan.cles[k], plan.ids[k]});
    return entrees;
}

} // namespace quelso
