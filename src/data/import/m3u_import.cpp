#include "data/import/m3u_import.h"

#include "core/crochets_projection.h"
#include "core/db.h"
#include "core/horloge.h"
#include "core/http_client.h"
#include "core/journal.h"
#include "core/paquets.h"
#include "core/regles_sql.h"
#include "core/sql.h"
#include "data/etiquettes.h"
#include "data/import/crochets_import.h"
#include "data/import/etape_import.h"
#include "data/import/garde_corps.h"
#include "data/import/passes_de_confort.h"
#include "data/import/xtream_ecriture.h"
#include "data/import/xtream_ecriture_films.h"
#include "data/models.h"
#include "data/naming.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>
#include <QUrl>
#include <QUrlQuery>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <span>
#include <thread>

namespace quelso {

namespace {

using namespace std::chrono_literals;

constexpr qint64 kMorceauDeFichier = 1 << 16;

bool estAdresseWeb(const QString &adresse)
{
    return adresse.startsWith(u"http://", Qt::CaseInsensitive) || adresse.startsWith(u"https://", Qt::CaseInsensitive);
}

QString ligneDeRefus(qint64 ko, const QString &refus)
{
    return QStringLiteral("import: la reponse M3U est REFUSEE en route apres %1 Ko (%2) - catalogue conserve, "
                          "connexion coupee")
        .arg(QString::number(ko), refus);
}

// Streams the playlist into `puits` behind the body guard.
void lireLaListe(const Source &source, const QString &adresse, Etape &etape,
                 const std::function<void(QByteArrayView)> &puits)
{
    GardeDuCorps garde = GardeDuCorps::pourListe();
    if (estAdresseWeb(adresse)) {
        OptionsHttp options;
        options.delaiConnexion = 20s;
        options.delaiReception = 60s;
        options.entetes = {
            {QByteArrayLiteral("User-Agent"), source.userAgent.value_or(kAgentUtilisateurParDefaut).toUtf8()}};
        const ClientHttp client(options);
        RequeteHttp requete = RequeteHttp::get(adresse);
        requete.decodage = DecodageHttp::octets;
        requete.jeton = etape.jeton();
        requete.surProgression = etape.surOctets();
        FluxHttp flux = client.ouvrir(requete);
        lireCorpsSousGarde(flux, garde, puits, &ligneDeRefus);
        return;
    }
    // A playlist on this machine: a path or a file address.
    const QUrl url(adresse);
    QFile fichier(url.isLocalFile() ? url.toLocalFile() : adresse);
    if (!fichier.open(QIODevice::ReadOnly))
        throw ErreurEtat(QStringLiteral("liste M3U locale illisible (") + fichier.errorString() + u')');
    const qint64 total = fichier.size();
    lireCorpsSousGarde(
        [&]() -> std::optional<QByteArray> {
            QByteArray morceau = fichier.read(kMorceauDeFichier);
            if (morceau.isEmpty()) {
                if (fichier.error() != QFileDevice::NoError)
                    throw ErreurEtat(QStringLiteral("liste M3U locale illisible (") + fichier.errorString() + u')');
                return std::nullopt;
            }
            etape.octets(fichier.pos(), total);
            return morceau;
        },
        [&fichier] { fichier.close(); }, garde, puits, &ligneDeRefus);
}

// The playlist's bytes set aside in a temporary file as they arrive, with
// their digest: an unchanged playlist is recognised before a line of it is
// read, and the playlist is still never held whole in memory. The file goes
// beside the catalogue when it has a file (a temp folder may live in
// memory); there, a copy an earlier run could not delete goes first, the
// imports of a catalogue being one at a time.
class ListeRecue {
public:
    explicit ListeRecue(const std::optional<QString> &catalogue)
        : copie_((catalogue ? QFileInfo(*catalogue).absolutePath() : QDir::tempPath()) + QStringLiteral("/")
                 + kModele + QStringLiteral(".m3u"))
    {
        if (catalogue) {
            QDir ici = QFileInfo(*catalogue).absoluteDir();
            for (const QString &reste :
                 ici.entryList({kModele.left(kModele.indexOf(u'X')) + QStringLiteral("*.m3u")}, QDir::Files))
                ici.remove(reste);
        }
        if (!copie_.open())
            throw ErreurEtat(QStringLiteral("copie de la liste M3U impossible (") + copie_.errorString() + u')');
    }
    void ajouter(QByteArrayView morceau)
    {
        somme_.addData(morceau);
        octets_ += morceau.size();
        if (copie_.write(morceau.data(), morceau.size()) != morceau.size())
            throw ErreurEtat(QStringLiteral("copie de la liste M3U impossible (") + copie_.errorString() + u')');
    }
    qint64 octets() const { return octets_; }
    QByteArray empreinte() const { return somme_.result(); }
    // The bytes again, in order, into `lecteur`.
    void relire(LecteurM3u &lecteur)
    {
        if (!copie_.flush() || !copie_.seek(0))
            throw ErreurEtat(QStringLiteral("copie de la liste M3U illisible (") + copie_.errorString() + u')');
        qint64 relus = 0;
        for (QByteArray morceau = copie_.read(kMorceauDeFichier); !morceau.isEmpty();
             morceau = copie_.read(kMorceauDeFichier)) {
            relus += morceau.size();
            lecteur.ajouter(morceau);
        }
        if (relus != octets_)
            throw ErreurEtat(QStringLiteral("copie de la liste M3U illisible (") + copie_.errorString() + u')');
    }

private:
    static inline const QString kModele = QStringLiteral("quelso-liste-XXXXXX");
    QTemporaryFile copie_;
    QCryptographicHash somme_{QCryptographicHash::Sha1};
    qint64 octets_ = 0;
};

// The form of the rows this import writes from a playlist (raised when they
// change for the same bytes), part of the kept digest.
constexpr QByteArrayView kFormeDesLignesM3u = "m3u 1";

ValeurSql optionnel(const std::optional<QString> &v) { return v ? ValeurSql(*v) : ValeurSql(); }

// Texts kept as UTF-8 back to back in blocks that never move: the derived
// columns of 160,000 rows cost their bytes, not a string object each.
class TextesCompacts {
public:
    struct Place {
        const char *octets = nullptr;
        qint32 taille = -1; // -1: NULL
    };

