#include "data/import/ecriture_series_xtream.h"

#include "core/db.h"
#include "core/journal.h"
#include "core/sql.h"
#include "data/etiquettes.h"
#include "data/import/etape_import.h"
#include "data/import/lecture_xtream.h"
#include "data/import/memoire_des_entrees.h"
#include "data/import/xtream_client.h"
#include "data/naming.h"
#include "data/projection/memoire_catalogue.h"
#include "data/renormalize.h"

#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <mutex>
#include <span>

namespace quelso {

namespace {

const QString kNomDeLaSerie = QStringLiteral("name");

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

} // namespace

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

void nettoyerLesTitresDesSeries(const EntreesDuPanel &series, const MemoireDesEntrees *memoire)
{
    const quint64 noms = memoire ? empreinteDesNoms(series) : 0;
    for (const EntreeDuPanel entree : series) {
        if (memoire && memoire->connait(cleDEntree(entree, noms)))
            continue;
        if (const std::optional<QString> nom = XtreamClient::asStr(entree.value(kNomDeLaSerie)))
            MemoireDesTitres::instance().titre(*nom);
    }
}

std::vector<AdoptionPrevue> adoptionsDesSeries(const EntreesDuPanel &series)
{
    AdoptionsDesLignes regroupement;
    for (const EntreeDuPanel entree : series) {
        const std::optional<QString> nom = XtreamClient::asStr(entree.value(kNomDeLaSerie));
        if (!nom || !XtreamClient::asStr(entree.value(QStringLiteral("series_id"))))
            continue;
        const NormalizedTitle titre = MemoireDesTitres::instance().titre(*nom);
        regroupement.noter(titre.groupKey, titre.year);
    }
    return regroupement.adoptions();
}

qint64 seriesEcrivables(const EntreesDuPanel &series)
{
    qint64 n = 0;
    for (const EntreeDuPanel entree : series)
        if (XtreamClient::asStr(entree.value(QStringLiteral("series_id"))) && XtreamClient::asStr(entree.value(kNomDeLaSerie)))
            ++n;
    return n;
}

namespace {

// The series table's columns a panel entry fills, in table order: those the
// upsert always takes, then those it keeps when the panel has none.
struct ColonnesDesSeries {
    std::vector<const ColonneDuCatalogue *> prises;
    std::vector<const ColonneDuCatalogue *> gardees;
    // Both, in table order: the order of the statements' values.
    std::vector<const ColonneDuCatalogue *> toutes;
    int placeCle = -1;   // group_key among `toutes`
    int placeAnnee = -1; // year among `toutes`
};

const ColonnesDesSeries &colonnesDesSeries()
{
    static const ColonnesDesSeries c = [] {
        ColonnesDesSeries c;
        for (const ColonneDuCatalogue *col :
             tableDesSeries().avecLesRoles({RoleDeColonne::entree, RoleDeColonne::entreeGardee})) {
            if (col->xtream == LectureXtream::aucune)
                continue;
            if (col->nom == u"group_key")
                c.placeCle = int(c.toutes.size());
            if (col->nom == u"year")
                c.placeAnnee = int(c.toutes.size());
            c.toutes.push_back(col);
            (col->role == RoleDeColonne::entreeGardee ? c.gardees : c.prises).push_back(col);
        }
        return c;
    }();
    return c;
}

// The names of `colonnes`, in their order.
QStringList nomsDesColonnes(const std::vector<const ColonneDuCatalogue *> &colonnes)
{
    QStringList noms;
    for (const ColonneDuCatalogue *c : colonnes)
        noms << c->nom.toString();
    return noms;
}

// The statement reading `colonnes` of the source's series, after their id and
// series id.
QString lectureDesSeries(const std::vector<const ColonneDuCatalogue *> &colonnes)
{
    return QStringLiteral("SELECT id, series_id, ") + nomsDesColonnes(colonnes).join(QStringLiteral(", "))
           + QStringLiteral(" FROM series WHERE source_id = ?;");
}

// The series writer of one import step.
class EcritureSeries {
public:
    // Nothing when no series may be written (the fallback rewrite was refused).
    // With the memory of the entries the last import wrote, their series are
    // known unchanged.
    static std::unique_ptr<EcritureSeries> ouvrir(TorvDb &db, qint64 sourceId, const EntreesDuPanel &series,
                                                  bool enPlace, const std::function<void()> &surConfirmation,
                                                  std::optional<MemoireDesEntrees> memoire,
                                                  const NouveauteDesSeries *nouveaute);
    // The entries with the rows written from them (in place only).
    const std::vector<EntreeEcrite> &ecrites() const { return ecrites_; }
    bool parLaMemoire() const { return memoire_.has_value(); }

