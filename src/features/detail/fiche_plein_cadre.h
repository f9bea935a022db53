#pragma once
// The record page's hero and its surroundings for QML: the rules of the hero
// stack, the metadata line and the synopsis; the colour reflection read from
// the page's picture (decoded 32 pixels wide, its colours remembered per
// address); and the veil painter, which paints the page background over the
// content in bands of equal opacity.
#include "features/detail/premier_ecran.h"
#include "features/detail/regles_plein_cadre.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QJSValue>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace quelso {

// The program's memory of reflection colours: at most 24 addresses, the
// oldest inserted evicted first. Interface thread only.
class MemoireDesTeintes
{
public:
    static constexpr int maxAdresses = 24;
    static std::optional<QList<QColor>> lire(const QString &adresse);
    static void ranger(const QString &adresse, const QList<QColor> &couleurs);
    static int taille();
    static void vider(); // tests
};

// The list of colours a page's reflection publishes to its veils.
class CouleursDuReflet : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<QColor> couleurs READ couleursConnues NOTIFY couleursChange)
    Q_PROPERTY(bool connues READ connues NOTIFY couleursChange)

public:
    explicit CouleursDuReflet(QObject *parent = nullptr);
    std::optional<QList<QColor>> couleurs() const { return m_couleurs; }
    void definir(const std::optional<QList<QColor>> &couleurs);
    bool connues() const { return m_couleurs.has_value(); }
    // None while unknown.
    QList<QColor> couleursConnues() const { return m_couleurs.value_or(QList<QColor>()); }

signals:
    void couleursChange();

private:
    std::optional<QList<QColor>> m_couleurs;
};

// Paints the page background, row bands of the colours at their weight over
// the page colour, with a veil's opacity profile. The reflection itself is
// this with full strength and no shift.
class SurfaceDuFond : public QQuickItem
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(quelso::CouleursDuReflet *notificateur READ notificateur WRITE setNotificateur NOTIFY parametresChange)
    Q_PROPERTY(double force READ force WRITE setForce NOTIFY parametresChange)
    Q_PROPERTY(double debutDuFondu READ debutDuFondu WRITE setDebutDuFondu NOTIFY parametresChange)
    Q_PROPERTY(int bandesPeintes READ bandesPeintes NOTIFY peint)

public:
    explicit SurfaceDuFond(QQuickItem *parent = nullptr);

    CouleursDuReflet *notificateur() const { return m_notificateur; }
    void setNotificateur(CouleursDuReflet *n);
    double force() const { return m_force; }
    void setForce(double f);
    double debutDuFondu() const { return m_debut; }
    void setDebutDuFondu(double g);
    int bandesPeintes() const { return m_bandesPeintes; }

signals:
    void parametresChange();
    void peint();

protected:
    QSGNode *updatePaintNode(QSGNode *ancien, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &nouvelle, const QRectF &ancienne) override;
    virtual EntreesDuVoile entrees() const = 0;
    // The colours painted: the notifier's, unless the surface holds its own.
    virtual std::optional<QList<QColor>> couleursPeintes() const;
    virtual void notificateurChange() {}
    void repeindre() { update(); }
    double dpr() const;

private:
    QPointer<CouleursDuReflet> m_notificateur;
    QMetaObject::Connection m_lien;
    double m_force = 0.84;
    double m_debut = 0.4;
    int m_bandesPeintes = 0;
};

// Its base is named with its namespace for the QML tools (see src/CMakeLists.txt).
// The painter of the top and bottom veils.
class PeintreDuVoile : public quelso::SurfaceDuFond
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double hauteurPage MEMBER m_hauteurPage WRITE setHauteurPage NOTIFY voileChange)
    Q_PROPERTY(double decalage MEMBER m_decalage WRITE setDecalage NOTIFY voileChange)
    Q_PROPERTY(double bande MEMBER m_bande WRITE setBande NOTIFY voileChange)
    Q_PROPERTY(double plume MEMBER m_plume WRITE setPlume NOTIFY voileChange)
    Q_PROPERTY(bool bas MEMBER m_bas WRITE setBas NOTIFY voileChange)
    Q_PROPERTY(double intensite MEMBER m_intensite WRITE setIntensite NOTIFY voileChange)

public:
    explicit PeintreDuVoile(QQuickItem *parent = nullptr);
    void setHauteurPage(double v) { changer(m_hauteurPage, v); }
    void setDecalage(double v) { changer(m_decalage, v); }
    void setBande(double v) { changer(m_bande, v); }
    void setPlume(double v) { changer(m_plume, v); }
    void setBas(bool v);
    void setIntensite(double v) { changer(m_intensite, v); }

signals:
    void voileChange();

protected:
    EntreesDuVoile entrees() const override;

private:
    void changer(double &champ, double v);
    double m_hauteurPage = 0;
    double m_decalage = 0;
    double m_bande = 0;
    double m_plume = 18;
    bool m_bas = false;
    double m_intensite = 1;
};

