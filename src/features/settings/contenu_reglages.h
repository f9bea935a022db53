#pragma once
// The content settings page (French-only switch, one row per source, the
// totals in its subtitle) and the category filter of one source: the data of
// each kind read through the gesture memo, the changes written on a one-shot
// worker, and the filter then catalogue versions raised after each write.
#include "data/demandes/demandes_reglages.h"
#include "features/settings/etat_de_page_de_reglages.h"

#include <QMap>
#include <QString>
#include <QList>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace quelso {



// "3 catégories · 2 visibles" / "3 categories · 2 visible".
QString resumeDuFiltre(qint64 categories, qint64 visibles, bool francais);
// "12 éléments" / "12 items".
QString elementsDeCategorie(qint64 n, bool francais);
// The totals line: "1 film · 1 série" / "1 movie · 1 series".
QString texteDesTotaux(qint64 vod, qint64 series, bool francais);

// A source of the content page.
struct SourceDuContenu
{
    Q_GADGET
    QML_VALUE_TYPE(sourceDuContenu)
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString nom MEMBER nom)

public:
    qint64 id = 0;
    QString nom; // the name shown
    bool operator==(const SourceDuContenu &) const = default;
};

struct SourcesDuContenuQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::SourceDuContenu>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::SourceDuContenu)
};

// A category of the filter page.
struct CategorieDuFiltre
{
    Q_GADGET
    QML_VALUE_TYPE(categorieDuFiltre)
    Q_PROPERTY(QString catId MEMBER catId)
    Q_PROPERTY(QString nom MEMBER nom)
    Q_PROPERTY(bool visible MEMBER visible)
    Q_PROPERTY(QString elements MEMBER elements)

public:
    QString catId;
    QString nom;      // the label shown
    bool visible = true;
    QString elements; // see elementsDeCategorie()
    bool operator==(const CategorieDuFiltre &) const = default;
};

struct CategoriesDuFiltreQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::CategorieDuFiltre>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::CategorieDuFiltre)
};

// Its base is named with its namespace for the QML tools (see src/CMakeLists.txt).
class EtatDuContenu : public quelso::EtatDePageDeReglages
{
    Q_OBJECT
    QML_ELEMENT
    // The totals line, empty until the memo holds totals for the present key.
    Q_PROPERTY(QString sousTitre READ sousTitre NOTIFY change)
    Q_PROPERTY(bool francaisSeul READ francaisSeul NOTIFY change)
    // In source order.
    Q_PROPERTY(QList<quelso::SourceDuContenu> sources READ sources NOTIFY change)

public:
    explicit EtatDuContenu(QObject *parent = nullptr);

    QString sousTitre() const;
    bool francaisSeul() const;
    QList<SourceDuContenu> sources() const;
    // "reglages.totaux|", the profile id or "null", "|" and the filter version.
    Q_INVOKABLE QString _cle() const;
    Q_INVOKABLE void poserFrancaisSeul(bool valeur);

private:
    void _demanderTotaux();
};

class EtatDuFiltre : public quelso::EtatDePageDeReglages
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 sourceId READ sourceId WRITE setSourceId NOTIFY change)
    Q_PROPERTY(bool trouvee READ trouvee NOTIFY change)
    Q_PROPERTY(QString nomDeSource READ nomDeSource NOTIFY change)
    Q_PROPERTY(int onglet READ onglet WRITE setOnglet NOTIFY change)
    // The selected tab's kind.
    Q_PROPERTY(QString genre READ genre NOTIFY change)
    // The selected kind's, in source order.
    Q_PROPERTY(QList<quelso::CategorieDuFiltre> categories READ categories NOTIFY change)
    Q_PROPERTY(int total READ total NOTIFY change)
    Q_PROPERTY(int visibles READ visibles NOTIFY change)
    Q_PROPERTY(QString resume READ resume NOTIFY change)
    Q_PROPERTY(bool occupe READ occupe NOTIFY change)

public:
    static const QStringList kGenres; // "live", "vod", "series"

    explicit EtatDuFiltre(QObject *parent = nullptr);

    qint64 sourceId() const { return m_sourceId; }
    // Set once, by the route: the three kinds are asked for then.
    void setSourceId(qint64 id);
    bool trouvee() const;
    QString nomDeSource() const;
    int onglet() const { return _onglet; }
    void setOnglet(int onglet);
    QList<CategorieDuFiltre> categories() const;
    int total() const;
    int visibles() const;
    QString resume() const;
    bool occupe() const { return _occupe; }

    // Hides or shows one category: shown at once, written on a one-shot
    // worker, then the kind's data is read again.
    Q_INVOKABLE void _setHidden(const QString &kind, const QString &catId, bool hidden);
    // Hides or shows every category of the kind, whatever its present state.
    Q_INVOKABLE void _setAll(const QString &kind, bool hidden);
    QString genre() const { return kGenres.value(_onglet); }

private:
    // The kind's data through the memo; the page hears of it while it lives.
    QCoro::Task<std::optional<CategoriesDuFiltre>> _demander(const QString &kind);
    std::optional<CategoriesDuFiltre> _donnees(const QString &genre) const;
    QSet<QString> masqueesMontrees() const;
    void demanderTout();

    qint64 m_sourceId = -1;
    bool m_demande = false;
    int _onglet = 0;
    QMap<QString, bool> _enAttente;
    bool _occupe = false;
};

} // namespace quelso
