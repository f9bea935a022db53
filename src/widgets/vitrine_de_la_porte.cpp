/*
 * Loads recent films that have a cached backdrop, shows one at a time and moves on by a timer. A
 * background request feeds _poserLaVitrine(), which replaces the entries, restarts the timer and
 * schedules the graft, the decode whose outcome becomes the photo state. Each tick decodes the
 * next backdrop before the index moves, then schedules a graft for it. Without a living showcase
 * item, loads, ticks and results are ignored, so setVitrine() must come before _charger().
 */
#include "widgets/vitrine_de_la_porte.h"

#include "app/conteneur_de_l_application.h"
#include "data/etat/entrees.h"
#include "widgets/decodeur_affiches.h"
#include "widgets/images_en_cache.h"

#include <QCoroFuture>
#include <QQuickItem>

namespace quelso {

namespace {

EtatDeLaVitrine::Decodeur &decodeur()
{
    static EtatDeLaVitrine::Decodeur d;
    return d;
}

Conteneur *conteneurVivant()
{
    Conteneur *c = conteneurCourant();
    return c && !c->estDispose() ? c : nullptr;
}

} // namespace

std::vector<EntreeDeVitrine> DemandeVitrine::executer(EnvironnementDeFond &env) const
{
    const QString film = QStringLiteral("movie");
    std::vector<EntreeDeVitrine> entrees;
    for (VodItem &v : env.repo.nouveautesVitrine(enfantsSeulement)) {
        const std::optional<VisuelsEnCache> visuels = env.tmdb.cachedVisuals(film, v.groupKey);
        // The cache answers the backdrop's address at width w1280.
        const std::optional<QString> fond = visuels ? visuels->backdrop : std::nullopt;
        if (!fond || fond->isEmpty())
            continue;
        // Read before the push below, which moves v and its group key away.
        std::optional<TmdbInfo> info = env.tmdb.cached(film, v.groupKey);
        entrees.push_back({std::move(v), *fond, std::move(info)});
    }
    return entrees;
}

bool memeListe(const std::vector<EntreeDeVitrine> &a, const std::vector<EntreeDeVitrine> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].fond != b[i].fond || a[i].film.groupKey != b[i].film.groupKey)
            return false;
    return true;
}

void EtatDeLaVitrine::installerDecodeur(Decodeur d)
{
    decodeur() = std::move(d);
}

EtatDeLaVitrine::EtatDeLaVitrine(QObject *parent)
    : QObject(parent)
{
    m_rotation.setInterval(rotationMs);
    connect(&m_rotation, &QTimer::timeout, this, &EtatDeLaVitrine::tourner);
    if (Conteneur *c = conteneurVivant()) {
        m_conteneur = c;
        m_ecoutes.push_back(c->ecouter(catalogVersionProvider, [this](int, int) { _charger(); }));
        m_ecoutes.push_back(c->ecouter(affichesVersionProvider, [this](int, int) { _charger(); }));
    }
}

EtatDeLaVitrine::~EtatDeLaVitrine()
{
    m_rotation.stop();
    _lacher();
    // The container may be gone by now, so the stored pointer is compared with the living one
    // before it is used. The listeners capture this object and must not outlast it in a container
    // that lives on.
    if (m_conteneur && conteneurVivant() == m_conteneur)
        for (quint64 e : m_ecoutes)
            m_conteneur->oublierEcoute(e);
}

void EtatDeLaVitrine::setVitrine(QQuickItem *vitrine)
{
    if (m_vitrine == vitrine)
        return;
    m_vitrine = vitrine;
    emit vitrineChange();
}

void EtatDeLaVitrine::setAnime(bool anime)
{
    if (m_anime == anime)
        return;
    m_anime = anime;
    emit parametresChanges();
    _armer();
}

void EtatDeLaVitrine::setLargeurPx(int largeur)
{
    if (m_largeurPx == largeur)
        return;
    m_largeurPx = largeur;
    emit parametresChanges();
}

QString EtatDeLaVitrine::photo() const
{
    switch (m_photo) {
    case Photo::posee:
        return QStringLiteral("posee");
    case Photo::echec:
        return QStringLiteral("echec");
    case Photo::attente:
        break;
    }
    return QStringLiteral("attente");
}

FilmDeLaVitrine EtatDeLaVitrine::courante() const
{
    if (m_entrees.empty())
        return {};
    const EntreeDeVitrine &e = m_entrees.at(size_t(m_indice));
    FilmDeLaVitrine f{.cle = e.film.groupKey,
                      .fond = e.fond,
                      .titre = e.info && e.info->title && !e.info->title->isEmpty() ? *e.info->title : e.film.cleanName,
                      .nom = e.film.cleanName,
                      .annee = e.film.year ? int(*e.film.year) : 0,
                      .noteConnue = e.film.rating.has_value(),
                      .note = e.film.rating.value_or(0)};
    if (e.info)
        f.genres = e.info->genres.mid(0, 2);
    return f;
}

