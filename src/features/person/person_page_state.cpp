/*
 * Keeps the career shown for one name and turns it into card values for QML. Setting the name
 * first shows what the gesture memo holds, then sends a background request; version and profile
 * changes send that request again. An accepted answer replaces m_montre and emits change, which
 * makes the bound properties read it anew. Opening or warming a card goes back into the vectors of
 * m_montre by index, so QML must keep the rail order it was given.
 */
#include "features/person/person_page_state.h"

#include "app/conteneur_de_l_application.h"
#include "app/router.h"
#include "platform/instrument.h"
#include "data/etat/entrees.h"
#include "data/fond/memoire_de_geste.h"
#include "app/mesure_arrivee.h"
#include "widgets/ouverture_des_fiches.h"
#include "l10n/localisation.h"

namespace quelso {

namespace {

std::optional<qint64> profilActif(Conteneur &k)
{
    const std::optional<Profile> &profil = k.lire(activeProfileProvider);
    return profil ? std::optional<qint64>(profil->id) : std::nullopt;
}

QString langue()
{
    // An empty language counts as French, in line with the text helpers.
    const QString l = L10n::instance()->langue();
    return l.isEmpty() ? QStringLiteral("fr") : l;
}

} // namespace

PersonPageState::PersonPageState(QObject *parent)
    : QObject(parent)
    , m_conteneur(conteneurCourant())
{
    // The line names the page, never the person.
    MesureArrivee::demarrer(QStringLiteral("/person"));
    if (!m_conteneur)
        return;
    Conteneur &k = *m_conteneur;
    auto recharger = [this](const int &, const int &) { _rechargerEnFond(); };
    // The listeners capture this, so their ids are kept for the destructor to remove; one left
    // behind would call into a destroyed page. A change that comes before the first name sends
    // nothing, because _rechargerEnFond stops while m_monte is false.
    m_ecoutes << k.ecouter(catalogVersionProvider, recharger);
    m_ecoutes << k.ecouter(affichesVersionProvider, recharger);
    m_ecoutes << k.ecouter(watchVersionProvider, recharger);
    m_ecoutes << k.ecouter(activeProfileProvider,
                           [this](const std::optional<Profile> &, const std::optional<Profile> &) { _rechargerEnFond(); });
}

PersonPageState::~PersonPageState()
{
    if (Conteneur *k = conteneurVivant(m_conteneur))
        for (quint64 e : m_ecoutes)
            k->oublierEcoute(e);
}

void PersonPageState::setNom(const QString &nom)
{
    // m_monte lets the first assignment through even when it is the empty name, which already
    // equals the initial m_nom. After that, setting the same name again does not reload.
    if (m_monte && nom == m_nom)
        return;
    m_nom = nom;
    m_monte = true;
    emit nomChange();
    _charger();
}

QString PersonPageState::cle() const
{
    Conteneur *k = conteneurVivant(m_conteneur);
    return cleDeLaCarriere(m_nom, k ? profilActif(*k) : std::nullopt);
}

void PersonPageState::_charger()
{
    Conteneur *k = conteneurVivant(m_conteneur);
    // This overwrites the previous name's result in both cases: a memo hit shows at once, a miss
    // leaves m_montre empty and charge false until the answer comes.
    m_montre = k ? k->lire(memoireDeGesteProvider).lire<Carriere>(cle()) : std::nullopt;
    instrumentImages().construit(QStringLiteral("Personne"));
    emit change();
    _rechargerEnFond();
}

void PersonPageState::_rechargerEnFond()
{
    Conteneur *k = conteneurVivant(m_conteneur);
    if (!k || !m_monte)
        return;
    // The name is copied because m_nom may have changed by the time the answer arrives. A rejected
    // answer leaves m_montre as it was, so a failed reload keeps the present cards on screen.
    const QString nom = m_nom;
    k->lire(memoireDeGesteProvider)
        .demander(cle(), DemandeCarriere{nom, profilActif(*k)})
        .then(this, [this, nom](const std::optional<Carriere> &reponse) {
            // Replaced in the queue, failed, or for a name the page no longer shows.
            if (!reponse || nom != m_nom)
                return;
            m_montre = *reponse;
            instrumentImages().construit(QStringLiteral("Personne"));
            emit change();
        });
}

QString PersonPageState::fait() const
{
    return m_montre ? texteDuCompteDeTitres(m_montre->count, langue()) : QString();
}

// Reads m_montre without a test, so callers must check it first, as realise and joue do. The
// watched mark comes from the film set or the series set according to the kind of work.
QList<OeuvreMontree> PersonPageState::rangee(const std::vector<OeuvreDePersonne> &oeuvres) const
{
    QList<OeuvreMontree> liste;
    const QString l = langue();
    for (const OeuvreDePersonne &o : oeuvres) {
        const bool vu = o.film ? m_montre->watchedFilms.contains(o.groupKey) : m_montre->watchedSeries.contains(o.groupKey);
        liste << OeuvreMontree{.titre = o.titre,
                               .visuel = o.visuel.value_or(QString()),
                               .sousTitre = sousTitreDOeuvre(o, l).value_or(QString()),
                               .vu = vu,
                               .film = o.film};
    }
    return liste;
}

QList<OeuvreMontree> PersonPageState::realise() const { return m_montre ? rangee(m_montre->directed) : QList<OeuvreMontree>(); }
QList<OeuvreMontree> PersonPageState::joue() const { return m_montre ? rangee(m_montre->acted) : QList<OeuvreMontree>(); }

// The pointer leads into a vector of m_montre and is good until m_montre is next replaced, so use
// it at once and do not store it. It is null while loading and for an index out of range, such as
// -1 or 5 in a rail of 5 cards.
const OeuvreDePersonne *PersonPageState::oeuvre(bool realisateur, int index) const
{
    if (!m_montre)
        return nullptr;
    const auto &liste = realisateur ? m_montre->directed : m_montre->acted;
    return index >= 0 && std::size_t(index) < liste.size() ? &liste[std::size_t(index)] : nullptr;
}

void PersonPageState::ouvrir(QQuickItem *contexte, bool realisateur, int index)
{
    const OeuvreDePersonne *o = oeuvre(realisateur, index);
    if (!o)
        return;
    // The route carries just the pk; the title, images, year and rating already held here travel
    // beside it as the preview.
    ApercuFiche apercu;
    apercu.titre = o->titre;
    apercu.visuel = o->visuel;
    apercu.fond = o->fond;
    apercu.annee = o->annee;
    apercu.note = o->note;
    ouvrirFicheParRoute(contexte, o->film ? routeDuFilm(o->pk) : routeDeLaSerie(o->pk), extraDApercu(apercu));
}

void PersonPageState::approcher(bool realisateur, int index)
{
    const OeuvreDePersonne *o = oeuvre(realisateur, index);
    Conteneur *k = conteneurVivant(m_conteneur);
    if (!o || !k)
        return;
    if (o->film)
        prechargerFicheFilmParPk(*k, o->pk);
    else
        prechargerFicheSerieParPk(*k, o->pk);
}

void PersonPageState::rechercher() { TorvRouteur::instance()->go(rechercheDeLaPersonne(m_nom)); }

} // namespace quelso
