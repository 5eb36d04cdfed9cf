#pragma once

// A small seeded pseudo-random sequence (xorshift32), so the drawings come out the same on
// every run and with every standard library.

#include <cstdint>

namespace gen {

class Rng {
public:
    explicit Rng(std::uint32_t seed) : state_(seed != 0 ? seed : 0x9E3779B9u) {}

    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

    // A whole number in [0, n), n > 0.
    int below(int n) { return static_cast<int>((next() >> 8) % static_cast<std::uint32_t>(n)); }

    // True with probability `per` in 1000.
    bool chance(int per) { return below(1000) < per; }

private:
    std::uint32_t state_;
};

}  // namespace gen
