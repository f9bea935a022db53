/*
 * Answers the account page's properties by asking the sync service anew at each read; the page
 * itself keeps only the busy word and the raw text of the last sign-in error. Container listeners
 * and language changes raise `change`, which in turn raises `etatDeSynchro`, while the timer
 * raises the latter alone. Sign-in and sync run as coroutines that hold their own copy of the
 * `m_vivant` flag, so they can finish after the page is gone.
 */
#include "features/settings/etat_du_compte.h"

#include "app/conteneur_de_l_application.h"
#include "data/etat/entrees.h"
#include "data/synchro/sync_service.h"
#include "widgets/textes_du_compte.h"
#include "l10n/localisation.h"

#include <QCoroTask>
#include <QDateTime>

namespace quelso {

EtatDuCompte::EtatDuCompte(QObject *parent) : QObject(parent), m_conteneur(conteneurCourant())
{
    // One way only: a change also rereads the sync state, but a tick does not reread the address,
    // the busy word or the error.
    connect(this, &EtatDuCompte::change, this, &EtatDuCompte::etatDeSynchro);
    connect(L10n::instance(), &L10n::langueChangee, this, &EtatDuCompte::change);
    // The relative time stays fresh to within 30 s; the form is left alone.
    m_tic.setInterval(30'000);
    connect(&m_tic, &QTimer::timeout, this, &EtatDuCompte::etatDeSynchro);
    m_tic.start();
    if (m_conteneur) {
        m_ecoutes << m_conteneur->ecouter(miroirVersionProvider, [this](const int &, const int &) { emit change(); });
        m_ecoutes << m_conteneur->ecouter(compteVersionProvider, [this](const int &, const int &) { emit change(); });
    }
}

// The flag goes down first, for coroutines still suspended. The listeners capture `this`, so they
// are removed, but only while the container they were registered with is still the current one.
EtatDuCompte::~EtatDuCompte()
{
    *m_vivant = false;
    if (m_conteneur && conteneurCourant() == m_conteneur)
        for (quint64 e : m_ecoutes)
            m_conteneur->oublierEcoute(e);
}

// Null when the container is no longer the current one, when reading the provider throws, or when
// it holds another kind of service. Each caller must handle null.
SyncService *EtatDuCompte::service() const
{
    if (!m_conteneur || conteneurCourant() != m_conteneur)
        return nullptr;
    try {
        return dynamic_cast<SyncService *>(&m_conteneur->lire(syncProvider));
    } catch (const std::exception &) {
        return nullptr;
    }
}

bool EtatDuCompte::connecte() const
{
    SyncService *s = service();
    return s && s->isLoggedIn();
}

bool EtatDuCompte::enAttenteDuCoffre() const
{
    SyncService *s = service();
    return s && !s->compteConnu();
}

QString EtatDuCompte::email() const
{
    SyncService *s = service();
    return s ? s->email().value_or(QString()) : QString();
}

QString EtatDuCompte::derniereSynchro() const
{
    SyncService *s = service();
    return texteDerniereSynchro(s ? s->lastSyncTs() : std::nullopt, QDateTime::currentSecsSinceEpoch(),
                                L10n::instance()->francais());
}

// The raw error is kept and turned into text at each read, so a language change rewords an error
// already on screen.
QString EtatDuCompte::erreur() const
{
    return texteDuCompte(m_erreur, L10n::instance()->francais());
}

QString EtatDuCompte::derniereErreur() const
{
    SyncService *s = service();
    return s ? texteDuCompte(s->lastError().value_or(QString()), L10n::instance()->francais()) : QString();
}

QString EtatDuCompte::derniereNote() const
{
    SyncService *s = service();
    return s ? texteDuCompte(s->lastNote().value_or(QString()), L10n::instance()->francais()) : QString();
}

bool EtatDuCompte::contratAncien() const
{
    SyncService *s = service();
    return s && s->contratServeur() >= 1 && !s->reglagesSynchronises();
}

void EtatDuCompte::poserOccupe(const QString &o)
{
    m_occupe = o;
    emit change();
}

void EtatDuCompte::connecter(bool creer, const QString &email, const QString &motDePasse)
{
    SyncService *s = service();
    if (!s || m_occupe != QLatin1String("none"))
        return;
    m_erreur.clear();
    poserOccupe(creer ? QStringLiteral("register") : QStringLiteral("login"));
    // The lambda captures nothing: parameters are copied into the coroutine's frame, whereas
    // captures would die with the temporary lambda at the first suspension.
    [](EtatDuCompte *page, SyncService *s, bool creer, QString email, QString motDePasse,
       std::shared_ptr<bool> vivant) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> envoi = creer ? s->register_(email, motDePasse) : s->login(email, motDePasse);
        const std::optional<QString> erreur = co_await std::move(envoi);
        if (!*vivant)
            co_return;
        page->m_erreur = erreur.value_or(QString());
        // Back to "none" before the first sync starts; done after it, this would wipe the "sync"
        // that `synchroniser` sets.
        page->poserOccupe(QStringLiteral("none"));
        if (!erreur) {
            emit page->connexionReussie();
            page->synchroniser();
        }
    }(this, s, creer, email, motDePasse, m_vivant);
}

void EtatDuCompte::synchroniser()
{
    SyncService *s = service();
    if (!s || m_occupe == QLatin1String("sync"))
        return;
    poserOccupe(QStringLiteral("sync"));
    Conteneur *k = m_conteneur;
    [](EtatDuCompte *page, SyncService *s, Conteneur *k, std::shared_ptr<bool> vivant) -> QCoro::Task<> {
        const bool change = co_await s->syncNow();
        // The catalogue version rises even if the page has closed, provided the container is still
        // the same one.
        if (change && conteneurCourant() == k)
            k->monter(catalogVersionProvider);
        if (*vivant)
            page->poserOccupe(QStringLiteral("none"));
    }(this, s, k, m_vivant);
}

void EtatDuCompte::deconnecter()
{
    SyncService *s = service();
    if (!s)
        return;
    // Read before `logout()`, because the signal below still has to carry it.
    const QString adresse = s->email().value_or(QString());
    s->logout();
    m_erreur.clear();
    emit deconnecte(adresse);
    emit change();
}

} // namespace quelso