    Place garder(const std::optional<QString> &texte)
    {
        if (!texte)
            return {};
        const QByteArray utf8 = texte->toUtf8();
        char *octets = paquets_.reserver(std::size_t(utf8.size()));
        std::memcpy(octets, utf8.constData(), std::size_t(utf8.size()));
        return {octets, qint32(utf8.size())};
    }

    static ValeurSql valeur(Place p)
    {
        if (p.taille < 0)
            return {};
        return QString::fromUtf8(p.octets, p.taille);
    }

private:
    Paquets paquets_;
};

// One series of the playlist, made by the first episode of its group key.
struct SerieM3u {
    QString groupKey;
    QString nom;
    std::optional<QString> version;
    std::optional<QString> cover;
    std::optional<QString> categorie;
};

// What the rewrite needs beyond the entries themselves, worked out before
// the write lock is taken: the categories, which entry goes to which table,
// the films' cleaned titles, the series and the episodes' numbers. The rows'
// other values are read from the entries as each statement is filled, so
// that the playlist's texts are held once, compactly, not a second time as
// row values.
struct LignesM3u {
    std::vector<ValeurSql> categories; // kind, cat_id, name, sort
    std::vector<quint32> chaines;      // entries
    std::vector<TextesCompacts::Place> plisDesChaines;
    struct Film {
        quint32 entree;
        NormalizedTitle titre;
        TextesCompacts::Place pli;
        TextesCompacts::Place saga;
    };
    // The derived columns, worked out here rather than under the lock.
    TextesCompacts derives;
    std::vector<Film> films;
    std::vector<SerieM3u> series;
    struct Episode {
        quint32 entree;
        quint32 serie;
        int saison;
        int episode;
    };
    std::vector<Episode> episodes;
};

// One entry sorted and cleaned: what its row needs beyond the entry itself.
struct EntreeTriee {
    M3uKind genre = M3uKind::live;
    NormalizedTitle titre; // a film's, or an episode's series
    QString pli;           // a channel's or a film's search column
    std::optional<QString> saga;
    int saison = 0;
    int episode = 0;
};

// Sorts and cleans the entries: the titles' cleaning is most of the work
// before the write, so a large playlist is cleaned in slices side by side.
std::vector<EntreeTriee> trierLesEntrees(const EntreesM3u &entrees)
{
    std::vector<EntreeTriee> triees(entrees.size());
    enTranches(triees.size(), [&entrees, &triees](std::size_t debut, std::size_t fin) {
        for (std::size_t i = debut; i < fin; ++i) {
            const M3uEntry e = entrees[i];
            EntreeTriee &t = triees[i];
            t.genre = kindDeM3u(e.url);
            switch (t.genre) {
            case M3uKind::live:
                t.pli = plierSelonLaRegle(e.name);
                break;
            case M3uKind::movie:
                t.titre = normalizeTitle(e.name);
                t.pli = plieDeTitre(t.titre.cleanName, e.name);
                t.saga = sagaSelonLaRegle(t.titre.cleanName);
                break;
            case M3uKind::seriesEpisode: {
                EpisodeDuNom ep = episodeDuNom(e.name);
                t.titre = normalizeTitle(ep.titreDeSerie);
                t.saison = ep.saison;
                t.episode = ep.episode;
                break;
            }
            }
        }
    });
    return triees;
}

LignesM3u preparerLignes(const EntreesM3u &entrees)
{
    LignesM3u l;
    std::vector<EntreeTriee> triees = trierLesEntrees(entrees);
    QSet<QString> categoriesVues;
    qint64 rang = 0;
    const auto categorie = [&](const QString &kind, const std::optional<QString> &groupe) {
        if (!groupe || groupe->isEmpty())
            return;
        const QString cle = kind + QChar(u'\0') + *groupe;
        if (categoriesVues.contains(cle))
            return;
        categoriesVues.insert(cle);
        l.categories.insert(l.categories.end(), {kind, *groupe, *groupe, rang++});
    };
    QHash<QString, quint32> seriesParCle;
    const QString live = QStringLiteral("live"), vod = QStringLiteral("vod"), series = QStringLiteral("series");
    for (std::size_t i = 0; i < entrees.size(); ++i) {
        EntreeTriee t = std::move(triees[i]);
        const auto entree = quint32(i);
        switch (t.genre) {
        case M3uKind::live:
            categorie(live, entrees.groupe(i));
            l.chaines.push_back(entree);
            l.plisDesChaines.push_back(l.derives.garder(t.pli));
            break;
        case M3uKind::movie: {
            categorie(vod, entrees.groupe(i));
            const TextesCompacts::Place pli = l.derives.garder(t.pli);
            const TextesCompacts::Place saga = l.derives.garder(t.saga);
            l.films.push_back({entree, std::move(t.titre), pli, saga});
            break;
        }
        case M3uKind::seriesEpisode: {
            const std::optional<QString> groupe = entrees.groupe(i);
            categorie(series, groupe);
            auto it = seriesParCle.find(t.titre.groupKey);
            if (it == seriesParCle.end()) {
                it = seriesParCle.insert(t.titre.groupKey, quint32(l.series.size()));
                l.series.push_back({t.titre.groupKey, std::move(t.titre.cleanName), std::move(t.titre.versionLabel),
                                    entrees[i].logo, groupe});
            }
            l.episodes.push_back({entree, *it, t.saison, t.episode});
            break;
        }
        }
    }
    return l;
}

// Whether `table` has every one of `colonnes` (a catalogue whose schema was
// repaired may lack a derived column until the search pass adds it).
[[noreturn]] void refuserLeRetrecissement(qint64 entrees, qint64 avant)
{
    if (entrees > 0)
        throw RefusDImport(QStringLiteral("La liste M3U ne contient que %1 entrées pour %2 déjà en base : le catalogue "
                                          "est conservé et rien n'a été effacé. Réessayez — si le fournisseur a "
                                          "vraiment réduit son offre, le prochain import le confirmera et sera accepté.")
                               .arg(entrees)
                               .arg(avant));
    throw RefusDImport(QStringLiteral("La liste M3U porte son en-tête mais aucune entrée, alors que le catalogue en "
                                      "compte %1 : ce n'est pas un abonnement vide, c'est une réponse incomplète. Le "
                                      "catalogue est conservé et rien n'a été effacé.")
                           .arg(avant));
}


// The values each table's rows are written with, in one order for the
// comparison with the stored rows, the updates and the inserts. The work's
// group key and year come last in "vod" and "series": the grouping pass may
// have moved a yearless row onto a dated work since.
struct ColonnesM3u {
    bool chainesPliees = false;
    bool filmsPlies = false;
    bool seriesPliees = false;

