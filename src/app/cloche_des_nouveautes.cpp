/*
 * Works out the bell's dot by comparing the date of the latest addition with the moment the list
 * was last opened, and builds the list's entries from the same remembered answer. A build may send
 * a request; its answer comes back through the event loop and causes another build, which sends
 * nothing more unless the key or the catalogue version has moved meanwhile. The QML object owns
 * the tracker and listens to the container for the changes that call for a build.
 */
#include "app/cloche_des_nouveautes.h"

#include "app/conteneur_de_l_application.h"
#include "app/router.h"
#include "core/db.h"
#include "data/demandes/cles_des_demandes.h"
#include "data/etat/entrees.h"
#include "data/fond/memoire_de_geste.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"

#include <QCoreApplication>

namespace quelso {

SuiviDesNouveautes::SuiviDesNouveautes(Conteneur &conteneur, std::function<void()> reconstruire)
    : m_conteneur(conteneur)
    , m_reconstruire(std::move(reconstruire))
{
}

QString SuiviDesNouveautes::_cle() const
{
    const auto &profil = m_conteneur.lire(activeProfileProvider);
    return cleDeLaCloche(m_conteneur.lire(filtreVersionProvider),
                         profil ? std::optional<qint64>(profil->id) : std::nullopt);
}

std::optional<NouveautesDeLaCloche> SuiviDesNouveautes::_nouveautes() const
{
    return m_conteneur.lire(memoireDeGesteProvider).lire<NouveautesDeLaCloche>(_cle());
}

void SuiviDesNouveautes::_demander()
{
    ++m_demandes;
    // The continuation may run in whichever thread completes the future, so it touches no member
    // and only posts to the application's thread. The shared flag outlives this object: if the
    // destructor has run before the posted call, the flag reads false and `this` is left alone.
    // Posting also keeps an answer that is ready at once from rebuilding inside the build that
    // asked for it.
    auto vivant = m_vivant;
    m_conteneur.lire(memoireDeGesteProvider)
        .demander(_cle(), DemandeNouveautesDeLaCloche{})
        .then(QtFuture::Launch::Sync, [this, vivant](const std::optional<NouveautesDeLaCloche> &) {
            // The memory keeps the answer (a failed one leaves the previous in
            // place); the owner rebuilds on the interface thread.
            QMetaObject::invokeMethod(qApp, [this, vivant] {
                if (*vivant && m_reconstruire)
                    m_reconstruire();
            }, Qt::QueuedConnection);
        });
}

bool SuiviDesNouveautes::_newsDot(int v)
{
    const QString cle = _cle();
    const bool cleChangee = !m_derniereCle || *m_derniereCle != cle;
    // A version change that comes too early is not recorded, so it is still seen later: going from
    // 4 to 5 two seconds after a request sends nothing, and the first build at 5000 ms or more
    // asks. A changed key does not wait.
    const bool versionDue = v != m_derniereVersion && (!m_horloge || m_horloge->ecouleMs() >= delaiMs);
    if (cleChangee || versionDue) {
        // Version and key are noted when the request leaves, not when it is answered, so builds
        // made in between do not ask again.
        m_derniereVersion = v;
        m_derniereCle = cle;
        m_horloge.emplace();
        _demander();
    }
    // This reads what is remembered under the current key, which may be an older answer while a
    // new one is on its way, or none after a change of profile; without a date there is no dot.
    const auto d = _nouveautes();
    if (!d || !d->dernierAjout)
        return false;
    bool ok = false;
    const qint64 vu = m_conteneur.lire(torvDbProvider).getKv(cleVue).value_or(QStringLiteral("0")).toLongLong(&ok);
    // A missing or unreadable moment counts as 0, so an addition with a positive date shows the
    // dot. The comparison is strict: seen at 1000, an addition dated 1000 counts as seen and one
    // dated 1001 does not.
    return (ok ? vu : 0) < *d->dernierAjout;
}

void SuiviDesNouveautes::_nouveautesVues()
{
    // The key names no profile, so opening the list under one profile also marks the news as seen
    // for the others in the same database.
    m_conteneur.lire(torvDbProvider).setKv(cleVue, QString::number(maintenantLocal().toSecsSinceEpoch()));
}

QList<LigneDeMenu> SuiviDesNouveautes::_entreesDesNouveautes(bool francais) const
{
    return entreesPour(_nouveautes(), francais);
}

QList<LigneDeMenu> SuiviDesNouveautes::entreesPour(const std::optional<NouveautesDeLaCloche> &d, bool francais)
{
    QList<LigneDeMenu> liste;
    liste << LigneDeMenu{.texte = textes(francais).shellBellNew(),
                         .hauteur = 34,
                         .actif = false,
                         .couleurTexte = QStringLiteral("#8C8699"),
                         .tailleTexte = 10.5,
                         .graisse = 600,
                         .espacement = 1.6,
                         .ecart = 10};
    // No answer yet and an answer with two empty lists give the same "nothing new" line.
    if (!d || (d->films.empty() && d->series.empty())) {
        liste << LigneDeMenu{.texte = textes(francais).shellBellEmpty(),
                             .hauteur = 40,
                             .couleurTexte = QStringLiteral("#A9A3B8"),
                             .tailleTexte = 13.5,
                             .ecart = 10};
        return liste;
    }
    // The route travels as the entry's value and comes back through choisir when the entry is
    // picked.
    const auto ligne = [](const QString &route, const QString &icone, const QString &nom) {
        return LigneDeMenu{.texte = nom,
                           .valeur = route,
                           .hauteur = 40,
                           .icone = icone,
                           .tailleTexte = 13.5,
                           .couleurIcone = QStringLiteral("#A9A3B8"),
                           .tailleIcone = 16,
                           .ecart = 10};
    };
    for (const VodItem &f : d->films)
        liste << ligne(QStringLiteral("/movie/") + QString::number(f.id), QStringLiteral("movie"), f.cleanName);
    for (const SeriesItem &s : d->series)
        liste << ligne(QStringLiteral("/series/") + QString::number(s.id), QStringLiteral("video_library"),
                       s.cleanName);
    return liste;
}

// ---- For QML

EtatDeLaCloche::EtatDeLaCloche(QObject *parent)
    : QObject(parent)
    , m_conteneur(conteneurCourant())
{
    // Without a usable container no tracker is made. The other methods test for that: the dot
    // stays off and the list shows its "nothing new" line.
    if (!m_conteneur || m_conteneur->estDispose())
        return;
    m_suivi = std::make_unique<SuiviDesNouveautes>(*m_conteneur, [this] { construire(); });
    Conteneur &k = *m_conteneur;
    // The listener numbers are kept so that the destructor can withdraw them; their callbacks hold
    // this object's address.
    m_ecoutes << k.ecouter(catalogVersionProvider, [this](const int &, const int &) { construire(); });
    m_ecoutes << k.ecouter(filtreVersionProvider, [this](const int &, const int &) { construire(); });
    m_ecoutes << k.ecouter(activeProfileProvider,
                           [this](const std::optional<Profile> &, const std::optional<Profile> &) { construire(); });
    construire();
}

EtatDeLaCloche::~EtatDeLaCloche()
{
    // The address is compared with the current container before it is followed, because the
    // container may have been destroyed before this QML object.
    if (m_conteneur && conteneurCourant() == m_conteneur && !m_conteneur->estDispose())
        for (quint64 e : m_ecoutes)
            m_conteneur->oublierEcoute(e);
}

void EtatDeLaCloche::construire()
{
    if (!m_suivi || m_conteneur->estDispose())
        return;
    const bool point = m_suivi->_newsDot(m_conteneur->lire(catalogVersionProvider));
    if (point != m_point) {
        m_point = point;
        emit change();
    }
}

QList<LigneDeMenu> EtatDeLaCloche::entrees() const
{
    const bool francais = L10n::instance()->francais();
    if (!m_suivi)
        return SuiviDesNouveautes::entreesPour(std::nullopt, francais);
    return m_suivi->_entreesDesNouveautes(francais);
}

void EtatDeLaCloche::vues()
{
    if (!m_suivi || m_conteneur->estDispose())
        return;
    m_suivi->_nouveautesVues();
    // Building again at once puts the dot out without waiting for a change, unless the latest
    // addition is dated after the device's present time.
    construire();
}

void EtatDeLaCloche::choisir(const QVariant &valeur)
{
    const QString route = valeur.toString();
    // Values that do not start with a slash, such as the empty text of an entry without a route,
    // open nothing.
    if (route.startsWith(QLatin1Char('/')))
        TorvRouteur::instance()->push(route);
}

} // namespace quelso
