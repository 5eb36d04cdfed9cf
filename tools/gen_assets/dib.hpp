#pragma once

// Encoders for device-independent bitmaps: BMP files (1, 4 and 24 bits per pixel) and icon
// files (.ico) holding several 1- or 4-bit images with their AND masks. Qt reads these formats
// but writes none of the small depths, so they are written here.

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

// A BMP file with a BITMAPINFOHEADER, a palette of 2 or 16 entries and bottom-up rows.
QByteArray encodeBmp(const IndexedImage& image);

// A 24-bit BMP file (BITMAPINFOHEADER, no palette, bottom-up BGR rows) of an RGB32 image.
QByteArray encodeBmp24(const QImage& image);

// One image of an icon file: its colours, and its AND mask (1 where the screen shows through;
// the colour there should be palette entry 0, black).
struct IconImage {
    IndexedImage colours;
    std::vector<std::uint8_t> transparent;
};

// An icon file (type 1) holding `images` in the given order.
QByteArray encodeIco(const std::vector<IconImage>& images);

}  // namespace gen
