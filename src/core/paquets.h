#pragma once
// Bytes packed end to end in blocks of 1 MiB (or one request's size) that
// never move: a large list grows without ever being copied, and each piece
// is known by its address for as long as the blocks live.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace quelso {

class Paquets {
public:
    Paquets() = default;
    Paquets(Paquets &&autre) noexcept
        : blocs_(std::move(autre.blocs_)), courant_(std::exchange(autre.courant_, nullptr)),
          libre_(std::exchange(autre.libre_, 0))
    {
    }
    Paquets &operator=(Paquets &&autre) noexcept
    {
        if (this != &autre) {
            blocs_ = std::move(autre.blocs_);
            courant_ = std::exchange(autre.courant_, nullptr);
            libre_ = std::exchange(autre.libre_, 0);
        }
        return *this;
    }

    // `n` bytes of a new piece.
    char *reserver(std::size_t n)
    {
        if (libre_ < n) {
            const std::size_t taille = std::max(n, kBloc);
            blocs_.push_back(std::make_unique_for_overwrite<char[]>(taille));
            courant_ = blocs_.back().get();
            libre_ = taille;
        }
        char *p = courant_;
        courant_ += n;
        libre_ -= n;
        return p;
    }

    // Gives every block back.
    void vider()
    {
        std::vector<std::unique_ptr<char[]>>().swap(blocs_);
        courant_ = nullptr;
        libre_ = 0;
    }

private:
    static constexpr std::size_t kBloc = std::size_t(1) << 20;
    std::vector<std::unique_ptr<char[]>> blocs_;
    char *courant_ = nullptr;
    std::size_t libre_ = 0;
};

} // namespace quelso
