#pragma once
// The parental code: the guarded actions, which codes open each of them, the
// code pad that asks for one, the dialog that asks for a new one, and the
// locations a kids profile reaches only with a household code. Codes are
// never logged and never shown: every field that takes one is obscured.
#include "app/redirection.h"
#include "app/routes.h"
#include "data/models.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QQuickItem;

namespace quelso {

enum class GesteProtege { entrer, quitterEnfant, lever, protegerAutrui };

// The codes that open `geste`, each once, in the order of the list; empty
// when the action needs no code. `tous` is every profile, `actif` the active
// one and `cible` the one acted on.
QStringList codesExiges(GesteProtege geste, const std::vector<Profile> &tous, const std::optional<Profile> &actif,
                        const std::optional<Profile> &cible);

// Leaving a kids profile for a protected one: true when one pad can prove both
// gestures, i.e. every code that opens the target also leaves the kids
// profile (the target is an adult whose code is a household code). A code
// asked twice in a row is a code asked once too many.
bool unSeulCodeSuffit(const QStringList &codesQuitter, const QStringList &codesEntrer);

// True at once for an empty set; otherwise shows the code pad titled `titre`
// and answers true only once one of `codes` was confirmed (false when cancelled
// or dismissed). Tries are paced by `EssaisDuCode`: after a few wrong codes
// the pad takes none until the wait is over, and says how long is left.
QCoro::Task<bool> prouverCode(QStringList codes, QQuickItem *contexte, QString titre);
// The same pad, answering which of `codes` was typed: an empty text when
// nothing was asked, nothing when cancelled or dismissed. The caller keeps it
// only as long as the gesture it proves.
QCoro::Task<std::optional<QString>> prouverCodeTape(QStringList codes, QQuickItem *contexte, QString titre);
// Asks for a new code: four digits, the empty text to remove the code, or
// nothing when cancelled or dismissed.
QCoro::Task<std::optional<QString>> saisirCode(QQuickItem *contexte, QString titre);

// The settings pages and editing a source ("/onboarding?edit=…", also when the
// launch opens a source for correction) leave the kids profile: they ask for
// a household code, once, until the user leaves them or the active profile
// changes. Nothing for any other location, for adults, or while a proof is held.
std::optional<GesteProtege> gesteDeLEmplacement(const Emplacement &emplacement, const FaitsDeRedirection &faits);
// Whether the location is one of those pages, for a kids profile or not.
bool emplacementGarde(const Emplacement &emplacement);

class PreuveParentale
{
public:
    using Preuve = std::function<QCoro::Task<bool>(GesteProtege)>;
    // Replaces the code pad (tests); an empty proof puts the pad back. Drops a held proof.
    static void installer(Preuve preuve);
    // True when the gesture was proved; false when refused or dismissed. The
    // pad asks for the codes `codesExiges` gives over the running program's
    // profiles (none, and so no pad, before the container exists), under
    // `titre` (empty: the title for leaving the kids profile).
    static QCoro::Task<bool> prouver(GesteProtege geste, QString titre = {});
    // A proof passed for a guarded location: held for the active profile of `faits`.
    static void tenir(const FaitsDeRedirection &faits);
    // The router arrived at `emplacement`: the held proof goes when that is not a
    // guarded location or the active profile is another one.
    static void arrivee(const Emplacement &emplacement, const FaitsDeRedirection &faits);
    static bool tenue();
    // The kids profile `enfant` was left for the gate with `code`: the gate
    // (which sets the active profile aside) enters a profile that code opens
    // without asking for it again — for the next entry only, within two
    // minutes. Any other profile still asks for its own code.
    static void sortieVersLaPorte(const Profile &enfant, const QString &code, const std::vector<Profile> &tous);
    // Whether entering `cible` was proved by that way out; the way out is
    // used up either way.
    static bool entreeDejaProuvee(const Profile &cible);
};

// What a code pad or a new-code dialog asks, seen from QML. The codes stay here.
class DemandeDeCode : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the parental guard")
    Q_PROPERTY(QString titre READ titre CONSTANT)
    // While tries wait: "Too many tries. Try again in 30 s." (counting down);
    // empty when a try is taken.
    Q_PROPERTY(QString attente READ attente NOTIFY attenteChangee)

public:
    DemandeDeCode(QString titre, QStringList codes, QObject *parent = nullptr);
    QString titre() const { return m_titre; }
    QString attente() const;
    // Whether `code` is exactly one of the accepted codes.
    Q_INVOKABLE bool verifier(const QString &code) const;
    // One try, counted: "ok", "faux" (a wrong code, counted), or "attente"
    // (not looked at: tries wait).
    Q_INVOKABLE QString essayer(const QString &code);
    // The code a try was accepted with; empty until then.
    QString codeAccepte() const { return m_codeAccepte; }

signals:
    void attenteChangee();

private:
    void suivreLAttente();

    QString m_titre;
    QStringList m_codes;
    QString m_codeAccepte;
    QTimer m_decompte;
};

class DemandesDeCode : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit DemandesDeCode(QObject *parent = nullptr);
    Q_INVOKABLE QObject *demande(int numero) const;
};

} // namespace quelso
