#pragma once
// The hero queue's two painters: dots with the current one stretched and
// filled as the rotation runs, or threads under the thumbnails. Each repaints
// its own layer when the index, the progress or the pause changes.
#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace quelso {

// Colours of the queue.
inline constexpr QRgb progresEnCours = 0xFF9B7BFF;
inline constexpr QRgb progresEnPause = 0xFFD9D5E3;
inline constexpr QRgb pisteDesPoints = 0xFF3A3645;
inline constexpr QRgb pisteDesFils = 0x2EF4F2F8;

// The fill colour of the current entry.
QColor couleurDuProgres(bool pause);
// The left edge of the dots group, centred in the box.
double debutDesPoints(double largeurBoite, int nombre, double s);

class PeintreDeLaFile : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(int nombre READ nombre WRITE setNombre NOTIFY change)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY change)
    Q_PROPERTY(double progression READ progression WRITE setProgression NOTIFY change)
    Q_PROPERTY(bool pause READ pause WRITE setPause NOTIFY change)
    Q_PROPERTY(double echelle READ echelle WRITE setEchelle NOTIFY change)

public:
    explicit PeintreDeLaFile(QQuickItem *parent = nullptr);
    int nombre() const { return m_nombre; }
    void setNombre(int n) { poser(m_nombre, n); }
    int index() const { return m_index; }
    void setIndex(int i) { poser(m_index, i); }
    double progression() const { return m_progression; }
    void setProgression(double p) { poser(m_progression, p); }
    bool pause() const { return m_pause; }
    void setPause(bool p) { poser(m_pause, p); }
    double echelle() const { return m_echelle; }
    void setEchelle(double s) { poser(m_echelle, s); }
    // Paints made so far (tests check that nothing else repaints).
    int peintures() const { return m_peintures; }

signals:
    void change();

protected:
    template<typename T>
    void poser(T &champ, T valeur)
    {
        if (champ == valeur)
            return;
        champ = valeur;
        emit change();
        update();
    }
    double p() const;

    int m_nombre = 0;
    int m_index = 0;
    double m_progression = 0;
    bool m_pause = false;
    double m_echelle = 1;
    int m_peintures = 0;
};

// Its base is named with its namespace for the QML tools (see src/CMakeLists.txt).
class PeintreDesPoints : public quelso::PeintreDeLaFile
{
    Q_OBJECT
    QML_ELEMENT

public:
    using PeintreDeLaFile::PeintreDeLaFile;
    void paint(QPainter *peintre) override;
};

class PeintreDesFils : public quelso::PeintreDeLaFile
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double largeurVignette READ largeurVignette WRITE setLargeurVignette NOTIFY change)

public:
    using PeintreDeLaFile::PeintreDeLaFile;
    double largeurVignette() const { return m_t; }
    void setLargeurVignette(double t) { poser(m_t, t); }
    void paint(QPainter *peintre) override;

private:
    double m_t = 0;
};

} // namespace quelso
