/*
 * Decides which codes prove a parental gesture, asks for one, and remembers the outcome for a
 * short while. codesExiges picks the codes, and an empty list means no pad is shown. The pad and
 * the new-code dialog both go through montrer, which registers a DemandeDeCode under a number that
 * the QML uses to fetch it. One process-wide state holds the proof for guarded pages and the way
 * out of a kids profile. gesteDeLEmplacement keeps asking for a proof until tenir records one, and
 * arrivee drops it once the user leaves those pages.
 */
#include "app/garde_parentale.h"

#include "app/conteneur_de_l_application.h"
#include "app/couches.h"
#include "app/essais_du_code.h"
#include "data/etat/entrees.h"
#include "data/repo/repo.h"
#include "l10n/localisation.h"

#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <QDeadlineTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace quelso {

namespace {

// An empty pin counts as no code, just like an absent one.
bool aUnCode(const Profile &p)
{
    return p.pin && !p.pin->isEmpty();
}

// Only adults contribute. Adults with 1234, 1234 and 5678 and a child with 0000 give 1234, 5678.
QStringList codesDuFoyer(const std::vector<Profile> &tous)
{
    QStringList codes;
    for (const Profile &p : tous)
        if (!p.isKids && aUnCode(p) && !codes.contains(*p.pin))
            codes.append(*p.pin);
    return codes;
}

// The target's own code is a fallback, used only when no adult has one. An empty result means
// there is nothing to ask.
QStringList codesPourLever(const std::vector<Profile> &tous, const std::optional<Profile> &cible)
{
    QStringList foyer = codesDuFoyer(tous);
    if (!foyer.isEmpty())
        return foyer;
    if (cible && aUnCode(*cible))
        return {*cible->pin};
    return {};
}

// How long the gate keeps a kids profile's way out: long enough to pick a
// tile, short enough that a child finding the gate later does not inherit it.
constexpr int kSortieTenueMs = 120000;

// Keeps profile ids rather than the code, so the typed code is not stored here.
struct SortieParLaPorte
{
    QList<qint64> ouverts; // the profiles the code that let the kids profile go also opens
    QDeadlineTimer echeance;
};

struct EtatDeLaGarde
{
    // Empty while the code pad does the asking.
    PreuveParentale::Preuve preuve;
    std::optional<qint64> tenuePour; // the active profile a held proof belongs to
    std::optional<SortieParLaPorte> sortie;
};

EtatDeLaGarde &etat()
{
    static EtatDeLaGarde e;
    return e;
}

QHash<int, QPointer<DemandeDeCode>> &demandesOuvertes()
{
    static QHash<int, QPointer<DemandeDeCode>> table;
    return table;
}

struct ReponseDuDialogue
{
    std::optional<QVariant> valeur; // nothing when dismissed
    QString codeTape;               // the accepted code the pad took, if any
};

// Shows `type` with a request of `titre` and `codes`.
QCoro::Task<ReponseDuDialogue> montrer(const char *type, QQuickItem *contexte, QString titre, QStringList codes)
{
    // Without an item or its engine no dialog can open; the empty answer is then read as a
    // dismissal.
    QQmlEngine *moteur = contexte ? qmlEngine(contexte) : nullptr;
    if (!moteur)
        co_return ReponseDuDialogue{};
    static int suivant = 0;
    const int numero = ++suivant;
    auto demande = std::make_unique<DemandeDeCode>(std::move(titre), std::move(codes));
    // The request must stay with the unique_ptr: QML receives it through an invokable, which could
    // otherwise hand it to the JavaScript collector, and codeAccepte() is still read after the
    // dialog has closed.
    QQmlEngine::setObjectOwnership(demande.get(), QQmlEngine::CppOwnership);
    demandesOuvertes().insert(numero, demande.get());
    // Only the request's number goes into the component's text.
    auto composant = std::make_unique<QQmlComponent>(moteur);
    composant->setData(QStringLiteral("import Quelso\n%1 { demande: DemandesDeCode.demande(%2) }\n")
                           .arg(QLatin1String(type))
                           .arg(numero)
                           .toUtf8(),
                       QUrl(QStringLiteral("qrc:/qt/qml/Quelso/%1Ouvert.qml").arg(QLatin1String(type))));
    auto tache = torvDialogue(composant.get(), contexte);
    auto valeur = co_await tache;
    demandesOuvertes().remove(numero);
    co_return ReponseDuDialogue{std::move(valeur), demande->codeAccepte()};
}

// The item a dialog of the guard opens from: the content of the program's window.
QQuickItem *contexteDeLaFenetre()
{
    // There is no focus window while the application is in the background, hence the search for a
    // visible one.
    if (auto *f = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow()))
        return f->contentItem();
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (auto *f = qobject_cast<QQuickWindow *>(w); f && f->isVisible())
            return f->contentItem();
    return nullptr;
}

