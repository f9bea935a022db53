/*
 * Drives the form where a user may sign in, then describes a source (Xtream server or M3U
 * playlist) and imports it. `componentComplete` chooses the list of steps and fills the fields,
 * and `suivant` walks that list. A submission is a chain of coroutines: `soumettreDans` checks the
 * fields, `ecrireSource` stores them, `importer` runs the import, and after a stop or an error
 * `defaireDans` deletes the new source or restores the edited one. The page can be destroyed
 * during a wait, so the coroutines hold it in a QPointer and test it before using it again.
 */
#include "features/onboarding/onboarding_page.h"

#include "app/conteneur_de_l_application.h"
#include "app/couches.h"
#include "app/nom_de_source.h"
#include "app/router.h"
#include "app/textes_du_chargement.h"
#include "core/journal.h"
#include "core/masquage_identifiants.h"
#include "data/demandes/demandes_reglages.h"
#include "data/etat/controleur_import.h"
#include "data/etat/entrees.h"
#include "data/identifiants_scelles.h"
#include "data/import/erreur_import.h"
#include "widgets/textes_du_compte.h"
#include "l10n/localisation.h"
#include "platform/defilement_visible_gui.h"
#include "platform/focus_parcours_gui.h"

#include <QCoroFuture>
#include <QSet>
#include <QQuickWindow>