void EtatDeLaVitrine::_charger()
{
    if (!monte())
        return;
    // Changes that arrive during a load are merged: three of them set the same flag and lead to
    // one further load when the current one ends.
    if (m_chargement) {
        m_rechargement = true;
        return;
    }
    Conteneur *c = conteneurVivant();
    if (!c)
        return;
    m_chargement = true;
    QPointer<EtatDeLaVitrine> moi(this);
    // The lambda captures nothing and takes its values as parameters: it is destroyed when
    // _charger() returns, while the parameters live on in the coroutine's frame. A capture read
    // after co_await would dangle.
    auto envoi = [](QPointer<EtatDeLaVitrine> moi, Conteneur *c, bool enfants) -> QCoro::Task<> {
        auto futur = c->lire(executeurDeFondProvider)
                         .demander(DemandeVitrine{.enfantsSeulement = enfants},
                                   contexteDeFond(c->lire(repoProvider), c->lire(catalogVersionProvider)));
        std::optional<std::vector<EntreeDeVitrine>> entrees = co_await futur;
        if (!moi)
            co_return;
        moi->m_chargement = false;
        if (entrees)
            moi->_poserLaVitrine(std::move(*entrees));
        // Checked again because _poserLaVitrine() emits etatChange, whose receivers may have
        // destroyed the object.
        if (moi && moi->m_rechargement) {
            moi->m_rechargement = false;
            moi->_charger();
        }
    };
    auto tache = envoi(moi, c, m_enfantsSeulement);
}

void EtatDeLaVitrine::_poserLaVitrine(std::vector<EntreeDeVitrine> entrees)
{
    if (!monte() || memeListe(entrees, m_entrees))
        return;
    m_entrees = std::move(entrees);
    // The position is kept when it still exists: index 4 of five entries becomes 0 when the new
    // list has three. This comes before etatChange, since courante() indexes the list with it.
    if (m_indice >= int(m_entrees.size()))
        m_indice = 0;
    ++m_reconstructions;
    emit etatChange();
    _programmerLaGreffe();
    _armer();
}

void EtatDeLaVitrine::_armer()
{
    m_rotation.stop();
    if (m_anime && m_entrees.size() > 1)
        m_rotation.start();
}

// Moves the index only once the next image has been decoded. With four entries, index 3 leads to
// (3 + 1) % 4 = 0. Ticks that fall during a decode are skipped through m_tourEnCours, so a slow
// one does not pile up requests.
void EtatDeLaVitrine::tourner()
{
    if (!monte() || m_entrees.empty() || m_tourEnCours)
        return;
    const int suivant = (m_indice + 1) % int(m_entrees.size());
    const QString adresse = m_entrees.at(size_t(suivant)).fond;
    m_tourEnCours = true;
    auto *ecoute = new QFutureWatcher<QImage>(this);
    connect(ecoute, &QFutureWatcherBase::finished, this, [this, ecoute, suivant, adresse] {
        ecoute->deleteLater();
        m_tourEnCours = false;
        const QFuture<QImage> f = ecoute->future();
        bool ok = false;
        try {
            // result() rethrows a failure stored in the future, hence the try. The two checks
            // before it keep it from being called on a cancelled or empty future.
            ok = !f.isCanceled() && f.resultCount() > 0 && !f.result().isNull();
        } catch (...) {
            ok = false;
        }
        // Decoding ahead failed: stay on the current entry; the next tick tries again.
        if (!ok || !monte() || !m_anime || m_entrees.empty())
            return;
        // The list may have been replaced meanwhile: a switch to index 2 is dropped if two entries
        // remain, or if another backdrop now stands there.
        if (suivant >= int(m_entrees.size()) || m_entrees.at(size_t(suivant)).fond != adresse)
            return;
        m_indice = suivant;
        emit etatChange();
        _programmerLaGreffe();
    });
    // Set after connect(), so that a future that has already finished still reaches the handler.
    ecoute->setFuture(_fournisseur(adresse));
}

QFuture<QImage> EtatDeLaVitrine::_fournisseur(const QString &adresse) const
{
    if (decodeur())
        return decodeur()(adresse, m_largeurPx);
    return imageDeLAffiche(cacheDesImages(), adresse, m_largeurPx > 0 ? std::optional<int>(m_largeurPx) : std::nullopt);
}

// Puts the graft off to the next turn of the event loop and merges requests until then. _greffer()
// reads m_indice at that moment, so the latest entry wins.
void EtatDeLaVitrine::_programmerLaGreffe()
{
    if (m_greffeProgrammee)
        return;
    const std::optional<QString> courante =
        m_entrees.empty() ? std::nullopt : std::optional<QString>(m_entrees.at(size_t(m_indice)).fond);
    if (courante == m_greffee)
        return;
    m_greffeProgrammee = true;
    QTimer::singleShot(0, this, [this] {
        m_greffeProgrammee = false;
        _greffer();
    });
}

void EtatDeLaVitrine::_greffer()
{
    if (!monte())
        return;
    if (m_entrees.empty()) {
        _lacher();
        return;
    }
    const QString adresse = m_entrees.at(size_t(m_indice)).fond;
    if (m_greffee == adresse)
        return;
    _lacher();
    m_greffee = adresse;
    m_ecoute = new QFutureWatcher<QImage>(this);
    QFutureWatcher<QImage> *ecoute = m_ecoute;
    connect(ecoute, &QFutureWatcherBase::finished, this, [this, ecoute] {
        if (ecoute != m_ecoute)
            return;
        const QFuture<QImage> f = ecoute->future();
        bool ok = false;
        try {
            ok = !f.isCanceled() && f.resultCount() > 0 && !f.result().isNull();
        } catch (...) {
            ok = false;
        }
        _poser(ok ? Photo::posee : Photo::echec);
    });
    ecoute->setFuture(_fournisseur(adresse));
}

// Disconnects before deleteLater(), as the watcher lives until the event loop runs and could still
// emit finished. Clearing m_greffee lets the same address be grafted again.
void EtatDeLaVitrine::_lacher()
{
    if (m_ecoute) {
        m_ecoute->disconnect(this);
        m_ecoute->deleteLater();
        m_ecoute = nullptr;
    }
    m_greffee.reset();
}

void EtatDeLaVitrine::_poser(Photo photo)
{
    if (!monte() || photo == m_photo)
        return;
    m_photo = photo;
    emit etatChange();
}

} // namespace quelso
