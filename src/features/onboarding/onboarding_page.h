#pragma once
// The state of the onboarding page ("/onboarding"): the steps of a first run
// (welcome, account, source), the account step's sign-in, and the source form
// with its write, its import and the undo of a failed or stopped import. The
// page is also where the settings add or edit a source, and where the launch
// sends a source whose address no longer answers.
#include "data/models.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelso {

class Conteneur;
struct DemandeEcrireSource;

// The server address as stored: "http://" in front unless it starts with
// "http://" or "https://" (in any case), and one final "/" removed.
QString normaliserServeur(const QString &serveur);

// The raw error text as shown under the technical details: every address's
// credentials masked, and every literal occurrence of the typed user name and
// password replaced by "***".
QString masquerLesDetails(const QString &texte, const QString &utilisateur, const QString &motDePasse);

// The details worth a fold under the message: none when they only say the
// message again (letter case, blanks and a final full stop aside).
std::optional<QString> detailsEnPlus(const QString &details, const QString &message);

class EtatDeLOnboarding : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The query keys: `edit` (whole number or undefined), `motif` and `type`
    // ("m3u", "xtream" or undefined), set by the page before it completes.
    Q_PROPERTY(QVariant edit MEMBER m_edit)
    Q_PROPERTY(QVariant motif MEMBER m_motif)
    Q_PROPERTY(QVariant type MEMBER m_type)

    Q_PROPERTY(QString etape READ etape NOTIFY change)
    Q_PROPERTY(QStringList flux READ flux NOTIFY change)
    Q_PROPERTY(QString genre READ genre NOTIFY change)
    Q_PROPERTY(bool depuisLesReglages READ depuisLesReglages NOTIFY change)
    Q_PROPERTY(bool edition READ edition NOTIFY change)
    Q_PROPERTY(bool restauration READ restauration NOTIFY change)
    Q_PROPERTY(QString notice READ notice NOTIFY change)

    Q_PROPERTY(QString serveur MEMBER m_serveur NOTIFY champsChanges)
    Q_PROPERTY(QString utilisateur MEMBER m_utilisateur NOTIFY champsChanges)
    Q_PROPERTY(QString motDePasse MEMBER m_motDePasse NOTIFY champsChanges)
    Q_PROPERTY(QString m3u MEMBER m_m3u NOTIFY champsChanges)
    Q_PROPERTY(QString epg MEMBER m_epg NOTIFY champsChanges)
    Q_PROPERTY(QString email MEMBER m_email NOTIFY champsChanges)
    Q_PROPERTY(QString motDePasseCompte MEMBER m_motDePasseCompte NOTIFY champsChanges)

    Q_PROPERTY(QString erreur READ erreur NOTIFY change)
    Q_PROPERTY(QString details READ details NOTIFY change)
    Q_PROPERTY(bool detailsOuverts MEMBER m_detailsOuverts NOTIFY change)
    // "none", "login" or "register".
    Q_PROPERTY(QString authOccupe READ authOccupe NOTIFY change)
    Q_PROPERTY(QString authErreur READ authErreur NOTIFY change)

    // The shared import state: running, its stage line, and the page's flags.
    Q_PROPERTY(bool importEnCours READ importEnCours NOTIFY change)
    Q_PROPERTY(QString ligneDImport READ ligneDImport NOTIFY change)
    Q_PROPERTY(bool annulation READ annulation NOTIFY change)
    Q_PROPERTY(bool defaire READ defaire NOTIFY change)

public:
    explicit EtatDeLOnboarding(QQuickItem *parent = nullptr);
    ~EtatDeLOnboarding() override;

    QString etape() const { return m_etape; }
    QStringList flux() const { return m_flux; }
    QString genre() const { return m_xtream ? QStringLiteral("xtream") : QStringLiteral("m3u"); }
    bool depuisLesReglages() const { return m_depuisLesReglages; }
    bool edition() const { return idEdite().has_value(); }
    bool restauration() const;
    QString notice() const { return m_notice.value_or(QString()); }
    QString erreur() const { return m_erreur.value_or(QString()); }
    QString details() const { return m_details.value_or(QString()); }
    QString authOccupe() const { return m_authOccupe; }
    // In the interface language: the account service words its refusals in French.
    QString authErreur() const;
    bool importEnCours() const;
    QString ligneDImport() const;
    bool annulation() const { return m_annulation; }
    bool defaire() const { return m_defaire; }

    Q_INVOKABLE void suivant();
    Q_INVOKABLE void authentifier(bool creer);
    Q_INVOKABLE void choisirGenre(const QString &genre);
    Q_INVOKABLE void soumettre();
    Q_INVOKABLE void annulerImport();
    Q_INVOKABLE void annulerEdition();
    // Centres a field that gained the focus in the scrolling area around it.
    Q_INVOKABLE void suivreLeFocus(QQuickItem *item);
    // Scrolls the form, only when needed, so that the item is in view (the
    // submit button once an error box has pushed it down).
    Q_INVOKABLE void garderEnVue(QQuickItem *item);
    // Arrow Up or Down in a field: the focus moves to the nearest field in
    // that direction; the key is consumed either way.
    Q_INVOKABLE void traverser(QQuickItem *champ, bool versLeBas);

signals:
    void change();
    void champsChanges();

protected:
    void componentComplete() override;

private:
    std::optional<qint64> idEdite() const;
    bool estMontree() const { return window() != nullptr; }
    // The secure store answered, or the account changed: the steps not yet
    // reached follow it.
    void revoirLeCompte();
    DemandeEcrireSource demandeDuFormulaire(const QString &serveur, const QString &nom) const;
    static QCoro::Task<> authentifierDans(QPointer<EtatDeLOnboarding> page, bool creer);
    // The edited source was read before the sealing key came: its fields get
    // the opened values once it is there (those the user has not typed over).
    static QCoro::Task<> ouvrirLEdition(QPointer<EtatDeLOnboarding> page);
    static QString nomParDefautLibre(qint64 editee);
    static QCoro::Task<> soumettreDans(QPointer<EtatDeLOnboarding> page);
    static QCoro::Task<std::optional<qint64>> ecrireSource(QPointer<EtatDeLOnboarding> page, DemandeEcrireSource demande);
    static QCoro::Task<> importer(QPointer<EtatDeLOnboarding> page, qint64 id);
    static QCoro::Task<> defaireDans(QPointer<EtatDeLOnboarding> page, Conteneur *conteneur, qint64 id,
                                     bool abandonne, std::optional<Source> edite);

    QVariant m_edit;
    QVariant m_motif;
    QVariant m_type;

    QString m_etape = QStringLiteral("welcome");
    QStringList m_flux;
    bool m_xtream = true;
    bool m_depuisLesReglages = false;
    bool m_aUnCompte = false;
    std::optional<QString> m_notice;
    QString m_nom, m_serveur, m_utilisateur, m_motDePasse, m_m3u, m_epg, m_email, m_motDePasseCompte;
    std::optional<QString> m_erreur, m_details;
    bool m_detailsOuverts = false;
    QString m_authOccupe = QStringLiteral("none");
    std::optional<QString> m_authErreur;
    std::optional<Source> m_edite;
    bool m_annulation = false;
    bool m_defaire = false;
    // The import that this page started and still waits on, and whether the
    // user stopped it from here.
    std::optional<qint64> m_importDeLaPage;
    quint64 m_ecouteImport = 0;
    quint64 m_ecouteCompte = 0;
    QPointer<QQuickItem> m_dernierFocus;
};

} // namespace quelso
