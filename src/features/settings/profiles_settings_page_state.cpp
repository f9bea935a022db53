/*
 * Lists the profiles for the settings page and opens the profile sheet on one of them. Rows are
 * rebuilt from the repository at each read, and listeners on four container values, plus the
 * language, raise `change` so that the page reads them again. Opening a sheet is a coroutine that
 * may outlast this object, so it checks that the object still exists before it signals.
 */
#include "features/settings/profiles_settings_page_state.h"

#include "app/conteneur_de_l_application.h"
#include "app/nom_du_profil.h"
#include "app/porte_des_profils.h"
#include "data/etat/entrees.h"
#include "data/repo/repo.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"

namespace quelso {

// An empty PIN counts as no PIN. A profile with a PIN and the guard on gives two parts joined by
// the dot; without a PIN the guard's state stands alone.
QString etatDuProfil(const Profile &profil, bool francais)
{
    QStringList parties;
    if (profil.pin && !profil.pin->isEmpty())
        parties << textes(francais).gateLocked();
    if (profil.spoilerGuard)
        parties << textes(francais).settingsSpoilerProtectionOn();
    else
        parties << textes(francais).settingsSpoilerProtectionOff();
    return parties.join(QStringLiteral("  ·  "));
}

ProfilesSettingsPageState::ProfilesSettingsPageState(QObject *parent)
    : QObject(parent)
    , m_conteneur(conteneurCourant())
{
    connect(L10n::instance(), &L10n::langueChangee, this, &ProfilesSettingsPageState::change);
    // The language is followed even without a container; the other listeners need one.
    if (!m_conteneur)
        return;
    Conteneur &k = *m_conteneur;
    // A profile written by the sheet or by the account sync shows here at once.
    auto compteur = [this](const int &, const int &) { emit change(); };
    m_ecoutes << k.ecouter(miroirVersionProvider, compteur);
    m_ecoutes << k.ecouter(watchVersionProvider, compteur);
    m_ecoutes << k.ecouter(prefsVersionProvider, compteur);
    m_ecoutes << k.ecouter(activeProfileProvider,
                           [this](const std::optional<Profile> &, const std::optional<Profile> &) { emit change(); });
}

ProfilesSettingsPageState::~ProfilesSettingsPageState()
{
    // The listeners capture `this` and must go with it, unless the container has gone already.
    if (Conteneur *k = conteneurVivant(m_conteneur))
        for (quint64 e : m_ecoutes)
            k->oublierEcoute(e);
}

void ProfilesSettingsPageState::setPage(QQuickItem *page)
{
    // Setting the same page again raises no signal.
    if (m_page == page)
        return;
    m_page = page;
    emit pageChange();
}

QList<RangeeDeProfil> ProfilesSettingsPageState::rangees() const
{
    QList<RangeeDeProfil> liste;
    Conteneur *k = conteneurVivant(m_conteneur);
    if (!k)
        return liste;
    const bool fr = L10n::instance()->francais();
    const std::optional<Profile> actif = k->lire(activeProfileProvider);
    for (const Profile &p : k->lire(repoProvider).profiles()) {
        // With no active profile no row is marked, and the list is still complete.
        const bool estActif = actif && actif->id == p.id;
        const QString nom = nomAffiche(p.name, fr);
        liste.append(RangeeDeProfil{.id = p.id,
                                    .nom = nom,
                                    .titre = estActif ? nom + textes(fr).settingsActive() : nom,
                                    .etat = etatDuProfil(p, fr),
                                    .enfant = p.isKids,
                                    .avatar = p.avatar});
    }
    return liste;
}

void ProfilesSettingsPageState::ouvrir(qint64 id)
{
    std::optional<Profile> profil;
    // An id of 0 or less opens the sheet with no profile. A positive id must match a listed
    // profile, otherwise nothing opens, for instance when the profile was deleted meanwhile.
    if (id > 0) {
        Conteneur *k = conteneurVivant(m_conteneur);
        if (!k)
            return;
        for (const Profile &p : k->lire(repoProvider).profiles())
            if (p.id == id)
                profil = p;
        if (!profil)
            return;
    }
    // The handle is dropped on purpose: the coroutine has already started and goes on by itself.
    auto tache = _ouvrir(std::move(profil));
}

QCoro::Task<> ProfilesSettingsPageState::_ouvrir(std::optional<Profile> profil)
{
    QPointer<ProfilesSettingsPageState> moi(this);
    auto tache = ouvrirFicheProfil(m_page, std::move(profil));
    const bool fait = co_await tache;
    // `change` is raised only if the sheet reports success and both this object and its page are
    // still there after the wait.
    if (fait && moi && moi->m_page)
        emit moi->change();
}

} // namespace quelso
