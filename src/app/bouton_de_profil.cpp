/*
 * Feeds the profile button and carries out what its menu returns. A listener on the active profile
 * emits one change signal, on which QML reads the avatar and the rail label again. The menu rows
 * carry a string value, either a profile id or a tool's word, and the coroutine behind choisir()
 * turns that string back into an action. Steps that need a parental code wait for the proof first,
 * and the active profile is stored and published last, once every proof has passed.
 */
#include "app/bouton_de_profil.h"

#include "app/conteneur_de_l_application.h"
#include "app/garde_parentale.h"
#include "app/nom_du_profil.h"
#include "app/porte_des_profils.h"
#include "app/redirection.h"
#include "app/router.h"
#include "core/journal.h"
#include "data/etat/entrees.h"
#include "data/repo/repo.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"

#include <QQuickItem>

namespace quelso {

// Counts code points, not UTF-16 units, so a surrogate pair is one. A heart with its variation
// selector (U+2764 U+FE0F) has 2 points and passes; a family of three joined by two U+200D has 5
// and does not.
bool QuelsoAvatar::isEmoji(const QString &texte)
{
    if (texte.isEmpty())
        return false;
    const QList<uint> points = texte.toUcs4();
    return !points.isEmpty() && points.first() > 0x2000 && points.size() < 4;
}

QString QuelsoAvatar::lettre(const QString &nom)
{
    if (nom.isEmpty())
        return QStringLiteral("?");
    // Going through code points keeps a first character outside the BMP whole, where taking the
    // first QChar would cut its surrogate pair. "élodie" gives "É".
    const QList<uint> points = nom.toUcs4();
    const char32_t premier = points.first();
    return QString::fromUcs4(&premier, 1).toUpper();
}

namespace {

bool francais()
{
    return L10n::instance()->francais();
}

std::optional<Profile> profilDe(const std::vector<Profile> &tous, qint64 id)
{
    for (const Profile &p : tous)
        if (p.id == id)
            return p;
    return std::nullopt;
}

} // namespace

EtatDuBoutonDeProfil::EtatDuBoutonDeProfil(QObject *parent)
    : QObject(parent)
    , m_conteneur(conteneurCourant())
{
    // Without a live container no listener is set, and the destructor then has nothing to take
    // back.
    if (!m_conteneur || m_conteneur->estDispose())
        return;
    m_ecoutes << m_conteneur->ecouter(activeProfileProvider,
                                      [this](const std::optional<Profile> &, const std::optional<Profile> &) {
                                          emit change();
                                      });
}

EtatDuBoutonDeProfil::~EtatDuBoutonDeProfil()
{
    // The stored pointer is compared with the current container before it is dereferenced: a
    // container that has since been replaced may no longer exist. Keep the tests in this order.
    if (m_conteneur && conteneurCourant() == m_conteneur && !m_conteneur->estDispose())
        for (quint64 e : m_ecoutes)
            m_conteneur->oublierEcoute(e);
}

// Looks up the current container at each call and gives null for a disposed one, so callers test a
// single condition. The stored pointer serves the listeners alone.
Conteneur *EtatDuBoutonDeProfil::conteneur() const
{
    Conteneur *c = conteneurCourant();
    return c && !c->estDispose() ? c : nullptr;
}

void EtatDuBoutonDeProfil::setBouton(QQuickItem *bouton)
{
    if (m_bouton == bouton)
        return;
    m_bouton = bouton;
    emit boutonChange();
}

ProfilDuBouton EtatDuBoutonDeProfil::actif() const
{
    Conteneur *c = conteneur();
    if (!c)
        return {};
    const auto &p = c->lire(activeProfileProvider);
    if (!p)
        return {};
    return {.present = true, .id = p->id, .nom = p->name, .avatar = p->avatar};
}

QString EtatDuBoutonDeProfil::libelleRail(const std::optional<Profile> &profil, bool francais)
{
    // A name made of spaces trims to nothing and gets the same general label as no profile at all.
    const QString nom = profil ? profil->name.trimmed() : QString();
    if (!nom.isEmpty())
        return nomAffiche(nom, francais);
    return textes(francais).commonProfiles();
}

QString EtatDuBoutonDeProfil::libelleRail() const
{
    Conteneur *c = conteneur();
    return libelleRail(c ? c->lire(activeProfileProvider) : std::nullopt, francais());
}

QList<LigneDeMenu> EtatDuBoutonDeProfil::entrees() const
{
    QList<LigneDeMenu> liste;
    Conteneur *c = conteneur();
    if (!c)
        return liste;
    const bool fr = francais();
    const auto &actif = c->lire(activeProfileProvider);
    // The value is the id in decimal, which _choisir() parses back. The avatar gets the raw name,
    // while the text goes through nomAffiche().
    for (const Profile &p : c->lire(repoProvider).profiles())
        liste << LigneDeMenu{.texte = nomAffiche(p.name, fr),
                             .valeur = QString::number(p.id),
                             .hauteur = 48,
                             .coche = actif && actif->id == p.id,
                             .avatar = {.present = true, .nom = p.name, .avatar = p.avatar},
                             .ecart = 10};
    liste << LigneDeMenu{.hauteur = 16, .actif = false, .separateur = true};
    // The words given as values here are the ones _choisir() compares with; change both together,
    // or the word falls through to the id parsing and the choice does nothing.
    const auto outil = [](const QString &texte, const QString &valeur, const QString &icone) {
        return LigneDeMenu{.texte = texte,
                           .valeur = valeur,
                           .hauteur = 48,
                           .icone = icone,
                           .couleurIcone = QStringLiteral("#A9A3B8"),
                           .tailleIcone = 18,
                           .ecart = 10};
    };
    liste << outil(textes(fr).commonHistory(), QStringLiteral("history"),
                   QStringLiteral("history"));
    liste << outil(textes(fr).gateManageProfiles(),
                   QStringLiteral("manage"), QStringLiteral("manage_accounts"));
    liste << outil(textes(fr).gateTitle(), QStringLiteral("gate"),
                   QStringLiteral("switch_account"));
    return liste;
}

void EtatDuBoutonDeProfil::choisir(const QVariant &valeur)
{
    // The task is not awaited: the call returns to QML at the first suspension and the rest runs
    // later.
    _choisir(valeur);
}

// The value is taken by copy so that it lives in the coroutine's frame; a reference could dangle
// once the first wait suspends.
QCoro::Task<> EtatDuBoutonDeProfil::_choisir(QVariant valeur)
{
    Conteneur *c = conteneur();
    // A null or invalid value means no choice, and nothing is done.
    if (!c || !valeur.isValid() || valeur.isNull())
        co_return;
    const bool fr = francais();
    // Both can be destroyed while a code pad is open. The guarded pointers turn null then, and the
    // tests after the waits stop the step.
    QPointer<QQuickItem> bouton = m_bouton;
    QPointer<EtatDuBoutonDeProfil> moi = this;
    const QString texte = valeur.toString();
    // The profiles and the active one are read once, before any wait, so the codes required and
    // the target come from the same state.
    const std::vector<Profile> tous = c->lire(repoProvider).profiles();
    const std::optional<Profile> actif = c->lire(activeProfileProvider);
    const QString titreQuitter = textes(fr).parentalLeaveKidsTitle();
    const QStringList codesQuitter = codesExiges(GesteProtege::quitterEnfant, tous, actif, std::nullopt);

    if (texte == QLatin1String("history")) {
        TorvRouteur::instance()->push(QStringLiteral("/history"));
        co_return;
    }
    if (texte == QLatin1String("manage")) {
        auto preuve = prouverCode(codesQuitter, bouton,
                                  textes(fr).parentalManageTitle());
        if (!co_await preuve || !bouton || !moi)
            co_return;
        // The proof just given counts for the guarded settings pages: they do not ask again.
        if (!codesQuitter.isEmpty())
            PreuveParentale::tenir(ConditionsDeRedirection::lire());
        TorvRouteur::instance()->go(QStringLiteral("/settings/profiles"));
        co_return;
    }
    if (texte == QLatin1String("gate")) {
        auto preuve = prouverCodeTape(codesQuitter, bouton, titreQuitter);
        const std::optional<QString> code = co_await preuve;
        if (!code || !bouton || !moi)
            co_return;
        // The code just typed opens its own profile at the gate without a second pad.
        if (actif)
            PreuveParentale::sortieVersLaPorte(*actif, *code, tous);
        // The flag is lowered before the move, so that whatever reads it during the navigation
        // finds the profile already left.
        definirProfilEntre(false);
        TorvRouteur::instance()->go(QStringLiteral("/profiles"));
        co_return;
    }
    bool ok = false;
    // Anything but a number ends here, and so does the profile already active, before a code is
    // asked for.
    const qint64 id = valeur.toLongLong(&ok);
    if (!ok || (actif && actif->id == id))
        co_return;
    const std::optional<Profile> cible = profilDe(tous, id);
    if (!cible)
        co_return;
    auto quitter = prouverCodeTape(codesQuitter, bouton, titreQuitter);
    const std::optional<QString> code = co_await quitter;
    if (!code || !bouton || !moi)
        co_return;
    // A target opened by the very code that let the kids profile go is not
    // asked again; a profile with another code of its own still asks for it.
    const QStringList codesEntrer = codesExiges(GesteProtege::entrer, tous, actif, cible);
    // An empty code means that none was typed, and it is passed as an empty list rather than as a
    // code that is an empty string.
    if (!unSeulCodeSuffit(code->isEmpty() ? QStringList{} : QStringList{*code}, codesEntrer)) {
        auto entrer = prouverCode(codesEntrer, bouton, textes(fr).parentalCodeTitle());
        if (!co_await entrer)
            co_return;
    }
    // The container read at the start may have been disposed of during the waits, so it is looked
    // up again.
    c = conteneur();
    if (!c)
        co_return;
    // Stored first, then published: the listeners called by the second line find the choice
    // already in the repo.
    c->lire(repoProvider).setActiveProfile(id);
    c->poser(activeProfileProvider, cible);
}

} // namespace quelso
