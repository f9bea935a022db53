#pragma once
// Source deletions, one after the other. A deletion confirmed while another
// runs waits its turn instead of being dropped, and the queue belongs to the
// container, not to the settings page: leaving the page loses nothing.
#include "data/etat/conteneur.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <optional>

namespace quelso {

class FileDesSuppressions final : public QObject {
    Q_OBJECT
public:
    explicit FileDesSuppressions(Conteneur &conteneur);

    // Queues the deletion of `id`; nothing when it is already running or queued.
    void ajouter(qint64 id);
    std::optional<qint64> enCours() const { return enCours_; }
    // Queued behind the one running.
    bool enAttente(qint64 id) const { return file_.contains(id); }
    bool occupee() const { return enCours_.has_value() || !file_.isEmpty(); }

    // Past it nothing more starts; the deletion running ends on its worker.
    void disposer();

signals:
    void change();

private:
    QCoro::Task<> derouler();

    Conteneur &conteneur_;
    std::optional<qint64> enCours_;
    QList<qint64> file_;
    bool dispose_ = false;
};

extern const Fournisseur<FileDesSuppressions> fileDesSuppressionsProvider;

} // namespace quelso