    // The series of the yearless keys of `adoptions` (kept by the caller) are
    // written under their dated work.
    void adopter(const std::vector<AdoptionPrevue> &adoptions)
    {
        for (const AdoptionPrevue &a : adoptions)
            adoptions_.insert(a.sansAnnee, &a);
    }
    // Reads the source's series as they stand, for `ecrireUne` to skip the
    // ones the panel did not change (in place only; the writer reads them
    // with the lock free).
    void lireStockees();
    // Writes the next series of the list; false at its end.
    bool ecrireUne();
    bool enPlace() const { return enPlace_; }
    // The rows went in with their novelty dates.
    bool datees() const { return nouveaute_ != nullptr; }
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
    // The statements: the plain insert, and the upsert that writes a known
    // series only when a value changes.
    QString insertion() const;
    QString miseAJour() const;
    // The number of series deleted.
    qint64 supprimerSeriesAbsentes();

    // An upsert that meets its row still draws a number from the table's
    // sequence: the series skipped draw theirs here, so that the numbers of
    // later series are the same as if each had been upserted.
    void avancerLaSequence();

    // A stored series: the fingerprint of the values the upsert always
    // takes, and one of each it keeps when the panel has none; `vue` once
    // listed.
    struct Stockee {
        qint64 id;
        qint64 prises;
        std::vector<qint64> gardees;
        bool vue = false;
        // A series an earlier grouping pass moved onto the dated work of its
        // words: those words and that year; empty words otherwise.
        QString mots;
        qint64 annee = 0;
        // Read whole; otherwise only the values it keeps were read, and
        // `prises`, `mots` and `annee` are not known yet.
        bool entiere = true;
    };
    // The values of `stockee` from the statement's columns from `premiere`
    // on, in the order of `ColonnesDesSeries::toutes`; true when the series
    // was moved onto a dated work.
    static bool remplir(Stockee &stockee, const Instruction &lecture, int premiere);
    // Reads the whole row of a series read only for the values it keeps;
    // false when the row is gone.
    bool lireEntiere(Stockee &stockee);
    bool inchangee(const Stockee &stockee, const Parametres &ligne) const;
    // The fingerprint of the values the upsert always takes, of a row of
    // values in the order of `ColonnesDesSeries::toutes`.
    static qint64 empreinteDesPrises(std::span<const ValeurSql> valeurs);
    // The years of the dated works of each words once this list is written:
    // the panel's series and the other sources' stored ones.
    void lireLesOeuvresDatees();
    QString libelle() const { return QStringLiteral("series source ") + QString::number(sourceId_); }

