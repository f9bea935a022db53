#pragma once
// A process-wide set of hooks: functions through which a lower layer calls
// what a later module provides. Stand-ins serve until the owner installs its
// own; installing replaces only the members given; every read is a copy, so
// that a hook can be called from any thread while another installs.
#include <mutex>

namespace quelso {

// `C` is a struct of std::function members; `Membres` lists them.
template <class C, auto... Membres>
class RegistreDeCrochets {
public:
    explicit RegistreDeCrochets(C (*provisoires)()) : provisoires_(provisoires), enVigueur_(provisoires()) {}

    void poser(const C &nouveaux)
    {
        std::lock_guard garde(verrou_);
        ((nouveaux.*Membres ? void(enVigueur_.*Membres = nouveaux.*Membres) : void()), ...);
    }

    void retablir()
    {
        std::lock_guard garde(verrou_);
        enVigueur_ = provisoires_();
    }

    C copie() const
    {
        std::lock_guard garde(verrou_);
        return enVigueur_;
    }

private:
    C (*provisoires_)();
    mutable std::mutex verrou_;
    C enVigueur_;
};

} // namespace quelso
