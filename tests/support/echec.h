#pragma once
// The failure of type `E` that `f` throws, or nothing when it returns.
#include <QString>

#include <optional>
#include <utility>

namespace quelso::test {

template <class E, class F>
std::optional<E> echecDe(F &&f)
{
    try {
        std::forward<F>(f)();
    } catch (const E &e) {
        return e;
    }
    return std::nullopt;
}

// The message of the failure of type `E` (one of ours) that `f` throws;
// "(aucun echec)" when it returns.
template <class E, class F>
QString messageDEchec(F &&f)
{
    const auto e = echecDe<E>(std::forward<F>(f));
    return e ? e->message() : QStringLiteral("(aucun echec)");
}

} // namespace quelso::test
