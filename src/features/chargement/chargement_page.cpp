#include "features/chargement/chargement_page.h"

#include "app/conteneur_de_l_application.h"
#include "app/lancement.h"
#include "app/textes_du_chargement.h"
#include "platform/instrument.h"
#include "l10n/localisation.h"
#include "platform/focus_crochets_gui.h"
#include "platform/horloge_images.h"

#include <QKeyEvent>

namespace quelso {

namespace {

bool estUnRetour(const QKeyEvent *evenement)
{
    const Touche t = lireTouche(evenement).touche;
    return t == Touche::Echap || t == Touche::Retour;
}

} // namespace

EtatDeLaPageDeChargement::EtatDeLaPageDeChargement(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope);
    setActiveFocusOnTab(false);
    connect(L10n::instance(), &L10n::langueChangee, this, &EtatDeLaPageDeChargement::suivre);
}

EtatDeLaPageDeChargement::~EtatDeLaPageDeChargement()
{
    // A page that goes away during the launch stops its loader; the launch
    // then navigates nowhere.
    if (m_chargeur)
        m_chargeur->dispose();
}

void EtatDeLaPageDeChargement::componentComplete()
{
    QQuickItem::componentComplete();
    instrumentImages().construit(QStringLiteral("Chargement"));
    // The first frame (brand and running line) is on screen before any
    // launch work begins.
    QPointer<EtatDeLaPageDeChargement> page = this;
    horlogeDImages().apresLImageSuivante([page] {
        if (page)
            page->lancer();
    });
}

void EtatDeLaPageDeChargement::lancer()
{
    Conteneur *conteneur = conteneurCourant();
    if (m_demande || !conteneur || !window())
        return;
    m_demande = true;
    QPointer<EtatDeLaPageDeChargement> page = this;
    // Runs to the loader's end on its own; the page is looked at again then.
    auto deroulement = deroulerLeLancement(*conteneur, [page] { return page && page->window(); });
    if (conteneur->estDispose() || !conteneur->existe(lancementProvider))
        return;
    m_chargeur = conteneur->lire(lancementProvider).chargeur.get();
    if (!m_chargeur)
        return;
    connect(m_chargeur, &ChargeurDuLancement::etatChange, this, &EtatDeLaPageDeChargement::suivre);
    instrumentImages().construit(QStringLiteral("Chargement"));
    suivre();
}

void EtatDeLaPageDeChargement::suivre()
{
    if (!m_chargeur) {
        if (m_progres || !m_note.isEmpty() || !m_lignes.isEmpty()) {
            m_progres.reset();
            m_note.clear();
            m_lignes.clear();
            emit ecranChange();
        }
        return;
    }
    const EcranDeChargement ecran = ecranDeChargement(L10n::of(), m_chargeur->etat());
    m_progres = ecran.progres;
    m_note = ecran.note.value_or(QString());
    m_lignes.clear();
    for (const LigneAffichee &l : ecran.lignes)
        m_lignes.append({.libelle = l.libelle, .etat = nomDe(l.etat), .compte = l.compte.value_or(QString())});
    emit ecranChange();
}

void EtatDeLaPageDeChargement::keyPressEvent(QKeyEvent *evenement)
{
    // The page refuses to be left by Back: the launch decides where it goes.
    if (estUnRetour(evenement)) {
        evenement->accept();
        return;
    }
    QQuickItem::keyPressEvent(evenement);
}

void EtatDeLaPageDeChargement::keyReleaseEvent(QKeyEvent *evenement)
{
    if (estUnRetour(evenement)) {
        evenement->accept();
        return;
    }
    QQuickItem::keyReleaseEvent(evenement);
}

} // namespace quelso
