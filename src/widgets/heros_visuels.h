#pragma once
// The hero banner's pictures: for the work on screen the backdrop at the
// width the banner needs (first the display-size picture on a first
// appearance, the sharper one 600 ms after it arrived), its neighbours one
// second after the current picture settled, and, off the interface thread, a
// frost of the backdrop with its brightness. Loads no longer needed are
// abandoned (their transfers cancelled) and their pictures released; only the
// current work, its neighbours and the outgoing one keep theirs.
#include "core/http_client.h"
#include "widgets/heros_givre.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quelso {

// What the loader reads of a featured work.
struct ImagesDuHeros
{
    QString cle;
    std::optional<QString> fond;    // the backdrop at display size
    std::optional<QString> fondNet; // the backdrop at full size
};

// The picture zone of the banner with each aim.
struct MesuresDuVisuel
{
    double ratio = 1; // device pixel ratio
    double hauteur = 0;
    double largeur = 0;
};

class VisuelsDuHeros : public QObject
{
    Q_OBJECT

public:
    static constexpr int monteeMs = 600;
    static constexpr int voisinsMs = 1000;
    static constexpr int largeurDuGivre = 128;

    // `surVisuel` runs with a work's key whenever its picture or frost arrives.
    explicit VisuelsDuHeros(std::function<void(const QString &)> surVisuel = {}, QObject *parent = nullptr);
    ~VisuelsDuHeros() override;

    // Aims the loader at the work at `index` of `elements`.
    void viser(const QList<ImagesDuHeros> &elements, int index, const MesuresDuVisuel &mesures);

    QImage image(const std::optional<QString> &cle) const;
    QImage givre(const std::optional<QString> &cle) const;
    std::optional<double> clarte(const std::optional<QString> &cle) const;
    Q_INVOKABLE QImage imageDe(const QString &cle) const { return image(cle); }
    Q_INVOKABLE QImage givreDe(const QString &cle) const { return givre(cle); }

    // The outgoing work, kept loaded like the current one.
    std::optional<QString> precedent;

    // The addresses of a work at a pixel width, the sharper first.
    static QStringList adresses(const ImagesDuHeros &element, int largeurPx);

    // The keys that hold a loading state (tests and the painter's budget).
    QStringList cles() const;
    void dispose();

signals:
    // A picture or a frost arrived.
    void change();

private:
    struct Visuel;
    using VisuelPtr = std::shared_ptr<Visuel>;

    void demander(const ImagesDuHeros &element, const MesuresDuVisuel &mesures, bool entree = false);
    void resoudre(const QString &cle, const VisuelPtr &visuel);
    void arrive(const QString &cle, const VisuelPtr &visuel, const QImage &image);
    void monter(const QString &cle, const VisuelPtr &visuel);
    void courantPret(const QString &cle);
    void demanderLeGivre(const QString &cle, const VisuelPtr &visuel, const std::optional<QString> &fond);
    bool encore(const QString &cle, const VisuelPtr &visuel) const;
    void liberer(const VisuelPtr &visuel);

    std::function<void(const QString &)> m_surVisuel;
    QHash<QString, VisuelPtr> m_parCle;
    std::optional<QString> m_courant;
    std::function<void()> m_voisins;
    std::optional<quint64> m_attente;
    bool m_fini = false;
};

} // namespace quelso
