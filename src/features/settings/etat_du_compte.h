#pragma once
// What the account settings page shows and does, through the sync service:
// sign in or create an account, sync now, sign out, and the last sync's state.
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace quelso {

class Conteneur;
class SyncService;

class EtatDuCompte : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool connecte READ connecte NOTIFY change)
    // The secure store has not said yet whether an account is linked.
    Q_PROPERTY(bool enAttenteDuCoffre READ enAttenteDuCoffre NOTIFY change)
    Q_PROPERTY(QString email READ email NOTIFY change)
    // "none", "login", "register" or "sync".
    Q_PROPERTY(QString occupe READ occupe NOTIFY change)
    Q_PROPERTY(QString erreur READ erreur NOTIFY change)
    Q_PROPERTY(QString derniereSynchro READ derniereSynchro NOTIFY etatDeSynchro)
    Q_PROPERTY(QString derniereErreur READ derniereErreur NOTIFY etatDeSynchro)
    Q_PROPERTY(QString derniereNote READ derniereNote NOTIFY etatDeSynchro)
    // A contract level from 1 to 4: settings do not follow yet.
    Q_PROPERTY(bool contratAncien READ contratAncien NOTIFY etatDeSynchro)

public:
    explicit EtatDuCompte(QObject *parent = nullptr);
    ~EtatDuCompte() override;

    bool connecte() const;
    bool enAttenteDuCoffre() const;
    QString email() const;
    QString occupe() const { return m_occupe; }
    QString erreur() const;
    QString derniereSynchro() const;
    QString derniereErreur() const;
    QString derniereNote() const;
    bool contratAncien() const;

    Q_INVOKABLE void connecter(bool creer, const QString &email, const QString &motDePasse);
    Q_INVOKABLE void synchroniser();
    Q_INVOKABLE void deconnecter();

signals:
    void change();
    // Sign-in succeeded: the password field is emptied.
    void connexionReussie();
    // Signed out: the e-mail field gets the address that was signed in.
    void deconnecte(const QString &email);
    // The last sync's time, error, note or contract may read differently: on
    // every change, and at the 30 s tick that keeps the relative time fresh.
    void etatDeSynchro();

private:
    SyncService *service() const;
    void poserOccupe(const QString &o);

    Conteneur *m_conteneur = nullptr;
    QString m_occupe = QStringLiteral("none");
    QString m_erreur;
    QList<quint64> m_ecoutes;
    QTimer m_tic;
    std::shared_ptr<bool> m_vivant = std::make_shared<bool>(true);
};

} // namespace quelso