    explicit ColonnesM3u(Connexion &c)
        : chainesPliees(aLesColonnes(c, QStringLiteral("live_channels"), {u"name_fold"})),
          filmsPlies(aLesColonnes(c, QStringLiteral("vod"), {u"name_fold", u"saga_key"})),
          seriesPliees(aLesColonnes(c, QStringLiteral("series"), {u"name_fold", u"saga_key"}))
    {
    }

    QStringList chaines() const
    {
        QStringList n{QStringLiteral("name"),    QStringLiteral("logo"),       QStringLiteral("cat_id"),
                      QStringLiteral("epg_id"),  QStringLiteral("archive"),    QStringLiteral("num"),
                      QStringLiteral("url"),     QStringLiteral("user_agent"), QStringLiteral("referrer")};
        if (chainesPliees)
            n << QStringLiteral("name_fold");
        return n;
    }
    QStringList films() const
    {
        QStringList n{QStringLiteral("name"), QStringLiteral("clean_name"), QStringLiteral("version_label"),
                      QStringLiteral("icon"), QStringLiteral("cat_id"),     QStringLiteral("url")};
        if (filmsPlies)
            n << QStringLiteral("name_fold") << QStringLiteral("saga_key");
        return n << QStringLiteral("group_key") << QStringLiteral("year");
    }
    QStringList series() const
    {
        QStringList n{QStringLiteral("name"), QStringLiteral("clean_name"), QStringLiteral("version_label"),
                      QStringLiteral("cover"), QStringLiteral("cat_id")};
        if (seriesPliees)
            n << QStringLiteral("name_fold") << QStringLiteral("saga_key");
        return n << QStringLiteral("group_key") << QStringLiteral("year");
    }
    static QStringList episodes()
    {
        return {QStringLiteral("season"), QStringLiteral("episode"), QStringLiteral("title"), QStringLiteral("url")};
    }
};

using Remplisseur = std::function<void(std::size_t ligne, std::vector<ValeurSql> &valeurs)>;

// The rows of the playlist, table by table: each row's key among the
// source's stored rows, and its values in the order of `ColonnesM3u`.
struct TablesM3u {
    const EntreesM3u &entrees;
    const LignesM3u &l;
    const ColonnesM3u &colonnes;

    QString cleChaine(std::size_t i) const { return streamIdM3u(entrees[l.chaines[i]].url); }
    void chaine(std::size_t i, std::vector<ValeurSql> &v) const
    {
        M3uEntry e = entrees[l.chaines[i]];
        v.insert(v.end(), {std::move(e.name), optionnel(e.logo), optionnel(e.group), optionnel(e.tvgId), qint64(0),
                           // The playlist's order is its numbering: lists sort by number.
                           ValeurSql(qint64(i + 1)), std::move(e.url), optionnel(e.userAgent),
                           optionnel(e.referrer)});
        if (colonnes.chainesPliees)
            v.push_back(l.derives.valeur(l.plisDesChaines[i]));
    }
    QString cleFilm(std::size_t i) const { return streamIdM3u(entrees[l.films[i].entree].url); }
    void film(std::size_t i, std::vector<ValeurSql> &v) const
    {
        const LignesM3u::Film &f = l.films[i];
        M3uEntry e = entrees[f.entree];
        v.insert(v.end(), {std::move(e.name), f.titre.cleanName, optionnel(f.titre.versionLabel), optionnel(e.logo),
                           optionnel(e.group), std::move(e.url)});
        if (colonnes.filmsPlies)
            v.insert(v.end(), {l.derives.valeur(f.pli), l.derives.valeur(f.saga)});
        v.insert(v.end(), {f.titre.groupKey, f.titre.year ? ValeurSql(qint64(*f.titre.year)) : ValeurSql()});
    }
    QString cleSerie(std::size_t i) const { return QStringLiteral("m3u:") + l.series[i].groupKey; }
    void serie(std::size_t i, std::vector<ValeurSql> &v) const
    {
        const SerieM3u &s = l.series[i];
        v.insert(v.end(), {s.nom, s.nom, optionnel(s.version), optionnel(s.cover), optionnel(s.categorie)});
        if (colonnes.seriesPliees)
            v.insert(v.end(), {plieDeTitre(s.nom, s.nom), sagaDeTitre(s.nom)});
        v.insert(v.end(), {s.groupKey, ValeurSql()});
    }
    QString cleEpisode(std::size_t i) const
    {
        const LignesM3u::Episode &ep = l.episodes[i];
        return cleSerie(ep.serie) + u'\n' + streamIdM3u(entrees[ep.entree].url);
    }
    void episode(std::size_t i, std::vector<ValeurSql> &v) const
    {
        const LignesM3u::Episode &ep = l.episodes[i];
        M3uEntry e = entrees[ep.entree];
        v.insert(v.end(), {qint64(ep.saison), qint64(ep.episode), std::move(e.name), std::move(e.url)});
    }
};

// What the playlist changes in one table of the source.
struct EcartM3u {
    std::vector<qint64> retraits;                      // stored ids, ascending
    std::vector<std::pair<qint64, quint32>> misesAJour; // stored id, playlist row
    std::vector<quint32> ajouts;                       // playlist rows
    // Stored rows that differ from the playlist's only by the dated work the
    // grouping pass moved them onto: kept while nothing else of the films and
    // series moves (the pass would move them again), written back otherwise.
    std::vector<std::pair<qint64, quint32>> adoptees;
    std::vector<qint64> ids; // by playlist row: its stored id, 0 when new
    qint64 inchanges = 0;

