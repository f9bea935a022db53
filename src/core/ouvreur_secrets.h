#pragma once
// Source passwords and parental codes are sealed at rest; the row readers turn
// what is stored back into the plain value through the one opener installed
// for the whole process. Until sealing is installed the opener is the
// identity, which is also what any value not in sealed form must get.
#include <QString>

#include <memory>

namespace quelso {

class OuvreurDeSecrets {
public:
    virtual ~OuvreurDeSecrets() = default;
    // The plain value of `stocke`; a value not in sealed form comes back as is.
    virtual QString ouvrir(const QString &stocke) const = 0;
};

// The installed opener (never null).
std::shared_ptr<const OuvreurDeSecrets> ouvreurDeSecrets();
// Installs `ouvreur` for every thread; null puts the identity back.
void installerOuvreurDeSecrets(std::shared_ptr<const OuvreurDeSecrets> ouvreur);

} // namespace quelso
