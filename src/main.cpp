// Entry point: opens the log, arms the start-up watchdog, then runs the named
// start-up steps (app/demarrage.h), which end with the program's window showing
// the application root, or the crash screen. The run itself is in app/programme.
#include <QtQml/qqmlextensionplugin.h>

#include "app/programme.h"

Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

int main(int argc, char *argv[])
{
    return quelso::executerLeProgramme(argc, argv);
}
