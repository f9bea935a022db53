// Sources: listing and writing them (user name, password, playlist and guide
// addresses sealed), their identity
// fingerprint, the stream addresses and request headers derived from them,
// deletion (here and on a one-shot worker) and the per-source counts.
#include "core/db.h"
#include "core/isolat_ponctuel.h"
#include "core/journal.h"
#include "core/ouvreur_secrets.h"
#include "data/ouverture_du_catalogue.h"
#include "data/etiquettes.h"
#include "data/naming.h"
#include "data/import/etape_import.h"
#include "data/identifiants_scelles.h"
#include "data/import/xtream_client.h"
#include "data/fond/carnet_et_miroir.h"
#include "data/projection/croisements_par_tranches.h"
#include "data/projection/projection_oeuvres.h"
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <cstring>

namespace quelso {

using repo_outils::depuisLignes;

namespace {

// A path segment as RFC 3986 allows it: unreserved characters, sub-delimiters,
// ":" and "@" stay; every other byte of the UTF-8 text is percent-encoded.
QString segmentDeChemin(const QString &brut)
{
    static constexpr char kPermis[] = "-._~!$&'()*+,;=:@";
    QString sortie;
    sortie.reserve(brut.size());
    for (const char c : brut.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        const bool permis = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                            || (u != 0 && std::strchr(kPermis, u) != nullptr);
        if (permis) {
            sortie += QLatin1Char(c);
        } else {
            sortie += QLatin1Char('%');
            sortie += QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        }
    }
    // "." and ".." would be read as "this folder" and "the folder above",
    // which takes a segment out of the path: their points are encoded too.
    if (sortie == u"." || sortie == u"..")
        return QStringLiteral("%2E").repeated(sortie.size());
    return sortie;
}

// Whether the panel form of an address can be built: an Xtream source with
// its server, user name and password, opened.
bool identifiantsComplets(const Source &source)
{
    const auto present = [](const std::optional<QString> &v) { return v && !v->isEmpty(); };
    return source.kind == SourceKind::xtream && present(source.server) && present(source.username)
           && present(source.password) && Repo::identifiantsOuverts(source);
}

} // namespace

bool Repo::identifiantsOuverts(const Source &source)
{
    if (!identifiantsScelles(source))
        return true;
    torvJournal(QStringLiteral("lecture: identifiants de la source ") + QString::number(source.id)
                + QStringLiteral(" encore scelles (") + (ouvreurDeSecrets()->verrouille()
                                                           ? QStringLiteral("trousseau verrouille")
                                                           : QStringLiteral("cle de scellement pas encore la"))
                + QStringLiteral(") - adresse non construite"));
    return false;
}

// ---- Listing and writing ------------------------------------------------------

std::vector<Source> Repo::sources()
{
    if (const MiroirDuFil *miroir = db_.miroir())
        return depuisLignes<Source>(miroir->sources());
    return depuisLignes<Source>(lire(QStringLiteral("SELECT * FROM sources ORDER BY id;")));
}

namespace {
const QString kDerniereSourceSupprimee = QStringLiteral("derniere_source_supprimee");
} // namespace

bool Repo::derniereSourceSupprimee()
{
    return sources().empty() && db_.getKv(kDerniereSourceSupprimee) == std::optional<QString>(QStringLiteral("1"));
}

void Repo::poserDerniereSourceSupprimee(bool oui)
{
    if (oui)
        db_.setKv(kDerniereSourceSupprimee, QStringLiteral("1"));
    else if (db_.getKv(kDerniereSourceSupprimee))
        db_.supprimerKv(kDerniereSourceSupprimee);
}

std::optional<Source> Repo::sourceById(qint64 id)
{
    for (Source &s : sources()) {
        if (s.id == id)
            return std::move(s);
    }
    return std::nullopt;
}

std::optional<Source> Repo::sourceParId(qint64 id)
{
    const std::vector<LigneSql> lignes = lire(QStringLiteral("SELECT * FROM sources WHERE id = ?;"), {id});
    if (lignes.empty())
        return std::nullopt;
    return Source::fromRow(lignes.front());
}

std::optional<Source> Repo::activeSource()
{
    if (const MiroirDuFil *miroir = db_.miroir()) {
        for (const LigneSql &l : miroir->sources()) {
            const ValeurSql actif = l.valeur(QStringView(u"active"));
            if (actif.type() == ValeurSql::Type::Entier && actif.entier() == 1)
                return Source::fromRow(l);
        }
        return std::nullopt;
    }
    const std::vector<LigneSql> lignes =
        lire(QStringLiteral("SELECT * FROM sources WHERE active = 1 ORDER BY id LIMIT 1;"));
    if (lignes.empty())
        return std::nullopt;
    return Source::fromRow(lignes.front());
}

qint64 Repo::addSource(const ChampsDeSource &champs)
{
    Connexion &c = db_.connexion();
    c.executer(QStringLiteral("INSERT INTO sources(name, kind, server, username, password, m3u_url, epg_url, "
                              "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?);"),
               {champs.name, nomDe(champs.kind), champs.server, scellerSecret(champs.username),
                scellerSecret(champs.password), scellerSecret(champs.m3uUrl), scellerSecret(champs.epgUrl),
                maintenantLocal().toSecsSinceEpoch()});
    return c.dernierIdInsere();
}

void Repo::updateSource(qint64 id, const ChampsDeSource &champs)
{
    db_.connexion().executer(QStringLiteral("UPDATE sources SET name = ?, kind = ?, server = ?, username = ?, "
                                            "password = ?, m3u_url = ?, epg_url = ? WHERE id = ?;"),
                             {champs.name, nomDe(champs.kind), champs.server, scellerSecret(champs.username),
                              scellerSecret(champs.password), scellerSecret(champs.m3uUrl),
                              scellerSecret(champs.epgUrl), id});
}

// ---- Identity -------------------------------------------------------------------

QString Repo::urlNormalisee(const std::optional<QString> &url)
{
    QString t = url.value_or(QString()).trimmed().toLower();
    while (t.endsWith(QLatin1Char('/')))
        t.chop(1);
    return t;
}

QString Repo::identiteM3u(const std::optional<QString> &url)
{
    const QString t = url.value_or(QString()).trimmed();
    const QUrl uri(t, QUrl::StrictMode);
    if (!uri.isValid() || uri.host().isEmpty())
        return urlNormalisee(t);
    QString identite = uri.host().toLower();
    const int port = uri.port();
    const QString schema = uri.scheme().toLower();
    const int parDefaut = schema == u"http" ? 80 : schema == u"https" ? 443 : -1;
    if (port >= 0 && port != parDefaut)
        identite += QLatin1Char(':') + QString::number(port);
    QString chemin = uri.path(QUrl::FullyEncoded).toLower();
    while (chemin.endsWith(QLatin1Char('/')))
        chemin.chop(1);
    identite += chemin + QLatin1Char('|')
                + QUrlQuery(uri).queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded).trimmed();
    return identite;
}

