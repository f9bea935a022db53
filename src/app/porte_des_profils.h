#pragma once
// The profile gate: who is watching. The profiles it shows (never their
// codes), entering one after its own parental code, the warm-ups of the home
// screen and the browse pages around the choice (with the veil that covers
// the gate while they finish), the parental-code menu, the layout rules of the
// page and its arrow-key rules.
#include "data/etat/conteneur.h"
#include "data/models.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QList>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class QQuickItem;

namespace quelso {

// Whether a profile was entered in this run.
bool profilEntre();
void definirProfilEntre(bool entre);

// Enters the profile `id` once its code (if any) is proved with the pad shown
// from `contexte`; false when refused, dismissed or unknown. Records the
// choice and goes to "/" at once, without the warm-ups of the gate.
QCoro::Task<bool> entrerDansLeProfil(qint64 id, QPointer<QQuickItem> contexte);

// What the gate uses of the home screen: whether a profile's snapshot is
// already built for the current versions, and building it (failures pass on
// to the caller).
class AccueilDeLaPorte {
public:
    virtual ~AccueilDeLaPorte() = default;
    virtual bool dejaPret(const Profile &profil) = 0;
    virtual QCoro::Task<> prechauffer(Profile profil) = 0;
};
// The home cache's (a test may give its own).
extern const Fournisseur<AccueilDeLaPorte> accueilDeLaPorteProvider;

// The profile sheet: true when a profile was saved or deleted. `profil` none
// creates one.
class FicheDeProfil {
public:
    virtual ~FicheDeProfil() = default;
    virtual QCoro::Task<bool> ouvrir(QQuickItem *contexte, std::optional<Profile> profil) = 0;
};
// The profiles screen's sheet, which the program's container gives.
extern const Fournisseur<FicheDeProfil> ficheDeProfilProvider;
// Opens the sheet of this run's container; false without a container.
QCoro::Task<bool> ouvrirFicheProfil(QQuickItem *contexte, std::optional<Profile> profil);

// The tile caption: "Enfant" and "Verrouillé" (those that apply) joined by " · "; empty when neither.
QString mentionDuProfil(const Profile &profil);

// A profile as its tile shows it (never its code).
struct ProfilDeLaPorte
{
    Q_GADGET
    QML_VALUE_TYPE(profilDeLaPorte)
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString nom MEMBER nom)
    Q_PROPERTY(QString avatar MEMBER avatar)
    Q_PROPERTY(bool verrouille MEMBER verrouille)
    Q_PROPERTY(bool enfant MEMBER enfant)
    Q_PROPERTY(QString mention MEMBER mention)

public:
    qint64 id = 0;
    QString nom; // in the interface's language
    QString avatar;
    bool verrouille = false;
    bool enfant = false;
    QString mention; // see mentionDuProfil
    bool operator==(const ProfilDeLaPorte &) const = default;
};

struct ProfilsDeLaPorteQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::ProfilDeLaPorte>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::ProfilDeLaPorte)
};

// The page's layout rules, in logical pixels, k the scale factor.
struct MiseEnPageDeLaPorte
{
    Q_GADGET
    QML_VALUE_TYPE(miseEnPageDeLaPorte)
    Q_PROPERTY(bool large MEMBER large)
    Q_PROPERTY(bool colonne MEMBER colonne)
    Q_PROPERTY(bool piedDefile MEMBER piedDefile)
    Q_PROPERTY(double margeH MEMBER margeH)
    Q_PROPERTY(double margeV MEMBER margeV)
    Q_PROPERTY(double largeurPanneau MEMBER largeurPanneau)
    Q_PROPERTY(double hauteurDisponible MEMBER hauteurDisponible)
    Q_PROPERTY(double largeurDisponible MEMBER largeurDisponible)
    Q_PROPERTY(double air MEMBER air)

public:
    static double _hauteurColonne(int entrees, double k);
    static double _hauteurRangee(bool colonne, double k);
    static double _contenuIncompressible(bool colonne, bool piedDefile, double k);
    static bool _piedDefile(bool colonne, double hauteur, double k);
    static double _hauteurListe(bool colonne, int entrees, double k, double largeur);
    static double _facteurAir(bool colonne, bool piedDefile, double hauteur, double k, double hauteurListe);