QCoro::Task<bool> prouverParLePave(GesteProtege geste, QString titre)
{
    std::vector<Profile> tous;
    std::optional<Profile> actif;
    if (Conteneur *c = conteneurCourant(); c && !c->estDispose()) {
        tous = c->lire(repoProvider).profiles();
        actif = c->lire(activeProfileProvider);
    }
    // Leaving a kids profile has no target; for the other gestures the active profile is passed as
    // the target.
    const QStringList codes = codesExiges(geste, tous, actif, geste == GesteProtege::quitterEnfant ? std::nullopt : actif);
    auto preuve = prouverCode(codes, contexteDeLaFenetre(),
                              titre.isEmpty() ? L10n::of().parentalLeaveKidsTitle() : std::move(titre));
    co_return co_await preuve;
}

} // namespace

// Take adults with 1234 and 5678 and a child with 0000. Entering the second adult accepts only
// 5678, leaving the child accepts 1234 or 5678, and entering the child accepts only 0000. If no
// adult had a code, leaving the child would ask nothing, while lifting its protection would still
// ask for 0000.
QStringList codesExiges(GesteProtege geste, const std::vector<Profile> &tous, const std::optional<Profile> &actif,
                        const std::optional<Profile> &cible)
{
    switch (geste) {
    case GesteProtege::entrer:
        // Household codes never open another profile.
        return cible && aUnCode(*cible) ? QStringList{*cible->pin} : QStringList{};
    case GesteProtege::quitterEnfant:
        return actif && actif->isKids ? codesDuFoyer(tous) : QStringList{};
    case GesteProtege::lever:
        return codesPourLever(tous, cible);
    case GesteProtege::protegerAutrui:
        // A profile acting on itself is not protecting another one, so no code is asked.
        if (!cible || (actif && actif->id == cible->id))
            return {};
        return codesPourLever(tous, cible);
    }
    return {};
}

QCoro::Task<bool> prouverCode(QStringList codes, QQuickItem *contexte, QString titre)
{
    auto tache = prouverCodeTape(std::move(codes), contexte, std::move(titre));
    co_return (co_await tache).has_value();
}

QCoro::Task<std::optional<QString>> prouverCodeTape(QStringList codes, QQuickItem *contexte, QString titre)
{
    // An engaged but empty text, unlike nullopt, so prouverCode reads it as proved.
    if (codes.isEmpty())
        co_return QString();
    auto tache = montrer("PaveCode", contexte, std::move(titre), std::move(codes));
    const ReponseDuDialogue reponse = co_await tache;
    // A dialog that closes with true is not enough: essayer must also have accepted a code.
    if (!reponse.valeur || !reponse.valeur->toBool() || reponse.codeTape.isEmpty())
        co_return std::nullopt;
    co_return reponse.codeTape;
}

QCoro::Task<std::optional<QString>> saisirCode(QQuickItem *contexte, QString titre)
{
    auto tache = montrer("NouveauCode", contexte, std::move(titre), {});
    const std::optional<QVariant> valeur = (co_await tache).valeur;
    // Checking the type matters because toString() would turn other values, such as a boolean,
    // into text that looks like a code. An empty text passes, as it asks for removal.
    if (!valeur || valeur->metaType() != QMetaType::fromType<QString>())
        co_return std::nullopt;
    co_return valeur->toString();
}

bool emplacementGarde(const Emplacement &emplacement)
{
    const QString &chemin = emplacement.chemin;
    // The trailing slash keeps a path that merely begins with the same letters, such as
    // /settingsx, from matching.
    if (chemin == QLatin1String("/settings") || chemin.startsWith(QLatin1String("/settings/")))
        return true;
    // The presence of edit decides; its value is not looked at.
    return chemin == QLatin1String("/onboarding") && emplacement.valeur(QStringLiteral("edit")).has_value();
}

std::optional<GesteProtege> gesteDeLEmplacement(const Emplacement &emplacement, const FaitsDeRedirection &faits)
{
    if (!faits.profilEnfant || !emplacementGarde(emplacement))
        return std::nullopt;
    if (etat().tenuePour == faits.idProfilActif)
        return std::nullopt;
    return GesteProtege::quitterEnfant;
}

void PreuveParentale::installer(Preuve preuve)
{
    etat().preuve = std::move(preuve);
    etat().tenuePour.reset();
    etat().sortie.reset();
}

QCoro::Task<bool> PreuveParentale::prouver(GesteProtege geste, QString titre)
{
    // A copy, because installer may replace the shared function while this coroutine waits, and
    // the running proof may still rely on what the function captured.
    const Preuve preuve = etat().preuve;
    if (!preuve) {
        auto pave = prouverParLePave(geste, std::move(titre));
        co_return co_await pave;
    }
    auto reponse = preuve(geste);
    co_return co_await reponse;
}