QString Repo::empreinteSource(const Source &source)
{
    const QString identite = source.kind == SourceKind::xtream
                                 ? urlNormalisee(source.server) + QLatin1Char('|')
                                       + source.username.value_or(QString()).trimmed()
                                 : identiteM3u(source.m3uUrl);
    return QString::fromLatin1(QCryptographicHash::hash(identite.toUtf8(), QCryptographicHash::Sha256).toHex())
        .left(12);
}

// ---- Addresses, headers and keys --------------------------------------------

QMap<QString, QString> Repo::entetesDe(const Source &source)
{
    QString agent = source.userAgent.value_or(kAgentUtilisateurParDefaut);
    // A stored agent goes out as a header value: a line break in it would
    // start another header (or end the request's headers).
    agent.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QChar(u'\0'));
    return {{QStringLiteral("User-Agent"), agent}};
}

QString Repo::sourceUrl(const QString &itemType, const QString &itemKey, const QString &distante) const
{
    if (fichierLocal_) {
        if (std::optional<QString> local = fichierLocal_(itemType, itemKey))
            return *local;
    }
    return distante;
}

std::optional<QString> Repo::streamOfKey(QStringView cle)
{
    const qsizetype i = cle.indexOf(QLatin1Char(':'));
    if (i < 0 || i == cle.size() - 1)
        return std::nullopt;
    const QStringView reste = cle.mid(i + 1);
    const qsizetype dernier = reste.lastIndexOf(QLatin1Char(':'));
    return (dernier < 0 ? reste : reste.mid(dernier + 1)).toString();
}