// The wash of the picture's dominant colours behind a record page. It reads
// the first address that gives a picture, publishes the colours to its
// notifier and paints them fading into the page colour from `debutDuFondu`.
class RefletDeCouleur : public quelso::SurfaceDuFond
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString adresse READ adresse WRITE setAdresse NOTIFY adressesChange)
    Q_PROPERTY(QStringList adressesDeSecours READ adressesDeSecours WRITE setAdressesDeSecours NOTIFY adressesChange)
    Q_PROPERTY(int indice READ indice NOTIFY indiceChange)

public:
    explicit RefletDeCouleur(QQuickItem *parent = nullptr);
    ~RefletDeCouleur() override;

    QString adresse() const { return m_adresse; }
    void setAdresse(const QString &a);
    QStringList adressesDeSecours() const { return m_secours; }
    void setAdressesDeSecours(const QStringList &l);
    int indice() const { return m_indice; }

    // The addresses read in turn: the picture's, then each fallback, empty ones left out.
    QStringList adresses() const;

    // Pictures decoded for colours since the start (tests, benchmarks).
    static int decodages();

signals:
    void adressesChange();
    void indiceChange();

protected:
    EntreesDuVoile entrees() const override;
    std::optional<QList<QColor>> couleursPeintes() const override;
    void notificateurChange() override;
    void componentComplete() override;

private:
    void reconfigurer();
    void charger();
    void publier(const QList<QColor> &couleurs);

    QString m_adresse;
    QStringList m_secours;
    QString m_cle;
    int m_indice = 0;
    int m_generation = 0;
    std::optional<QList<QColor>> m_couleurs;
};

// The hero's rules for QML.
class ReglesPleinCadre : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static ReglesPleinCadre *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE QList<quelso::Degrade> degrades(const quelso::PlanPleinCadre &plan, const quelso::CotesFiche &cotes) const;
    Q_INVOKABLE double hautDuTexte(const quelso::PlanPleinCadre &plan, const quelso::CotesFiche &cotes) const;
    // A rect, or undefined when the poster is not drawn.
    Q_INVOKABLE QVariant affiche(const quelso::PlanPleinCadre &plan, const quelso::CotesFiche &cotes) const;
    Q_INVOKABLE double coupe(double fraction, double hauteur, double dpr) const;
    // { translation, visible }
    Q_INVOKABLE QVariantMap parallaxe(double offset, double hauteurDuHeros) const;
    Q_INVOKABLE double decalage(const QVariant &offset, double hauteurPage, double dpr) const;
    Q_INVOKABLE double forceDuVoileHaut(double offset, double hauteurDuHeros) const;
    Q_INVOKABLE double basOpaque(double retraitHaut) const { return retraitHaut + 20; }
    Q_INVOKABLE double hauteurOpaqueDuBas(double insetBas) const { return insetBas + 8; }
    Q_INVOKABLE double piedDeFiche(double insetBas, bool railPose) const;

    // The metadata line: { items, badges }.
    Q_INVOKABLE QVariantMap ligneMeta(const quelso::CotesFiche &cotes, const QVariant &note, const QStringList &items,
                                      const QStringList &badges, double largeur) const;
    Q_INVOKABLE double hauteurLigneMeta(const quelso::CotesFiche &cotes) const { return hauteurDeLigneMeta(cotes); }
    Q_INVOKABLE double hauteurBadge(const quelso::CotesFiche &cotes) const { return hauteurDeBadge(cotes); }
    Q_INVOKABLE QStringList badges(const QVariant &age, bool hdr, const QStringList &marques, bool quatreK) const;
    // The rating in the active language, or "" without one.
    Q_INVOKABLE QString noteLisible(const QVariant &note) const;
    // The synopsis: three lines' height; whether the text needs more.
    Q_INVOKABLE double hauteurDuResume(const quelso::CotesFiche &cotes) const;
    Q_INVOKABLE bool deborde(const quelso::CotesFiche &cotes, const QString &texte, double largeur) const;
    // The remaining time of the resume line: "Encore 1 h 05" / "1 h 05 left".
    Q_INVOKABLE QString resteDeReprise(double secondesRestantes) const;

    // Shows the whole synopsis in a dialog; `rappel` (optional) is called when it closes.
    Q_INVOKABLE bool ouvrirResumeComplet(QQuickItem *contexte, const QString &synopsis, const QString &titre,
                                         const QJSValue &rappel = QJSValue());
    // The texts of an open full-synopsis dialog: { titre, synopsis }.
    Q_INVOKABLE QVariantMap resumeOuvert(int numero) const;

private:
    explicit ReglesPleinCadre(QObject *parent = nullptr);
};

// Shows the full-synopsis dialog over the window of `contexte`; `fin` runs when it closes.
bool ouvrirResumeComplet(QQuickItem *contexte, const QString &synopsis, const QString &titre,
                         std::function<void()> fin = {});

// The synopsis laid out in its style: the number of lines at that width.
int lignesDuResume(const CotesFiche &cotes, const QString &texte, double largeur);
double hauteurDuResume(const CotesFiche &cotes);

} // namespace quelso