    TorvDb &db_;
    qint64 sourceId_;
    const EntreesDuPanel &series_;
    bool enPlace_;
    ColonnesEcrites colonnes_;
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
    std::optional<MemoireDesEntrees> memoire_;
    quint64 noms_ = 0;
    // The key of each entry of the list, worked out while the stored series
    // are read (with a trusted memory only).
    std::vector<CleDEntree> cles_;
    std::optional<Instruction> lectureEntiere_;
    std::vector<EntreeEcrite> ecrites_;
    // The dated work each yearless key planned for adoption goes to.
    QHash<QString, const AdoptionPrevue *> adoptions_;
    // The novelty date each new series goes in with.
    const NouveauteDesSeries *nouveaute_ = nullptr;
};

// The values go in table order, the derived columns after them.
QString EcritureSeries::insertion() const
{
    QStringList noms{QStringLiteral("source_id"), QStringLiteral("series_id")};
    noms += nomsDesColonnes(colonnesDesSeries().toutes);
    noms += colonnes_.nomsDesDerivees();
    if (nouveaute_)
        noms << QStringLiteral("work_added_ts");
    return QStringLiteral("INSERT INTO series(") + noms.join(QStringLiteral(", ")) + QStringLiteral(") VALUES(")
           + QStringList(noms.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + u')';
}

// On a known series the panel's values win, except an absent value of a
// column it keeps (cover, backdrop, plot), which keeps the stored one; an
// unchanged series is not written. The derived columns follow the names they
// are worked out from.
QString EcritureSeries::miseAJour() const
{
    QStringList affectations;
    QStringList differences;
    for (const ColonneDuCatalogue *c : colonnesDesSeries().toutes) {
        const QString nom = c->nom.toString();
        const QString nouvelle = c->role == RoleDeColonne::entreeGardee
                                     ? QString(QStringLiteral("COALESCE(excluded.") + nom + QStringLiteral(", series.")
                                               + nom + u')')
                                     : QString(QStringLiteral("excluded.") + nom);
        affectations << nom + QStringLiteral(" = ") + nouvelle;
        differences << QStringLiteral("series.") + nom + QStringLiteral(" IS NOT ") + nouvelle;
    }
    for (const QString &nom : colonnes_.nomsDesDerivees())
        affectations << nom + QStringLiteral(" = excluded.") + nom;
    return QStringLiteral(" ON CONFLICT(source_id, series_id) DO UPDATE SET ") + affectations.join(QStringLiteral(", "))
           + QStringLiteral(" WHERE ") + differences.join(QStringLiteral(" OR "));
}

qint64 compterSeries(Connexion &connexion, qint64 sourceId)
{
    return connexion.valeur(QStringLiteral("SELECT COUNT(*) FROM series WHERE source_id = ?;"), {sourceId})->entier();
}

std::unique_ptr<EcritureSeries> EcritureSeries::ouvrir(TorvDb &db, qint64 sourceId, const EntreesDuPanel &series,
                                                       bool enPlace, const std::function<void()> &surConfirmation,
                                                       std::optional<MemoireDesEntrees> memoire,
                                                       const NouveauteDesSeries *nouveaute)
{
    Connexion &c = db.connexion();
    const qint64 avant = compterSeries(c, sourceId);
    std::unique_ptr<EcritureSeries> e(new EcritureSeries(db, sourceId, series, enPlace, avant, surConfirmation));
    e->noms_ = empreinteDesNoms(series);
    // Trusted only while it holds one entry per stored series.
    if (enPlace && memoire && qint64(memoire->size()) == avant)
        e->memoire_ = std::move(memoire);
    e->colonnes_ = colonnesEcrites(c, tableDesSeries(), Lecteur::xtream);
    // The dates hold for rows upserted on their identifier, one per series.
    if (nouveaute && enPlace && e->colonnes_.nouveaute)
        e->nouveaute_ = nouveaute;
    if (enPlace) {
        try {
            e->insertion_.emplace(c.preparer(e->insertion() + e->miseAJour() + u';'));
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
            e->nouveaute_ = nullptr;
        }
    }
    if (!e->insertion_)
        e->insertion_.emplace(c.preparer(e->insertion() + u';'));
    return e;
}

bool EcritureSeries::remplir(Stockee &stockee, const Instruction &lecture, int premiere)
{
    const ColonnesDesSeries &colonnes = colonnesDesSeries();
    sqlite3_stmt *stmt = lecture.brut();
    std::vector<ValeurSql> valeurs;
    valeurs.reserve(colonnes.toutes.size());
    stockee.gardees.clear();
    for (std::size_t k = 0; k < colonnes.toutes.size(); ++k) {
        if (colonnes.toutes[k]->role == RoleDeColonne::entreeGardee)
            stockee.gardees.push_back(empreinteLue(lecture, premiere + int(k), 1));
        valeurs.push_back(lecture.colonne(premiere + int(k)));
    }
    stockee.prises = empreinteDesPrises(valeurs);
    stockee.entiere = true;
    const int cle = premiere + colonnes.placeCle;
    const int an = premiere + colonnes.placeAnnee;
    if (sqlite3_column_type(stmt, an) == SQLITE_INTEGER && sqlite3_column_type(stmt, cle) == SQLITE_TEXT) {
        const qint64 annee = sqlite3_column_int64(stmt, an);
        const QString cleDeGroupe = lecture.colonne(cle).texte();
        const QString suffixe = u' ' + QString::number(annee);
        if (cleDeGroupe.endsWith(suffixe) && motsDeLaCleDatee(cleDeGroupe)) {
            stockee.mots = cleDeGroupe.chopped(suffixe.size());
            stockee.annee = annee;
            return true;
        }
    }
    return false;
}

bool EcritureSeries::lireEntiere(Stockee &stockee)
{
    if (!lectureEntiere_)
        lectureEntiere_.emplace(db_.connexion().preparer(
            QStringLiteral("SELECT ") + nomsDesColonnes(colonnesDesSeries().toutes).join(QStringLiteral(", "))
            + QStringLiteral(" FROM series WHERE id = ?;")));
    lectureEntiere_->reinitialiser();
    lectureEntiere_->lier(1, stockee.id);
    const bool lue = lectureEntiere_->pas();
    if (lue)
        remplir(stockee, *lectureEntiere_, 0);
    lectureEntiere_->reinitialiser();
    return lue;
}

void EcritureSeries::lireStockees()
{
    const ColonnesDesSeries &colonnes = colonnesDesSeries();
    stockees_.reserve(avant_);
    if (!memoire_) {
        // The values the upsert always takes, then each it keeps.
        Instruction lecture = db_.connexion().preparer(lectureDesSeries(colonnes.toutes));
        lecture.lier(1, sourceId_);
        sqlite3_stmt *stmt = lecture.brut();
        bool adoptees = false;
        while (lecture.pas()) {
            const QString seriesId = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)),
                                                       sqlite3_column_bytes(stmt, 1));
            Stockee stockee{sqlite3_column_int64(stmt, 0), 0, {}};
            adoptees = remplir(stockee, lecture, 2) || adoptees;
            stockees_.insert(seriesId, std::move(stockee));
        }
        if (adoptees)
            lireLesOeuvresDatees();
        return;
    }
    // With the memory of the entries, a series whose entry the last import
    // wrote is compared on the values it keeps alone: only those are read.
    // The rows of the series whose entry the memory does not know are read
    // whole. A series written from the memory is compared only when its
    // entry changed, and written as the panel gives it: the grouping pass
    // moves it again if its words still call for it.
    QSet<QString> inconnues;
    cles_.assign(std::size_t(series_.size()), CleDEntree{});
    enTranches(cles_.size(), [&](std::size_t debut, std::size_t fin) {
        for (std::size_t k = debut; k < fin; ++k)
            cles_[k] = cleDEntree(series_.at(qsizetype(k)), noms_);
    });
    for (qsizetype position = 0; position < series_.size(); ++position) {
        const EntreeDuPanel entree = series_.at(position);
        const CleDEntree &cle = cles_[std::size_t(position)];
        if (!memoire_->connait(cle))
            if (std::optional<QString> seriesId = XtreamClient::asStr(entree.value(QStringLiteral("series_id"))))
                inconnues.insert(std::move(*seriesId));
    }
    Instruction lecture = db_.connexion().preparer(lectureDesSeries(colonnes.gardees));
    lecture.lier(1, sourceId_);
    sqlite3_stmt *stmt = lecture.brut();
    QStringList aLireEntieres;
    while (lecture.pas()) {
        QString seriesId = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)),
                                             sqlite3_column_bytes(stmt, 1));
        Stockee stockee{sqlite3_column_int64(stmt, 0), 0, {}};
        stockee.entiere = false;
        stockee.gardees.reserve(colonnes.gardees.size());
        for (std::size_t g = 0; g < colonnes.gardees.size(); ++g)
            stockee.gardees.push_back(empreinteLue(lecture, 2 + int(g), 1));
        if (inconnues.contains(seriesId))
            aLireEntieres.append(seriesId);
        stockees_.insert(std::move(seriesId), std::move(stockee));
    }
    for (const QString &seriesId : std::as_const(aLireEntieres))
        if (const auto stockee = stockees_.find(seriesId); stockee != stockees_.end())
            lireEntiere(*stockee);
}

