#pragma once

#include <QByteArrayView>

namespace panneau::ui {

// Whether a BMP file holds all the pixel data its headers announce: its decode shows a file cut
// short with the missing rows black and no error. False for headers that are cut short or make no
// sense; true when the amount cannot be told (compressions it does not know).
bool full_bmp(QByteArrayView content);

}  // namespace panneau::ui
