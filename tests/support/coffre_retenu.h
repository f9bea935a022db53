#pragma once
// A secure store as slow as a keyring that waits on its prompt: reads answer
// only once the test opens it; it notes the threads that asked it.
#include "platform/coffre_secret.h"

#include <QList>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quelso::test {

class CoffreRetenu final : public CoffreSecret {
public:
    std::optional<QByteArray> lire(const QString &cle) override
    {
        noter();
        std::unique_lock garde(verrou_);
        // Bounded, so that a store asked from the waiting thread itself ends
        // the case as a failure instead of hanging it.
        libere_.wait_for(garde, std::chrono::seconds(5), [this] { return ouvert_; });
        return memoire_.lire(cle);
    }
    void ecrire(const QString &cle, const QByteArray &valeur) override
    {
        noter();
        std::lock_guard garde(verrou_);
        memoire_.ecrire(cle, valeur);
    }
    void effacer(const QString &cle) override
    {
        noter();
        std::lock_guard garde(verrou_);
        memoire_.effacer(cle);
    }
    QString genre() const override { return QStringLiteral("memoire"); }

    void ouvrir()
    {
        {
            std::lock_guard garde(verrou_);
            ouvert_ = true;
        }
        libere_.notify_all();
    }
    bool demandeDepuis(QThread *fil)
    {
        std::lock_guard garde(verrou_);
        return fils_.contains(fil);
    }
    int demandes()
    {
        std::lock_guard garde(verrou_);
        return int(fils_.size());
    }

private:
    void noter()
    {
        std::lock_guard garde(verrou_);
        fils_.append(QThread::currentThread());
    }

    std::mutex verrou_;
    std::condition_variable libere_;
    bool ouvert_ = false;
    QList<QThread *> fils_;
    CoffreEnMemoire memoire_;
};

} // namespace quelso::test
