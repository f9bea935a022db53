#pragma once
// An invisible marker that notes in the frame instrument that a screen was
// built in the current frame ("Accueil", "Heros"); it has no look of its own.
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quelso {

class MarqueImage : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString nom READ nom WRITE setNom NOTIFY nomChange)

public:
    explicit MarqueImage(QQuickItem *parent = nullptr);
    QString nom() const { return nom_; }
    void setNom(const QString &nom);
    // Notes the screen again, for an owner that rebuilt itself.
    Q_INVOKABLE void noter();

signals:
    void nomChange();

protected:
    void componentComplete() override;

private:
    QString nom_;
};

} // namespace quelso
