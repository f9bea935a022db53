#pragma once
// Keeping the display awake while a picture plays. The desktop's screen saver
// is asked over the session bus (org.freedesktop.ScreenSaver Inhibit and
// UnInhibit); tests install a fake that records what was asked.
#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace quelso {

class EcranEveille
{
public:
    virtual ~EcranEveille() = default;
    // Keeps the display awake (true) or lets it sleep again; asking twice for
    // the same state does nothing.
    virtual void garderEveille(bool eveille) = 0;
    virtual bool eveille() const = 0;

    // The program's instance: the session-bus one unless a test installed another.
    static EcranEveille *instance();
    static void installer(std::unique_ptr<EcranEveille> eveil);
};

class EcranEveilleDBus final : public QObject, public EcranEveille
{
    Q_OBJECT

public:
    explicit EcranEveilleDBus(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~EcranEveilleDBus() override;
    void garderEveille(bool eveille) override;
    bool eveille() const override { return voulu_; }
    // The screen saver's token while it holds the display awake for us.
    std::optional<uint> jeton() const { return jeton_; }

private:
    void appliquer();

    QDBusConnection bus_;
    bool voulu_ = false;
    bool enCours_ = false;
    bool echecAnnonce_ = false;
    std::optional<uint> jeton_;
};

// Records every state asked; holds the display "awake" while `eveille()`.
class EcranEveilleFactice final : public EcranEveille
{
public:
    void garderEveille(bool eveille) override
    {
        if (eveille == eveille_)
            return;
        eveille_ = eveille;
        historique.push_back(eveille);
    }
    bool eveille() const override { return eveille_; }
    std::vector<bool> historique; // each change, in order

private:
    bool eveille_ = false;
};

} // namespace quelso
