/*
 * Converts between Qt images and palette-index pictures, and writes icon files byte by byte. An
 * IndexedImage keeps one index per pixel, rows from the top. toIndexed maps each pixel to its
 * exact palette entry, and toRgb and toQImage go the other way. encodeIco first builds one body
 * per image: an info header, the palette, the colour bits and the AND mask, packed by packRows and
 * written through LittleEndian. It then writes the file header and a directory entry per image,
 * holding each body's size and running offset, and appends the bodies in the same order.
 */
#include "dib.hpp"

#include <QList>

#include <stdexcept>
#include <string>
#include <utility>

namespace gen {

namespace {

constexpr std::uint32_t kInfoHeaderSize = 40;

// Appends little-endian fields to a byte array.
class LittleEndian {
public:
    explicit LittleEndian(QByteArray& out) : out_(out) {}
    // Keeps only the low byte of v. u16 and u32 build on it low byte first, so u32(0x12345678)
    // appends 78 56 34 12.
    void u8(std::uint32_t v) { out_.append(static_cast<char>(v & 0xFFu)); }
    void u16(std::uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(std::uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    // A negative value is written as its two's-complement bit pattern.
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }

private:
    QByteArray& out_;
};

int rowBytes(int width, int bitsPerPixel) {
    // Row length in bits rounded up to whole 32-bit words: 30 pixels at 4 bits is 120 bits, (120 +
    // 31) / 32 = 4 words, 16 bytes; at 1 bit it is 30 bits, one word, 4 bytes.
    return ((width * bitsPerPixel + 31) / 32) * 4;
}

// Packs rows of small values (below 2^bitsPerPixel), bottom row first, each row padded to a
// multiple of four bytes; the leftmost pixel takes the most significant bits of its byte.
template <typename ValueAt>
QByteArray packRows(int width, int height, int bitsPerPixel, ValueAt valueAt) {
    const int stride = rowBytes(width, bitsPerPixel);
    // Starts all zero so each pixel can be OR-ed into its place and the row padding stays zero.
    QByteArray bits(stride * height, '\0');
    for (int row = 0; row < height; ++row) {
        // Row 0 of the data is the picture's bottom row, so y counts down from height - 1.
        const int y = height - 1 - row;
        auto* line = reinterpret_cast<std::uint8_t*>(bits.data()) + row * stride;
        for (int x = 0; x < width; ++x) {
            const int bit = x * bitsPerPixel;
            // At 4 bits, x = 2 gives bit 8, byte 1, shift 4 (the high nibble), and x = 3 gives bit
            // 12, byte 1, shift 0. At 1 bit, x = 0 gives shift 7, the top bit.
            const int shift = 8 - bitsPerPixel - bit % 8;
            line[bit / 8] |= static_cast<std::uint8_t>(valueAt(x, y) << shift);
        }
    }
    return bits;
}

// The BITMAPINFOHEADER of one icon image: no resolution, the whole palette in use.
void infoHeader(LittleEndian& le, int width, int height, int bitsPerPixel,
                std::uint32_t imageSize) {
    le.u32(kInfoHeaderSize);
    le.i32(width);
    le.i32(height);
    le.u16(1);  // planes
    le.u16(static_cast<std::uint32_t>(bitsPerPixel));
    le.u32(0);  // BI_RGB, no compression
    // encodeIco passes the colour bits and the mask bits together as the image size.
    le.u32(imageSize);
    le.i32(0);  // pixels per metre, across and down
    le.i32(0);
    le.u32(0);  // colours used: all the palette
    le.u32(0);  // every colour is important
}

void palette(LittleEndian& le, const std::vector<QRgb>& colours) {
    for (QRgb c : colours) {
        // Each entry is stored blue, green, red, then a zero byte; alpha is dropped.
        le.u8(static_cast<std::uint32_t>(qBlue(c)));
        le.u8(static_cast<std::uint32_t>(qGreen(c)));
        le.u8(static_cast<std::uint32_t>(qRed(c)));
        le.u8(0);
    }
}

QByteArray colourBits(const IndexedImage& image) {
    return packRows(image.width, image.height, image.bitsPerPixel(),
                    [&](int x, int y) { return image.at(x, y); });
}

void checkSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        throw std::runtime_error("empty picture");
    }
}

}  // namespace

IndexedImage::IndexedImage(int w, int h, std::vector<QRgb> colours)
    : width(w), height(h), palette(std::move(colours)), pixels(static_cast<std::size_t>(w * h), 0) {
    // Called only for its check: any palette size other than 2 or 16 throws here. Every pixel
    // starts at index 0.
    bitsPerPixel();  // checks the palette size
}

