#pragma once
// The offer of an available update: its texts in the active language, and
// what its three buttons do. Skipping stores the build under "maj_ignoree";
// updating hands the address to the system browser (nothing is downloaded
// here) and, when that fails, keeps the dialog open with the address shown.
#include "data/mise_a_jour/mise_a_jour.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace quelso {

class TorvDb;

class EtatFenetreMaj : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the update offer")
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString adresse READ adresse CONSTANT)
    Q_PROPERTY(QString notes READ notes CONSTANT)
    Q_PROPERTY(bool aDesNotes READ aDesNotes CONSTANT)
    Q_PROPERTY(QString versionCourante READ versionCourante CONSTANT)
    Q_PROPERTY(bool echec READ echec NOTIFY echecChange)

public:
    EtatFenetreMaj(MiseAJour miseAJour, TorvDb *db, QObject *parent = nullptr);

    QString version() const { return miseAJour_.version; }
    QString adresse() const { return miseAJour_.url; }
    QString notes() const { return miseAJour_.notes.value_or(QString()); }
    bool aDesNotes() const { return miseAJour_.notes.has_value(); }
    static QString versionCourante();
    bool echec() const { return echec_; }

    // Stores the build under "maj_ignoree" and logs the skip.
    Q_INVOKABLE void ignorer();
    // Opens the address; true when the dialog may close. Only an absolute
    // http or https address is handed to the platform.
    Q_INVOKABLE bool ouvrirLeNavigateur();

signals:
    void echecChange();

private:
    MiseAJour miseAJour_;
    TorvDb *db_;
    bool echec_ = false;
};

// Shows the offer over `element` until it closes.
QCoro::Task<> afficherFenetreMaj(QQuickItem *element, MiseAJour miseAJour, TorvDb &db, bool salon);

} // namespace quelso

namespace quelso {

// The open offers, found by number from the dialog's QML.
class OffresDeMiseAJour : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit OffresDeMiseAJour(QObject *parent = nullptr);
    Q_INVOKABLE QObject *offre(int numero) const;
};

} // namespace quelso
