#include <algorithm>

#include "pictures.hpp"
#include "rng.hpp"

namespace gen {

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 601;
constexpr int kLevels = 8;  // lightness levels, each in a grey and a grey-green tone

// Palette index of a lightness level (0 darkest) in a hue (0 grey, 1 grey-green).
std::uint8_t tone(int level, int hue) {
    return static_cast<std::uint8_t>(2 * level + hue);
}

std::vector<QRgb> tones() {
    // Level by level from light grey to near-white; the grey-green tone of a level is as light
    // as its grey but leans a little to green.
    std::vector<QRgb> palette;
    for (int level = 0; level < kLevels; ++level) {
        const int l = 204 + level * 6;  // 204 .. 246
        palette.push_back(qRgb(l, l, l));
        palette.push_back(qRgb(l - 5, std::min(l + 2, 255), l - 7));
    }
    return palette;
}

}  // namespace

IndexedImage background() {
    IndexedImage image(kWidth, kHeight, tones());
    Rng rng(0x50A7E5u);
    int drift = 4 * 16;  // a slowly wandering lightness, in sixteenths of a level
    for (int x = 0; x < kWidth; ++x) {
        // Slow drift keeps broad areas calm; the per-column offset makes the fine streaks.
        drift = std::clamp(drift + rng.below(9) - 4, 3 * 16, 5 * 16);
        const int offset = rng.below(3) + rng.below(3) - 2;  // -2 .. 2, mostly 0
        const int level = std::clamp(drift / 16 + offset, 0, kLevels - 1);
        const int hue = rng.chance(350) ? 1 : 0;
        // Down the column, short runs one level lighter or darker.
        int run = 0;
        int shift = 0;
        for (int y = 0; y < kHeight; ++y) {
            if (run == 0 && rng.chance(25)) {
                run = 4 + rng.below(40);
                shift = rng.chance(500) ? 1 : -1;
            }
            int l = level;
            if (run > 0) {
                l = std::clamp(level + shift, 0, kLevels - 1);
                --run;
            }
            image.set(x, y, tone(l, hue));
        }
    }
    return image;
}

}  // namespace gen