namespace quelso {

namespace {

// Makes an empty text no value, so that an optional field left blank is written as absent and not
// as an empty string.
std::optional<QString> sauf(const QString &texte)
{
    return texte.isEmpty() ? std::nullopt : std::optional<QString>(texte);
}

// `ensurePolished` settles a single item, so the walk goes down the whole tree, each parent before
// its children.
void polirLeSousArbre(QQuickItem *item)
{
    item->ensurePolished();
    for (QQuickItem *enfant : item->childItems())
        polirLeSousArbre(enfant);
}

const ImportState &etatDImport()
{
    // The function returns a reference, so its fallback must outlive the call. This static idle
    // state serves when there is no container or it is disposed.
    static const ImportState repos;
    Conteneur *conteneur = conteneurCourant();
    return conteneur && !conteneur->estDispose() ? conteneur->lire(importStateProvider) : repos;
}

} // namespace

QString normaliserServeur(const QString &serveur)
{
    QString s = serveur;
    if (!s.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !s.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        s.prepend(QLatin1String("http://"));
    if (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

std::optional<QString> detailsEnPlus(const QString &details, const QString &message)
{
    // Spacing, one final full stop and case do not count in the comparison: "Server  closed." and
    // "server closed" are the same, and the details are then dropped. Details that do say more are
    // returned as they came, not in this folded form.
    const auto plier = [](QString t) {
        t = t.simplified();
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
        return t.toCaseFolded();
    };
    if (details.trimmed().isEmpty() || plier(details) == plier(message))
        return std::nullopt;
    return details;
}

QString masquerLesDetails(const QString &texte, const QString &utilisateur, const QString &motDePasse)
{
    // The general masking runs first, then the exact values typed in the form. Trimmed forms are
    // searched too, because `demandeDuFormulaire` sends the user name trimmed: " bob " in the
    // field can appear as "bob" in an error.
    QString resultat = masquerIdentifiants(texte);
    // The longer first, so that one that holds the other is masked whole.
    QStringList secrets{motDePasse, utilisateur, motDePasse.trimmed(), utilisateur.trimmed()};
    std::sort(secrets.begin(), secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &secret : secrets) {
        // Blank values must be skipped: an empty search text matches between all characters, and
        // one made of spaces would put stars in place of ordinary gaps.
        if (!secret.trimmed().isEmpty())
            resultat.replace(secret, QStringLiteral("***"));
    }
    return resultat;
}

EtatDeLOnboarding::EtatDeLOnboarding(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope);
    // Texts such as `authErreur` and `ligneDImport` are built when read, so a change of language
    // needs only this signal.
    connect(L10n::instance(), &L10n::langueChangee, this, &EtatDeLOnboarding::change);
}

EtatDeLOnboarding::~EtatDeLOnboarding()
{
    Conteneur *conteneur = conteneurCourant();
    // The listeners capture `this`, so they must be removed before the page goes. A disposed
    // container is left alone.
    if (m_ecouteImport && conteneur && !conteneur->estDispose())
        conteneur->oublierEcoute(m_ecouteImport);
    if (m_ecouteCompte && conteneur && !conteneur->estDispose())
        conteneur->oublierEcoute(m_ecouteCompte);
}

std::optional<qint64> EtatDeLOnboarding::idEdite() const
{
    bool ok = false;
    const qint64 id = m_edit.toLongLong(&ok);
    // Unset, null and non-numeric values all mean that no source is being edited: "42" gives 42,
    // "abc" gives nothing.
    return m_edit.isValid() && !m_edit.isNull() && ok ? std::optional<qint64>(id) : std::nullopt;
}

// QML calls this once the item's declared properties are set, which is too late for the
// constructor to rely on. Without a container the page stays unfilled and listens to nothing.
void EtatDeLOnboarding::componentComplete()
{
    QQuickItem::componentComplete();
    Conteneur *conteneur = conteneurCourant();
    if (!conteneur)
        return;
    try {
        // Known from memory only: until the secure store answers, the flow is
        // a signed-out one, and `revoirLeCompte` follows the answer.
        m_aUnCompte = conteneur->lire(syncProvider).isLoggedIn();
    } catch (const std::exception &erreur) {
        torvJournal(QStringLiteral("onboarding: compte illisible (%1)").arg(texteDeLErreur(erreur)));
    }
    std::vector<Source> sources;
    bool apresLaDerniere = false;
    // A failure here is logged and the page still opens. If the sources cannot be read the list
    // stays empty, and without an id to edit the flow is that of a first run.
    try {
        Repo &repo = conteneur->lire(repoProvider);
        sources = repo.sources();
        // Kept from run to run until a source exists again.
        apresLaDerniere = repo.derniereSourceSupprimee();
        if (!sources.empty())
            repo.poserDerniereSourceSupprimee(false);
    } catch (const std::exception &erreur) {
        torvJournal(QStringLiteral("onboarding: sources illisibles (%1)").arg(texteDeLErreur(erreur)));
    }
    const std::optional<qint64> id = idEdite();
    // Once the last source is deleted, the form is the settings' way to add
    // one again: its Cancel and Escape lead back to them, where the kept
    // downloads are.
    m_depuisLesReglages = id.has_value() || !sources.empty() || apresLaDerniere;
    if (m_depuisLesReglages)
        m_flux = {QStringLiteral("source")};
    else if (m_aUnCompte)
        m_flux = {QStringLiteral("welcome"), QStringLiteral("source")};
    else
        m_flux = {QStringLiteral("welcome"), QStringLiteral("account"), QStringLiteral("source")};
    // Each branch above puts at least one step in `m_flux`, which `first()` requires.
    m_etape = m_flux.first();
    // `m_type` only preselects the kind of a new source, and anything but "m3u" means Xtream. When
    // editing, the stored kind decides below.
    if (m_type.isValid() && !m_type.isNull() && !id)
        m_xtream = m_type.toString() != QLatin1String("m3u");
    // An id that matches no stored source leaves `m_edite` empty: the form opens blank, still as a
    // settings page, and submitting it adds a source.
    if (id) {
        for (const Source &s : sources) {
            if (s.id != *id)
                continue;
            m_edite = s;
            m_xtream = s.kind == SourceKind::xtream;
            m_nom = s.name;
            m_serveur = s.server.value_or(QString());
            m_utilisateur = s.username.value_or(QString());
            m_motDePasse = s.password.value_or(QString());
            m_m3u = s.m3uUrl.value_or(QString());
            m_epg = s.epgUrl.value_or(QString());
        }
        if (m_motif.toString() == QLatin1String("adresse"))
            m_notice = L10n::of().onboardingDeadAddress();
        // The fields first hold the stored values. Opening the sealed ones takes a wait, so
        // `ouvrirLEdition` fills them in later.
        if (m_edite && identifiantsScelles(*m_edite))
            auto tache = ouvrirLEdition(this);
    }
    if (apresLaDerniere)
        m_notice = L10n::of().onboardingLastSourceDeleted();
    // While this page's own import runs, the listener must not clear `m_annulation`: the state
    // stops running before `importer` has read the flag, and the stop would then pass for an
    // ordinary end.
    m_ecouteImport = conteneur->ecouter(importStateProvider, [this](const ImportState &, const ImportState &suivant) {
        // A stop asked for another source's import ends with that import.
        if (!suivant.running && !m_importDeLaPage)
            m_annulation = false;
        emit change();
    });
    m_ecouteCompte = conteneur->ecouter(compteVersionProvider, [this](const int &, const int &) { revoirLeCompte(); });
    emit champsChanges();
    emit change();
}

QCoro::Task<> EtatDeLOnboarding::ouvrirLEdition(QPointer<EtatDeLOnboarding> page)
{
    // Copied by value because `m_edite` may change during the wait, and the sealed values are
    // needed afterwards to tell which fields were touched.
    const Source scellee = *page->m_edite;
    auto ouverture = avecLesIdentifiants(scellee, QStringLiteral("la fiche de la source"));
    const Source ouverte = co_await std::move(ouverture);
    // The answer is dropped if the page is gone, if it now edits another source, or if the
    // credentials are still sealed.
    if (!page || !page->m_edite || page->m_edite->id != ouverte.id || identifiantsScelles(ouverte))
        co_return;
    // Only a field that still shows its sealed value takes the opened one, so text typed during
    // the wait is kept.
    const auto remplacer = [](QString &champ, const std::optional<QString> &avant, const std::optional<QString> &apres) {
        if (champ == avant.value_or(QString()))
            champ = apres.value_or(QString());
    };
    remplacer(page->m_utilisateur, scellee.username, ouverte.username);
    remplacer(page->m_motDePasse, scellee.password, ouverte.password);
    remplacer(page->m_m3u, scellee.m3uUrl, ouverte.m3uUrl);
    remplacer(page->m_epg, scellee.epgUrl, ouverte.epgUrl);
    // `importer` later copies `m_edite` for a possible restore, so it must hold the opened values
    // too.
    page->m_edite = ouverte;
    emit page->champsChanges();
}

void EtatDeLOnboarding::revoirLeCompte()
{
    Conteneur *conteneur = conteneurCourant();
    if (!conteneur || conteneur->estDispose())
        return;
    bool aUnCompte = false;
    try {
        aUnCompte = conteneur->lire(syncProvider).isLoggedIn();
    } catch (const std::exception &erreur) {
        torvJournal(QStringLiteral("onboarding: compte illisible (%1)").arg(texteDeLErreur(erreur)));
        // When the account cannot be read, the last known state and the steps stay as they are.
        return;
    }
    if (aUnCompte == m_aUnCompte)
        return;
    m_aUnCompte = aUnCompte;
    // Opened from the settings, the flow has the source step alone, so there is nothing to adapt.
    if (m_depuisLesReglages)
        return;
    // Removing the account step while it is on screen would strand the page: `suivant` looks the
    // current step up in `m_flux` and does nothing when it is absent. This matters during a
    // sign-in, where the account version can change before `authentifierDans` calls `suivant`.
    const QString compte = QStringLiteral("account");
    // The step on screen stays where it is; only the steps ahead change.
    if (aUnCompte && m_etape != compte)
        m_flux.removeAll(compte);
    else if (!aUnCompte && !m_flux.contains(compte) && m_etape == QLatin1String("welcome"))
        m_flux = {QStringLiteral("welcome"), compte, QStringLiteral("source")};
    emit change();
}

// Only the presence of the key counts, not its value. Having no container or failing to read the
// database answers false.
bool EtatDeLOnboarding::restauration() const
{
    Conteneur *conteneur = conteneurCourant();
    if (!conteneur)
        return false;
    try {
        return conteneur->lire(torvDbProvider).getKv(QStringLiteral("db_recovered_at")).has_value();
    } catch (const std::exception &) {
        return false;
    }
}

bool EtatDeLOnboarding::importEnCours() const { return etatDImport().running; }

QString EtatDeLOnboarding::ligneDImport() const
{
    const ImportState &etat = etatDImport();
    const AppLocalizations &m = L10n::of();
    QString ligne = texteEtapeImport(m, etat.stage);
    // A count of zero shows the stage alone, and the "confort" stage never shows its count.
    if (etat.count >= 1 && etat.stage != QLatin1String("confort"))
        ligne += QStringLiteral("  ·  ") + m.onboardingItems(etat.count);
    return ligne;
}

void EtatDeLOnboarding::suivant()
{
    const qsizetype i = m_flux.indexOf(m_etape);
    // Stays put on the last step or on one that is not in the list. With three steps, index 1
    // moves on to 2, and at 2 the test 3 >= 3 stops.
    if (i < 0 || i + 1 >= m_flux.size())
        return;
    m_etape = m_flux.at(i + 1);
    emit change();
}

QString EtatDeLOnboarding::authErreur() const
{
    // `m_authErreur` keeps the raw answer and the wording is chosen on each read, so a message
    // already on screen can follow a change of language.
    return texteDuCompte(m_authErreur.value_or(QString()), L10n::instance()->francais());
}

void EtatDeLOnboarding::authentifier(bool creer)
{
    // `m_authOccupe` serves as a lock: a second click is ignored while a sign-in or a registration
    // is pending.
    if (m_authOccupe != QLatin1String("none"))
        return;
    auto tache = authentifierDans(this, creer);
}

QCoro::Task<> EtatDeLOnboarding::authentifierDans(QPointer<EtatDeLOnboarding> page, bool creer)
{
    Conteneur *conteneur = conteneurCourant();
    if (!conteneur)
        co_return;
    page->m_authOccupe = creer ? QStringLiteral("register") : QStringLiteral("login");
    page->m_authErreur.reset();
    emit page->change();
    // No value means success; a text is the reason for the failure.
    std::optional<QString> reponse;
    try {
        ServiceDeSynchro &synchro = conteneur->lire(syncProvider);
        auto demande = creer ? synchro.register_(page->m_email, page->m_motDePasseCompte)
                             : synchro.login(page->m_email, page->m_motDePasseCompte);
        reponse = co_await demande;
    } catch (const std::exception &erreur) {
        torvJournal(QStringLiteral("synchro: ECHEC de connexion hors reseau (%1)").arg(texteDeLErreur(erreur)));
        reponse = QStringLiteral("Connexion au serveur impossible.");
    }
    // The server may answer after the page has been left, and then no state is touched and no step
    // is taken.
    if (!page || !page->estMontree())
        co_return;
    page->m_authOccupe = QStringLiteral("none");
    page->m_authErreur = reponse;
    emit page->change();
    if (reponse)
        co_return;
    // The password is cleared on success only; after a failure it stays in the form for another
    // try.
    page->m_motDePasseCompte.clear();
    emit page->champsChanges();
    // The container is fetched again, because the current one may have changed or been disposed
    // during the wait.
    if (Conteneur *k = conteneurCourant(); k && !k->estDispose())
        k->lire(syncProvider).syncNow();
    page->suivant();
}

void EtatDeLOnboarding::choisirGenre(const QString &genre)
{
    const bool xtream = genre != QLatin1String("m3u");
    // Choosing the current kind again emits nothing.
    if (xtream == m_xtream)
        return;
    m_xtream = xtream;
    emit change();
}

void EtatDeLOnboarding::annulerEdition() { TorvRouteur::instance()->go(QStringLiteral("/settings/sources")); }

void EtatDeLOnboarding::soumettre()
{
    // A QCoro task starts at once and goes on after its handle is dropped, so `tache` need not be
    // kept.
    auto tache = soumettreDans(this);
}

DemandeEcrireSource EtatDeLOnboarding::demandeDuFormulaire(const QString &serveur, const QString &nom) const
{
    DemandeEcrireSource demande;
    // An id that names no stored source writes a new one.
    if (m_edite)
        demande.id = m_edite->id;
    demande.nom = nom;
    demande.xtream = m_xtream;
    // Only the fields of the chosen kind are filled, so text left in the other kind's fields is
    // not sent. The password goes as typed, since spaces may belong to it.
    if (m_xtream) {
        demande.serveur = serveur;
        demande.utilisateur = m_utilisateur.trimmed();
        demande.motDePasse = m_motDePasse;
    } else {
        demande.m3uUrl = m_m3u.trimmed();
        demande.epgUrl = sauf(m_epg.trimmed());
    }
    return demande;
}

// The default name, numbered when another source already bears it: two
// sources never read alike in the lists.
QString EtatDeLOnboarding::nomParDefautLibre(qint64 editee)
{
    const QString base = L10n::of().onboardingDefaultName();
    Conteneur *conteneur = conteneurCourant();
    if (!conteneur || conteneur->estDispose())
        return base;
    // The edited source's own name is left out, so that it does not count as taken by itself.
    // `soumettreDans` passes 0 for a new source.
    QSet<QString> pris;
    // Taken as stored and as shown: a default name of the other language reads as this one's.
    const bool francais = L10n::instance()->francais();
    for (const Source &s : conteneur->lire(repoProvider).sources())
        if (s.id != editee) {
            pris.insert(s.name.trimmed().toCaseFolded());
            pris.insert(nomAfficheDeSource(s.name.trimmed(), francais).toCaseFolded());
        }
    QString nom = base;
    // Numbering starts at 2: with "TV" and "TV 2" taken, base "TV" gives "TV 3". The loop ends
    // because the set of taken names is finite.
    for (int n = 2; pris.contains(nom.toCaseFolded()); ++n)
        nom = base + u' ' + QString::number(n);
    return nom;
}

QCoro::Task<> EtatDeLOnboarding::soumettreDans(QPointer<EtatDeLOnboarding> page)
{
    const AppLocalizations &m = L10n::of();
    page->m_notice.reset();
    page->m_erreur.reset();
    page->m_details.reset();
    page->m_detailsOuverts = false;
    // A stop asked for an import that was not this page's own is over.
    page->m_annulation = false;
    QString serveur;
    if (page->m_xtream) {
        serveur = page->m_serveur.trimmed();
        // These checks come before any write, so an incomplete form leaves the stored sources as
        // they were. The password is tested untrimmed, the way it is sent.
        if (serveur.isEmpty() || page->m_utilisateur.trimmed().isEmpty() || page->m_motDePasse.isEmpty()) {
            page->m_erreur = m.onboardingRequired();
            emit page->change();
            co_return;
        }
        serveur = normaliserServeur(serveur);
    } else if (page->m_m3u.trimmed().isEmpty()) {
        page->m_erreur = m.onboardingM3uRequired();
        emit page->change();
        co_return;
    }
    emit page->change();
    const QString nom = page->m_nom.trimmed().isEmpty() ? nomParDefautLibre(page->m_edite ? page->m_edite->id : 0)
                                                        : page->m_nom.trimmed();
    auto ecriture = ecrireSource(page, page->demandeDuFormulaire(serveur, nom));
    const std::optional<qint64> id = co_await ecriture;
    // Without an id there is nothing to import, and `ecrireSource` has already shown the error if
    // the page is still mounted.
    if (!id || !page)
        co_return;
    auto import = importer(page, *id);
    co_await import;
}

QCoro::Task<std::optional<qint64>> EtatDeLOnboarding::ecrireSource(QPointer<EtatDeLOnboarding> page,
                                                                   DemandeEcrireSource demande)
{
    Conteneur *conteneur = conteneurCourant();
    std::optional<qint64> id;
    // No container, an exception and a write that returns no id all end the same way, with `id`
    // empty.
    if (conteneur && !conteneur->estDispose()) {
        try {
            const ContexteDeFond contexte =
                contexteDeFond(conteneur->lire(repoProvider), conteneur->lire(catalogVersionProvider));
            QFuture<std::optional<qint64>> envoi =
                conteneur->lire(lecteurDeGesteProvider).demander(std::move(demande), contexte);
            id = co_await envoi;
        } catch (const std::exception &erreur) {
            torvJournal(QStringLiteral("source: ecriture impossible (%1)").arg(texteDeLErreur(erreur)));
        }
    }
    // `defaireDans` writes through here as well, so a failed restore replaces the import's message
    // with this one.
    if (!id && page && page->estMontree()) {
        page->m_erreur = L10n::of().onboardingSaveFailed();
        emit page->change();
    }
    co_return id;
}

QCoro::Task<> EtatDeLOnboarding::importer(QPointer<EtatDeLOnboarding> page, qint64 id)
{
    Conteneur *conteneur = conteneurCourant();
    if (!conteneur || conteneur->estDispose())
        co_return;
    // The source is read back by its id, so the import works from what was stored and not from the
    // form.
    std::optional<Source> source;
    for (Source &s : conteneur->lire(repoProvider).sources()) {
        if (s.id == id)
            source = std::move(s);
    }
    if (!source) {
        if (page && page->estMontree()) {
            page->m_erreur = L10n::of().onboardingSaveFailed();
            emit page->change();
        }
        co_return;
    }
    // Copied before the wait, because the fields can change while the import runs. Restoring needs
    // the settings from before the edit, and masking needs the credentials that were submitted.
    const std::optional<Source> edite = page->m_edite;
    const QString utilisateur = page->m_utilisateur;
    const QString motDePasse = page->m_motDePasse;
    const bool xtream = page->m_xtream;
    // Set before the import starts, since the listener in `componentComplete` relies on it to
    // leave a requested stop in place.
    page->m_importDeLaPage = id;
    auto depart = controleurDImport(*conteneur).start(*source, false, conteneur->lire(chargementTermineProvider));
    co_await depart;
    // The pointer is compared with the current container before it is used, so a container
    // replaced during the wait is not dereferenced.
    if (!page || !page->estMontree() || conteneur != conteneurCourant() || conteneur->estDispose())
        co_return;
    page->m_importDeLaPage.reset();
    const ImportState etat = conteneur->lire(importStateProvider);
    // Fetched after the wait, so the messages are in the language of the moment.
    const AppLocalizations &m = L10n::of();
    // Tested before the error, so that a stopped import reads as cancelled even if the state also
    // holds an error.
    if (page->m_annulation) {
        page->m_annulation = false;
        page->m_defaire = true;
        page->m_erreur = m.onboardingImportCancelled();
        page->m_details.reset();
        page->m_detailsOuverts = false;
        emit page->change();
        auto undo = defaireDans(page, conteneur, id, true, edite);
        co_await undo;
        if (page) {
            page->m_defaire = false;
            emit page->change();
        }
        co_return;
    }
    // The id must match, otherwise an error left by another source's import would undo this one.
    if (etat.error && etat.sourceId == id) {
        // `m_defaire` stays true for as long as the undo runs. It is cleared only if the page
        // still exists afterwards.
        page->m_defaire = true;
        page->m_erreur = messageErreurImport(*etat.error, m.localeName(), xtream);
        // Details are masked first, then compared with the message, so that a mere repetition of
        // it is not shown twice.
        page->m_details = detailsEnPlus(masquerLesDetails(detailErreurImport(*etat.error, m.localeName()), utilisateur, motDePasse),
                                        *page->m_erreur);
        page->m_detailsOuverts = false;
        emit page->change();
        auto undo = defaireDans(page, conteneur, id, false, edite);
        co_await undo;
        if (page) {
            page->m_defaire = false;
            emit page->change();
        }
        co_return;
    }
    // Back to the source list only when the page was opened from the settings and the loading is
    // finished; in other cases the home page follows.
    if (page->m_depuisLesReglages && conteneur->lire(chargementTermineProvider)) {
        torvMessage(page, edite ? m.onboardingSourceUpdated() : m.onboardingSourceAdded());
        TorvRouteur::instance()->go(QStringLiteral("/settings/sources"));
    } else {
        TorvRouteur::instance()->go(QStringLiteral("/"));
    }
}

QCoro::Task<> EtatDeLOnboarding::defaireDans(QPointer<EtatDeLOnboarding> page, Conteneur *conteneur, qint64 id,
                                             bool abandonne, std::optional<Source> edite)
{
    // A source this page has just created is deleted; one that existed before the edit gets its
    // old settings back. With source 5 edited, id 5 goes on to the restore below, while an empty
    // `edite` leads to deletion.
    if (!edite || edite->id != id) {
        QString derniere;
        // The deletion is tried twice. Success leaves through `co_return`, so the last log line is
        // reached only after two failures.
        for (int essai = 0; essai < 2; ++essai) {
            try {
                auto effacement = conteneur->lire(repoProvider).deleteSourceAsync(id);
                co_await effacement;
                // The versions are raised only if the container that did the deletion is still the
                // current one, so that whatever follows them sees the source gone.
                if (Conteneur *k = conteneurCourant(); k == conteneur && !k->estDispose()) {
                    k->monter(filtreVersionProvider);
                    k->monter(catalogVersionProvider);
                }
                co_return;
            } catch (const std::exception &erreur) {
                derniere = texteDeLErreur(erreur);
            }
            if (essai == 0)
                torvJournal(QStringLiteral("source: effacement hors du fil IMPOSSIBLE (%1) - second essai").arg(derniere));
        }
        torvJournal(QStringLiteral("source: effacement hors du fil IMPOSSIBLE deux fois (%1) - la source %2 reste, "
                                   "sans catalogue")
                        .arg(derniere)
                        .arg(id));
        co_return;
    }
    // Built from the copy made before the import and not from the form, which still holds the
    // rejected values.
    DemandeEcrireSource demande;
    demande.id = edite->id;
    demande.nom = edite->name;
    demande.xtream = edite->kind == SourceKind::xtream;
    demande.serveur = edite->server;
    demande.utilisateur = edite->username;
    demande.motDePasse = edite->password;
    demande.m3uUrl = edite->m3uUrl;
    demande.epgUrl = edite->epgUrl;
    auto restauration = ecrireSource(page, std::move(demande));
    const std::optional<qint64> remis = co_await restauration;
    // `abandonne` changes nothing but the wording of the log. A failed write has already been
    // reported by `ecrireSource`.
    if (remis)
        torvJournal(abandonne ? QStringLiteral("source: modification abandonnee, anciens reglages remis")
                              : QStringLiteral("source: modification annulee, anciens reglages remis"));
}

void EtatDeLOnboarding::annulerImport()
{
    if (m_annulation)
        return;
    torvJournal(QStringLiteral("source: import abandonne par l utilisateur"));
    // Raised before the stop is requested, so that `importer` finds it however soon the import
    // ends. It also makes a second click do nothing.
    m_annulation = true;
    emit change();
    Conteneur *conteneur = conteneurCourant();
    if (!conteneur || conteneur->estDispose())
        return;
    auto arret = controleurDImport(*conteneur).annuler();
}

void EtatDeLOnboarding::traverser(QQuickItem *champ, bool versLeBas)
{
    if (!champ)
        return;
    // Keys typed faster than frames are drawn find a step not yet laid out:
    // its positioners are settled first, so that the move sees real places.
    polirLeSousArbre(this);
    if (Parcours::deplacer(champ, versLeBas ? Direction::Bas : Direction::Haut))
        return;
    // No geometric neighbour answered: the nearest visible node above or
    // below in reading order.
    const double y = champ->mapToScene(QPointF(0, champ->height() / 2)).y();
    QQuickItem *meilleur = nullptr;
    double ecartMin = 0;
    for (QQuickItem *noeud : Parcours::ordreDeLecture(this)) {
        if (noeud == champ || !noeud->isVisible() || !noeud->isEnabled())
            continue;
        // The distance between centres is signed so that the wanted direction is positive: from
        // 100, a node at 160 gives 60 going down and -60 going up. Asking for more than 1 leaves
        // out nodes on the same row, and on a tie the first in reading order wins.
        const double ecart = (noeud->mapToScene(QPointF(0, noeud->height() / 2)).y() - y) * (versLeBas ? 1 : -1);
        if (ecart > 1 && (!meilleur || ecart < ecartMin)) {
            meilleur = noeud;
            ecartMin = ecart;
        }
    }
    if (meilleur)
        Parcours::focaliser(meilleur, Qt::OtherFocusReason);
}

void EtatDeLOnboarding::suivreLeFocus(QQuickItem *item)
{
    // A null item does not erase the last one, so the focus returning to the same field causes no
    // new scroll.
    if (!item || item == m_dernierFocus)
        return;
    m_dernierFocus = item;
    QPointer<EtatDeLOnboarding> page = this;
    QPointer<QQuickItem> cible = item;
    // Queued, so the scroll waits for the event loop. If the focus moves again before then,
    // `m_dernierFocus` no longer matches and only the latest field is brought into view.
    QMetaObject::invokeMethod(
        this,
        [page, cible] {
            if (!page || !cible || !page->estMontree() || page->m_dernierFocus != cible || !cible->window())
                return;
            // A field already in view stays where it is: the form sliding
            // under the pointer would move the buttons away from a click.
            if (!estVisibleDansSesDefilements(cible))
                assurerVisible(cible, 0.5, 140);
        },
        Qt::QueuedConnection);
}

void EtatDeLOnboarding::garderEnVue(QQuickItem *item)
{
    // Scrolls at once, unlike `suivreLeFocus`, and does not depend on the item having the focus.
    // An item already in view does not move.
    if (item && item->window() && !estVisibleDansSesDefilements(item))
        assurerVisible(item, 0.85, 140);
}

} // namespace quelso
