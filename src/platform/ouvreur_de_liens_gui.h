#pragma once
// The program's one way to open an address in an outside application (the
// system browser): the platform's by default, replaced in tests.
#include <QUrl>

#include <memory>

namespace quelso {

class OuvreurDeLiens {
public:
    virtual ~OuvreurDeLiens() = default;
    // Whether the platform took the address.
    virtual bool ouvrir(const QUrl &adresse);

    // The opener in use; `remplacer` installs another (nothing: the platform's).
    static OuvreurDeLiens &courant();
    static void remplacer(std::unique_ptr<OuvreurDeLiens> autre);
};

} // namespace quelso