    std::size_t lignes() const { return retraits.size() + misesAJour.size() + ajouts.size(); }
    void reecrireLesAdoptees()
    {
        misesAJour.insert(misesAJour.end(), adoptees.begin(), adoptees.end());
        inchanges -= qint64(adoptees.size());
        adoptees.clear();
    }
};

// Compares `n` playlist rows with the source's stored ones. `lecture` reads
// "id, key, <columns>" of the source's rows (parameter 1) in id order; the
// k-th playlist row of a key meets the k-th stored row of that key. With
// `adoptables`, the last two columns are the group key and the year.
EcartM3u comparerTable(Connexion &c, const QString &table, const QString &lecture, qint64 sourceId, int colonnes,
                       bool adoptables, std::size_t n, const std::function<QString(std::size_t)> &cle,
                       const Remplisseur &valeurs)
{
    struct Stockee {
        qint64 id;
        qint64 empreinte;
        qint64 empreinteDuGroupe;
    };
    struct ParCle {
        QVarLengthArray<Stockee, 1> lignes;
        qsizetype pris = 0;
    };
    const int comparees = adoptables ? colonnes - 2 : colonnes;
    QHash<QString, ParCle> stockees;
    {
        Instruction i = c.preparer(lecture);
        i.lier(1, sourceId);
        while (i.pas()) {
            const auto *octets = reinterpret_cast<const char *>(sqlite3_column_text(i.brut(), 1));
            const QString k = QString::fromUtf8(octets, sqlite3_column_bytes(i.brut(), 1));
            stockees[k].lignes.append(Stockee{sqlite3_column_int64(i.brut(), 0), empreinteLue(i, 2, comparees),
                                              adoptables ? empreinteLue(i, 2 + comparees, 2) : 0});
        }
    }
    // The playlist's rows, keyed and fingerprinted in slices side by side.
    struct Ecrite {
        QString cle;
        qint64 empreinte;
        qint64 empreinteDuGroupe;
    };
    std::vector<Ecrite> ecrites(n);
    enTranches(n, [&](std::size_t debut, std::size_t fin) {
        std::vector<ValeurSql> v;
        for (std::size_t k = debut; k < fin; ++k) {
            v.clear();
            valeurs(k, v);
            const std::span<const ValeurSql> tout(v);
            ecrites[k] = {cle(k), empreinteDesValeurs(tout.first(std::size_t(comparees))),
                          adoptables ? empreinteDesValeurs(tout.subspan(std::size_t(comparees), 2)) : 0};
        }
    });
    EcartM3u e;
    e.ids.assign(n, 0);
    std::optional<Instruction> groupe;
    std::vector<ValeurSql> v;
    for (std::size_t k = 0; k < n; ++k) {
        const auto it = stockees.find(ecrites[k].cle);
        if (it == stockees.end() || it->pris == it->lignes.size()) {
            e.ajouts.push_back(quint32(k));
            continue;
        }
        const Stockee s = it->lignes.at(it->pris++);
        e.ids[k] = s.id;
        if (ecrites[k].empreinte != s.empreinte) {
            e.misesAJour.emplace_back(s.id, quint32(k));
            continue;
        }
        if (!adoptables || ecrites[k].empreinteDuGroupe == s.empreinteDuGroupe) {
            ++e.inchanges;
            continue;
        }
        // Adopted: a yearless row now on the dated work "<key> <year>".
        v.clear();
        valeurs(k, v);
        const ValeurSql &cleDeGroupe = v[std::size_t(comparees)];
        bool adoptee = false;
        if (v[std::size_t(comparees) + 1].estNul() && cleDeGroupe.type() == ValeurSql::Type::Texte) {
            if (!groupe)
                groupe.emplace(c.preparer(QStringLiteral("SELECT group_key, year FROM ") + table
                                          + QStringLiteral(" WHERE id = ?;")));
            groupe->reinitialiser();
            groupe->lier(1, s.id);
            if (groupe->pas()) {
                const ValeurSql gardee = groupe->colonne(0), annee = groupe->colonne(1);
                adoptee = annee.type() == ValeurSql::Type::Entier && gardee.type() == ValeurSql::Type::Texte
                          && gardee.texte() == cleDeGroupe.texte() + u' ' + QString::number(annee.entier());
            }
        }
        if (adoptee) {
            e.adoptees.emplace_back(s.id, quint32(k));
            ++e.inchanges;
        } else {
            e.misesAJour.emplace_back(s.id, quint32(k));
        }
    }
    for (const ParCle &p : std::as_const(stockees))
        for (qsizetype k = p.pris; k < p.lignes.size(); ++k)
            e.retraits.push_back(p.lignes.at(k).id);
    std::sort(e.retraits.begin(), e.retraits.end());
    return e;
}

// The statement that reads the source's stored rows of `table` for
// `comparerTable`, keyed by `cle`.
QString lectureDesStockees(const QString &table, const QString &cle, const QStringList &colonnes)
{
    // The table is read in its own order: through the source's index, the
    // rows would be fetched page by page at random and sorted back by id
    // (the unary plus keeps the planner off that index).
    return QStringLiteral("SELECT id, ") + cle + QStringLiteral(", ") + colonnes.join(QStringLiteral(", "))
           + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE +source_id = ?1 ORDER BY id;");
}

// Writes one table's changes: removals, then updates, then inserts (through
// `inserer`, given the playlist rows to add). `souffler` follows each row.
void appliquerEcart(Connexion &c, const QString &table, const QStringList &colonnes, const EcartM3u &e,
                    const Remplisseur &valeurs, const std::function<void(const std::vector<quint32> &)> &inserer,
                    const std::function<void()> &souffler)
{
    if (!e.retraits.empty()) {
        Instruction retrait = c.preparer(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?;"));
        for (const qint64 id : e.retraits) {
            retrait.executer({ValeurSql(id)});
            souffler();
        }
    }
    if (!e.misesAJour.empty()) {
        Instruction miseAJour = c.preparer(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ")
                                           + colonnes.join(QStringLiteral(" = ?, ")) + QStringLiteral(" = ? WHERE id = ?;"));
        std::vector<ValeurSql> v;
        for (const auto &[id, ligne] : e.misesAJour) {
            v.clear();
            valeurs(ligne, v);
            v.push_back(id);
            miseAJour.executer(Parametres(v.begin(), v.end()));
            souffler();
        }
    }
    if (!e.ajouts.empty())
        inserer(e.ajouts);
}

// Inserts playlist rows of `table`: the source, the row's key, then its
// values in the order of `noms`; `lignes` are the rows to insert, every row
// of the `n` when absent.
void insererLignesM3u(Connexion &c, const QString &table, const QString &cle, const QStringList &noms,
                      qint64 sourceId, std::size_t n, const std::vector<quint32> *lignes,
                      const std::function<QString(std::size_t)> &valeurCle, const Remplisseur &valeurs,
                      const std::function<void()> &souffler)
{
    const ValeurSql source(sourceId);
    insererParLots(c,
                   QStringLiteral("INSERT INTO ") + table + QStringLiteral("(source_id, ") + cle + QStringLiteral(", ")
                       + noms.join(QStringLiteral(", ")) + u')',
                   int(noms.size()) + 2, lignes ? lignes->size() : n,
                   [&](std::size_t i, std::vector<ValeurSql> &v) {
                       const std::size_t k = lignes ? (*lignes)[i] : i;
                       v.push_back(source);
                       v.push_back(valeurCle(k));
                       valeurs(k, v);
                   },
                   souffler);
}

// The playlist's categories, in their order.
void insererCategoriesM3u(Connexion &c, qint64 sourceId, const LignesM3u &l, const std::function<void()> &souffler)
{
    const ValeurSql source(sourceId);
    insererParLots(c, QStringLiteral("INSERT OR IGNORE INTO categories(source_id, kind, cat_id, name, sort)"), 5,
                   l.categories.size() / 4, [&](std::size_t i, std::vector<ValeurSql> &v) {
                       v.push_back(source);
                       v.insert(v.end(), l.categories.begin() + std::ptrdiff_t(4 * i),
                                l.categories.begin() + std::ptrdiff_t(4 * i + 4));
                   },
                   souffler);
}

// Past this many rows to write, a playlist imported again is written by short
// transactions with its source out of the readers' sight; under it, in one
// transaction, readers meeting the old rows or the new ones.
constexpr std::size_t kLignesDUnSeulTenant = 2000;

} // namespace

namespace {

// The source already has rows: only what the playlist changes is written.
void reecrireCatalogueM3u(TorvDb &db, qint64 sourceId, const EntreesM3u &entrees, const LignesM3u &l)
{
    Connexion &c = db.connexion();
    const Chrono chrono;
    agrandirCacheDEcriture(db);
    const ColonnesM3u colonnes(c);
    const TablesM3u t{entrees, l, colonnes};
    const auto remplisseur = [&t](void (TablesM3u::*f)(std::size_t, std::vector<ValeurSql> &) const) -> Remplisseur {
        return [&t, f](std::size_t i, std::vector<ValeurSql> &v) { (t.*f)(i, v); };
    };
    const Remplisseur chaine = remplisseur(&TablesM3u::chaine), film = remplisseur(&TablesM3u::film),
                      serie = remplisseur(&TablesM3u::serie), episode = remplisseur(&TablesM3u::episode);

    // Read and compared before the write lock is taken: only this import
    // writes the source's rows meanwhile.
    EcartM3u chaines = comparerTable(
        c, QStringLiteral("live_channels"),
        lectureDesStockees(QStringLiteral("live_channels"), QStringLiteral("stream_id"), colonnes.chaines()), sourceId,
        int(colonnes.chaines().size()), false, l.chaines.size(), [&t](std::size_t i) { return t.cleChaine(i); },
        chaine);
    EcartM3u films = comparerTable(
        c, QStringLiteral("vod"), lectureDesStockees(QStringLiteral("vod"), QStringLiteral("stream_id"), colonnes.films()),
        sourceId, int(colonnes.films().size()), true, l.films.size(), [&t](std::size_t i) { return t.cleFilm(i); },
        film);
    EcartM3u series = comparerTable(
        c, QStringLiteral("series"),
        lectureDesStockees(QStringLiteral("series"), QStringLiteral("series_id"), colonnes.series()), sourceId,
        int(colonnes.series().size()), true, l.series.size(), [&t](std::size_t i) { return t.cleSerie(i); }, serie);
    EcartM3u episodes = comparerTable(
        c, QStringLiteral("episodes"),
        QStringLiteral("SELECT e.id, s.series_id || char(10) || e.stream_id, e.season, e.episode, e.title, e.url "
                       "FROM episodes e JOIN series s ON s.id = e.series_pk WHERE +e.source_id = ?1 ORDER BY e.id;"),
        sourceId, 4, false, l.episodes.size(), [&t](std::size_t i) { return t.cleEpisode(i); }, episode);
    if (films.lignes() + series.lignes() + episodes.lignes() > 0) {
        films.reecrireLesAdoptees();
        series.reecrireLesAdoptees();
    }
    QStringList categoriesStockees, categoriesDeLaListe;
    for (const LigneSql &r : c.lire(QStringLiteral("SELECT quote(kind) || ',' || quote(cat_id) || ',' || quote(name) "
                                                   "|| ',' || quote(sort) FROM categories WHERE source_id = ?;"),
                                    {ValeurSql(sourceId)}))
        categoriesStockees << r[0].texte();
    for (std::size_t i = 0; i + 3 < l.categories.size(); i += 4)
        categoriesDeLaListe << c.valeur(QStringLiteral("SELECT quote(?) || ',' || quote(?) || ',' || quote(?) || ',' "
                                                       "|| quote(?);"),
                                        {l.categories[i], l.categories[i + 1], l.categories[i + 2], l.categories[i + 3]})
                                   ->texte();
    categoriesStockees.sort();
    categoriesDeLaListe.sort();
    const bool categoriesChangees = categoriesStockees != categoriesDeLaListe;

    const std::size_t aEcrire = chaines.lignes() + films.lignes() + series.lignes() + episodes.lignes()
                                + (categoriesChangees ? std::size_t(categoriesDeLaListe.size()) : 0);
    const qint64 planMs = chrono.ecouleMs();
    // What is there before the first write, for the comfort passes to see
    // what moved.
    noterCatalogueAvantImport(c, sourceId);
    noterEcrituresDuCatalogue(QStringLiteral("chaines"), qint64(chaines.lignes()));
    noterEcrituresDuCatalogue(QStringLiteral("films"), qint64(films.lignes()));
    noterEcrituresDuCatalogue(QStringLiteral("series"), qint64(series.lignes() + episodes.lignes()));
    const QString bilan = QString::number(chaines.lignes()) + QStringLiteral(" chaine(s), ")
                          + QString::number(films.lignes()) + QStringLiteral(" film(s), ")
                          + QString::number(series.lignes()) + QStringLiteral(" serie(s), ")
                          + QString::number(episodes.lignes()) + QStringLiteral(" episode(s) a ecrire, ")
                          + QString::number(chaines.inchanges + films.inchanges + series.inchanges + episodes.inchanges)
                          + QStringLiteral(" lignes inchangees") + (categoriesChangees ? QStringLiteral(", categories changees") : QString())
                          + QStringLiteral(" (compare en ") + QString::number(planMs) + QStringLiteral(" ms)");
    if (aEcrire == 0) {
        torvJournal(QStringLiteral("import: liste M3U en place - rien a ecrire, ")
                    + QString::number(chaines.inchanges + films.inchanges + series.inchanges + episodes.inchanges)
                    + QStringLiteral(" lignes inchangees (compare en ") + QString::number(planMs)
                    + QStringLiteral(" ms)"));
        // A first write that failed may have left its mark on these rows.
        if (c.valeur(QStringLiteral("SELECT EXISTS (SELECT 1 FROM kv WHERE key = ? AND value = ?);"),
                     {TorvDb::kCleDuRemplissage, QString::number(sourceId)})
                ->entier()
            != 0) {
            ouvrirEcritureImport(db);
            leverLeRemplissage(c, sourceId);
            c.executer(QStringLiteral("COMMIT;"));
        }
        return;
    }

    const auto trous = crochetsDImport().nouveauxTrous();
    const QStringList tables{QStringLiteral("live_channels"), QStringLiteral("vod"), QStringLiteral("series"),
                             QStringLiteral("episodes")};
    // A large change is written out of the readers' sight, as a new source.
    std::optional<RemplissageNeuf> cache;
    std::optional<RespirationVerrou> respiration;
    const auto souffler = [&respiration] {
        if (respiration)
            respiration->peutSouffler();
    };
    agrandirCacheDEcriture(db);
    ouvrirEcritureImport(db);
    const Chrono tenue;
    try {
        if (aEcrire > kLignesDUnSeulTenant) {
            cache.emplace(c, sourceId, tables);
            respiration.emplace(c, *trous);
        }
        if (categoriesChangees || films.lignes() + series.lignes() + episodes.lignes() > 0)
            crochetsDeProjection().desarmerProjection(c, QStringLiteral("liste M3U de la source ")
                                                             + QString::number(sourceId) + QStringLiteral(" changee"));
        const ValeurSql source(sourceId);
        if (categoriesChangees) {
            c.executer(QStringLiteral("DELETE FROM categories WHERE source_id = ?;"), {source});
            insererCategoriesM3u(c, sourceId, l, souffler);
        }
        const auto insertion = [&](const QString &table, const QStringList &noms, const Remplisseur &valeurs,
                                   const std::function<QString(std::size_t)> &valeurCle) {
            return [&c, &souffler, sourceId, table, noms, valeurs, valeurCle](const std::vector<quint32> &lignes) {
                insererLignesM3u(c, table, QStringLiteral("stream_id"), noms, sourceId, 0, &lignes, valeurCle, valeurs,
                                 souffler);
            };
        };
        appliquerEcart(c, QStringLiteral("live_channels"), colonnes.chaines(), chaines, chaine,
                       insertion(QStringLiteral("live_channels"), colonnes.chaines(), chaine,
                                 [&t](std::size_t i) { return t.cleChaine(i); }),
                       souffler);
        appliquerEcart(c, QStringLiteral("vod"), colonnes.films(), films, film,
                       insertion(QStringLiteral("vod"), colonnes.films(), film,
                                 [&t](std::size_t i) { return t.cleFilm(i); }),
                       souffler);
        std::vector<qint64> nouvellesSeries;
        appliquerEcart(c, QStringLiteral("series"), colonnes.series(), series, serie,
                       [&](const std::vector<quint32> &lignes) {
                           Instruction ajout = c.preparer(
                               QStringLiteral("INSERT INTO series(source_id, series_id, ")
                               + colonnes.series().join(QStringLiteral(", ")) + QStringLiteral(") VALUES (?, ?")
                               + QStringLiteral(", ?").repeated(colonnes.series().size()) + QStringLiteral(");"));
                           std::vector<ValeurSql> v;
                           for (const quint32 i : lignes) {
                               v = {source, t.cleSerie(i)};
                               serie(i, v);
                               ajout.executer(Parametres(v.begin(), v.end()));
                               series.ids[i] = c.dernierIdInsere();
                               nouvellesSeries.push_back(series.ids[i]);
                               souffler();
                           }
                       },
                       souffler);
        appliquerEcart(c, QStringLiteral("episodes"), ColonnesM3u::episodes(), episodes, episode,
                       [&](const std::vector<quint32> &lignes) {
                           insererParLots(c,
                                          QStringLiteral("INSERT INTO episodes(source_id, series_pk, stream_id, season, "
                                                         "episode, title, url)"),
                                          7, lignes.size(),
                                          [&](std::size_t i, std::vector<ValeurSql> &v) {
                                              const LignesM3u::Episode &ep = l.episodes[lignes[i]];
                                              v.insert(v.end(), {source, series.ids[ep.serie],
                                                                 streamIdM3u(entrees[ep.entree].url)});
                                              episode(lignes[i], v);
                                          },
                                          souffler);
                       },
                       souffler);
        // Episodes of a new or changed series were just loaded.
        {
            const ValeurSql maintenant(maintenantLocal().toMSecsSinceEpoch() / 1000);
            Instruction charge = c.preparer(QStringLiteral("UPDATE series SET episodes_loaded_at = ? WHERE id = ?;"));
            for (const qint64 id : nouvellesSeries) {
                charge.executer({maintenant, ValeurSql(id)});
                souffler();
            }
            for (const auto &[id, ligne] : series.misesAJour) {
                charge.executer({maintenant, ValeurSql(id)});
                souffler();
            }
        }
        qint64 tenueMax = 0;
        if (respiration) {
            respiration->valider(QStringLiteral("ecriture M3U"));
            tenueMax = respiration->tenuAuPlusMs();
        } else {
            leverLeRemplissage(c, sourceId);
            c.executer(QStringLiteral("COMMIT;"));
            tenueMax = tenue.ecouleMs();
        }
        torvJournal(QStringLiteral("import: liste M3U en place - ") + bilan + QStringLiteral(" - verrou tenu ")
                    + QString::number(tenueMax) + QStringLiteral(" ms") + (cache ? QStringLiteral(", source cachee pendant l ecriture") : QString()));
    } catch (...) {
        annulerImportSansMasquer(db);
        if (cache)
            cache->abandonner(c);
        throw;
    }
    if (cache) {
        try {
            cache->finir(c, *trous);
        } catch (...) {
            cache->abandonner(c);
            throw;
        }
    }
}

} // namespace

void ecrireCatalogueM3u(TorvDb &db, qint64 sourceId, const EntreesM3u &entrees)
{
    Connexion &c = db.connexion();
    const Chrono preparation;
    const LignesM3u l = preparerLignes(entrees);
    torvJournal(QStringLiteral("import: liste M3U triee et titres nettoyes en ") + QString::number(preparation.ecouleMs())
                + QStringLiteral(" ms"));
    if (!sourceSansLignes(c, sourceId)) {
        reecrireCatalogueM3u(db, sourceId, entrees, l);
        return;
    }
    agrandirCacheDEcriture(db);
    const auto trous = crochetsDImport().nouveauxTrous();
    const QStringList tables{QStringLiteral("live_channels"), QStringLiteral("vod"), QStringLiteral("series"),
                             QStringLiteral("episodes")};
    // A source that has no rows yet is written by short transactions, out of
    // the readers' sight until it is whole.
    std::optional<RemplissageNeuf> neuf;
    std::optional<RespirationVerrou> respiration;
    const auto souffler = [&respiration] { respiration->peutSouffler(); };
    ouvrirEcritureImport(db);
    try {
        clearCatalog(db, sourceId, true, true, true);
        neuf.emplace(c, sourceId, tables);
        respiration.emplace(c, *trous);
        // Rows appended to tables without indexes touch few pages: a small
        // cache keeps the write's memory down (the index builds sort in
        // their own memory). The larger cache comes back for the passes.
        if (neuf->toutesVides())
            reduireCacheDeRemplissage(db);
        const ValeurSql source(sourceId);
        const ColonnesM3u colonnes(c);
        const TablesM3u t{entrees, l, colonnes};
        insererCategoriesM3u(c, sourceId, l, souffler);
        insererLignesM3u(
            c, QStringLiteral("live_channels"), QStringLiteral("stream_id"), colonnes.chaines(), sourceId,
            l.chaines.size(), nullptr, [&t](std::size_t i) { return t.cleChaine(i); },
            [&t](std::size_t i, std::vector<ValeurSql> &v) { t.chaine(i, v); }, souffler);
        insererLignesM3u(
            c, QStringLiteral("vod"), QStringLiteral("stream_id"), colonnes.films(), sourceId, l.films.size(), nullptr,
            [&t](std::size_t i) { return t.cleFilm(i); }, [&t](std::size_t i, std::vector<ValeurSql> &v) { t.film(i, v); },
            souffler);

        const qint64 maintenant = maintenantLocal().toMSecsSinceEpoch() / 1000;
        std::vector<qint64> idsDeSeries;
        idsDeSeries.reserve(l.series.size());
        {
            Instruction insertion = c.preparer(QStringLiteral("INSERT INTO series(source_id, series_id, ")
                                               + colonnes.series().join(QStringLiteral(", "))
                                               + QStringLiteral(", episodes_loaded_at) VALUES (?, ?")
                                               + QStringLiteral(", ?").repeated(colonnes.series().size() + 1)
                                               + QStringLiteral(");"));
            std::vector<ValeurSql> v;
            for (std::size_t i = 0; i < l.series.size(); ++i) {
                v = {source, t.cleSerie(i)};
                t.serie(i, v);
                v.push_back(maintenant);
                insertion.executer(Parametres(v.begin(), v.end()));
                idsDeSeries.push_back(c.dernierIdInsere());
                souffler();
            }
        }
        insererParLots(
            c, QStringLiteral("INSERT INTO episodes(source_id, series_pk, stream_id, season, episode, title, url)"), 7,
            l.episodes.size(), [&](std::size_t i, std::vector<ValeurSql> &v) {
                const LignesM3u::Episode &ep = l.episodes[i];
                v.insert(v.end(), {source, idsDeSeries[ep.serie], streamIdM3u(entrees[ep.entree].url)});
                t.episode(i, v);
            },
            souffler);
        // No novelty date to set from an added date here: a playlist gives
        // none, and every film and series of the source was just written
        // without one (dating them would rewrite each row with NULL).
        respiration->valider(QStringLiteral("ecriture M3U"));
        torvJournal(QStringLiteral("import: ecriture M3U - verrou tenu ") + QString::number(respiration->tenuAuPlusMs())
                    + QStringLiteral(" ms pour ") + QString::number(entrees.size()) + QStringLiteral(" entrees"));
        agrandirCacheDEcriture(db);
    } catch (...) {
        annulerImportSansMasquer(db);
        if (neuf)
            neuf->abandonner(c);
        throw;
    }
    try {
        neuf->finir(c, *trous);
    } catch (...) {
        neuf->abandonner(c);
        throw;
    }
}

void importM3u(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape)
{
    const qint64 id = source.id;
    const QString adresse = source.m3uUrl.value_or(QString()).trimmed();
    if (adresse.isEmpty())
        throw ErreurEtat(QStringLiteral("source M3U ") + QString::number(id) + QStringLiteral(" sans adresse de liste"));

    etape.poserTexte(QStringLiteral("telechargement de la liste M3U"));
    stage(QStringLiteral("liste"), 0);
    ListeRecue recue(db.chemin());
    lireLaListe(source, adresse, etape, [&recue](QByteArrayView morceau) { recue.ajouter(morceau); });
    if (recue.octets() == 0)
        throw RefusDImport(QStringLiteral("Liste M3U vide."));

    Connexion &c = db.connexion();
    if (dejaEcrites(c, id, empreinteDeLImport(c, recue.empreinte(), kFormeDesLignesM3u))) {
        // The same bytes as the last import, which ended whole, under the same
        // labels, and nothing written in place since: its rows stand as this
        // one would write them.
        torvJournal(QStringLiteral("import: liste M3U identique a celle du dernier import (")
                    + QString::number(recue.octets()) + QStringLiteral(" octets) - rien a lire ni a ecrire"));
        chargerEtiquettesMemorisees(c);
        stage(QStringLiteral("ecriture"),
              compterLignes(db, id,
                            {QStringLiteral("live_channels"), QStringLiteral("vod"), QStringLiteral("episodes")}));
        noterCatalogueAvantImport(c, id);
        for (const QString &genre : {QStringLiteral("chaines"), QStringLiteral("films"), QStringLiteral("series")})
            noterEcrituresDuCatalogue(genre, 0);
        const auto trous = crochetsDImport().nouveauxTrous();
        passesDeConfort()(db, etape, id, *trous);
        garderLEmpreinte(c, id, recue.empreinte(), kFormeDesLignesM3u);
        return;
    }
    oublierLEmpreinte(c, id);

    etape.poserTexte(QStringLiteral("analyse de la liste M3U"));
    stage(QStringLiteral("lecture"), 0);
    LecteurM3u lecteur;
    recue.relire(lecteur);
    lecteur.finir();
    EntreesM3u entrees = lecteur.prendreEntrees();
    const qint64 nombre = qint64(entrees.size());
    stage(QStringLiteral("lecture"), nombre);

    if (!lecteur.ressembleAUneListe()) {
        const QStringList secrets = secretsDeLaSource(source);
        torvJournal(QStringLiteral("import: la reponse M3U n est PAS une playlist (") + QString::number(lecteur.octets())
                    + QStringLiteral(" octets, debut: \"") + debutDeReponseEtrangere(lecteur.debut(), secrets)
                    + QStringLiteral("\") - catalogue conserve"));
        throw RefusDImport(QStringLiteral("Le serveur n'a pas renvoyé une playlist M3U (abonnement expiré, maintenance "
                                          "ou page de blocage). Le catalogue est conservé."));
    }

    {
        QStringList titres;
        QStringList groupes;
        QSet<QString> groupesVus;
        for (const M3uEntry &e : entrees) {
            if (kindDeM3u(e.url) == M3uKind::live)
                continue;
            titres.append(e.name);
            if (e.group && !e.group->isEmpty() && !groupesVus.contains(*e.group)) {
                groupesVus.insert(*e.group);
                groupes.append(*e.group);
            }
        }
        memoriserEtiquettes(db.connexion(), apprendreEtiquettes(groupes, titres));
    }

    etape.poserTexte(QStringLiteral("garde-fou du catalogue M3U"));
    const qint64 avant = compterLignes(
        db, id, {QStringLiteral("live_channels"), QStringLiteral("vod"), QStringLiteral("episodes")});
    if (!effacementAutorise(db, avant, QStringLiteral("catalogue m3u source ") + QString::number(id), nombre,
                            [&etape] { etape.confirmerRetrecissement(); }, nombre > 0))
        refuserLeRetrecissement(nombre, avant);

    etape.poserTexte(QStringLiteral("ecriture du catalogue M3U"));
    std::this_thread::yield();
    stage(QStringLiteral("ecriture"), nombre);
    ecrireCatalogueM3u(db, id, entrees);
    // Written: the comfort passes read the catalogue, not the playlist.
    entrees = EntreesM3u();

    const auto trous = crochetsDImport().nouveauxTrous();
    passesDeConfort()(db, etape, id, *trous);
    garderLEmpreinte(c, id, recue.empreinte(), kFormeDesLignesM3u);
}

void installerImportM3u()
{
    CrochetsDImport crochets;
    crochets.importerM3u = &importM3u;
    poserCrochetsDImport(crochets);
}

} // namespace quelso