QString Repo::extensionDuDirect(const std::optional<QString> &preference)
{
    return preference && *preference == u"ts" ? QStringLiteral("ts") : QStringLiteral("m3u8");
}

QString Repo::liveExt()
{
    return extensionDuDirect(db_.getKv(QStringLiteral("pref.live_format")));
}

QString Repo::adresseXtream(const Source &source, QStringView genre, const QString &streamId,
                            const QString &extension)
{
    return source.server.value_or(QString()) + QLatin1Char('/') + genre + QLatin1Char('/')
           + segmentDeChemin(source.username.value_or(QString())) + QLatin1Char('/')
           + segmentDeChemin(source.password.value_or(QString())) + QLatin1Char('/') + segmentDeChemin(streamId)
           + QLatin1Char('.') + extension;
}

std::optional<QString> Repo::adresseDistanteDuFilm(const VodItem &film, const Source &source)
{
    if (film.url)
        return film.url;
    if (!identifiantsComplets(source))
        return std::nullopt;
    return adresseXtream(source, u"movie", film.streamId, film.container.value_or(QStringLiteral("mp4")));
}

std::optional<QString> Repo::adresseDistanteDeLEpisode(const Episode &episode, const std::optional<Source> &source)
{
    if (episode.url && !episode.url->isEmpty())
        return episode.url;
    if (!source || !identifiantsComplets(*source))
        return std::nullopt;
    return adresseXtream(*source, u"series", episode.streamId, episode.container.value_or(QStringLiteral("mp4")));
}

std::optional<QString> Repo::remoteVodUrl(const VodItem &film)
{
    const std::optional<Source> source = sourceById(film.sourceId);
    if (!source)
        return std::nullopt;
    return adresseDistanteDuFilm(film, *source);
}

std::optional<QString> Repo::remoteEpisodeUrl(const Episode &episode)
{
    if (episode.url && !episode.url->isEmpty())
        return episode.url;
    return adresseDistanteDeLEpisode(episode, sourceById(episode.sourceId));
}

std::optional<PlayLoad> Repo::chargeDuRattrapage(const Channel &chaine, const EpgEntry &programme, const Source &source)
{
    if (!identifiantsComplets(source))
        return std::nullopt;
    // Whole minutes: the seconds left over are dropped.
    const qint64 minutes = programme.start.secsTo(programme.stop) / 60;
    // A panel with a known offset reads the start on its own clock; else the
    // start goes out as the local time of this machine.
    const QDateTime debut = source.tzOffsetMin ? programme.start.toUTC().addSecs(*source.tzOffsetMin * 60)
                                               : programme.start.toLocalTime();
    const XtreamClient panel(*source.server, *source.username, *source.password);
    PlayLoad charge;
    charge.url = panel.timeshiftUrl(chaine.streamId, debut, static_cast<int>(minutes));
    charge.title = programme.title;
    charge.subtitle = chaine.name;
    charge.itemType = kTypeDirect.toString();
    charge.itemKey = channelKey(chaine);
    charge.headers = entetesDe(source);
    charge.isLive = false;
    return charge;
}

ComptesDeSource Repo::catalogCounts(qint64 sourceId)
{
    const std::vector<LigneSql> lignes =
        lire(QStringLiteral("SELECT (SELECT COUNT(*) FROM live_channels WHERE source_id = ?1) AS l, "
                            "(SELECT COUNT(*) FROM vod WHERE source_id = ?1) AS v, "
                            "(SELECT COUNT(*) FROM series WHERE source_id = ?1) AS s;"),
             {sourceId});
    const LigneSql &l = lignes.at(0);
    return ComptesDeSource{l[QStringLiteral("l")].entier(), l[QStringLiteral("s")].entier(),
                           l[QStringLiteral("v")].entier()};
}

