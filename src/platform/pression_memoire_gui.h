#pragma once
// The system's memory-pressure notices. This machine's toolkit gives none, so
// the notice is one program-wide signal: a platform watcher or a test raises it
// with `signaler`, and whoever keeps memory it can give back listens.
#include <QObject>

namespace quelso {

class PressionMemoire : public QObject
{
    Q_OBJECT

public:
    static PressionMemoire *instance();
    // The system asks the program to give memory back.
    static void signaler();

signals:
    void pression();

private:
    explicit PressionMemoire(QObject *parent = nullptr);
};

} // namespace quelso
