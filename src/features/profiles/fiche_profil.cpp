/*
 * Runs the profile sheet from opening to result. ouvrirLaFicheProfil checks the parental code,
 * builds a FicheProfilState, registers it under a number and shows a QML dialog whose text carries
 * only that number; FichesProfil hands the state back to QML by the same number. The state keeps
 * the edits in memory, asks for codes before kids mode or the code changes, and writes to the
 * repository only on save. It ends by emitting fermer, whose value decides whether the opener
 * refreshes the active profile or goes on to _supprimer. Coroutines hold the page and the state
 * through QPointer where either can vanish during a co_await.
 */
#include "features/profiles/fiche_profil.h"

#include "app/conteneur_de_l_application.h"
#include "app/couches.h"
#include "app/garde_parentale.h"
#include "app/nom_du_profil.h"
#include "app/porte_des_profils.h"
#include "app/router.h"
#include "data/demandes/demandes_reglages.h"
#include "data/etat/entrees.h"
#include "data/naming.h"
#include "data/repo/repo.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"

#include <QHash>
#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

namespace quelso {

namespace {

// Null both when there is no container and when it is already disposed. _supprimer calls this
// again after its prompts instead of keeping the first pointer.
Conteneur *conteneurVivant()
{
    Conteneur *c = conteneurCourant();
    return c && !c->estDispose() ? c : nullptr;
}

// An empty pin counts as no code, the same rule aUnCode() applies to the unsaved one.
bool codeDe(const Profile &p)
{
    return p.pin && !p.pin->isEmpty();
}

// The key by which names are compared. Code that already holds trimmed text calls foldForSearch
// directly and gets the same key.
QString plier(const QString &nom)
{
    return foldForSearch(nom.trimmed());
}

// The table does not own the states: ouvrirLaFicheProfil does, and a destroyed state reads as null
// here instead of dangling.
QHash<int, QPointer<FicheProfilState>> &ouvertes()
{
    static QHash<int, QPointer<FicheProfilState>> table;
    return table;
}

// Names stay out of the QML source because a quote or a line break in one would break the
// component's text.
QHash<int, QString> &nomsAConfirmer()
{
    static QHash<int, QString> table;
    return table;
}

// Shows `ligneQml` (a QML type and its bindings, which read their data by
// `numero` from the tables above) as a dialog from `contexte`: the value it
// closes with, nothing when dismissed or when it could not be shown.
QCoro::Task<std::optional<QVariant>> montrer(QPointer<QQuickItem> contexte, QString ligneQml, const char *nom)
{
    // Without an item, or with one that belongs to no engine, the caller gets the same answer as
    // for a dismissed dialog.
    QQmlEngine *moteur = contexte ? qmlEngine(contexte) : nullptr;
    if (!moteur)
        co_return std::nullopt;
    // Owned by the coroutine frame, so the component stays alive until the awaited dialog has
    // finished.
    auto composant = std::make_unique<QQmlComponent>(moteur);
    // The text is compiled as given; the URL only names the component and serves as its base for
    // relative paths.
    composant->setData(QStringLiteral("import Quelso\n%1\n").arg(ligneQml).toUtf8(),
                       QUrl(QStringLiteral("qrc:/qt/qml/Quelso/%1.qml").arg(QLatin1String(nom))));
    auto tache = torvDialogue(composant.get(), contexte);
    co_return co_await tache;
}

// Numbers start at 1 and both tables draw from this one counter, so a closed dialog's number does
// not come back for a later one.
int numeroSuivant()
{
    static int suivant = 0;
    return ++suivant;
}

// The deletion's confirmation: true only for "Supprimer".
QCoro::Task<bool> confirmerLaSuppression(QPointer<QQuickItem> contexte, QString nom)
{
    const int numero = numeroSuivant();
    nomsAConfirmer().insert(numero, std::move(nom));
    // Only the number goes into the component's text; the name is read from the table.
    auto tache = montrer(contexte,
                         QStringLiteral("ConfirmationDeSuppression { nom: FichesProfil.nomAConfirmer(%1) }").arg(numero),
                         "ConfirmationDeSuppressionOuverte");
    const std::optional<QVariant> valeur = co_await tache;
    // Removed only after the dialog has closed, since its binding looks the name up by this
    // number.
    nomsAConfirmer().remove(numero);
    co_return valeur && valeur->toBool();
}

} // namespace

const QStringList &avatarsDeProfil()
{
    // The constructor takes front() as a new profile's avatar, so the list must not be empty and
    // reordering it changes the default.
    static const QStringList liste{
        QStringLiteral("\U0001F37F"), QStringLiteral("\U0001F3AC"), QStringLiteral("\U0001F4FA"),
        QStringLiteral("\U0001F680"), QStringLiteral("\U0001F47E"), QStringLiteral("\U0001F98A"),
        QStringLiteral("\U0001F43C"), QStringLiteral("\U0001F981"), QStringLiteral("\u26BD"),
        QStringLiteral("\U0001F3A7"), QStringLiteral("\U0001F338"), QStringLiteral("\U0001F916"),
        QStringLiteral("\U0001F431"), QStringLiteral("\U0001F525"), QStringLiteral("\U0001F30A"),
        QStringLiteral("\u2B50"),
    };
    return liste;
}

// ---- the sheet's state

FicheProfilState::FicheProfilState(std::optional<Profile> profil, std::vector<Profile> tous,
                                   std::optional<Profile> actif, QObject *parent)
    : QObject(parent)
    , m_profil(std::move(profil))
    , m_tous(std::move(tous))
    , m_actif(std::move(actif))
{
    if (m_profil) {
        // Shown as the interface names it; saved unchanged, the stored name stays.
        m_nomMontre = nomAffiche(m_profil->name, L10n::instance()->francais());
        m_nom = m_nomMontre;
        m_avatar = m_profil->avatar;
        m_enfant = m_profil->isKids;
        m_antiSpoiler = m_profil->spoilerGuard;
        // A stored empty pin becomes nullopt, so that "no code" has one form in the sheet.
        m_code = codeDe(*m_profil) ? m_profil->pin : std::nullopt;
    } else {
        m_avatar = avatarsDeProfil().front();
    }
    // Both the stored and the displayed form of each other name are reserved, so typing either one
    // is refused. The edited profile is skipped, otherwise its own unchanged name would block
    // saving.
    for (const Profile &p : m_tous)
        if (!m_profil || p.id != m_profil->id) {
            m_nomsPris.insert(plier(p.name));
            m_nomsPris.insert(plier(nomAffiche(p.name, L10n::instance()->francais())));
        }
}

void FicheProfilState::setNom(const QString &nom)
{
    // An unchanged value emits nothing, which keeps a two-way QML binding from looping. The other
    // setters follow the same rule.
    if (m_nom == nom)
        return;
    m_nom = nom;
    emit change();
}

void FicheProfilState::setAvatar(const QString &avatar)
{
    if (m_avatar == avatar)
        return;
    m_avatar = avatar;
    emit change();
}

void FicheProfilState::setAntiSpoiler(bool valeur)
{
    if (m_antiSpoiler == valeur)
        return;
    m_antiSpoiler = valeur;
    emit change();
}

// montre() relies on this item: when it is unset or destroyed, the answers of the code prompts are
// dropped and a finished creation does not emit fermer.
void FicheProfilState::setFenetre(QQuickItem *fenetre)
{
    if (m_fenetre == fenetre)
        return;
    m_fenetre = fenetre;
    emit change();
}

bool FicheProfilState::_pris(const QString &texte) const
{
    // Blank text is not "taken"; peutEnregistrer() and _enregistrer() refuse it separately.
    const QString nom = texte.trimmed();
    return !nom.isEmpty() && m_nomsPris.contains(foldForSearch(nom));
}

bool FicheProfilState::sansProtection() const
{
    // Uses the profiles as they were when the sheet opened, which edits do not touch; the property
    // can therefore be CONSTANT.
    return codesExiges(GesteProtege::lever, m_tous, m_actif, m_profil).isEmpty();
}

QString FicheProfilState::nomDesTitres() const
{
    // While editing, a rename not yet saved does not show in the prompts.
    return m_profil ? nomAffiche(m_profil->name, L10n::instance()->francais()) : m_nom.trimmed();
}

void FicheProfilState::enregistrer()
{
    // A QCoro task starts at the call and goes on when its handle is dropped; QML learns the
    // outcome through change and fermer.
    auto tache = _enregistrer();
}

void FicheProfilState::basculerEnfant(bool voulu)
{
    auto tache = _basculerEnfant(voulu);
}

void FicheProfilState::toucherCode()
{
    auto tache = _toucherCode();
}

void FicheProfilState::supprimer()
{
    // Nothing is deleted here. The sheet closes first, then ouvrirLaFicheProfil starts _supprimer
    // with its own code and confirmation.
    if (m_profil && peutSupprimer())
        emit fermer(supprime);
}

QCoro::Task<> FicheProfilState::_enregistrer()
{
    const QString nom = m_nom.trimmed();
    Conteneur *c = conteneurVivant();
    // m_enCours stops a second press from creating the profile twice while the first creation is
    // still awaited.
    if (nom.isEmpty() || _pris(nom) || m_enCours || !c)
        co_return;
    Repo &repo = c->lire(repoProvider);
    if (creation()) {
        // Another profile may have taken the name since the sheet opened (the
        // account sync, another window): the repository would then answer that
        // profile and the choices made here would be lost.
        for (const Profile &p : repo.profiles()) {
            if (plier(p.name) == foldForSearch(nom)) {
                // Reserving the name turns pris() true, so the sheet shows the clash and
                // peutEnregistrer() turns false.
                m_nomsPris.insert(foldForSearch(nom));
                emit change();
                co_return;
            }
        }
        QPointer<FicheProfilState> moi(this);
        m_enCours = true;
        emit change();
        auto tache = ajouterProfilHorsDuFil(c->lire(lecteurDeGesteProvider), c->lire(torvDbProvider),
                                            contexteDeFond(repo, c->lire(catalogVersionProvider)), nom, m_avatar,
                                            aUnCode() ? m_code : std::nullopt, m_enfant, m_antiSpoiler);
        const std::optional<qint64> id = co_await tache;
        // The sheet may have been destroyed during the wait, so no member may be touched before
        // this test.
        if (!moi)
            co_return;
        // Cleared before the result is examined: after a failed creation the sheet stays open and
        // can save again.
        m_enCours = false;
        emit change();
        if (!id || !montre())
            co_return;
        emit fermer(enregistre);
        co_return;
    }
    // Text equal to m_nomMontre means the name was left alone, so the stored name is written back
    // and not its displayed form.
    const Profile ecrit = m_profil->copyWith({.name = nom == m_nomMontre ? m_profil->name : nom,
                                              .avatar = m_avatar,
                                              .pin = aUnCode() ? m_code : std::optional<QString>{},
                                              .spoilerGuard = m_antiSpoiler,
                                              .isKids = m_enfant});
    if (!repo.updateProfile(ecrit)) {
        // Taken by another profile by now: say so, and stay open.
        m_nomsPris.insert(foldForSearch(nom));
        emit change();
        co_return;
    }
    emit fermer(enregistre);
}

QCoro::Task<> FicheProfilState::_basculerEnfant(bool voulu)
{
    QPointer<FicheProfilState> moi(this);
    // Compares with the stored profile, not with m_enfant. Turning kids mode on and off again in
    // one sheet, for a profile stored without it, lifts nothing and asks under protegerAutrui both
    // times.
    const bool leve = !voulu && m_profil && m_profil->isKids;
    const QStringList codes = leve ? codesExiges(GesteProtege::lever, m_tous, m_actif, m_profil)
                                   : codesExiges(GesteProtege::protegerAutrui, m_tous, m_actif, m_profil);
    const QString titre = leve ? L10n::of().parentalLiftTitle() : L10n::of().parentalProtectOtherTitle();
    auto preuve = prouverCode(codes, m_fenetre, titre);
    const bool prouve = co_await preuve;
    // m_enfant keeps its old value until the code is proven, so a refused or abandoned prompt
    // leaves nothing to undo.
    if (!prouve || !moi || !moi->montre())
        co_return;
    moi->m_enfant = voulu;
    emit moi->change();
}

QCoro::Task<> FicheProfilState::_toucherCode()
{
    QPointer<FicheProfilState> moi(this);
    const QString nom = nomDesTitres();
    // Only a stored code has to be proven before it is replaced. One typed in this sheet and not
    // yet saved still falls under protegerAutrui.
    const bool codeStocke = m_profil && codeDe(*m_profil);
    const QStringList codes = codeStocke ? codesExiges(GesteProtege::lever, m_tous, m_actif, m_profil)
                                         : codesExiges(GesteProtege::protegerAutrui, m_tous, m_actif, m_profil);
    if (!codes.isEmpty()) {
        const QString titre = codeStocke ? L10n::of().parentalCurrentCodeFor() + nom
                                         : L10n::of().parentalProtectOtherTitle();
        auto preuve = prouverCode(codes, m_fenetre, titre);
        const bool prouve = co_await preuve;
        if (!prouve || !moi || !moi->montre())
            co_return;
    }
    auto saisie = saisirCode(m_fenetre, L10n::of().parentalNewCodeFor() + nom);
    const std::optional<QString> nouveau = co_await saisie;
    if (!nouveau || !moi || !moi->montre())
        co_return;
    // Dismissing the entry left the code as it was, above; an empty entry removes it. Either way
    // the stored profile changes only on save.
    moi->m_code = nouveau->isEmpty() ? std::nullopt : nouveau;
    emit moi->change();
}

FichesProfil::FichesProfil(QObject *parent)
    : QObject(parent)
{
}

QObject *FichesProfil::fiche(int numero) const
{
    // An unknown number, or a state already destroyed, gives null.
    return ouvertes().value(numero).data();
}

QString FichesProfil::nomAConfirmer(int numero) const
{
    return nomsAConfirmer().value(numero);
}

// ---- opening, deleting, refreshing

void _rafraichirProfilActif(Conteneur &conteneur, qint64 id)
{
    const std::optional<Profile> actif = conteneur.lire(activeProfileProvider);
    if (!actif || actif->id != id)
        return;

    // The container still holds the copy read before the edit. If the id is no longer in the
    // repository, that copy stays.
    for (const Profile &p : conteneur.lire(repoProvider).profiles())
        if (p.id == id) {
            conteneur.poser(activeProfileProvider, std::optional<Profile>(p));
            return;
        }
}

QCoro::Task<bool> _supprimer(QPointer<QQuickItem> contexte, Profile profil)
{
    Conteneur *c = conteneurVivant();
    if (!c)
        co_return false;
    const std::vector<Profile> tous = c->lire(repoProvider).profiles();
    // Counted afresh from the repository, since peutSupprimer() used the list from the sheet's
    // opening. The last profile is kept.
    if (tous.size() < 2)
        co_return false;
    const QStringList codes =
        codesExiges(GesteProtege::lever, tous, c->lire(activeProfileProvider), std::optional<Profile>(profil));
    // Titled for what it opens: a deletion, not a protection lifted.
    const QString titre = L10n::of().profilesParentalDeleteTitle();
    auto preuve = prouverCode(codes, contexte, titre);
    const bool prouve = co_await preuve;
    if (!prouve || !contexte)
        co_return false;
    auto confirmation = confirmerLaSuppression(contexte, nomAffiche(profil.name, L10n::instance()->francais()));
    const bool oui = co_await confirmation;
    // Two prompts have passed since the first lookup, and the container may have been disposed
    // meanwhile.
    c = conteneurVivant();
    if (!oui || !c)
        co_return false;
    Repo &repo = c->lire(repoProvider);
    repo.deleteProfile(profil.id);
    const std::optional<Profile> actif = c->lire(activeProfileProvider);
    if (actif && actif->id == profil.id) {
        // With profiles 1, 2 and 3 in that order and 1 active, deleting 1 puts 2 in front. It
        // becomes active if it has no code; otherwise the gate opens, even when 3 has none.
        const std::vector<Profile> restants = repo.profiles();
        if (!restants.empty() && !codeDe(restants.front())) {
            // The active profile is recorded in the repository and in the container, so both must
            // be set together.
            repo.setActiveProfile(restants.front().id);
            c->poser(activeProfileProvider, std::optional<Profile>(restants.front()));
        } else {
            // The next profile is locked: nobody enters it without its own
            // code, so the choice goes back to the gate.
            c->poser(activeProfileProvider, std::optional<Profile>{});
            definirProfilEntre(false);
            TorvRouteur::instance()->go(QStringLiteral("/profiles"));
        }
    }
    co_return true;
}

QCoro::Task<bool> ouvrirLaFicheProfil(QQuickItem *contexte, std::optional<Profile> profil)
{
    QPointer<QQuickItem> page(contexte);
    Conteneur *c = conteneurVivant();
    if (!c || !page)
        co_return false;
    std::vector<Profile> tous = c->lire(repoProvider).profiles();
    std::optional<Profile> actif = c->lire(activeProfileProvider);
    const QStringList codes = codesExiges(GesteProtege::quitterEnfant, tous, actif, std::nullopt);
    auto preuve = prouverCode(codes, page, L10n::of().parentalManageTitle());
    const bool prouve = co_await preuve;
    if (!prouve || !page)
        co_return false;

    const int numero = numeroSuivant();
    auto etat = std::make_unique<FicheProfilState>(profil, std::move(tous), std::move(actif));
    // The state has no parent and is returned to QML by an invokable, so the engine could
    // otherwise collect it while unique_ptr still owns it.
    QQmlEngine::setObjectOwnership(etat.get(), QQmlEngine::CppOwnership);
    // Must come before montrer: the sheet's etat binding looks this number up as it loads.
    ouvertes().insert(numero, etat.get());
    auto tache = montrer(page, QStringLiteral("FicheProfil { etat: FichesProfil.fiche(%1) }").arg(numero),
                         "FicheProfilOuverte");
    const std::optional<QVariant> valeur = co_await tache;
    // The dialog is closed by now; entry and state go before a deletion opens prompts of its own.
    ouvertes().remove(numero);
    etat.reset();
    const int fin = valeur ? valeur->toInt() : FicheProfilState::annule;

    if (fin == FicheProfilState::supprime && profil && page) {
        auto suppression = _supprimer(page, *profil);
        co_return co_await suppression;
    }
    if (fin == FicheProfilState::enregistre) {
        // Only an edit can leave the active profile's record stale; a creation has nothing to
        // refresh.
        if (profil)
            if (Conteneur *k = conteneurVivant())
                _rafraichirProfilActif(*k, profil->id);
        co_return true;
    }
    co_return false;
}

} // namespace quelso