bool Repo::comptesFiables()
{
    if (kidsMode_ || frenchOnly_)
        return false;
    for (const QString &genre : {QStringLiteral("vod"), QStringLiteral("series")}) {
        if (!lire(QStringLiteral("SELECT 1 FROM hidden_categories WHERE kind = ? LIMIT 1;"), {genre}).empty())
            return false;
    }
    return true;
}

// What was being watched on a source about to go carries on where another
// source holds the same work: the same episode (series of the same group,
// same season and number) or the same film (same group key) gets the progress,
// dated a second later so that it is the one resumed, unless that title was
// played since. The source's own rows stay (its titles may come back); an
// episode whose series exists nowhere else drops its series group, which
// would otherwise lead its resume card to some other series.
namespace {

void reporterLesVisionnages(Connexion &c, qint64 id)
{
    const QString reporter = QStringLiteral(
        "INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, updated_at, play_count, "
        "series_group) SELECT w.profile_id, w.item_type, ?2 || ailleurs.stream_id, w.position_s, w.duration_s, "
        "w.watched, w.updated_at + 1, w.play_count, w.series_group FROM watch w JOIN (%1) ailleurs "
        "ON w.item_key = ?2 || ailleurs.ici WHERE w.item_type = ?3 "
        "ORDER BY w.updated_at "
        "ON CONFLICT(profile_id, item_type, item_key) DO UPDATE SET position_s = excluded.position_s, "
        "duration_s = excluded.duration_s, watched = excluded.watched, updated_at = excluded.updated_at, "
        "series_group = COALESCE(watch.series_group, excluded.series_group) "
        "WHERE excluded.updated_at > watch.updated_at;");
    c.executer(reporter.arg(QStringLiteral(
                   "SELECT e1.stream_id AS ici, e2.stream_id AS stream_id FROM episodes e1 "
                   "JOIN series s1 ON s1.id = e1.series_pk "
                   "JOIN series s2 ON s2.group_key = s1.group_key AND s2.source_id <> ?1 "
                   "JOIN episodes e2 ON e2.series_pk = s2.id AND e2.season = e1.season AND e2.episode = e1.episode "
                   "WHERE e1.source_id = ?1 AND e2.stream_id <> e1.stream_id")),
               {id, QStringLiteral("e:"), QStringLiteral("episode")});
    c.executer(reporter.arg(QStringLiteral(
                   "SELECT v1.stream_id AS ici, v2.stream_id AS stream_id FROM vod v1 "
                   "JOIN vod v2 ON v2.group_key = v1.group_key AND v2.source_id <> ?1 "
                   "WHERE v1.source_id = ?1 AND v2.stream_id <> v1.stream_id")),
               {id, QStringLiteral("v:"), QStringLiteral("vod")});
    c.executer(QStringLiteral(
                   "UPDATE watch SET series_group = NULL WHERE item_type = 'episode' AND series_group IS NOT NULL "
                   "AND item_key IN (SELECT 'e:' || e.stream_id FROM episodes e JOIN series s ON s.id = e.series_pk "
                   "WHERE e.source_id = ?1 AND NOT EXISTS (SELECT 1 FROM series s2 WHERE s2.group_key = s.group_key "
                   "AND s2.source_id <> ?1));"),
               {id});
}

} // namespace

void Repo::deleteSource(qint64 id)
{
    const ComptesDeSource comptes = catalogCounts(id);
    Connexion &c = db_.connexion();
    // The schema's cascades take the source's categories, channels, films,
    // series, episodes and guide. Its hidden categories have no cascade: left
    // behind, they would keep the works counts untrusted for good (a re-added
    // source gets its choices back from the synced preferences).
    const auto supprimer = [&] {
        reporterLesVisionnages(c, id);
        c.executer(QStringLiteral("DELETE FROM hidden_categories WHERE source_id = ?;"), {id});
        c.executer(QStringLiteral("DELETE FROM kv WHERE key = ?;"),
                   {QString(QStringLiteral("memo.import.") + QString::number(id))});
        c.executer(QStringLiteral("DELETE FROM sources WHERE id = ?;"), {id});
    };
    if (c.autocommit())
        db_.transaction(supprimer);
    else
        supprimer();
    if (comptes.vod > 0 || comptes.series > 0) {
        const QString raison = QStringLiteral("source ") + QString::number(id) + QStringLiteral(" supprimee");
        refaireProjection(c, raison);
        refaireCroisements(c, raison);
        oublierSesEtiquettes(id);
    }
}

