#pragma once

// Pictures drawn as palette indexes, and the encoder of icon files (.ico) holding several 1- or
// 4-bit images with their AND masks: Qt writes BMP files at every depth the pictures need (a
// 16-entry colour table comes out at 4 bits per pixel), but its icon writer only writes 32-bit
// images, so that one is ours.

#include <QByteArray>
#include <QImage>
#include <QRgb>

#include <cstdint>
#include <vector>

namespace gen {

// A picture made of palette indexes. The palette has 2 entries (1 bit per pixel) or 16 entries
// (4 bits per pixel); pixels are stored row by row from the top.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<QRgb> palette;
    std::vector<std::uint8_t> pixels;

    IndexedImage() = default;
    IndexedImage(int w, int h, std::vector<QRgb> colours);

    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    void set(int x, int y, std::uint8_t index) {
        pixels[static_cast<std::size_t>(y * width + x)] = index;
    }
    int bitsPerPixel() const;
};

// Maps every pixel of `image` to the palette entry of exactly its colour (the first one if the
// palette repeats a colour). Throws std::runtime_error when a colour is not in the palette.
IndexedImage toIndexed(const QImage& image, const std::vector<QRgb>& palette);

// The picture as an opaque Format_RGB32 image.
QImage toRgb(const IndexedImage& image);

// The picture as a Format_Indexed8 image with its palette as colour table: Qt's BMP writer stores
// it at 4 bits per pixel when the palette has 16 entries or fewer.
QImage toQImage(const IndexedImage& image);

// One image of an icon file: its colours, and its AND mask (1 where the screen shows through;
// the colour there should be palette entry 0, black).
struct IconImage {
    IndexedImage colours;
    std::vector<std::uint8_t> transparent;
};

// An icon file (type 1) holding `images` in the given order.
QByteArray encodeIco(const std::vector<IconImage>& images);

}  // namespace gen
