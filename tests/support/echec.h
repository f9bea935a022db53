#pragma once
// The failure of type `E` that `f` throws, or nothing when it returns.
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

} // namespace quelso::test