qint64 EcritureSeries::empreinteDesPrises(std::span<const ValeurSql> valeurs)
{
    const ColonnesDesSeries &colonnes = colonnesDesSeries();
    std::vector<ValeurSql> prises;
    prises.reserve(colonnes.prises.size());
    for (std::size_t k = 0; k < colonnes.toutes.size(); ++k)
        if (colonnes.toutes[k]->role != RoleDeColonne::entreeGardee)
            prises.push_back(valeurs[k]);
    return empreinteDesValeurs(prises);
}

void EcritureSeries::lireLesOeuvresDatees()
{
    for (const EntreeDuPanel entree : series_) {
        const std::optional<QString> nom = XtreamClient::asStr(entree.value(kNomDeLaSerie));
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

// True when the upsert of `ligne` (the source, the series id, then values in
// the order of `ColonnesDesSeries::toutes`) would leave the stored series as
// it is. A series listed twice is compared the first time only: its row may
// have moved since it was read.
bool EcritureSeries::inchangee(const Stockee &stockee, const Parametres &ligne) const
{
    const ColonnesDesSeries &colonnes = colonnesDesSeries();
    const std::span<const ValeurSql> valeurs(ligne.data() + 2, colonnes.toutes.size());
    std::size_t g = 0;
    for (std::size_t k = 0; k < colonnes.toutes.size(); ++k) {
        if (colonnes.toutes[k]->role != RoleDeColonne::entreeGardee)
            continue;
        const qint64 stockeeGardee = stockee.gardees[g++];
        if (!valeurs[k].estNul() && empreinteDesValeurs(valeurs.subspan(k, 1)) != stockeeGardee)
            return false;
    }
    if (empreinteDesPrises(valeurs) == stockee.prises)
        return true;
    // Moved by an earlier grouping pass onto the dated work of its words: left
    // there while that work is still the only dated one of those words.
    const ValeurSql &cle = valeurs[std::size_t(colonnes.placeCle)];
    if (stockee.mots.isEmpty() || !valeurs[std::size_t(colonnes.placeAnnee)].estNul()
        || cle.type() != ValeurSql::Type::Texte || cle.texte() != stockee.mots)
        return false;
    const auto annees = anneesDatees_.constFind(stockee.mots);
    if (annees == anneesDatees_.cend() || *annees != QSet<qint64>{stockee.annee})
        return false;
    std::vector<ValeurSql> adoptee(valeurs.begin(), valeurs.end());
    adoptee[std::size_t(colonnes.placeCle)] = QString(stockee.mots + u' ' + QString::number(stockee.annee));
    adoptee[std::size_t(colonnes.placeAnnee)] = stockee.annee;
    return empreinteDesPrises(adoptee) == stockee.prises;
}

bool EcritureSeries::ecrireUne()
{
    while (position_ < series_.size()) {
        const EntreeDuPanel entree = series_.at(position_++);
        const std::optional<QString> seriesId = XtreamClient::asStr(entree.value(QStringLiteral("series_id")));
        const std::optional<QString> nom = XtreamClient::asStr(entree.value(kNomDeLaSerie));
        if (!seriesId || !nom)
            continue;
        const CleDEntree cle = std::size_t(position_ - 1) < cles_.size() ? cles_[std::size_t(position_ - 1)]
                                                                          : cleDEntree(entree, noms_);
        if (memoire_) {
            // The entry of a series the last import wrote: its row is what
            // this one would write, but for the values it keeps that the
            // series page may have written since (read without cleaning the
            // title).
            const auto stockee = stockees_.find(*seriesId);
            if (stockee != stockees_.end() && !stockee->vue) {
                if (const std::optional<qint64> id = memoire_->prendre(cle); id == stockee->id) {
                    bool gardees = true;
                    std::size_t g = 0;
                    for (const ColonneDuCatalogue *c : colonnesDesSeries().gardees) {
                        const ValeurSql v = lireXtream(*c, entree, *nom, NormalizedTitle{});
                        gardees = gardees && (v.estNul() || empreinteDesValeurs(std::span(&v, 1)) == stockee->gardees[g]);
                        ++g;
                    }
                    if (gardees) {
                        stockee->vue = true;
                        ecrites_.push_back({cle, *id});
                        ++sautees_;
                        derniereAChange_ = false;
                        return true;
                    }
                } else if (id) {
                    // Taken for another row: the memory no longer says which.
                    memoire_.reset();
                }
            }
        }
        NormalizedTitle titre = MemoireDesTitres::instance().titre(*nom);
        if (!titre.year)
            if (const AdoptionPrevue *a = adoptions_.value(titre.groupKey)) {
                titre.groupKey = a->datee;
                titre.year = int(a->annee);
            }
        Parametres ligne{sourceId_, *seriesId};
        for (const ColonneDuCatalogue *c : colonnesDesSeries().toutes)
            ligne.push_back(lireXtream(*c, entree, *nom, titre));
        std::vector<ValeurSql> derivees;
        ajouterDerivees(colonnes_, *nom, titre.cleanName, derivees);
        ligne.insert(ligne.end(), derivees.begin(), derivees.end());
        if (nouveaute_) {
            const std::optional<qint64> date = nouveaute_->dates.value(*seriesId);
            ligne.push_back(date ? ValeurSql(*date) : ValeurSql());
        }
        bool nouvelle = false;
        if (enPlace_) {
            const auto stockee = stockees_.find(*seriesId);
            if (stockee == stockees_.end()) {
                nouvelle = !nouvelles_.contains(*seriesId);
                nouvelles_.insert(*seriesId);
            } else {
                const bool premiereFois = !stockee->vue;
                stockee->vue = true;
                if (premiereFois)
                    ecrites_.push_back({cle, stockee->id});
                // A row gone since it was read is written again.
                const bool lue = !premiereFois || stockee->entiere || lireEntiere(*stockee);
                if (premiereFois && lue && inchangee(*stockee, ligne)) {
                    ++sautees_;
                    derniereAChange_ = false;
                    return true;
                }
            }
        }
        insertion_->executer(ligne);
        derniereAChange_ = db_.connexion().changements() > 0;
        if (nouvelle)
            ecrites_.push_back({cle, db_.connexion().dernierIdInsere()});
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
                                     RespirationVerrou &respiration, const std::function<void()> &surConfirmation,
                                     std::optional<MemoireDesEntrees> memoire, std::vector<EntreeEcrite> *ecrites,
                                     const std::vector<AdoptionPrevue> &adoptions, NouveauteDesSeries *nouveaute)
{
    const qint64 avant = compterSeries(db.connexion(), sourceId);
    std::unique_ptr<EcritureSeries> ecriture =
        EcritureSeries::ouvrir(db, sourceId, series, enPlace, surConfirmation, std::move(memoire), nouveaute);
    if (!ecriture)
        return 0;
    ecriture->adopter(adoptions);
    // Thirty thousand stored series read under the lock would hold it for
    // a good part of a second.
    if (ecriture->enPlace())
        respiration.attendreHorsDuVerrou([&ecriture] { ecriture->lireStockees(); });
    const struct Rendre {
        const EcritureSeries &e;
        std::vector<EntreeEcrite> *dans;
        ~Rendre()
        {
            if (dans && e.enPlace())
                *dans = e.ecrites();
        }
    } rendre{*ecriture, ecrites};
    // The fallback rewrite deleted every series of the source first.
    qint64 ecrits = ecriture->enPlace() ? 0 : avant;
    std::optional<int> respirationMarquee;
    while (ecriture->ecrireUne()) {
        if (ecriture->derniereAChange())
            ++ecrits;
        if (ecriture->enPlace() && ecriture->derniereAChange() && respirationMarquee != respiration.respirations()) {
            MemoireCatalogue::marquerEcritureEnPlace(db.connexion());
            respirationMarquee = respiration.respirations();
        }
        respiration.peutSouffler();
    }
    const qint64 closes = ecriture->clore();
    if (nouveaute && ecriture->datees()) {
        ecrirePremieresVues(db.connexion(), sourceId, QStringLiteral("series"), nouveaute->premieresVues,
                            respiration);
        nouveaute->ecrite = true;
    }
    return ecrits + closes;
}

NouveauteDesSeries nouveauteDesSeriesNeuves(const EntreesDuPanel &series, const std::vector<AdoptionPrevue> &adoptions,
                                            qint64 maintenant)
{
    const ColonnesDesSeries &colonnes = colonnesDesSeries();
    const ColonneDuCatalogue &cle = *colonnes.toutes.at(std::size_t(colonnes.placeCle));
    const auto ajout = std::find_if(colonnes.toutes.begin(), colonnes.toutes.end(),
                                    [](const ColonneDuCatalogue *c) { return c->nom == u"added_ts"; });
    if (ajout == colonnes.toutes.end())
        throw ErreurEtat(QStringLiteral("colonne de serie inconnue : added_ts"));
    QHash<QString, const AdoptionPrevue *> parCle;
    for (const AdoptionPrevue &a : adoptions)
        parCle.insert(a.sansAnnee, &a);
    // The row of each identifier, as its last entry leaves it.
    struct Ligne {
        std::optional<QString> oeuvre;
        std::optional<qint64> ajout;
    };
    QHash<QString, Ligne> lignes;
    lignes.reserve(series.size());
    for (const EntreeDuPanel entree : series) {
        std::optional<QString> seriesId = XtreamClient::asStr(entree.value(QStringLiteral("series_id")));
        const std::optional<QString> nom = XtreamClient::asStr(entree.value(kNomDeLaSerie));
        if (!seriesId || !nom)
            continue;
        NormalizedTitle titre = MemoireDesTitres::instance().titre(*nom);
        if (!titre.year)
            if (const AdoptionPrevue *a = parCle.value(titre.groupKey)) {
                titre.groupKey = a->datee;
                titre.year = int(a->annee);
            }
        const ValeurSql oeuvre = lireXtream(cle, entree, *nom, titre);
        const ValeurSql date = lireXtream(**ajout, entree, *nom, titre);
        lignes.insert(std::move(*seriesId),
                      Ligne{oeuvre.type() == ValeurSql::Type::Texte ? std::optional(oeuvre.texte()) : std::nullopt,
                            date.estNul() ? std::nullopt : date.entierOuRien()});
    }
    QHash<QString, qint64> oeuvres;
    NouveauteDesSeries n;
    n.dates.reserve(lignes.size());
    n.premieresVues.flux.reserve(std::size_t(lignes.size()));
    for (auto it = lignes.cbegin(); it != lignes.cend(); ++it) {
        const qint64 vu = it->ajout.value_or(maintenant);
        n.premieresVues.flux.emplace_back(it.key(), vu);
        if (it->oeuvre) {
            const auto o = oeuvres.find(*it->oeuvre);
            if (o == oeuvres.end())
                oeuvres.insert(*it->oeuvre, vu);
            else
                *o = std::min(*o, vu);
        }
    }
    for (auto it = lignes.cbegin(); it != lignes.cend(); ++it)
        n.dates.insert(it.key(), it->oeuvre ? std::optional(oeuvres.value(*it->oeuvre)) : it->ajout);
    n.premieresVues.oeuvres.assign(oeuvres.keyValueBegin(), oeuvres.keyValueEnd());
    const auto parCleDeVue = [](const auto &a, const auto &b) { return a.first < b.first; };
    std::sort(n.premieresVues.flux.begin(), n.premieresVues.flux.end(), parCleDeVue);
    std::sort(n.premieresVues.oeuvres.begin(), n.premieresVues.oeuvres.end(), parCleDeVue);
    return n;
}

} // namespace quelso
