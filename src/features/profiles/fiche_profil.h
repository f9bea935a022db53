#pragma once
// The profile sheet: creating, editing or choosing to delete a viewer
// profile. Its name is unique among the profiles once folded; every change
// that weakens or strengthens a protection (kids mode, parental code,
// deletion) goes through the parental-code guard. Nothing chosen in the sheet
// is written before it is saved; codes are never logged.
#include "app/porte_des_profils.h"
#include "data/models.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace quelso {

class Conteneur;

// The 16 avatars a profile chooses from, "🍿" first (the default).
const QStringList &avatarsDeProfil();

// The state of one open sheet. Made by `ouvrirFicheProfil`; the QML sheet
// reads it and closes itself with the value of `fermer`.
class FicheProfilState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile sheet")
    Q_PROPERTY(bool creation READ creation CONSTANT)
    Q_PROPERTY(qint64 idProfil READ idProfil CONSTANT)
    Q_PROPERTY(QStringList avatars READ avatars CONSTANT)
    Q_PROPERTY(QString nom READ nom WRITE setNom NOTIFY change)
    Q_PROPERTY(QString avatar READ avatar WRITE setAvatar NOTIFY change)
    Q_PROPERTY(bool enfant READ enfant NOTIFY change)
    Q_PROPERTY(bool antiSpoiler READ antiSpoiler WRITE setAntiSpoiler NOTIFY change)
    Q_PROPERTY(bool aUnCode READ aUnCode NOTIFY change)
    Q_PROPERTY(bool pris READ pris NOTIFY change)
    Q_PROPERTY(bool peutEnregistrer READ peutEnregistrer NOTIFY change)
    Q_PROPERTY(bool sansProtection READ sansProtection CONSTANT)
    Q_PROPERTY(bool peutSupprimer READ peutSupprimer CONSTANT)
    Q_PROPERTY(bool enCours READ enCours NOTIFY change)
    // The item the sheet's own prompts open from (the sheet itself).
    Q_PROPERTY(QQuickItem *fenetre READ fenetre WRITE setFenetre NOTIFY change)

public:
    // How the sheet ended.
    enum Fin { annule = 0, enregistre = 1, supprime = 2 };
    Q_ENUM(Fin)

    FicheProfilState(std::optional<Profile> profil, std::vector<Profile> tous, std::optional<Profile> actif,
                     QObject *parent = nullptr);

    bool creation() const { return !m_profil.has_value(); }
    qint64 idProfil() const { return m_profil ? m_profil->id : 0; }
    QStringList avatars() const { return avatarsDeProfil(); }
    QString nom() const { return m_nom; }
    void setNom(const QString &nom);
    QString avatar() const { return m_avatar; }
    void setAvatar(const QString &avatar);
    bool enfant() const { return m_enfant; }
    bool antiSpoiler() const { return m_antiSpoiler; }
    void setAntiSpoiler(bool valeur);
    bool aUnCode() const { return m_code.has_value() && !m_code->isEmpty(); }
    std::optional<QString> code() const { return m_code; }
    bool pris() const { return _pris(m_nom); }
    bool peutEnregistrer() const { return !m_nom.trimmed().isEmpty() && !pris(); }
    bool sansProtection() const;
    bool peutSupprimer() const { return m_tous.size() >= 2; }
    bool enCours() const { return m_enCours; }
    QQuickItem *fenetre() const { return m_fenetre; }
    void setFenetre(QQuickItem *fenetre);

    // Whether the trimmed text is the folded name of another profile.
    bool _pris(const QString &texte) const;

    Q_INVOKABLE void enregistrer();
    Q_INVOKABLE void basculerEnfant(bool voulu);
    Q_INVOKABLE void toucherCode();
    // "Supprimer ce profil": closes with `supprime` while at least two profiles exist.
    Q_INVOKABLE void supprimer();

    QCoro::Task<> _enregistrer();
    QCoro::Task<> _basculerEnfant(bool voulu);
    QCoro::Task<> _toucherCode();

signals:
    void change();
    // The sheet closes with this `Fin`.
    void fermer(int fin);

private:
    bool montre() const { return !m_fenetre.isNull(); }
    // The name shown in the code prompts: the stored one, or the typed one when creating.
    QString nomDesTitres() const;

    std::optional<Profile> m_profil;
    std::vector<Profile> m_tous;
    std::optional<Profile> m_actif;
    QString m_nom;
    QString m_nomMontre; // the stored profile's name as the sheet first showed it
    QString m_avatar;
    bool m_enfant = false;
    bool m_antiSpoiler = true;
    std::optional<QString> m_code;
    QSet<QString> m_nomsPris;
    bool m_enCours = false;
    QPointer<QQuickItem> m_fenetre;
};

// The open sheets' states, for the QML sheet to find its own by number.
class FichesProfil : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit FichesProfil(QObject *parent = nullptr);
    Q_INVOKABLE QObject *fiche(int numero) const;
    // The name a deletion's confirmation asks about.
    Q_INVOKABLE QString nomAConfirmer(int numero) const;
};

// Opens the sheet from `contexte` for `profil` (none: a new profile), after
// the manage-profiles code when a kids profile is active. True when a profile
// was saved or deleted.
QCoro::Task<bool> ouvrirLaFicheProfil(QQuickItem *contexte, std::optional<Profile> profil);

// The sheet as the program's container gives it to the gate and the settings.
class FicheProfilDeLEcran final : public FicheDeProfil {
public:
    QCoro::Task<bool> ouvrir(QQuickItem *contexte, std::optional<Profile> profil) override
    {
        return ouvrirLaFicheProfil(contexte, std::move(profil));
    }
};

// Deletes `profil` after the code that lifts its protection and a
// confirmation; true when it was deleted. The active profile moves to the
// lowest remaining id, or to none (back to the gate) when that one has a code.
QCoro::Task<bool> _supprimer(QPointer<QQuickItem> contexte, Profile profil);

// When the active profile is `id`, puts its fresh record in the container.
void _rafraichirProfilActif(Conteneur &conteneur, qint64 id);

} // namespace quelso