void Repo::oublierSesEtiquettes(qint64 id)
{
    // The learned labels are those of the catalogue they were learned from:
    // those the deleted source brought must not clean the titles of a later
    // one. Without films or series left, none stays; otherwise the remaining
    // titles tell which, and when that changes the list, the next start
    // cleans the remaining titles again with it (and stores it).
    Connexion &c = db_.connexion();
    try {
        const bool reste = c.valeur(QStringLiteral("SELECT EXISTS (SELECT 1 FROM vod) OR EXISTS (SELECT 1 FROM series);"))
                               ->entier()
                           != 0;
        const std::optional<ValeurSql> v = c.valeur(QStringLiteral("SELECT value FROM kv WHERE key = 'naming_labels';"));
        const QStringList stockees = EtiquettesApprises::depuisKv(v ? v->texteOuRien() : std::nullopt);
        if (!reste) {
            if (v)
                c.executer(QStringLiteral("DELETE FROM kv WHERE key = 'naming_labels';"));
            if (!stockees.isEmpty())
                torvJournal(QStringLiteral("etiquettes: source ") + QString::number(id)
                            + QStringLiteral(" supprimee, plus aucun titre - etiquettes apprises oubliees (")
                            + stockees.join(u' ') + u')');
            return;
        }
        if (stockees.isEmpty())
            return;
        const QStringList restantes = apprendreDepuisLaBase(c).etiquettes;
        if (QSet<QString>(stockees.begin(), stockees.end()) == QSet<QString>(restantes.begin(), restantes.end()))
            return;
        db_.transaction([&] {
            ecrireEtiquettes(c, restantes);
            c.executer(QStringLiteral("DELETE FROM kv WHERE key = 'naming_version';"));
        });
        torvJournal(QStringLiteral("etiquettes: source ") + QString::number(id) + QStringLiteral(" supprimee - ")
                    + QString::number(restantes.size()) + QStringLiteral(" etiquette(s) gardee(s) sur ")
                    + QString::number(stockees.size()) + QStringLiteral(", re-nettoyage complet demande au prochain "
                                                                         "demarrage"));
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("etiquettes: oubli impossible apres la suppression de la source ")
                    + QString::number(id) + QStringLiteral(" (") + texteDeLErreur(e) + u')');
    }
}

QString Repo::cheminBaseOuLeve() const
{
    const std::optional<QString> chemin = cheminBase_ ? cheminBase_() : std::nullopt;
    if (!chemin || chemin->isEmpty())
        throw ErreurEtat(QStringLiteral("Repo.cheminBase n a pas ete pose : les travaux en isolat ne peuvent pas "
                                        "ouvrir de connexion. Voir app/providers."));
    return *chemin;
}

QCoro::Task<qint64> Repo::deleteSourceAsync(qint64 id)
{
    const QString dossier = QFileInfo(cheminBaseOuLeve()).absolutePath();
    QFuture<qint64> travail = lancerIsolatPonctuel(QStringLiteral("torv-suppression"), [dossier, id] {
        const Chrono chrono;
        installerJournal(dossier);
        std::unique_ptr<TorvDb> db = ouvrirLeCatalogue(dossier);
        Repo(*db).deleteSource(id);
        return chrono.ecouleMs();
    });
    const std::weak_ptr<bool> vivant = vivant_;
    const qint64 ms = co_await travail;
    if (vivant.expired())
        co_return ms;
    invalidateCatalog();
    retirerSourceDuMiroir(db_, id);
    // This thread's labels went with the last catalogue.
    if (sources().empty())
        installerEtiquettesApprises({});
    torvJournal(QStringLiteral("source ") + QString::number(id) + QStringLiteral(" supprimee hors du fil en ")
                + QString::number(ms) + QStringLiteral("ms"));
    co_return ms;
}

} // namespace quelso
