#pragma once
// The diagnostics page's content: the verdict, the seven facts, the last run's
// masked lines twelve at a time; and the general and about pages' values.
#include "core/resume_journal.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace quelso {

class Conteneur;
class MesureDefilement;

// A fact of the page: its label, its value, the line under it (none for
// some), and whether it is a warning.
struct FaitDiagnostic {
    Q_GADGET
    QML_VALUE_TYPE(faitDiagnostic)
    Q_PROPERTY(QString libelle MEMBER libelle)
    Q_PROPERTY(QString valeur MEMBER valeur)
    Q_PROPERTY(QString detail READ detailLisible)
    Q_PROPERTY(bool alerte MEMBER alerte)

public:
    QString libelle;
    QString valeur;
    std::optional<QString> detail;
    bool alerte = false;
    QString detailLisible() const { return detail.value_or(QString()); }
};

struct FaitsDiagnosticQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::FaitDiagnostic>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::FaitDiagnostic)
};

// What the device fact and the coverage fact need beyond the summary.
struct ContexteDiagnostic {
    bool francais = true;
    bool television = false;
    bool salon = false;
    bool avecJournal = false;
    qint64 retenuesAvantInstallation = 0;
    qint64 perduesAvantInstallation = 0;
};

QStringList fluidite(const ResumeJournal &r, bool francais);
QString libelleFluidite(const ResumeJournal &r, bool francais, const MesureDefilement &mesure);
QString detailDernierGeste(bool francais, const MesureDefilement &mesure);
QList<FaitDiagnostic> faitsDiagnostic(const ResumeJournal &r, const ContexteDiagnostic &c,
                                      const MesureDefilement &mesure);
QString texteVerdict(VerdictDiagnostic v, bool francais);

// The block's paging: the first index shown after a move of `delta` lines.
int debutApres(int debut, int delta, int nombreDeLignes, int page = 12);
// "lignes A à B sur C" / "lines A to B of C".
QString positionDuBloc(const ResumeJournal &r, int debut, bool francais, int page = 12);

// The private strings and credentials the masker is built from.
struct SecretsDuJournal {
    QStringList chaines;
    QStringList identifiants;
};
SecretsDuJournal secretsDuJournal(Conteneur &k);

class EtatDuDiagnostic : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool lecture READ lecture NOTIFY change)
    Q_PROPERTY(QString verdict READ verdict NOTIFY change)
    // 0 nothing to report, 1 stutter, 2 freezes.
    Q_PROPERTY(int niveau READ niveau NOTIFY change)
    Q_PROPERTY(QList<quelso::FaitDiagnostic> faits READ faits NOTIFY change)
    Q_PROPERTY(QStringList lignesVisibles READ lignesVisibles NOTIFY change)
    Q_PROPERTY(QString position READ position NOTIFY change)
    Q_PROPERTY(int debut READ debut NOTIFY change)

public:
    explicit EtatDuDiagnostic(QObject *parent = nullptr);
    ~EtatDuDiagnostic() override;

    bool lecture() const { return m_lecture || !m_resume; }
    QString verdict() const;
    int niveau() const;
    QList<FaitDiagnostic> faits() const;
    QStringList lignesVisibles() const;
    QString position() const;
    int debut() const { return m_debut; }
    const std::optional<ResumeJournal> &resume() const { return m_resume; }

    // Reads the log again, off the interface thread; `lu` once it is shown.
    Q_INVOKABLE void relire();
    // Moves the list by a signed number of lines.
    Q_INVOKABLE void defiler(int delta);

signals:
    void change();
    void lu();

private:
    std::optional<ResumeJournal> m_resume;
    bool m_lecture = true;
    int m_debut = 0;
    int m_lectures = 0;
    std::shared_ptr<bool> m_vivant = std::make_shared<bool>(true);
};

// "pref.app_language" and "pref.salon" as the general page shows them.
QString langueAffichee(const QString &stockee);
QString salonAffiche(const QString &stockee);
QString texteAPropos(bool francais);

class EtatDesReglagesGeneraux : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString langue READ langue NOTIFY change)
    Q_PROPERTY(QString salon READ salon NOTIFY change)
    Q_PROPERTY(QString aPropos READ aPropos NOTIFY change)

public:
    explicit EtatDesReglagesGeneraux(QObject *parent = nullptr);
    ~EtatDesReglagesGeneraux() override;

    QString langue() const;
    QString salon() const;
    QString aPropos() const;
    Q_INVOKABLE void choisirLangue(const QString &valeur);
    Q_INVOKABLE void choisirSalon(const QString &valeur);

signals:
    void change();

private:
    Conteneur *m_conteneur = nullptr;
    std::optional<quint64> m_ecoute;
};

} // namespace quelso
