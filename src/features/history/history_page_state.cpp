/*
 * Keeps the watch history of the active profile and turns it into rows for a page. The list first
 * comes from what the memory already holds, then a background read replaces it, and changes of
 * catalogue, posters or profile start that read again. The optional list carries three states:
 * unset while waiting, empty, or filled. The row list mixes day headings with entries, so each
 * entry carries its own index, which is the one to hand back for opening it.
 */
#include "features/history/history_page_state.h"

#include "app/conteneur_de_l_application.h"
#include "core/horloge.h"
#include "platform/instrument.h"
#include "core/l10n.h"
#include "data/etat/entrees.h"
#include "data/fond/memoire_de_geste.h"
#include "app/mesure_arrivee.h"
#include "widgets/ouverture_des_fiches.h"
#include "l10n/localisation.h"


namespace quelso {

namespace {

// Falls back to French when no language is set, so the date and count texts always get a language
// code.
QString langue()
{
    const QString l = L10n::instance()->langue();
    return l.isEmpty() ? QStringLiteral("fr") : l;
}

} // namespace

HistoryPageState::HistoryPageState(QObject *parent)
    : QObject(parent)
    , m_conteneur(conteneurCourant())
{
    MesureArrivee::demarrer(QStringLiteral("/history"));
    // Without a container nothing is listened to or read, and the form stays "attente".
    if (!m_conteneur)
        return;
    Conteneur &k = *m_conteneur;
    const std::optional<Profile> &profil = k.lire(activeProfileProvider);
    // No profile means there is nothing to wait for: an empty list is set, so the page shows
    // "vide" and not "attente".
    if (!profil)
        m_entrees.emplace();
    else
        m_entrees = k.lire(memoireDeGesteProvider).lire<std::vector<HistoryEntry>>(cleDeLHistorique(profil->id));
    // The version numbers themselves are ignored; a change of either is only a signal to read
    // again.
    auto relire = [this](const int &, const int &) { _relireEnFond(); };
    m_ecoutes << k.ecouter(catalogVersionProvider, relire);
    m_ecoutes << k.ecouter(affichesVersionProvider, relire);
    m_ecoutes << k.ecouter(activeProfileProvider,
                           [this](const std::optional<Profile> &, const std::optional<Profile> &) { _relireEnFond(); });
    instrumentImages().construit(QStringLiteral("Historique"));
    _relireEnFond();
}

// The listeners capture this, so they must be removed before the object goes. The container may
// have gone first, hence the check that it is still alive.
HistoryPageState::~HistoryPageState()
{
    if (Conteneur *k = conteneurVivant(m_conteneur))
        for (quint64 e : m_ecoutes)
            k->oublierEcoute(e);
}

void HistoryPageState::_relireEnFond()
{
    Conteneur *k = conteneurVivant(m_conteneur);
    if (!k)
        return;
    const std::optional<Profile> &profil = k->lire(activeProfileProvider);
    if (!profil) {
        m_entrees.emplace();
        emit change();
        return;
    }
    // Taken by value because the answer is handled later, when the active profile may be another
    // one.
    const qint64 p = profil->id;
    k->lire(memoireDeGesteProvider)
        .demander(cleDeLHistorique(p), DemandeHistorique{p})
        .then(this, [this, p](const std::optional<std::vector<HistoryEntry>> &reponse) {
            // Looked up again, as the container can disappear while the read is under way. An
            // answer without a value leaves the current list in place, with no signal.
            Conteneur *k = conteneurVivant(m_conteneur);
            if (!k || !reponse)
                return;
            // A switch of profile during the read: this answer is the former profile's.
            const std::optional<Profile> &actif = k->lire(activeProfileProvider);
            if (!actif || actif->id != p)
                return;
            m_entrees = *reponse;
            instrumentImages().construit(QStringLiteral("Historique"));
            emit change();
        });
}

QString HistoryPageState::forme() const
{
    if (!m_entrees)
        return QStringLiteral("attente");
    return m_entrees->empty() ? QStringLiteral("vide") : QStringLiteral("liste");
}

// Blank both while waiting and for an empty list, so no count of zero is shown.
QString HistoryPageState::fait() const
{
    if (!m_entrees || m_entrees->empty())
        return {};
    return texteDesLectures(qint64(m_entrees->size()), langue());
}

// Two entries on one day and one on another give five elements: heading, entry, entry, heading,
// entry.
QList<ElementDeLHistorique> HistoryPageState::elements() const
{
    QList<ElementDeLHistorique> liste;
    if (!m_entrees)
        return liste;
    const QString l = langue();
    const QDate aujourdhui = maintenantLocal().date();
    std::optional<QDate> precedent;
    for (std::size_t i = 0; i < m_entrees->size(); ++i) {
        const HistoryEntry &h = (*m_entrees)[i];
        // Converted before the date is taken, so an entry falls under the day the user saw on the
        // clock, not the stored one.
        const QDateTime quand = h.entry.updatedAt.toLocalTime();
        const QDate jour = quand.date();
        // Compares with the entry just before only, so entries of one day must be adjacent to
        // share a heading.
        if (!precedent || *precedent != jour) {
            liste << ElementDeLHistorique{.entete = libelleDuJour(jour, aujourdhui, l),
                                          .premier = !precedent.has_value()};
            precedent = jour;
        }
        // Stays "?" when neither a film nor a series is attached. Such a row is also marked as not
        // openable, and ouvrir does nothing for it.
        QString titre = QStringLiteral("?");
        if (h.vod)
            titre = h.vod->cleanName;
        else if (h.series)
            titre = h.series->cleanName;
        const QString etiquette = !h.vod && h.episode ? etiquetteDEpisode(*h.episode) : QString();
        QString image;
        // A film uses its own icon or nothing. Otherwise a non-empty episode still comes before
        // the series cover.
        if (h.vod)
            image = h.vod->icon.value_or(QString());
        else if (h.episode && h.episode->still && !h.episode->still->isEmpty())
            image = *h.episode->still;
        else if (h.series)
            image = h.series->cover.value_or(QString());
        liste << ElementDeLHistorique{.index = int(i),
                                      .titre = titre,
                                      .etiquette = etiquette,
                                      .image = image,
                                      .ouvrable = h.vod.has_value() || h.series.has_value(),
                                      .heure = l10n::formaterDate(quand, QStringLiteral("Hm"), l),
                                      .vu = h.entry.watched,
                                      .progression = h.entry.progress()};
    }
    return liste;
}

void HistoryPageState::ouvrir(QQuickItem *contexte, int index)
{
    // The index is a position in m_entrees, not in the rows of elements(). It is checked again
    // here because a background read may have shortened the list since the rows were built.
    if (!m_entrees || index < 0 || std::size_t(index) >= m_entrees->size())
        return;
    const HistoryEntry &h = (*m_entrees)[std::size_t(index)];
    if (h.vod)
        ouvrirFicheFilm(contexte, *h.vod);
    else if (h.series)
        ouvrirFicheSerie(contexte, *h.series);
}

} // namespace quelso
