/*
 * Shows one available update in a QML dialog and carries out the choice made there.
 * afficherFenetreMaj owns the offer's state while the dialog runs and lists it in a process-wide
 * table under a fresh number. The QML text holds only that number and gets the object back through
 * OffresDeMiseAJour::offre. The state's ignorer and ouvrirLeNavigateur, both callable from QML,
 * then do the work.
 */
#include "app/fenetre_maj.h"

#include "app/couches.h"
#include "core/db.h"
#include "core/journal.h"
#include "core/version.h"
#include "platform/ouvreur_de_liens_gui.h"

#include <QHash>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <exception>
#include <memory>

namespace quelso {

namespace {
// The pointers are weak: if the coroutine is destroyed while suspended, its remove() does not run,
// and the entry reads as null instead of dangling.
QHash<int, QPointer<EtatFenetreMaj>> &ouvertes()
{
    static QHash<int, QPointer<EtatFenetreMaj>> table;
    return table;
}

// Only an absolute web address may leave the program.
bool adresseWeb(const QUrl &url)
{
    const QString schema = url.scheme().toLower();
    return url.isValid() && !url.isRelative() && !url.host().isEmpty()
           && (schema == QLatin1String("http") || schema == QLatin1String("https"));
}
} // namespace

EtatFenetreMaj::EtatFenetreMaj(MiseAJour miseAJour, TorvDb *db, QObject *parent)
    : QObject(parent), miseAJour_(std::move(miseAJour)), db_(db)
{
}

QString EtatFenetreMaj::versionCourante() { return QString(kVersionDuProgramme); }

void EtatFenetreMaj::ignorer()
{
    if (db_)
        db_->setKv(QStringLiteral("maj_ignoree"), QString::number(miseAJour_.build));
    torvJournal(QStringLiteral("maj: version ") + miseAJour_.version + QStringLiteral(" ignoree"));
}

bool EtatFenetreMaj::ouvrirLeNavigateur()
{
    const QString &adresse = miseAJour_.url;
    const QUrl url(adresse, QUrl::StrictMode);
    // Stays false when the address is refused or the platform throws, so both cases reach the
    // failure path below.
    bool ouvert = false;
    if (adresseWeb(url)) {
        try {
            ouvert = OuvreurDeLiens::courant().ouvrir(url);
        } catch (const std::exception &e) {
            torvJournal(QStringLiteral("maj: ECHEC ouverture de ") + adresse + QStringLiteral(" (")
                        + QString::fromUtf8(e.what()) + QStringLiteral(")"));
        } catch (...) {
            torvJournal(QStringLiteral("maj: ECHEC ouverture de ") + adresse + QStringLiteral(" (inconnue)"));
        }
    }
    if (ouvert) {
        torvJournal(QStringLiteral("maj: ") + adresse + QStringLiteral(" ouvert dans le navigateur"));
        return true;
    }
    torvJournal(QStringLiteral("maj: ECHEC rien pour ouvrir ") + adresse);
    // A second failed try emits nothing, since echec already reads true and is not cleared again.
    if (!echec_) {
        echec_ = true;
        emit echecChange();
    }
    return false;
}

// The address of db is kept across the wait, so db must outlive the dialog. A null element, or one
// without a QML engine, ends the call with nothing shown.
QCoro::Task<> afficherFenetreMaj(QQuickItem *element, MiseAJour miseAJour, TorvDb &db, bool salon)
{
    QQmlEngine *moteur = element ? qmlEngine(element) : nullptr;
    if (!moteur)
        co_return;
    static int suivant = 0;
    const int numero = ++suivant;
    auto etat = std::make_unique<EtatFenetreMaj>(std::move(miseAJour), &db);
    // Without this, the QML engine could take over a parentless object returned by offre() and
    // delete it while the unique_ptr still owns it.
    QQmlEngine::setObjectOwnership(etat.get(), QQmlEngine::CppOwnership);
    ouvertes().insert(numero, etat.get());
    // Only the offer's number goes into the component's text.
    auto composant = std::make_unique<QQmlComponent>(moteur);
    composant->setData(QStringLiteral("import Quelso\nFenetreMaj { etat: OffresDeMiseAJour.offre(%1) }\n")
                           .arg(numero)
                           .toUtf8(),
                       QUrl(QStringLiteral("qrc:/qt/qml/Quelso/FenetreMajOuverte.qml")));
    auto tache = torvDialogue(composant.get(), element, QColor::fromRgba(0x8A000000), salon);
    co_await tache;
    ouvertes().remove(numero);
}

OffresDeMiseAJour::OffresDeMiseAJour(QObject *parent) : QObject(parent) {}

QObject *OffresDeMiseAJour::offre(int numero) const { return ouvertes().value(numero).data(); }

} // namespace quelso
