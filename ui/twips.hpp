#pragma once

#include <QRect>

namespace panneau::ui {

// Every position and size of the panel is laid out in twips, 15 to a pixel.
inline constexpr int twips_par_pixel = 15;

constexpr int px(int twips) {
    return twips / twips_par_pixel;
}

constexpr QRect rect_twips(int left_x, int top_y, int width_twips, int height_twips) {
    return QRect(px(left_x), px(top_y), px(width_twips), px(height_twips));
}

}  // namespace panneau::ui
