#pragma once

#include <QRect>

namespace panneau::ui {

// Every position and size of the panel is laid out in twips, 15 to a pixel.
inline constexpr int twips_par_pixel = 15;

constexpr int px(int twips) {
    return twips / twips_par_pixel;
}

constexpr QRect rect_twips(int gauche, int haut, int largeur, int hauteur) {
    return QRect(px(gauche), px(haut), px(largeur), px(hauteur));
}

}  // namespace panneau::ui
