#include "data/import/m3u_import.h"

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

#include <QFile>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <chrono>
#include <cstring>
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

// Streams the playlist into `lecteur` behind the body guard.
void lireLaListe(const Source &source, const QString &adresse, Etape &etape, LecteurM3u &lecteur)
{
    GardeDuCorps garde = GardeDuCorps::pourListe();
    const auto puits = [&lecteur](QByteArrayView morceau) { lecteur.ajouter(morceau); };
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

LignesM3u preparerLignes(const EntreesM3u &entrees)
{
    LignesM3u l;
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
        const M3uEntry e = entrees[i];
        const auto entree = quint32(i);
        switch (kindDeM3u(e.url)) {
        case M3uKind::live:
            categorie(live, e.group);
            l.chaines.push_back(entree);
            l.plisDesChaines.push_back(l.derives.garder(plierSelonLaRegle(e.name)));
            break;
        case M3uKind::movie:
            categorie(vod, e.group);
        {
            NormalizedTitle titre = normalizeTitle(e.name);
            const TextesCompacts::Place pli = l.derives.garder(plieDeTitre(titre.cleanName, e.name));
            const TextesCompacts::Place saga = l.derives.garder(sagaSelonLaRegle(titre.cleanName));
            l.films.push_back({entree, std::move(titre), pli, saga});
            break;
        }
        case M3uKind::seriesEpisode: {
            categorie(series, e.group);
            EpisodeDuNom ep = episodeDuNom(e.name);
            NormalizedTitle t = normalizeTitle(ep.titreDeSerie);
            auto it = seriesParCle.find(t.groupKey);
            if (it == seriesParCle.end()) {
                it = seriesParCle.insert(t.groupKey, quint32(l.series.size()));
                l.series.push_back({t.groupKey, std::move(t.cleanName), std::move(t.versionLabel), e.logo, e.group});
            }
            l.episodes.push_back({entree, *it, ep.saison, ep.episode});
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

} // namespace

void ecrireCatalogueM3u(TorvDb &db, qint64 sourceId, const EntreesM3u &entrees)
{
    Connexion &c = db.connexion();
    const LignesM3u l = preparerLignes(entrees);
    agrandirCacheDEcriture(db);
    const auto trous = crochetsDImport().nouveauxTrous();
    const QStringList tables{QStringLiteral("live_channels"), QStringLiteral("vod"), QStringLiteral("series"),
                             QStringLiteral("episodes")};
    // A source that has rows is rewritten in one transaction: readers meet
    // its old rows or its new ones. One that has none yet is written by
    // short transactions, out of the readers' sight until it is whole.
    std::optional<RemplissageNeuf> neuf;
    std::optional<RespirationVerrou> respiration;
    const auto souffler = [&respiration] {
        if (respiration)
            respiration->peutSouffler();
    };
    ouvrirEcritureImport(db);
    const Chrono tenue;
    try {
        IndexRetires index;
        const bool premier = sourceSansLignes(c, sourceId);
        clearCatalog(db, sourceId, true, true, true);
        if (premier) {
            neuf.emplace(c, sourceId, tables);
            respiration.emplace(c, *trous);
        } else {
            // Into empty tables, rows go faster without the indexes, built
            // once at the end.
            index = retirerIndexAvantRemplissage(c, tables);
        }
        // Rows appended to tables without indexes touch few pages: a small
        // cache keeps the write's memory down (the index builds sort in
        // their own memory). The larger cache comes back for the passes.
        if (neuf ? neuf->toutesVides() : index.toutesVides)
            reduireCacheDeRemplissage(db);
        const ValeurSql source(sourceId);
        const bool chainesPliees = aLesColonnes(c, QStringLiteral("live_channels"), {u"name_fold"});
        const bool filmsPlies = aLesColonnes(c, QStringLiteral("vod"), {u"name_fold", u"saga_key"});
        const bool seriesPliees = aLesColonnes(c, QStringLiteral("series"), {u"name_fold", u"saga_key"});
        insererParLots(c, QStringLiteral("INSERT OR IGNORE INTO categories(source_id, kind, cat_id, name, sort)"), 5,
                       l.categories.size() / 4, [&](std::size_t i, std::vector<ValeurSql> &v) {
                           v.push_back(source);
                           v.insert(v.end(), l.categories.begin() + std::ptrdiff_t(4 * i),
                                    l.categories.begin() + std::ptrdiff_t(4 * i + 4));
                       },
                       souffler);
        insererParLots(c,
                       QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name, logo, cat_id, epg_id, "
                                      "archive, num, url")
                           + (chainesPliees ? QStringLiteral(", name_fold)") : QStringLiteral(")")),
                       chainesPliees ? 10 : 9, l.chaines.size(), [&](std::size_t i, std::vector<ValeurSql> &v) {
                           M3uEntry e = entrees[l.chaines[i]];
                           v.insert(v.end(), {source, streamIdM3u(e.url), std::move(e.name), optionnel(e.logo),
                                              optionnel(e.group), optionnel(e.tvgId), qint64(0),
                                              // The playlist's order is its numbering: lists sort by number.
                                              ValeurSql(qint64(i + 1)), std::move(e.url)});
                           if (chainesPliees)
                               v.push_back(l.derives.valeur(l.plisDesChaines[i]));
                       },
                       souffler);
        insererParLots(c,
                       QStringLiteral("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key, "
                                      "version_label, year, icon, cat_id, url")
                           + (filmsPlies ? QStringLiteral(", name_fold, saga_key)") : QStringLiteral(")")),
                       filmsPlies ? 12 : 10, l.films.size(), [&](std::size_t i, std::vector<ValeurSql> &v) {
                           const LignesM3u::Film &f = l.films[i];
                           M3uEntry e = entrees[f.entree];
                           v.insert(v.end(), {source, streamIdM3u(e.url), std::move(e.name), f.titre.cleanName,
                                              f.titre.groupKey, optionnel(f.titre.versionLabel),
                                              f.titre.year ? ValeurSql(qint64(*f.titre.year)) : ValeurSql(),
                                              optionnel(e.logo), optionnel(e.group), std::move(e.url)});
                           if (filmsPlies)
                               v.insert(v.end(), {l.derives.valeur(f.pli), l.derives.valeur(f.saga)});
                       },
                       souffler);

        std::vector<qint64> idsDeSeries;
        idsDeSeries.reserve(l.series.size());
        {
            Instruction insertion = c.preparer(
                seriesPliees
                    ? QStringLiteral("INSERT INTO series(source_id, series_id, name, clean_name, group_key, "
                                     "version_label, cover, cat_id, name_fold, saga_key) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);")
                    : QStringLiteral("INSERT INTO series(source_id, series_id, name, clean_name, group_key, "
                                     "version_label, cover, cat_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?);"));
            for (const SerieM3u &s : l.series) {
                Parametres valeurs{source, QString(QStringLiteral("m3u:") + s.groupKey), s.nom, s.nom,
                                   s.groupKey, optionnel(s.version), optionnel(s.cover), optionnel(s.categorie)};
                if (seriesPliees)
                    valeurs.insert(valeurs.end(), {plieDeTitre(s.nom, s.nom), sagaDeTitre(s.nom)});
                insertion.executer(valeurs);
                idsDeSeries.push_back(c.dernierIdInsere());
                souffler();
            }
        }
        insererParLots(
            c, QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, title, stream_id, url)"), 7,
            l.episodes.size(), [&](std::size_t i, std::vector<ValeurSql> &v) {
                const LignesM3u::Episode &ep = l.episodes[i];
                M3uEntry e = entrees[ep.entree];
                v.insert(v.end(), {source, idsDeSeries[ep.serie], qint64(ep.saison), qint64(ep.episode),
                                   std::move(e.name), streamIdM3u(e.url), std::move(e.url)});
            },
            souffler);
        reposerIndex(c, index);

        const qint64 maintenant = maintenantLocal().toMSecsSinceEpoch() / 1000;
        c.executer(QStringLiteral("UPDATE series SET episodes_loaded_at = ? WHERE source_id = ? "
                                  "AND substr(series_id, 1, 4) = 'm3u:';"),
                   {ValeurSql(maintenant), ValeurSql(sourceId)});
        // No novelty date to set from an added date here: a playlist gives
        // none, and every film and series of the source was just written
        // without one (dating them would rewrite each row with NULL).
        qint64 tenueMax = 0;
        if (respiration) {
            respiration->valider(QStringLiteral("ecriture M3U"));
            tenueMax = respiration->tenuAuPlusMs();
        } else {
            // A first write that failed left its source out of sight.
            leverLeRemplissage(c, sourceId);
            c.executer(QStringLiteral("COMMIT;"));
            tenueMax = tenue.ecouleMs();
        }
        torvJournal(QStringLiteral("import: ecriture M3U - verrou tenu ") + QString::number(tenueMax)
                    + QStringLiteral(" ms pour ") + QString::number(entrees.size()) + QStringLiteral(" entrees"));
        agrandirCacheDEcriture(db);
    } catch (...) {
        annulerImportSansMasquer(db);
        if (neuf)
            neuf->abandonner(c);
        throw;
    }
    if (neuf) {
        try {
            neuf->finir(c, *trous);
        } catch (...) {
            neuf->abandonner(c);
            throw;
        }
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
    // Read as the bytes arrive: the body is never held whole.
    LecteurM3u lecteur;
    lireLaListe(source, adresse, etape, lecteur);
    if (lecteur.octets() == 0)
        throw RefusDImport(QStringLiteral("Liste M3U vide."));

    etape.poserTexte(QStringLiteral("analyse de la liste M3U"));
    stage(QStringLiteral("lecture"), 0);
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
}

void installerImportM3u()
{
    CrochetsDImport crochets;
    crochets.importerM3u = &importM3u;
    poserCrochetsDImport(crochets);
}

} // namespace quelso
