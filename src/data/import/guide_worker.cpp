#include "data/import/guide_worker.h"

#include "core/db.h"
#include "core/http_client.h"
#include "core/masque_des_secrets.h"
#include "core/isolat_ponctuel.h"
#include "core/journal.h"
#include "core/net.h"
#include "core/regex_ecma.h"
#include "data/import/garde_corps.h"
#include "data/import/garde_effacement.h"
#include "data/import/guide_xmltv.h"
#include "data/import/xml_lecteur.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <thread>
#include <utility>

namespace quelso {

namespace {

using namespace std::chrono_literals;

constexpr qint64 kDemiFenetre = 604800; // seven days, in seconds
constexpr qint64 kPasDeCompte = 2000;

const QString kPasDuXmltv = QStringLiteral("Le serveur n'a pas renvoyé un guide XMLTV (abonnement expiré, maintenance "
                                           "ou page de blocage). Le guide est conservé.");

using EnvoiGuide = std::function<void(MessageGuide)>;

MessageGuide messagePhase(const QString &phase)
{
    MessageGuide m;
    m.genre = MessageGuide::Genre::phase;
    m.phase = phase;
    return m;
}

MessageGuide messageNombre(MessageGuide::Genre genre, qint64 nombre)
{
    MessageGuide m;
    m.genre = genre;
    m.nombre = nombre;
    return m;
}

struct ParametresGuide {
    QString cheminBase;
    QString dossierTemp;
    qint64 sourceId = 0;
    QString adresse;
    QString agent;
    // Masked out of the excerpt of a foreign answer that the log shows.
    QStringList secrets;
    // Run between the answer's headers and the creation of its file (tests).
    std::function<void()> avantFichier;
};

// The folder the downloads go to: ours alone, so that nobody else can plant
// anything where the worker writes.
void preparerDossierDuGuide(const QString &dossier)
{
    if (!QDir().mkpath(dossier))
        throw ErreurGuide(QStringLiteral("guide: dossier de telechargement impossible a creer"));
    QFile::setPermissions(dossier, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Streams the answer to a fresh file of the download folder through the body
// guard. The file is created under a unique name that did not exist (never
// through a link), readable by its owner only, and goes away with `fichier`.
void telecharger(const ParametresGuide &p, const ControleDImport &controle, QTemporaryFile &fichier,
                 const EnvoiGuide &envoi)
{
    OptionsHttp options;
    options.delaiConnexion = 30s;
    options.delaiReception = 900s;
    options.entetes = {{QByteArrayLiteral("User-Agent"), p.agent.toUtf8()}};
    const ClientHttp client(options);

    RequeteHttp requete = RequeteHttp::get(p.adresse);
    requete.decodage = DecodageHttp::octets;
    requete.jeton = controle.jeton();
    CadenceDesOctets cadence;
    requete.surProgression = [&](qint64 recus, qint64 total) {
        if (!cadence.laisserPasser(recus, total))
            return;
        MessageGuide m = messageNombre(MessageGuide::Genre::octets, recus);
        m.total = total >= 1 ? std::optional<qint64>(total) : std::nullopt;
        envoi(std::move(m));
    };

    FluxHttp flux = client.ouvrir(requete);
    if (p.avantFichier)
        p.avantFichier();
    preparerDossierDuGuide(p.dossierTemp);
    fichier.setFileTemplate(QDir(p.dossierTemp).filePath(QStringLiteral("epg_") + QString::number(p.sourceId)
                                                         + QStringLiteral("_XXXXXX.xml")));
    if (!fichier.open()) {
        flux.fermer();
        throw ErreurGuide(QStringLiteral("guide: fichier temporaire impossible a ouvrir (") + fichier.errorString()
                          + u')');
    }
    GardeDuCorps garde = GardeDuCorps::pourGuide();
    lireCorpsSousGarde(
        flux, garde,
        [&](QByteArrayView morceau) {
            if (fichier.write(morceau.data(), morceau.size()) != morceau.size())
                throw ErreurGuide(QStringLiteral("guide: ecriture du fichier temporaire impossible (")
                                  + fichier.errorString() + u')');
        },
        [](qint64 ko, const QString &refus) {
            return QStringLiteral("guide: la reponse est REFUSEE en route apres %1 Ko (%2) - guide conserve, connexion "
                                  "coupee")
                .arg(QString::number(ko), refus);
        });
    if (!fichier.flush())
        throw ErreurGuide(QStringLiteral("guide: ecriture du fichier temporaire impossible (") + fichier.errorString()
                          + u')');
}

// The start of a foreign answer as the log shows it: white space collapsed,
// at most 80 characters, the source's credentials masked.
QString debutDeLaReponse(const QString &chemin, const QStringList &secrets)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return {};
    return debutDeReponseEtrangere(QString::fromUtf8(fichier.read(400)), secrets);
}

// The staging insert: UTF-8 straight from the reader into SQLite's binds.
class InsertionDeProgrammes {
public:
    explicit InsertionDeProgrammes(Connexion &connexion) : base_(connexion.brut())
    {
        const int code = sqlite3_prepare_v2(base_, kSql, -1, &stmt_, nullptr);
        if (code != SQLITE_OK)
            leverErreurSql(base_, code, QString::fromUtf8(kSql));
    }
    ~InsertionDeProgrammes() { sqlite3_finalize(stmt_); }
    InsertionDeProgrammes(const InsertionDeProgrammes &) = delete;
    InsertionDeProgrammes &operator=(const InsertionDeProgrammes &) = delete;

    void inserer(const ProgrammeXmltv &p)
    {
        auto texte = [&](int position, std::string_view t) {
            // An empty view may have no address: SQLite would bind NULL.
            return sqlite3_bind_text(stmt_, position, t.empty() ? "" : t.data(), static_cast<int>(t.size()),
                                     SQLITE_STATIC);
        };
        int code = texte(1, p.canal);
        if (code == SQLITE_OK)
            code = sqlite3_bind_int64(stmt_, 2, p.debut);
        if (code == SQLITE_OK)
            code = p.fin ? sqlite3_bind_int64(stmt_, 3, *p.fin) : sqlite3_bind_null(stmt_, 3);
        if (code == SQLITE_OK)
            code = texte(4, p.titre);
        if (code == SQLITE_OK)
            code = p.description ? texte(5, *p.description) : sqlite3_bind_null(stmt_, 5);
        if (code == SQLITE_OK)
            code = sqlite3_bind_int(stmt_, 6, p.borne ? 1 : 0);
        if (code == SQLITE_OK)
            code = sqlite3_bind_int(stmt_, 7, !p.borne && !p.fin ? 1 : 0);
        if (code == SQLITE_OK)
            code = sqlite3_step(stmt_);
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        if (code != SQLITE_DONE)
            leverErreurSql(base_, code, QString::fromUtf8(kSql));
    }

private:
    static constexpr const char *kSql =
        "INSERT INTO temp.epg_import(channel_id, start_ts, stop_ts, title, descr, borne, sans_stop) VALUES (?, ?, ?, ?, "
        "?, ?, ?);";
    sqlite3 *base_;
    sqlite3_stmt *stmt_ = nullptr;
};

// How the programmes kept without a stop were ended.
struct FinsDeduites {
    qint64 auSuivant = 0; // where the next programme of their channel starts
    qint64 bornees = 0;   // at the latest end allowed, or the last one's length
};

// The programmes staged without stop end where the next start of their
// channel is (bounds included), at most kFinSansStopAuPlusTard after their
// own; the last of a channel lasts kDureeDuDernierSansStop. Then the bounds
// and what ends up outside the window go.
FinsDeduites finirLesProgrammesSansStop(Connexion &c, const LectureXmltv &lecture, FenetreDuGuide fenetre)
{
    if (lecture.sansFin > 0) {
        c.executer(QStringLiteral("CREATE INDEX IF NOT EXISTS temp.epg_import_debut ON epg_import(channel_id, "
                                  "start_ts);"));
        c.executer(QStringLiteral("UPDATE temp.epg_import SET stop_ts = (SELECT MIN(b.start_ts) FROM temp.epg_import "
                                  "b WHERE b.channel_id = epg_import.channel_id AND b.start_ts > epg_import.start_ts) "
                                  "WHERE sans_stop = 1;"));
        c.executer(QStringLiteral("UPDATE temp.epg_import SET sans_stop = 2, stop_ts = MIN(COALESCE(stop_ts, "
                                  "start_ts + ?), start_ts + ?) WHERE sans_stop = 1 AND (stop_ts IS NULL OR stop_ts > "
                                  "start_ts + ?);"),
                   {ValeurSql(kDureeDuDernierSansStop), ValeurSql(kFinSansStopAuPlusTard),
                    ValeurSql(kFinSansStopAuPlusTard)});
    }
    c.executer(QStringLiteral("DELETE FROM temp.epg_import WHERE borne = 1 OR stop_ts <= ? OR start_ts >= ?;"),
               {ValeurSql(fenetre.debut), ValeurSql(fenetre.fin)});
    FinsDeduites fins;
    if (lecture.sansFin > 0) {
        const auto ligne = c.lire(QStringLiteral("SELECT COALESCE(SUM(sans_stop = 1), 0) AS suivant, "
                                                 "COALESCE(SUM(sans_stop = 2), 0) AS bornees FROM temp.epg_import;"));
        if (!ligne.empty()) {
            fins.auSuivant = ligne.front()[QStringLiteral("suivant")].entier();
            fins.bornees = ligne.front()[QStringLiteral("bornees")].entier();
        }
    }
    return fins;
}

// What the reading dropped, by reason, and what it mended, for the log.
QString bilanDeLecture(const LectureXmltv &l, const FinsDeduites &fins)
{
    const auto liste = [](std::initializer_list<std::pair<qint64, const char *>> parties) {
        QStringList textes;
        for (const auto &[n, texte] : parties)
            if (n > 0)
                textes.append(QString::number(n) + u' ' + QString::fromUtf8(texte));
        return textes.join(QStringLiteral(", "));
    };
    QString bilan;
    if (const QString ecartes = liste({{l.aLEnvers, "fin avant debut"},
                                       {l.debutsIllisibles, "heure illisible"},
                                       {l.sansChaine, "sans chaine"},
                                       {l.sansTitre, "sans titre"},
                                       {l.perdus, "perdu(s) dans une faute du XML"},
                                       {l.passes, "finis avant la fenetre du guide"},
                                       {l.lointains, "apres la fenetre du guide"}});
        !ecartes.isEmpty())
        bilan += QStringLiteral(" - ecartes : ") + ecartes;
    if (const QString repares = liste({{fins.auSuivant, "sans fin finis au suivant de leur chaine"},
                                       {fins.bornees, "sans fin bornes (pas de suivant proche)"},
                                       {l.fuseauxInconnus, "laisse(s) en UTC (fuseau inconnu)"},
                                       {l.fautes, "faute(s) du XML passee(s)"},
                                       {l.esperluettes, "& nu(s) lu(s) comme texte"}});
        !repares.isEmpty())
        bilan += QStringLiteral(" - repares : ") + repares;
    return bilan;
}

// Reads the downloaded guide into the staging table, checks it and replaces
// the source's guide; returns the number of programmes written.
qint64 lireEtEcrire(const ParametresGuide &p, const ControleDImport &controle, const QString &chemin,
                    const EnvoiGuide &envoi)
{
    const auto arreter = [&] {
        if (controle.arretDemande())
            throw GuideAnnule();
    };
    const qint64 maintenant = maintenantLocal().toSecsSinceEpoch();
    const FenetreDuGuide fenetre{maintenant - kDemiFenetre, maintenant + kDemiFenetre};
    const QString numero = QString::number(p.sourceId);

    std::unique_ptr<TorvDb> db = ouvrirBaseDeTravail(p.cheminBase);
    lierLesEcrituresAuControle(*db, controle);
    Connexion &c = db->connexion();
    // Replacing a guide rewrites hundreds of thousands of rows in four
    // indexes; with SQLite's 2 MiB page cache that is mostly disk traffic.
    // 8 MiB halves the whole import's time (more gains nothing measurable)
    // and stays a fixed bound whatever the guide's size; the connection ends
    // with the import.
    c.executer(QStringLiteral("PRAGMA cache_size = -8192;"));
    try {
        // A programme without stop waits there with none until every start
        // of its channel is known; a bound is a start alone.
        c.executer(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS epg_import(channel_id TEXT NOT NULL, start_ts "
                                  "INTEGER NOT NULL, stop_ts INTEGER, title TEXT NOT NULL, descr TEXT, borne INTEGER "
                                  "NOT NULL DEFAULT 0, sans_stop INTEGER NOT NULL DEFAULT 0);"));
        c.executer(QStringLiteral("DELETE FROM temp.epg_import;"));
        c.executer(QStringLiteral("BEGIN;"));
        LectureXmltv lecture;
        {
            InsertionDeProgrammes insertion(c);
            try {
                lireProgrammesXmltv(chemin, fenetre, arreter,
                                    [&](const ProgrammeXmltv &programme) {
                                        insertion.inserer(programme);
                                        if (programme.borne)
                                            return;
                                        const qint64 n = lecture.gardes + 1;
                                        if (n % kPasDeCompte == 0)
                                            envoi(messageNombre(MessageGuide::Genre::programmes, n));
                                    },
                                    lecture);
            } catch (const ErreurXml &e) {
                // A page that breaks before showing any guide element is the
                // "not XMLTV" case below. A guide whose faults the reading
                // could not pass (a bound broken, faults beyond count) is
                // refused whole rather than cut where it stopped.
                if (lecture.vu) {
                    torvJournal(QStringLiteral("guide: la reponse est du XMLTV ILLISIBLE (") + e.message()
                                + QStringLiteral(") - guide conserve"));
                    throw GuideIllisible(QStringLiteral("Le guide XMLTV reçu est illisible (ligne %1, colonne %2 : "
                                                        "%3). Le guide est conservé.")
                                             .arg(e.ligne())
                                             .arg(e.colonne())
                                             .arg(e.detail()));
                }
            }
        }
        const FinsDeduites fins = finirLesProgrammesSansStop(c, lecture, fenetre);
        c.executer(QStringLiteral("COMMIT;"));

        if (!lecture.vu) {
            torvJournal(QStringLiteral("guide: la reponse n est PAS du XMLTV (aucun <tv> ni <programme>, debut: \"")
                        + debutDeLaReponse(chemin, p.secrets) + QStringLiteral("\") - guide conserve"));
            throw ErreurGuide(kPasDuXmltv);
        }
        if (lecture.fautes > 0 && lecture.lus == 0) {
            torvJournal(QStringLiteral("guide: la reponse est du XMLTV ILLISIBLE (%1 faute(s), aucun programme lu "
                                       "jusqu au bout) - guide conserve")
                            .arg(lecture.fautes));
            throw GuideIllisible(QStringLiteral("Le guide XMLTV reçu est illisible : %1 faute(s), aucun programme "
                                                "lisible. Le guide est conservé.")
                                     .arg(lecture.fautes));
        }

        const auto n = c.valeur(QStringLiteral("SELECT COUNT(*) AS n FROM epg WHERE source_id = ?;"),
                                {ValeurSql(p.sourceId)});
        const qint64 avant = n ? n->entier() : 0;
        const auto gardes = c.valeur(QStringLiteral("SELECT COUNT(*) AS n FROM temp.epg_import;"));
        const qint64 compte = gardes ? gardes->entier() : 0;
        if (!effacementPlausible(db->connexion(), avant, QStringLiteral("epg source ") + numero, compte, true))
            throw ErreurGuide(QStringLiteral("Le guide ne contient que %1 programme(s) pour %2 déjà en base : il est "
                                             "conservé et rien n'a été effacé.")
                                  .arg(compte)
                                  .arg(avant));
        arreter();

        envoi(messagePhase(QStringLiteral("ecriture")));
        c.executer(QStringLiteral("BEGIN;"));
        c.executer(QStringLiteral("DELETE FROM epg WHERE source_id = ?;"), {ValeurSql(p.sourceId)});
        // The user may have deleted the source while its guide was read: with
        // the write lock held from the statement above, nobody removes it
        // between this look and the insert.
        if (c.lire(QStringLiteral("SELECT 1 FROM sources WHERE id = ?;"), {ValeurSql(p.sourceId)}).empty()) {
            c.executer(QStringLiteral("ROLLBACK;"));
            torvJournal(QStringLiteral("guide: source ") + numero + QStringLiteral(" supprimee pendant sa lecture - rien d ecrit"));
            throw GuideAnnule();
        }
        c.executer(QStringLiteral("INSERT INTO epg(source_id, channel_id, start_ts, stop_ts, title, descr) SELECT ?, "
                                  "channel_id, start_ts, stop_ts, title, descr FROM temp.epg_import;"),
                   {ValeurSql(p.sourceId)});
        // Programmes that had all ended leave nothing to show: their last end
        // is kept for the page to say the guide is out of date.
        if (compte == 0 && lecture.derniereFinPassee)
            c.executer(QStringLiteral("INSERT INTO kv(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = "
                                      "excluded.value;"),
                       {cleDeLaFinPerimee(p.sourceId), QString::number(*lecture.derniereFinPassee)});
        else
            c.executer(QStringLiteral("DELETE FROM kv WHERE key = ?;"), {cleDeLaFinPerimee(p.sourceId)});
        c.executer(QStringLiteral("COMMIT;"));
        torvJournal(QStringLiteral("guide: ") + QString::number(compte) + QStringLiteral(" programmes ecrits pour ")
                    + QString::number(avant) + QStringLiteral(" avant") + bilanDeLecture(lecture, fins));
        return compte;
    } catch (...) {
        if (!c.autocommit())
            annulerSansMasquer(c, QStringLiteral("guide"));
        throw;
    }
}

qint64 runEpgImport(const ParametresGuide &p, const ControleDImport &controle, const EnvoiGuide &envoi)
{
    TorvHttpOverrides::installer();
    installerJournal(QFileInfo(p.cheminBase).absolutePath());
    poserLieuSql(QStringLiteral("torv-guide"));

    envoi(messagePhase(QStringLiteral("telechargement")));
    QTemporaryFile fichier;
    telecharger(p, controle, fichier, envoi);
    if (controle.arretDemande())
        throw GuideAnnule();

    // Read back through the open handle: where the system allows it the file
    // never gets a name, so that a killed program leaves nothing behind.
    envoi(messagePhase(QStringLiteral("lecture")));
    QString chemin = QStringLiteral("/proc/self/fd/") + QString::number(fichier.handle());
    if (!QFileInfo::exists(chemin))
        chemin = fichier.fileName();
    return lireEtEcrire(p, controle, chemin, envoi);
}

void pointDEntreeGuide(const ParametresGuide &p, const std::shared_ptr<ControleDImport> &controle,
                       const EnvoiGuide &envoi)
{
    MessageGuide pilotage;
    pilotage.genre = MessageGuide::Genre::pilotage;
    pilotage.controle = controle;
    envoi(std::move(pilotage));

    const auto arrete = [&](const QString &ligne) {
        torvJournal(ligne);
        envoi(messageNombre(MessageGuide::Genre::annule, 0));
    };
    const auto erreur = [&](std::optional<QString> texte, bool illisible = false) {
        MessageGuide m;
        m.genre = MessageGuide::Genre::erreur;
        if (texte)
            m.texte = masquerSecrets(std::move(*texte), p.secrets);
        m.illisible = illisible;
        envoi(std::move(m));
    };
    try {
        envoi(messageNombre(MessageGuide::Genre::fini, runEpgImport(p, *controle, envoi)));
    } catch (const GuideAnnule &) {
        arrete(QStringLiteral("guide: ARRETE avant l echange - guide conserve"));
    } catch (const ErreurHttp &e) {
        // A transfer cut by the stop is that stop; the text names the host
        // only, never the address and its credentials.
        if (e.genre() == GenreErreurHttp::cancel || controle->arretDemande())
            arrete(QStringLiteral("guide: ARRETE au telechargement - guide conserve"));
        else
            erreur(e.texte());
    } catch (const GuideIllisible &e) {
        erreur(e.message(), true);
    } catch (const std::exception &e) {
        // Whatever failed after the exit interrupted the worker is that stop.
        if (controle->interrompu())
            arrete(QStringLiteral("guide: ARRETE a la sortie - guide conserve"));
        else
            erreur(texteDeLErreur(e));
    } catch (...) {
        erreur(std::nullopt);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Start

std::unique_ptr<GuideEnCours> lancerGuide(const QString &cheminBase, const Source &source, const QString &dossierTemp,
                                          std::function<void()> avantFichier)
{
    const std::optional<QString> adresse = adresseDuGuide(source);
    if (!adresse)
        return nullptr;

    ParametresGuide p;
    p.cheminBase = cheminBase;
    p.dossierTemp = dossierTemp;
    p.sourceId = source.id;
    p.adresse = *adresse;
    p.agent = source.userAgent.value_or(kAgentUtilisateurParDefaut);
    p.secrets = secretsDeLaSource(source) + identifiantsDeLAdresse(*adresse);
    p.avantFichier = std::move(avantFichier);

    std::unique_ptr<GuideEnCours> guide(new GuideEnCours);
    std::shared_ptr<PortDeMessages<MessageGuide>> port = guide->port_;
    auto controle = std::make_shared<ControleDImport>();
    try {
        // Kept by the process until it ends: the exit stops it and waits for it.
        guide->finDuFil_ = lancerIsolatPonctuel(QStringLiteral("torv-guide"), [p, port, controle] {
            const SecretsDuFil secrets(p.secrets);
            const EnvoiGuide envoi = [port](MessageGuide message) { port->envoyer(std::move(message)); };
            pointDEntreeGuide(p, controle, envoi);
            // The exit notice: an end that did not come before it is a stop.
            envoi(MessageGuide{});
        });
        guide->poignee_ = controle;
    } catch (const std::exception &e) {
        guide->terminer(std::nullopt, std::make_exception_ptr(ErreurGuide(texteDeLErreur(e))));
    }
    return guide;
}

void balayerLesGuidesAbandonnes(const QString &dossierTemp)
{
    if (dossierTemp.isEmpty())
        return;
    const QFileInfoList restes = QDir(dossierTemp).entryInfoList(
        {QStringLiteral("epg_*")}, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    int retires = 0;
    for (const QFileInfo &reste : restes)
        if (QFile::remove(reste.filePath()))
            ++retires;
    if (retires > 0)
        torvJournal(QStringLiteral("guide: ") + QString::number(retires)
                    + QStringLiteral(" telechargement(s) abandonne(s) supprime(s) au demarrage"));
}

QCoro::Task<> importEpg(QString cheminBase, Source source, QString dossierTemp)
{
    const std::unique_ptr<GuideEnCours> guide = lancerGuide(cheminBase, source, dossierTemp);
    if (!guide)
        co_return;
    co_await guide->fin();
}

// ---------------------------------------------------------------------------
// Interface side

GuideEnCours::GuideEnCours()
    : port_(std::make_shared<PortDeMessages<MessageGuide>>(this, [this](MessageGuide m) { recevoir(std::move(m)); })),
      delais_(this, kAttentePilotageMs, kGraceMs)
{
    fin_.start();
    finFuture_ = fin_.future();
}

GuideEnCours::~GuideEnCours()
{
    port_->detacher();
    // Whoever still waits learns that nobody follows this import any more.
    if (!finie_) {
        finie_ = true;
        fin_.setException(std::make_exception_ptr(GuideAnnule()));
        fin_.finish();
    }
    if (reponse_) {
        reponse_->addResult(false);
        reponse_->finish();
    }
}

void GuideEnCours::recevoir(MessageGuide message)
{
    if (finie_)
        return;
    switch (message.genre) {
    case MessageGuide::Genre::pilotage:
        if (!pilotage_) {
            pilotage_ = message.controle;
            delais_.pilotageArrive();
        }
        return;
    case MessageGuide::Genre::phase:
        phase_ = message.phase;
        emit progres(ProgresGuide{phase_, std::nullopt, std::nullopt, std::nullopt});
        return;
    case MessageGuide::Genre::octets:
        emit progres(ProgresGuide{phase_, message.nombre, message.total, std::nullopt});
        return;
    case MessageGuide::Genre::programmes:
        emit progres(ProgresGuide{phase_, std::nullopt, std::nullopt, message.nombre});
        return;
    case MessageGuide::Genre::fini:
        terminer(message.nombre);
        return;
    case MessageGuide::Genre::annule:
    case MessageGuide::Genre::sortie:
        terminer(std::nullopt, std::make_exception_ptr(GuideAnnule()));
        return;
    case MessageGuide::Genre::erreur: {
        const QString texte = message.texte.value_or(QStringLiteral("guide: erreur inconnue"));
        terminer(std::nullopt, message.illisible ? std::make_exception_ptr(GuideIllisible(texte))
                                                 : std::make_exception_ptr(ErreurGuide(texte)));
        return;
    }
    }
}

void GuideEnCours::terminer(std::optional<qint64> nombre, std::exception_ptr echec)
{
    if (finie_)
        return;
    finie_ = true;
    port_->fermer();
    if (echec)
        fin_.setException(echec);
    else
        fin_.addResult(nombre.value_or(0));
    fin_.finish();
    // A stop that waited for the end has its answer.
    if (reponse_)
        repondre(true);
}

QFuture<bool> GuideEnCours::annuler()
{
    if (phase_ == u"ecriture")
        return QtFuture::makeReadyFuture(false);
    if (reponse_)
        return reponseFuture_;
    reponse_ = std::make_unique<QPromise<bool>>();
    reponse_->start();
    reponseFuture_ = reponse_->future();
    const QFuture<bool> reponse = reponseFuture_;
    const auto finDeGrace = [this] { finDeLAttente(); };
    if (!arretDemande_) {
        // The first call sends the stop; a later one only waits again.
        arretDemande_ = true;
        torvJournal(QStringLiteral("guide: ARRET demande"));
        delais_.demarrer(pilotage_ || finie_, [this] { envoyerStop(); }, finDeGrace);
    } else {
        delais_.demarrer(true, {}, finDeGrace);
    }
    if (finie_)
        repondre(true);
    return reponse;
}

void GuideEnCours::interrompre()
{
    if (poignee_)
        poignee_->interrompre();
}

void GuideEnCours::envoyerStop()
{
    if (!pilotage_ || stopEnvoye_)
        return;
    stopEnvoye_ = true;
    // The flag stops the reading between batches; the token cuts the download.
    pilotage_->arreter();
    pilotage_->jeton().annuler(QStringLiteral("arret demande"));
}

void GuideEnCours::finDeLAttente()
{
    if (phase_ == u"telechargement") {
        // Still downloading after the grace: its transfer is cut and the thread
        // unwinds by itself; nothing has been written and nothing will be.
        if (poignee_)
            poignee_->tuer();
        torvJournal(QStringLiteral("guide: isolat TUE au telechargement apres le delai"));
        terminer(std::nullopt, std::make_exception_ptr(GuideAnnule()));
        return;
    }
    repondre(phase_ != u"ecriture");
}

void GuideEnCours::repondre(bool arrete)
{
    delais_.arreter();
    if (reponse_) {
        reponse_->addResult(arrete);
        reponse_->finish();
        reponse_.reset();
    }
}

} // namespace quelso
