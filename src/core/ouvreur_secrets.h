#pragma once
// Source passwords and parental codes are sealed at rest; the row readers turn
// what is stored back into the plain value through the one opener installed
// for the whole process, and the writers seal through it. Until sealing is
// installed the opener is the identity (what any value not in sealed form must
// get anyway) and it refuses to seal, so that no writer stores a credential in
// the clear by mistake.
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace quelso {

class OuvreurDeSecrets {
public:
    virtual ~OuvreurDeSecrets() = default;
    // The plain value of `stocke`; a value not in sealed form comes back as is.
    virtual QString ouvrir(const QString &stocke) const = 0;
    // The stored form of `clair`. Throws ErreurEtat when no sealing is installed.
    virtual QString sceller(const QString &clair) const;
    // True while the key sits in a locked keyring: sealed values then come
    // back as stored and nothing can be sealed.
    virtual bool verrouille() const { return false; }
    // Finished once the key is known or its keyring found locked: what needs
    // a credential awaits it instead of blocking its thread.
    virtual QFuture<void> pret() const { return QtFuture::makeReadyFuture(); }
};

// The installed opener (never null).
std::shared_ptr<const OuvreurDeSecrets> ouvreurDeSecrets();
// Installs `ouvreur` for every thread; null puts the identity back.
void installerOuvreurDeSecrets(std::shared_ptr<const OuvreurDeSecrets> ouvreur);

// Within its scope, the thread reads a sealed value whose key is still on its
// way as it is stored, instead of waiting for the key: for work that lists
// sources or profiles and leaves their credentials to whoever needs them
// (they open them again then).
class SansAttenteDeLaCle {
public:
    SansAttenteDeLaCle();
    ~SansAttenteDeLaCle();
    SansAttenteDeLaCle(const SansAttenteDeLaCle &) = delete;
    SansAttenteDeLaCle &operator=(const SansAttenteDeLaCle &) = delete;
};
// False on a thread inside such a scope.
bool attenteDeLaClePermise();

// What the writers bind: the sealed form of a credential; absent stays absent,
// and a value still sealed (read while its key could not open it) stays as is.
std::optional<QString> scellerSecret(const std::optional<QString> &clair);

} // namespace quelso