int IndexedImage::bitsPerPixel() const {
    if (palette.size() == 2) {
        return 1;
    }
    if (palette.size() == 16) {
        return 4;
    }
    throw std::runtime_error("a palette must have 2 or 16 entries, not " +
                             std::to_string(palette.size()));
}

IndexedImage toIndexed(const QImage& image, const std::vector<QRgb>& palette) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    IndexedImage out(rgb.width(), rgb.height(), palette);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            // Alpha is forced opaque on both sides, so only RGB takes part in the match. The
            // linear search makes the first equal entry win.
            const QRgb c = line[x] | 0xFF000000u;
            std::size_t i = 0;
            while (i < palette.size() && (palette[i] | 0xFF000000u) != c) {
                ++i;
            }
            if (i == palette.size()) {
                // The colour is printed as six lowercase hex digits, so 0x00FF00 reads "00ff00".
                throw std::runtime_error(
                    "colour #" +
                    QString::number(c & 0xFFFFFFu, 16).rightJustified(6, u'0').toStdString() +
                    " at " + std::to_string(x) + "," + std::to_string(y) +
                    " is not in the palette");
            }
            out.set(x, y, static_cast<std::uint8_t>(i));
        }
    }
    return out;
}

QImage toRgb(const IndexedImage& image) {
    QImage out(image.width, image.height, QImage::Format_RGB32);
    for (int y = 0; y < image.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image.width; ++x) {
            // Looks up each index's colour and forces it opaque, matching the RGB32 format.
            line[x] = image.palette[image.at(x, y)] | 0xFF000000u;
        }
    }
    return out;
}

QImage toQImage(const IndexedImage& image) {
    // Unlike packRows, rows are copied top-down one byte per pixel. The colour table carries the
    // palette with full alpha.
    checkSize(image.width, image.height);
    QImage out(image.width, image.height, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (QRgb c : image.palette) {
        table.append(c | 0xFF000000u);
    }
    out.setColorTable(table);
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* line = out.scanLine(y);
        for (int x = 0; x < image.width; ++x) {
            line[x] = image.at(x, y);
        }
    }
    return out;
}

QByteArray encodeIco(const std::vector<IconImage>& images) {
    // Each image: a BITMAPINFOHEADER whose height counts the colour rows and the mask rows,
    // the palette, the colour bits (XOR) and the 1-bit AND mask, all bottom-up.
    std::vector<QByteArray> bodies;
    for (const IconImage& icon : images) {
        const IndexedImage& c = icon.colours;
        checkSize(c.width, c.height);
        // The directory entry stores width and height in one byte each.
        if (c.width > 255 || c.height > 255) {
            throw std::runtime_error("icon image too large");
        }
        // The mask needs exactly one entry per pixel; a nonzero entry marks a pixel where the
        // screen shows through.
        if (icon.transparent.size() != c.pixels.size()) {
            throw std::runtime_error("icon mask and colours differ in size");
        }
        const QByteArray xorBits = colourBits(c);
        const QByteArray andBits = packRows(c.width, c.height, 1, [&](int x, int y) {
            return icon.transparent[static_cast<std::size_t>(y * c.width + x)] ? 1 : 0;
        });
        QByteArray body;
        LittleEndian le(body);
        // The height recorded counts the colour rows and the mask rows together, so a 32 x 32
        // image records 64.
        infoHeader(le, c.width, 2 * c.height, c.bitsPerPixel(),
                   static_cast<std::uint32_t>(xorBits.size() + andBits.size()));
        palette(le, c.palette);
        body.append(xorBits);
        body.append(andBits);
        bodies.push_back(body);
    }
    QByteArray out;
    LittleEndian le(out);
    le.u16(0);  // reserved
    le.u16(1);  // icon
    le.u16(static_cast<std::uint32_t>(images.size()));
    // The first body starts after the 6-byte file header and one 16-byte entry per image: with
    // three images, at 54.
    auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const IndexedImage& c = images[i].colours;
        le.u8(static_cast<std::uint32_t>(c.width));
        le.u8(static_cast<std::uint32_t>(c.height));
        // The palette size, 2 or 16, is stored in one byte.
        le.u8(static_cast<std::uint32_t>(c.palette.size()));  // colour count
        le.u8(0);                                             // reserved
        le.u16(1);                                            // planes
        le.u16(static_cast<std::uint32_t>(c.bitsPerPixel()));
        le.u32(static_cast<std::uint32_t>(bodies[i].size()));
        le.u32(offset);
        offset += static_cast<std::uint32_t>(bodies[i].size());
    }
    for (const QByteArray& body : bodies) {
        out.append(body);
    }
    return out;
}

}  // namespace gen
