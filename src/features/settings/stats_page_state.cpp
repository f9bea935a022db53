/*
 * Turns the active profile's statistics into the texts and rankings that QML shows. The figures
 * stay in a shared memo: each getter reads them again under the current profile's key. A change of
 * either version counter or of the profile runs _demander(), which signals at once, asks the memo,
 * then signals again when the answer arrives.
 */
#include "features/settings/stats_page_state.h"

#include "app/conteneur_de_l_application.h"
#include "app/router.h"
#include "data/demandes/demandes_reglages.h"
#include "data/etat/entrees.h"
#include "widgets/ouverture_des_fiches.h"

#include <QUrl>

namespace quelso {

namespace {

QList<LigneDeClassement> classement(const std::vector<CompteDeLibelle> &liste)
{
    QList<LigneDeClassement> lignes;
    // Shares are relative to the first line, so counts of 8, 4 and 2 give 1, 0.5 and 0.25. They
    // stay within 1 only if the list comes with its largest count first.
    const qint64 premier = liste.empty() ? 0 : liste.front().count;
    for (const CompteDeLibelle &l : liste)
        lignes.append(LigneDeClassement{.libelle = l.label,
                                        .compte = l.count,
                                        .part = premier > 0 ? double(l.count) / double(premier) : 0.0});
    return lignes;
}

} // namespace

// Both units round down: 3599 gives "59 min", 5400 gives "1 h" and 59 gives "0 min".
QString tempsDeVisionnage(qint64 secondes)
{
    if (secondes >= 3600)
        return QString::number(secondes / 3600) + QStringLiteral(" h");
    return QString::number((secondes % 3600) / 60) + QStringLiteral(" min");
}

StatsPageState::StatsPageState(QObject *parent)
    : QObject(parent)
    , m_conteneur(conteneurCourant())
{
    if (!m_conteneur)
        return;
    Conteneur &k = *m_conteneur;
    auto compteur = [this](const int &, const int &) { _demander(); };
    m_ecoutes << k.ecouter(catalogVersionProvider, compteur);
    m_ecoutes << k.ecouter(watchVersionProvider, compteur);
    m_ecoutes << k.ecouter(activeProfileProvider,
                           [this](const std::optional<Profile> &, const std::optional<Profile> &) { _demander(); });
    // The first request, since the listeners only cover later changes.
    _demander();
}

StatsPageState::~StatsPageState()
{
    // The listeners capture this object and must not outlive it; if the container is already gone,
    // there is nothing left to remove.
    if (Conteneur *k = conteneurVivant(m_conteneur))
        for (quint64 e : m_ecoutes)
            k->oublierEcoute(e);
}

void StatsPageState::_demander()
{
    Conteneur *k = conteneurVivant(m_conteneur);
    if (!k)
        return;
    const std::optional<Profile> &profil = k->lire(activeProfileProvider);
    // The page shows what it holds for the new profile (or nothing) until the answer comes.
    emit change();
    if (!profil)
        return;
    // The answer itself is ignored because the getters read the memo. A late answer for a former
    // profile therefore only causes another read under the current key.
    k->lire(memoireDeGesteProvider)
        .demander(ClesDesReglages::stats(profil->id), DemandeStatistiques{profil->id})
        .then(this, [this](const std::optional<StatistiquesDuProfil> &) { emit change(); });
}

std::optional<StatistiquesDuProfil> StatsPageState::resultat() const
{
    Conteneur *k = conteneurVivant(m_conteneur);
    if (!k)
        return std::nullopt;
    const std::optional<Profile> &profil = k->lire(activeProfileProvider);
    if (!profil)
        return std::nullopt;
    // Must use the same key as the request in _demander(); an empty result means that no answer is
    // held yet.
    return k->lire(memoireDeGesteProvider).lire<StatistiquesDuProfil>(ClesDesReglages::stats(profil->id));
}

QString StatsPageState::forme() const
{
    Conteneur *k = conteneurVivant(m_conteneur);
    // Tested before the result: without a profile resultat() is empty too, and the page would
    // otherwise wait for an answer nobody asked for.
    if (!k || !k->lire(activeProfileProvider))
        return QStringLiteral("vide");
    const std::optional<StatistiquesDuProfil> r = resultat();
    if (!r)
        return QStringLiteral("attente");
    // Series only started do not count: nothing was watched yet.
    if (r->seconds == 0 && r->movies == 0 && r->episodes == 0)
        return QStringLiteral("vide");
    return QStringLiteral("chiffres");
}

ChiffresDuProfil StatsPageState::chiffres() const
{
    const std::optional<StatistiquesDuProfil> r = resultat();
    if (!r)
        return {};
    return {.temps = tempsDeVisionnage(r->seconds),
            .films = QString::number(r->movies),
            .episodes = QString::number(r->episodes),
            .series = QString::number(r->series),
            .genres = classement(r->genres),
            .acteurs = classement(r->actors),
            .realisateurs = classement(r->directors)};
}

void StatsPageState::ouvrirPersonne(const QString &nom)
{
    TorvRouteur::instance()->push(cheminDeLaPersonne(nom));
}

} // namespace quelso
