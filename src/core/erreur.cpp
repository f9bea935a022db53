#include "core/erreur.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace quelso {

QString typeDeLErreur(const std::exception &e)
{
    if (const auto *notre = dynamic_cast<const Erreur *>(&e))
        return notre->type();
    // Not one of ours (a library or the standard library threw): its C++ name
    // is still more useful than nothing.
    return nomDeTypeCpp(typeid(e));
}

QString nomDeTypeCpp(const std::type_info &type)
{
    int etat = 0;
    std::unique_ptr<char, void (*)(void *)> nom(abi::__cxa_demangle(type.name(), nullptr, nullptr, &etat), std::free);
    return QString::fromLatin1(etat == 0 && nom ? nom.get() : type.name());
}

QString texteDeLErreur(const std::exception &e)
{
    if (const auto *notre = dynamic_cast<const Erreur *>(&e))
        return notre->message();
    return QString::fromUtf8(e.what());
}

std::optional<QString> pileDeLErreur(const std::exception &e)
{
    const auto *notre = dynamic_cast<const Erreur *>(&e);
    if (!notre || notre->pile().estVide())
        return std::nullopt;
    return notre->pile().texte();
}

} // namespace quelso
