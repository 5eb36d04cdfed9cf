#pragma once

// The pictures the panel's window carries, drawn from scratch.

#include "dib.hpp"

#include <QImage>
#include <QRgb>

#include <vector>

namespace gen {

// Background texture: 800 x 601, 16 tones of light grey and pale grey-green, fine vertical
// streaks.
IndexedImage background();

enum class SwitchPicture {
    Untouched,  // the built-in picture shown before a switch is first pressed
    On,         // rocker up
    Off,        // rocker down
};

// A switch picture: 30 x 48, 16-colour palette.
IndexedImage switchPicture(SwitchPicture which);

// The seven colours of the pin-out pictures.
const std::vector<QRgb>& pinoutColours();

// Pin-out pictures, Format_RGB32, drawn only in pinoutColours(): 279 x 206 and 562 x 206.
QImage serialPinout();
QImage parallelPinout();

// The program icon: a small window with a cyan title bar. `size` is 32 or 16; `mono` gives the
// 2-colour image (32 only), otherwise the image uses the 16 standard colours.
IconImage icon(int size, bool mono);

}  // namespace gen
