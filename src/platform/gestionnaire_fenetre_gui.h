#pragma once
// The window manager as the window frame needs it: maximise, restore, minimise,
// close, start a system move from a drag area, and hear focus, blur, maximise
// and restore. The program's window is frameless: these replace the system's
// title bar. One adapter per window; tests install a fake that records calls
// (a virtual X display has no window manager to answer them).
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWindow>

#include <functional>

namespace quelso {

class GestionnaireDeFenetre : public QObject
{
    Q_OBJECT

public:
    using Fabrique = std::function<GestionnaireDeFenetre *(QWindow *)>;

    // A window manager that refuses throws an Erreur; the frame ignores it.
    virtual bool estMaximisee() = 0;
    virtual void maximiser() = 0;
    virtual void restaurer() = 0;
    virtual void minimiser() = 0;
    virtual void fermer() = 0;
    // Starts moving the window with the pointer (a press on a drag area).
    virtual void deplacer() = 0;
    // Enters (true) or leaves full screen; `fait` runs once the window manager
    // has changed the window's state, or after a second without an answer.
    virtual void pleinEcran(bool actif, std::function<void()> fait) = 0;

    // The adapter of a window, made by the installed factory on first use and
    // owned by the window.
    static GestionnaireDeFenetre *pour(QWindow *fenetre);
    // An empty factory puts the platform's adapter back.
    static void installerFabrique(Fabrique fabrique);

signals:
    void focus();
    void flou();
    void maximisee();
    void restauree();

protected:
    explicit GestionnaireDeFenetre(QWindow *fenetre);
    QPointer<QWindow> m_fenetre;
};

// Through Qt's window: its states, show calls and system move.
class GestionnaireDeFenetreQt final : public GestionnaireDeFenetre
{
    Q_OBJECT

public:
    explicit GestionnaireDeFenetreQt(QWindow *fenetre);
    bool estMaximisee() override;
    void maximiser() override;
    void restaurer() override;
    void minimiser() override;
    void fermer() override;
    void deplacer() override;
    void pleinEcran(bool actif, std::function<void()> fait) override;
};

// For tests: records every call by name and answers as told.
class GestionnaireDeFenetreFactice final : public GestionnaireDeFenetre
{
    Q_OBJECT

public:
    explicit GestionnaireDeFenetreFactice(QWindow *fenetre);
    bool estMaximisee() override;
    void maximiser() override;
    void restaurer() override;
    void minimiser() override;
    void fermer() override;
    void deplacer() override;
    // Noted "pleinEcran" or "fenetre"; `fait` runs at once.
    void pleinEcran(bool actif, std::function<void()> fait) override;

    // What the window manager says and does; the events it sends.
    void simulerFocus(bool focus);
    void simulerMaximisation(bool maximisee);

    QStringList appels;
    bool maximiseeActuelle = false;
    bool echouer = false; // every call throws

private:
    void noter(const QString &appel);
};

} // namespace quelso