    // Everything the page needs from its constraints, the profile count and k.
    bool large = false;
    bool colonne = false;
    bool piedDefile = false;
    double margeH = 0;
    double margeV = 0;
    double largeurPanneau = 0;
    double hauteurDisponible = 0;
    double largeurDisponible = 0;
    double air = 1;
    static MiseEnPageDeLaPorte disposer(double largeurMax, double hauteurMax, int profils, double k, bool television);
};

// The state of one gate page. The page gives itself as `page`; once it is
// gone, every step that would touch it is skipped, while a choice already
// recorded stands.
class EtatDeLaPorte : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY pageChange)
    // One per profile, in the repository's order.
    Q_PROPERTY(QList<quelso::ProfilDeLaPorte> profils READ profils NOTIFY profilsChanges)
    Q_PROPERTY(bool enfants READ enfants NOTIFY profilsChanges)
    Q_PROPERTY(bool entrant READ entrant NOTIFY etatChange)
    Q_PROPERTY(bool voileMontre READ voileMontre NOTIFY etatChange)
    Q_PROPERTY(double progresVoile READ progresVoile NOTIFY etatChange)
    Q_PROPERTY(int derniereTenue READ derniereTenue WRITE setDerniereTenue NOTIFY etatChange)

public:
    explicit EtatDeLaPorte(QObject *parent = nullptr);
    ~EtatDeLaPorte() override;

    QQuickItem *page() const { return m_page; }
    void setPage(QQuickItem *page);
    QList<ProfilDeLaPorte> profils() const { return m_profils; }
    bool enfants() const;
    bool entrant() const { return m_entrant; }
    bool voileMontre() const { return m_voileMontre; }
    double progresVoile() const { return m_progres; }
    int derniereTenue() const { return m_derniereTenue; }
    void setDerniereTenue(int indice);

    // Reads the profile list again.
    Q_INVOKABLE void relire();
    // After the first frame: clears the active profile, then warms the likely choice.
    Q_INVOKABLE void ouvrir();
    // Enters the profile of that id (ignored while an entry is under way).
    Q_INVOKABLE void entrer(qint64 id);
    // "Gérer les profils".
    Q_INVOKABLE void gerer();
    // The "Code parental" menu.
    Q_INVOKABLE void codeParental();
    // The "Add" tile.
    Q_INVOKABLE void ajouter();
    // An arrow key pressed on the page: true when the page dealt with it
    // (moved the focus or kept it where it is).
    Q_INVOKABLE bool fleche(int touche);
    Q_INVOKABLE quelso::MiseEnPageDeLaPorte disposer(double largeurMax, double hauteurMax, double k) const;

    // The Up rule from the footer: the node to focus, or none for the ordinary move.
    QQuickItem *remonterDuPied(QQuickItem *noeud) const;
    QQuickItem *_derniereTenue() const;
    // A focusable element lies in the same horizontal band on that side.
    static bool _cibleDansLaBande(QQuickItem *noeud, bool versLaDroite);

    QCoro::Task<> _prechaufferAvantChoix(bool lancementFini);
    void _rechaufferBientot();
    QCoro::Task<> _enter(Profile profil);
    QCoro::Task<bool> _demanderCode(Profile profil);
    void _precalculerRangees(const Profile &profil);
    QCoro::Task<> _parentalCode();
    QCoro::Task<> _addProfile();

signals:
    void pageChange();
    void profilsChanges();
    void etatChange();

private:
    bool monte() const { return !m_page.isNull(); }
    void poserVoile(bool montre, double progres);
    QQuickItem *noeud(const QString &nom) const;
    QList<QQuickItem *> noeudsDesTuiles() const;

    QPointer<QQuickItem> m_page;
    QList<ProfilDeLaPorte> m_profils;
    bool m_entrant = false;
    bool m_voileMontre = false;
    double m_progres = 0;
    int m_derniereTenue = 0;
    QTimer m_rechauffe;
    // A warm started during the launch is waiting for the disk and its delay.
    bool m_chauffeEnAttente = false;
    Conteneur *m_ecoute = nullptr;
    std::vector<quint64> m_ecoutes;
};

} // namespace quelso
