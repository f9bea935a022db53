/*
 * Turns changes of the container's values into Qt signals for QML. The constructor subscribes to
 * each value through relayer, and the getters read the container at each call, so this object
 * holds no copy to keep in step. poserChargementTermine writes the other way, and its signal comes
 * from the same subscription.
 */
#include "data/etat/versions_du_conteneur.h"

namespace quelso {

namespace {

// The old and new values are dropped: the signals carry no argument, and a binding reads its
// property again when notified.
template <class T>
void relayer(Creation &creation, const Changeable<T> &entree, VersionsDuConteneur *versions,
             void (VersionsDuConteneur::*signal)())
{
    creation.ecouter(entree, [versions, signal](const T &, const T &) { emit(versions->*signal)(); });
}

} // namespace

VersionsDuConteneur::VersionsDuConteneur(Creation &creation) : conteneur_(creation.conteneur())
{
    relayer(creation, catalogVersionProvider, this, &VersionsDuConteneur::catalogVersionChanged);
    relayer(creation, watchVersionProvider, this, &VersionsDuConteneur::watchVersionChanged);
    relayer(creation, filtreVersionProvider, this, &VersionsDuConteneur::filtreVersionChanged);
    relayer(creation, prefsVersionProvider, this, &VersionsDuConteneur::prefsVersionChanged);
    relayer(creation, miroirVersionProvider, this, &VersionsDuConteneur::miroirVersionChanged);
    relayer(creation, affichesVersionProvider, this, &VersionsDuConteneur::affichesVersionChanged);
    // The wave shares the poster counter's signal because clesDesAffiches, which is read from the
    // wave, is notified by that signal.
    relayer(creation, vagueAffichesProvider, this, &VersionsDuConteneur::affichesVersionChanged);
    relayer(creation, travauxLourdsProvider, this, &VersionsDuConteneur::travauxLourdsChanged);
    relayer(creation, chargementTermineProvider, this, &VersionsDuConteneur::chargementTermineChanged);
    relayer(creation, activeProfileProvider, this, &VersionsDuConteneur::profilActifChanged);
}

QStringList VersionsDuConteneur::clesDesAffiches() const
{
    const QSet<QString> &cles = lire(vagueAffichesProvider).cles;
    QStringList liste(cles.begin(), cles.end());
    // A QSet has no stable order; sorting gives the same list for the same keys.
    liste.sort();
    return liste;
}

void VersionsDuConteneur::poserChargementTermine(bool termine) { conteneur_.poser(chargementTermineProvider, termine); }

qint64 VersionsDuConteneur::profilActif() const
{
    const std::optional<Profile> &profil = lire(activeProfileProvider);
    return profil ? profil->id : -1;
}

bool VersionsDuConteneur::profilEnfant() const
{
    const std::optional<Profile> &profil = lire(activeProfileProvider);
    return profil && profil->isKids;
}

const Fournisseur<VersionsDuConteneur> versionsProvider{
    "versionsProvider", [](Creation &c) { return std::make_shared<VersionsDuConteneur>(c); }};

} // namespace quelso
