#pragma once
// The showcase behind the profile gate: the backdrops of recently added films,
// one every 6 s, the next one decoded ahead so that a switch never waits for
// the network; a reload that brings the same entries changes nothing.
#include "data/fond/demande_de_fond.h"
#include "data/metadata/tmdb_info.h"
#include "data/models.h"

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

class QQuickItem;

namespace quelso {

struct EntreeDeVitrine {
    VodItem film;
    QString fond;
    std::optional<TmdbInfo> info;
};

// The recent films that have a backdrop in the metadata cache, newest first.
struct DemandeVitrine {
    bool enfantsSeulement = false;

    QString file() const { return QStringLiteral("porte.vitrine"); }
    std::vector<EntreeDeVitrine> executer(EnvironnementDeFond &env) const;
};

// The film on screen, as its caption shows it; all empty without entries.
struct FilmDeLaVitrine
{
    Q_GADGET
    QML_VALUE_TYPE(filmDeLaVitrine)
    Q_PROPERTY(QString cle MEMBER cle)
    Q_PROPERTY(QString fond MEMBER fond)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString nom MEMBER nom)
    Q_PROPERTY(int annee MEMBER annee)
    Q_PROPERTY(bool noteConnue MEMBER noteConnue)
    Q_PROPERTY(double note MEMBER note)
    Q_PROPERTY(QStringList genres MEMBER genres)

public:
    QString cle; // the film's group key
    QString fond;
    QString titre; // the metadata's title, else the catalogue's name
    QString nom;   // the catalogue's name
    int annee = 0; // 0 when unknown
    bool noteConnue = false;
    double note = 0; // ten-point
    QStringList genres; // the first two
    bool operator==(const FilmDeLaVitrine &) const = default;
};

// Same length, and at every index the same backdrop and the same film group key.
bool memeListe(const std::vector<EntreeDeVitrine> &a, const std::vector<EntreeDeVitrine> &b);

class EtatDeLaVitrine : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *vitrine READ vitrine WRITE setVitrine NOTIFY vitrineChange)
    Q_PROPERTY(bool enfantsSeulement MEMBER m_enfantsSeulement NOTIFY parametresChanges)
    Q_PROPERTY(bool anime READ anime WRITE setAnime NOTIFY parametresChanges)
    // The width backdrops are decoded at, in device pixels.
    Q_PROPERTY(int largeurPx READ largeurPx WRITE setLargeurPx NOTIFY parametresChanges)
    Q_PROPERTY(int nombre READ nombre NOTIFY etatChange)
    Q_PROPERTY(int indice READ indice NOTIFY etatChange)
    // "attente", "posee" or "echec".
    Q_PROPERTY(QString photo READ photo NOTIFY etatChange)
    Q_PROPERTY(quelso::FilmDeLaVitrine courante READ courante NOTIFY etatChange)

public:
    static constexpr int rotationMs = 6000;

    enum class Photo { attente, posee, echec };

    // How a backdrop is decoded: the program's picture cache unless replaced (tests).
    using Decodeur = std::function<QFuture<QImage>(const QString &adresse, int largeurPx)>;
    static void installerDecodeur(Decodeur decodeur);

    explicit EtatDeLaVitrine(QObject *parent = nullptr);
    ~EtatDeLaVitrine() override;

    QQuickItem *vitrine() const { return m_vitrine; }
    void setVitrine(QQuickItem *vitrine);
    bool anime() const { return m_anime; }
    void setAnime(bool anime);
    int largeurPx() const { return m_largeurPx; }
    void setLargeurPx(int largeur);
    int nombre() const { return int(m_entrees.size()); }
    int indice() const { return m_indice; }
    QString photo() const;
    FilmDeLaVitrine courante() const;

    // After the first frame, and on each catalogue or poster change.
    Q_INVOKABLE void _charger();
    void _poserLaVitrine(std::vector<EntreeDeVitrine> entrees);
    void _armer();
    bool rotationArmee() const { return m_rotation.isActive(); }
    int resteAvantRotationMs() const { return m_rotation.remainingTime(); }
    // How many times the entries were rebuilt and the rotation armed (tests).
    int reconstructions() const { return m_reconstructions; }

signals:
    void vitrineChange();
    void parametresChanges();
    void etatChange();

private:
    bool monte() const { return !m_vitrine.isNull(); }
    void tourner();
    void _programmerLaGreffe();
    void _greffer();
    void _lacher();
    void _poser(Photo photo);
    QFuture<QImage> _fournisseur(const QString &adresse) const;

    QPointer<QQuickItem> m_vitrine;
    bool m_enfantsSeulement = false;
    bool m_anime = true;
    int m_largeurPx = 0;
    std::vector<EntreeDeVitrine> m_entrees;
    bool m_chargement = false;
    bool m_rechargement = false;
    int m_indice = 0;
    QTimer m_rotation;
    Photo m_photo = Photo::attente;
    std::optional<QString> m_greffee;
    QFutureWatcher<QImage> *m_ecoute = nullptr;
    bool m_greffeProgrammee = false;
    bool m_tourEnCours = false;
    int m_reconstructions = 0;
    std::vector<quint64> m_ecoutes;
    class Conteneur *m_conteneur = nullptr;
};

} // namespace quelso
