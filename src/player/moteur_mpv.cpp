#include "player/moteur_mpv.h"

#include "core/masquage_identifiants.h"

#include <QCoroFuture>
#include <QDir>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <mpv/client.h>

#include <clocale>
#include <vector>

namespace quelso {
namespace {

// Engine options given at creation. The video output stays off until a video
// surface attaches (it then sets "vo", "vid" and, when asked, "hwdec").
constexpr std::pair<const char *, const char *> optionsDeCreation[] = {
    {"title", "Torv"},
    {"demuxer-max-bytes", "134217728"},
    {"demuxer-max-back-bytes", "134217728"},
    {"sub-ass", "no"},
    {"sub-visibility", "no"},
    {"secondary-sub-visibility", "no"},
    {"vo", "null"},
    {"vid", "no"},
    {"osc", "no"},
    {"osd-level", "0"},
    {"idle", "yes"},
    {"pause", "yes"},
    {"keep-open", "yes"},
    {"audio-display", "no"},
    {"network-timeout", "5"},
    {"scale", "bilinear"},
    {"dscale", "bilinear"},
    {"dither", "no"},
    {"cache", "yes"},
    {"cache-on-disk", "yes"},
    {"hr-seek", "yes"},
    {"hr-seek-framedrop", "no"},
    {"correct-downscaling", "no"},
    {"linear-downscaling", "no"},
    {"sigmoid-upscaling", "no"},
    {"hdr-compute-peak", "no"},
    {"subs-fallback", "yes"},
    {"subs-with-matching-audio", "yes"},
    // A machine without a sound output plays the picture rather than failing the file.
    {"audio-fallback-to-null", "yes"},
    // A live stream ends only when the next one is asked for: its reader,
    // waiting for the next segment or playlist, is stopped at once rather
    // than given the default tenth of a second to stop by itself.
    {"demuxer-termination-timeout", "0"},
    // Scripts the program never uses: each is a thread started with every
    // engine, and the link resolver holds every load until it has looked at
    // the address.
    {"ytdl", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
};

// What the engine is given for a remote HLS playlist: its HLS reader, at once.
constexpr QLatin1StringView enveloppeHls{"av://hls:"};

// The engine's texts name the address it was given: the wrapper goes, so
// that the address is recognised (and its credentials masked) as written.
QString sansEnveloppe(QString texte) { return texte.remove(enveloppeHls); }

constexpr const char *niveauDuJournal = "warn";

// Protocols that a media may reach through the demuxer. "file" is only given
// to local media: with it, a remote HLS playlist could name local files as
// segments and have the engine read them.
constexpr const char *protocolesReseau = "udp,rtp,tcp,tls,data,http,https,crypto";
constexpr const char *protocolesLocaux = "udp,rtp,tcp,tls,data,file,http,https,crypto";

// Properties the engine layer observes for its own events, by fixed id.
enum ObservationInterne : quint64 {
    obsPosition = 1,
    obsDuree,
    obsPause,
    obsFin,
    obsVolume,
    obsPistes,
    obsPistesCourantes,
    obsTexteSousTitre,
    obsParametresVideo,
    obsSortieSon,
    premiereObservationExterne = 1000,
};

struct ProprieteInterne {
    ObservationInterne id;
    const char *nom;
    mpv_format format;
};

constexpr ProprieteInterne proprietesInternes[] = {
    {obsPosition, "time-pos", MPV_FORMAT_DOUBLE},
    {obsDuree, "duration", MPV_FORMAT_DOUBLE},
    {obsPause, "pause", MPV_FORMAT_FLAG},
    {obsFin, "eof-reached", MPV_FORMAT_FLAG},
    {obsVolume, "volume", MPV_FORMAT_DOUBLE},
    {obsPistes, "track-list", MPV_FORMAT_NODE},
    {obsPistesCourantes, "current-tracks", MPV_FORMAT_NODE},
    {obsTexteSousTitre, "sub-text", MPV_FORMAT_STRING},
    {obsParametresVideo, "video-params", MPV_FORMAT_NODE},
    {obsSortieSon, "current-ao", MPV_FORMAT_STRING},
};

bool estLocale(const QString &adresse)
{
    const qsizetype schema = adresse.indexOf(QStringLiteral("://"));
    return schema < 0 || adresse.left(schema).compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
}

// Header names are HTTP tokens; values lose every control character, so that
// no text of a source can start a header or a request line of its own.
std::optional<QByteArray> ligneDEntete(const QString &nom, const QString &valeur)
{
    const QByteArray n = nom.trimmed().toUtf8();
    if (n.isEmpty())
        return std::nullopt;
    for (const char c : n)
        if (static_cast<unsigned char>(c) <= 0x20 || c == ':' || c == 0x7f)
            return std::nullopt;
    QByteArray v;
    for (const char c : valeur.toUtf8())
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            v.append(c);
    return n + ": " + v.trimmed();
}

QString texteDeNoeud(const mpv_node &noeud, const char *cle)
{
    if (noeud.format != MPV_FORMAT_NODE_MAP)
        return {};
    for (int i = 0; i < noeud.u.list->num; ++i) {
        if (qstrcmp(noeud.u.list->keys[i], cle) != 0)
            continue;
        const mpv_node &v = noeud.u.list->values[i];
        switch (v.format) {
        case MPV_FORMAT_STRING: return QString::fromUtf8(v.u.string);
        case MPV_FORMAT_INT64: return QString::number(v.u.int64);
        case MPV_FORMAT_FLAG: return v.u.flag ? QStringLiteral("yes") : QStringLiteral("no");
        case MPV_FORMAT_DOUBLE: return QString::number(v.u.double_, 'g', 12);
        default: return {};
        }
    }
    return {};
}

QList<PisteMoteur> lirePistes(const mpv_node &noeud)
{
    QList<PisteMoteur> pistes;
    if (noeud.format != MPV_FORMAT_NODE_ARRAY)
        return pistes;
    for (int i = 0; i < noeud.u.list->num; ++i) {
        const mpv_node &p = noeud.u.list->values[i];
        PisteMoteur piste;
        piste.id = texteDeNoeud(p, "id");
        piste.type = texteDeNoeud(p, "type");
        piste.titre = texteDeNoeud(p, "title");
        piste.langue = texteDeNoeud(p, "lang");
        piste.codec = texteDeNoeud(p, "codec");
        piste.canauxDeclares = texteDeNoeud(p, "demux-channel-count").toInt();
        piste.canauxAudio = texteDeNoeud(p, "audio-channels").toInt();
        piste.selectionnee = texteDeNoeud(p, "selected") == QLatin1String("yes");
        piste.externe = texteDeNoeud(p, "external") == QLatin1String("yes");
        piste.parDefaut = texteDeNoeud(p, "default") == QLatin1String("yes");
        pistes.append(piste);
    }
    return pistes;
}

ParametresVideo lireParametresVideo(const mpv_node &noeud)
{
    ParametresVideo v;
    bool ok = false;
    if (const int l = texteDeNoeud(noeud, "w").toInt(&ok); ok)
        v.largeur = l;
    if (const int h = texteDeNoeud(noeud, "h").toInt(&ok); ok)
        v.hauteur = h;
    if (const QString g = texteDeNoeud(noeud, "gamma"); !g.isEmpty())
        v.gamma = g;
    return v;
}

// Properties that switch a track: the engine re-reads the file around the
// current position for the stream it adds.
bool choisitUnePiste(const QString &nom)
{
    return nom == u"aid" || nom == u"sid" || nom == u"vid" || nom == u"secondary-sid";
}

// The last reference, wherever it goes, destroys the engine.
void lacherPoignee(std::shared_ptr<mpv_handle> poignee) { poignee.reset(); }

} // namespace

struct MoteurMpv::Attente {
    bool fini = false;
    int code = 0;
    QString valeur;
    qint64 entree = -1;
    std::coroutine_handle<> suite;
};

class MoteurMpv::Reponse {
public:
    explicit Reponse(std::shared_ptr<Attente> attente) : attente_(std::move(attente)) {}
    bool await_ready() const noexcept { return attente_->fini; }
    void await_suspend(std::coroutine_handle<> suite) noexcept { attente_->suite = suite; }
    Attente await_resume() const
    {
        if (attente_->code < 0)
            throw ErreurMoteur(QStringLiteral("mpv: ") + QString::fromUtf8(mpv_error_string(attente_->code)));
        return *attente_;
    }

private:
    std::shared_ptr<Attente> attente_;
};

MoteurMpv::MoteurMpv(const QList<std::pair<QByteArray, QByteArray>> &optionsEnPlus, QObject *parent)
    : MoteurLecteur(parent)
{
    // libmpv refuses a numeric locale whose decimal separator is not a point.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *h = mpv_create();
    if (!h)
        throw ErreurMoteur(QStringLiteral("mpv: creation impossible"));
    poignee_ = std::shared_ptr<mpv_handle>(h, [](mpv_handle *p) { mpv_terminate_destroy(p); });
    for (const auto &[nom, valeur] : optionsDeCreation)
        mpv_set_option_string(h, nom, valeur);
    for (const auto &[nom, valeur] : optionsEnPlus) {
        mpv_set_option_string(h, nom.constData(), valeur.constData());
        if (nom == "ao")
            sortieNulleVoulue_ = valeur.split(',').contains("null");
    }
    // The disk cache needs a folder, or each network load fails to make its
    // cache and logs an error.
    mpv_set_option_string(h, "cache-dir", QDir::tempPath().toUtf8().constData());
    reglerOptionsLavf(true, true);
    if (const int code = mpv_initialize(h); code < 0) {
        poignee_.reset();
        throw ErreurMoteur(QStringLiteral("mpv: ") + QString::fromUtf8(mpv_error_string(code)));
    }
    mpv_request_log_messages(h, niveauDuJournal);
    for (const auto &p : proprietesInternes)
        mpv_observe_property(h, p.id, p.nom, p.format);
    mpv_set_wakeup_callback(
        h,
        [](void *contexte) {
            auto *moteur = static_cast<MoteurMpv *>(contexte);
            if (!moteur->reveilPrevu_.exchange(true))
                QMetaObject::invokeMethod(moteur, &MoteurMpv::vider, Qt::QueuedConnection);
        },
        this);
}

MoteurMpv::~MoteurMpv()
{
    if (poignee_) {
        mpv_set_wakeup_callback(poignee_.get(), nullptr, nullptr);
        emit poigneeLiberee();
    }
}

void MoteurMpv::reglerOptionsLavf(bool fichiersLocauxPermis, bool avantInitialisation)
{
    // A map node, so that no value is ever parsed out of a joined option line.
    const char *cles[] = {"seg_max_retry", "strict", "allowed_extensions", "protocol_whitelist"};
    mpv_node valeurs[4];
    const char *textes[] = {"5", "experimental", "ALL", fichiersLocauxPermis ? protocolesLocaux : protocolesReseau};
    for (int i = 0; i < 4; ++i) {
        valeurs[i].format = MPV_FORMAT_STRING;
        valeurs[i].u.string = const_cast<char *>(textes[i]);
    }
    mpv_node_list liste{4, valeurs, const_cast<char **>(cles)};
    mpv_node racine;
    racine.format = MPV_FORMAT_NODE_MAP;
    racine.u.list = &liste;
    if (!poignee_)
        return;
    // Once running, through the same ordered queue as the load that follows.
    if (avantInitialisation)
        mpv_set_option(poignee_.get(), "demuxer-lavf-o", MPV_FORMAT_NODE, &racine);
    else
        mpv_set_property_async(poignee_.get(), 0, "demuxer-lavf-o", MPV_FORMAT_NODE, &racine);
}

MoteurMpv::Reponse MoteurMpv::nouvelleAttente(quint64 &id)
{
    id = prochainId_++;
    auto attente = std::make_shared<Attente>();
    attentes_.emplace(id, attente);
    return Reponse(attente);
}

MoteurMpv::Reponse MoteurMpv::refus(int code)
{
    auto attente = std::make_shared<Attente>();
    attente->fini = true;
    attente->code = code;
    return Reponse(attente);
}

QCoro::Task<void> MoteurMpv::ouvrir(QString adresse, QMap<QString, QString> entetes, std::optional<double> debutS,
                                    bool direct)
{
    if (!poignee_)
        throw ErreurMoteur(QStringLiteral("mpv: moteur libere"));
    mpv_handle *h = poignee_.get();
    // Requests reach the engine in the order they are sent, so these options
    // are in place when the load below is handled.
    reglerOptionsLavf(estLocale(adresse), false);
    std::vector<QByteArray> lignes;
    for (auto it = entetes.cbegin(); it != entetes.cend(); ++it)
        if (auto ligne = ligneDEntete(it.key(), it.value()))
            lignes.push_back(std::move(*ligne));
    std::vector<mpv_node> elements(lignes.size());
    for (size_t i = 0; i < lignes.size(); ++i) {
        elements[i].format = MPV_FORMAT_STRING;
        elements[i].u.string = lignes[i].data();
    }
    mpv_node_list liste{static_cast<int>(elements.size()), elements.data(), nullptr};
    mpv_node racine;
    racine.format = MPV_FORMAT_NODE_ARRAY;
    racine.u.list = &liste;
    mpv_set_property_async(h, 0, "http-header-fields", MPV_FORMAT_NODE, &racine);
    const QByteArray debut = debutS ? secondesPourMoteur(*debutS).toUtf8() : QByteArray("none");
    const char *texteDebut = debut.constData();
    mpv_set_property_async(h, 0, "start", MPV_FORMAT_STRING, &texteDebut);
    optionsDeFichier_ = true;
    enDemarrage_ = true;
    // A track chosen for the previous media stays the engine's choice for the
    // next one: each media starts from the engine's own selection.
    const char *automatique = "auto";
    mpv_set_property_async(h, 0, "options/aid", MPV_FORMAT_STRING, &automatique);
    mpv_set_property_async(h, 0, "options/sid", MPV_FORMAT_STRING, &automatique);
    oublierChoixDePistes();

    const QString cible = adresseDuMoteur(adresse, hlsRefusees_);
    const QByteArray a = cible.toUtf8();
    const char *arguments[] = {"loadfile", a.constData(), "replace", nullptr};
    ++ouverturesEnVol_;
    quint64 id = 0;
    auto reponse = nouvelleAttente(id);
    chargementsSansReponse_.insert(id);
    if (const int code = mpv_command_async(h, id, arguments); code < 0) {
        attentes_.erase(id);
        --ouverturesEnVol_;
        chargementsSansReponse_.remove(id);
        if (chargementsSansReponse_.isEmpty())
            finDuDemarrage();
        reponse = refus(code);
    }
    Attente fin;
    try {
        fin = co_await reponse;
    } catch (...) {
        --ouverturesEnVol_;
        throw;
    }
    --ouverturesEnVol_;
    if (fin.entree >= 0) {
        entreeAttendue_ = fin.entree;
        if (direct)
            entreesDirectes_.insert(fin.entree);
        if (cible != adresse)
            enveloppees_.insert(fin.entree, adresse);
    }
}

QCoro::Task<void> MoteurMpv::commande(QStringList arguments)
{
    if (!poignee_)
        throw ErreurMoteur(QStringLiteral("mpv: moteur libere"));
    std::vector<QByteArray> textes;
    for (const QString &a : arguments)
        textes.push_back(a.toUtf8());
    std::vector<const char *> pointeurs;
    for (const QByteArray &t : textes)
        pointeurs.push_back(t.constData());
    pointeurs.push_back(nullptr);
    quint64 id = 0;
    auto reponse = nouvelleAttente(id);
    if (const int code = mpv_command_async(poignee_.get(), id, pointeurs.data()); code < 0) {
        attentes_.erase(id);
        reponse = refus(code);
    }
    co_await reponse;
}

QCoro::Task<void> MoteurMpv::ecrirePropriete(QString nom, QString valeur)
{
    if (!poignee_)
        throw ErreurMoteur(QStringLiteral("mpv: moteur libere"));
    while (enDemarrage_ && choisitUnePiste(nom)) {
        auto attente = std::make_shared<Attente>();
        pistesEnAttente_.append(attente);
        Reponse redemarrage(attente);
        co_await redemarrage;
        if (!poignee_)
            throw ErreurMoteur(QStringLiteral("mpv: moteur libere"));
    }
    const QByteArray n = nom.toUtf8();
    const QByteArray v = valeur.toUtf8();
    const char *texte = v.constData();
    quint64 id = 0;
    auto reponse = nouvelleAttente(id);
    if (const int code = mpv_set_property_async(poignee_.get(), id, n.constData(), MPV_FORMAT_STRING, &texte);
        code < 0) {
        attentes_.erase(id);
        reponse = refus(code);
    }
    co_await reponse;
    if (choisitUnePiste(nom))
        relancerLaLecture();
}

void MoteurMpv::relancerLaLecture()
{
    // A track switched while a file plays makes the engine re-read the file
    // around the position for the new stream. That re-read can leave the
    // demuxer idle for good: its readers asked for packets while it was
    // pending and are never woken again, and the picture or the sound waits
    // forever (seen most right after the video is switched on, while its
    // decoder starts). An exact seek to where the file stands resets the
    // decoders and has them ask again; the engine takes it in place of the
    // pending re-read. Not at the end of a file: the seek would end it again.
    if (!poignee_ || entreeEnCours_ < 0 || finAtteinte_)
        return;
    // Not on a live channel either: it cannot be read again where it stands,
    // and the seek would wait for the stream to come round, or for ever.
    if (entreesDirectes_.contains(entreeEnCours_))
        return;
    const char *arguments[] = {"seek", "0", "relative+exact", nullptr};
    mpv_command_async(poignee_.get(), 0, arguments);
}

QCoro::Task<QString> MoteurMpv::lirePropriete(QString nom)
{
    if (!poignee_)
        throw ErreurMoteur(QStringLiteral("mpv: moteur libere"));
    const QByteArray n = nom.toUtf8();
    quint64 id = 0;
    auto reponse = nouvelleAttente(id);
    if (const int code = mpv_get_property_async(poignee_.get(), id, n.constData(), MPV_FORMAT_STRING); code < 0) {
        attentes_.erase(id);
        reponse = refus(code);
    }
    const Attente fin = co_await reponse;
    co_return fin.valeur;
}

bool MoteurMpv::observer(const QString &nom)
{
    if (!poignee_)
        return false;
    const quint64 id = premiereObservationExterne + observations_.size();
    if (mpv_observe_property(poignee_.get(), id, nom.toUtf8().constData(), MPV_FORMAT_STRING) < 0)
        return false;
    observations_.insert(id, nom);
    return true;
}

QCoro::Task<void> MoteurMpv::liberer()
{
    if (!poignee_)
        co_return;
    std::shared_ptr<mpv_handle> h = std::move(poignee_);
    mpv_set_wakeup_callback(h.get(), nullptr, nullptr);
    emit poigneeLiberee();
    // Calls still waiting will never get their reply: they fail now.
    for (auto &[id, attente] : attentes_) {
        attente->fini = true;
        attente->code = MPV_ERROR_UNINITIALIZED;
        aReprendre_.append(attente);
    }
    attentes_.clear();
    for (const auto &attente : std::exchange(pistesEnAttente_, {})) {
        attente->fini = true;
        attente->code = MPV_ERROR_UNINITIALIZED;
        aReprendre_.append(attente);
    }
    auto reprendre = std::exchange(aReprendre_, {});
    for (const auto &attente : reprendre)
        if (attente->suite)
            std::exchange(attente->suite, nullptr).resume();
    // Destroying the engine waits for its threads: not on the interface thread.
    // The future is named: a capturing lambda inside the await expression is
    // destroyed twice by this compiler, releasing a reference the video
    // surface still holds.
    QFuture<void> fin = QtConcurrent::run(&lacherPoignee, std::move(h));
    co_await fin;
}

void MoteurMpv::vider()
{
    reveilPrevu_ = false;
    // A handler may release this engine; the local reference keeps the handle
    // valid until the loop ends.
    const std::shared_ptr<mpv_handle> h = poignee_;
    while (h && poignee_ == h) {
        const mpv_event *evenement = mpv_wait_event(h.get(), 0);
        if (evenement->event_id == MPV_EVENT_NONE)
            break;
        traiter(*evenement);
    }
    // Waiting calls resume only once the queue is drained, so that what they do
    // next never runs inside the drain loop.
    auto reprendre = std::exchange(aReprendre_, {});
    for (const auto &attente : reprendre)
        if (attente->suite)
            std::exchange(attente->suite, nullptr).resume();
}

void MoteurMpv::terminerAttente(quint64 id, int code, QString valeur, qint64 entree)
{
    const auto it = attentes_.find(id);
    if (it == attentes_.end())
        return;
    auto attente = it->second;
    attentes_.erase(it);
    attente->fini = true;
    attente->code = code;
    attente->valeur = std::move(valeur);
    attente->entree = entree;
    aReprendre_.append(attente);
}

void MoteurMpv::effacerOptionsDeFichier()
{
    if (!optionsDeFichier_ || ouverturesEnVol_ > 0 || entreeEnCours_ != entreeAttendue_ || !poignee_)
        return;
    optionsDeFichier_ = false;
    mpv_node_list vide{0, nullptr, nullptr};
    mpv_node racine;
    racine.format = MPV_FORMAT_NODE_ARRAY;
    racine.u.list = &vide;
    mpv_set_property_async(poignee_.get(), 0, "http-header-fields", MPV_FORMAT_NODE, &racine);
    const char *aucun = "none";
    mpv_set_property_async(poignee_.get(), 0, "start", MPV_FORMAT_STRING, &aucun);
}

void MoteurMpv::finDuDemarrage()
{
    enDemarrage_ = false;
    if (pistesEnAttente_.isEmpty())
        return;
    // In the order they were asked for, once a drain is over.
    for (const auto &attente : std::exchange(pistesEnAttente_, {})) {
        attente->fini = true;
        aReprendre_.append(attente);
    }
    if (!reveilPrevu_.exchange(true))
        QMetaObject::invokeMethod(this, &MoteurMpv::vider, Qt::QueuedConnection);
}

void MoteurMpv::direSiCommence()
{
    // The reply of a load and its start come in either order; an older
    // load's start does not count while a newer one is unanswered.
    if (!chargementsSansReponse_.isEmpty() || entreeDemarree_ < 0 || entreeEnCours_ != entreeDemarree_
        || entreeCommencee_ == entreeDemarree_)
        return;
    entreeCommencee_ = entreeDemarree_;
    emit mediaCommence();
}

void MoteurMpv::traiter(const mpv_event &e)
{
    switch (e.event_id) {
    case MPV_EVENT_COMMAND_REPLY: {
        qint64 entree = -1;
        if (e.error >= 0 && e.data) {
            const mpv_node &resultat = static_cast<const mpv_event_command *>(e.data)->result;
            bool ok = false;
            const qint64 id = texteDeNoeud(resultat, "playlist_entry_id").toLongLong(&ok);
            if (ok)
                entree = id;
        }
        if (chargementsSansReponse_.remove(e.reply_userdata)) {
            if (entree >= 0)
                entreeDemarree_ = entree;
            else if (chargementsSansReponse_.isEmpty())
                finDuDemarrage(); // the newest load was refused: nothing will start
            direSiCommence();
        }
        terminerAttente(e.reply_userdata, e.error, {}, entree);
        break;
    }
    case MPV_EVENT_SET_PROPERTY_REPLY:
        terminerAttente(e.reply_userdata, e.error);
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        const auto *p = static_cast<const mpv_event_property *>(e.data);
        if (e.error == MPV_ERROR_PROPERTY_UNAVAILABLE)
            terminerAttente(e.reply_userdata, 0);
        else if (e.error >= 0 && p && p->format == MPV_FORMAT_STRING)
            terminerAttente(e.reply_userdata, 0, QString::fromUtf8(*static_cast<char **>(p->data)));
        else
            terminerAttente(e.reply_userdata, e.error < 0 ? e.error : 0);
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE:
        traiterPropriete(e);
        break;
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *m = static_cast<const mpv_event_log_message *>(e.data);
        const QString prefixe = QString::fromUtf8(m->prefix);
        const QString niveau = QString::fromUtf8(m->level);
        const QString texte = masquerIdentifiants(sansEnveloppe(QString::fromUtf8(m->text).trimmed()));
        emit journal(prefixe, niveau, texte);
        // Kept to tell why the file failed, should it end on an error.
        // The first lines tell the cause; the later ones its consequences.
        if (m->log_level <= MPV_LOG_LEVEL_ERROR && !texte.isEmpty() && detailDePanne(prefixe, texte)
            && detailsDuFichier_.size() < 4)
            detailsDuFichier_.append(prefixe + QStringLiteral(": ") + texte);
        break;
    }
    case MPV_EVENT_START_FILE:
        entreeEnCours_ = static_cast<const mpv_event_start_file *>(e.data)->playlist_entry_id;
        finAtteinte_ = false;
        detailsDuFichier_.clear();
        entreeDesDetails_ = entreeEnCours_;
        direSiCommence();
        break;
    case MPV_EVENT_FILE_LOADED:
        enveloppees_.remove(entreeEnCours_);
        effacerOptionsDeFichier();
        break;
    case MPV_EVENT_SEEK:
        enDemarrage_ = true;
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        // Only the newest load's restart: an older file may still restart
        // while the newest is being asked for.
        if (chargementsSansReponse_.isEmpty() && entreeEnCours_ == entreeDemarree_) {
            finDuDemarrage();
            if (std::exchange(entreeEnPlace_, entreeEnCours_) != entreeEnCours_)
                emit mediaEnPlace();
        }
        break;
    case MPV_EVENT_END_FILE: {
        const auto *f = static_cast<const mpv_event_end_file *>(e.data);
        if (f->playlist_entry_id == entreeEnCours_)
            effacerOptionsDeFichier();
        // The newest file is over without playing (or after): nothing starts any more.
        if (chargementsSansReponse_.isEmpty() && f->playlist_entry_id == entreeDemarree_)
            finDuDemarrage();
        // A playlist that the HLS reader could not open is opened the usual
        // way the next time (it may not be HLS at all).
        const QString enveloppee = enveloppees_.take(f->playlist_entry_id);
        entreesDirectes_.remove(f->playlist_entry_id);
        if (f->reason == MPV_END_FILE_REASON_EOF) {
            emit finDeMedia(true);
        } else if (f->reason == MPV_END_FILE_REASON_ERROR) {
            if (!enveloppee.isEmpty())
                hlsRefusees_.insert(enveloppee);
            // Only a file that ends on an error is a failing stream. The
            // engine hands its log lines after its other events: the lines
            // that tell why come a moment later, and are waited for.
            const QString texte = QString::fromUtf8(mpv_error_string(f->error));
            const qint64 entree = f->playlist_entry_id;
            QTimer::singleShot(kAttenteDesDetailsMs, this, [this, texte, entree] {
                QString complet = texte;
                if (entreeDesDetails_ == entree && !detailsDuFichier_.isEmpty())
                    complet += QStringLiteral(" (") + detailsDuFichier_.join(QStringLiteral(" · ")) + u')';
                emit erreur(masquerIdentifiants(complet));
            });
        }
        break;
    }
    default:
        break;
    }
}

void MoteurMpv::traiterPropriete(const mpv_event &e)
{
    const auto *p = static_cast<const mpv_event_property *>(e.data);
    const bool vide = p->format == MPV_FORMAT_NONE || !p->data;
    switch (e.reply_userdata) {
    case obsPosition:
        if (!vide)
            signalerPosition(*static_cast<double *>(p->data));
        return;
    case obsDuree:
        if (!vide)
            signalerDuree(*static_cast<double *>(p->data));
        return;
    case obsPause:
        if (!vide)
            signalerLecture(*static_cast<int *>(p->data) == 0);
        return;
    case obsFin:
        if (!vide) {
            finAtteinte_ = *static_cast<int *>(p->data) != 0;
            emit finDeMedia(finAtteinte_);
        }
        return;
    case obsVolume:
        if (!vide)
            signalerVolume(*static_cast<double *>(p->data));
        return;
    case obsPistes:
        signalerPistes(vide ? QList<PisteMoteur>{} : lirePistes(*static_cast<mpv_node *>(p->data)));
        return;
    case obsPistesCourantes:
        emit pistesCourantesChangees();
        return;
    case obsTexteSousTitre:
        signalerTexteSousTitre(vide ? QString() : QString::fromUtf8(*static_cast<char **>(p->data)));
        return;
    case obsParametresVideo:
        signalerParametresVideo(vide ? ParametresVideo{} : lireParametresVideo(*static_cast<mpv_node *>(p->data)));
        return;
    case obsSortieSon:
        // The engine fell back to the null output: there is no sound output.
        if (!vide && !sortieNulleVoulue_ && !sansSortieSon_
            && QString::fromUtf8(*static_cast<char **>(p->data)) == u"null") {
            sansSortieSon_ = true;
            emit sansSortieSon();
        }
        return;
    default:
        break;
    }
    if (const auto it = observations_.constFind(e.reply_userdata); it != observations_.cend())
        emit proprieteObservee(*it, vide ? QString() : QString::fromUtf8(*static_cast<char **>(p->data)));
}

bool MoteurMpv::detailDePanne(const QString &prefixe, const QString &texte)
{
    if (prefixe == u"ao" || prefixe.startsWith(u"ao/"))
        return false;
    return !texte.contains(u"audio device", Qt::CaseInsensitive);
}

QString MoteurMpv::adresseDuMoteur(const QString &adresse, const QSet<QString> &refusees)
{
    const QUrl url(adresse, QUrl::StrictMode);
    const QString schema = url.scheme().toLower();
    if (!url.isValid() || (schema != u"http" && schema != u"https") || refusees.contains(adresse)
        || !url.path().endsWith(QStringLiteral(".m3u8"), Qt::CaseInsensitive))
        return adresse;
    return enveloppeHls + adresse;
}

} // namespace quelso