void PreuveParentale::tenir(const FaitsDeRedirection &faits)
{
    etat().tenuePour = faits.idProfilActif;
}

void PreuveParentale::arrivee(const Emplacement &emplacement, const FaitsDeRedirection &faits)
{
    // Moving from /settings to one of its subpages under the same profile keeps the proof.
    if (!emplacementGarde(emplacement) || etat().tenuePour != faits.idProfilActif)
        etat().tenuePour.reset();
}

bool PreuveParentale::tenue()
{
    return etat().tenuePour.has_value();
}

void PreuveParentale::sortieVersLaPorte(const Profile &enfant, const QString &code, const std::vector<Profile> &tous)
{
    // Cleared before the checks, so a departure that proves nothing also erases an earlier way
    // out.
    etat().sortie.reset();
    if (!enfant.isKids || code.isEmpty())
        return;
    SortieParLaPorte sortie{{}, QDeadlineTimer(kSortieTenueMs)};
    // With code 1234, an adult with 1234 is listed and one with 5678 is not. A profile without a
    // code is not listed either, as entering it asks for nothing.
    for (const Profile &p : tous)
        if (p.id != enfant.id && unSeulCodeSuffit({code}, codesExiges(GesteProtege::entrer, tous, enfant, p)))
            sortie.ouverts.append(p.id);
    etat().sortie = std::move(sortie);
}

bool PreuveParentale::entreeDejaProuvee(const Profile &cible)
{
    // The exchange empties the state before the tests, so trying a profile that is not listed also
    // uses up the way out for those that are.
    const std::optional<SortieParLaPorte> sortie = std::exchange(etat().sortie, std::nullopt);
    return sortie && !sortie->echeance.hasExpired() && sortie->ouverts.contains(cible.id);
}

bool unSeulCodeSuffit(const QStringList &codesQuitter, const QStringList &codesEntrer)
{
    // With either list empty there are not two codes to merge. The test is needed because all_of
    // is true for an empty range.
    if (codesQuitter.isEmpty() || codesEntrer.isEmpty())
        return false;
    // Leaving with 1234 or 5678 and entering with 5678 gives true; entering with 0000 gives false.
    return std::all_of(codesEntrer.begin(), codesEntrer.end(),
                       [&](const QString &code) { return codesQuitter.contains(code); });
}

DemandeDeCode::DemandeDeCode(QString titre, QStringList codes, QObject *parent)
    : QObject(parent)
    , m_titre(std::move(titre))
    , m_codes(std::move(codes))
{
    m_decompte.setInterval(1000);
    connect(&m_decompte, &QTimer::timeout, this, &DemandeDeCode::suivreLAttente);
    // The text is built on reading, so a language change only has to announce it.
    connect(L10n::instance(), &L10n::langueChangee, this, &DemandeDeCode::attenteChangee);
    // The wait is kept outside this request, so a new pad must show one that is already running.
    suivreLAttente();
}

QString DemandeDeCode::attente() const
{
    const qint64 reste = EssaisDuCode::duProgramme().attenteRestanteMs();
    if (reste <= 0)
        return {};
    const QString duree = EssaisDuCode::texteDeLAttente(reste);
    return L10n::of().parentalTooManyTries(duree);
}

void DemandeDeCode::suivreLAttente()
{
    // Ticks only while a wait runs; the text is read again at each tick.
    if (EssaisDuCode::duProgramme().attenteRestanteMs() > 0) {
        if (!m_decompte.isActive())
            m_decompte.start();
    } else {
        m_decompte.stop();
    }
    // Also emitted once the wait is over, so that the displayed text becomes empty.
    emit attenteChangee();
}

bool DemandeDeCode::verifier(const QString &code) const
{
    return m_codes.contains(code);
}

// The wait is tested before the code, so a right code typed during it is neither accepted nor
// revealed. Unlike verifier, which only compares, this records the outcome and keeps the accepted
// code that montrer reads. The last refresh starts the countdown if this failure began a wait.
QString DemandeDeCode::essayer(const QString &code)
{
    EssaisDuCode essais = EssaisDuCode::duProgramme();
    if (essais.attenteRestanteMs() > 0) {
        suivreLAttente();
        return QStringLiteral("attente");
    }
    const bool bon = verifier(code);
    if (bon) {
        essais.noterReussite();
        m_codeAccepte = code;
    }
    else
        essais.noterEchec();
    suivreLAttente();
    return bon ? QStringLiteral("ok") : QStringLiteral("faux");
}

DemandesDeCode::DemandesDeCode(QObject *parent)
    : QObject(parent)
{
}

QObject *DemandesDeCode::demande(int numero) const
{
    // An unknown number, or a request already closed, gives null.
    return demandesOuvertes().value(numero).data();
}

} // namespace quelso
