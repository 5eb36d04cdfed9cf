// Draws the pictures of the panel's window and writes them into the folder given as argument
// (assets/): the background texture, the switch pictures, the two pin-out pictures and the
// program icon. Every file is read back with Qt's own readers and compared with what was drawn.
// The output depends on nothing but this code and the DejaVu fonts, so every run writes the
// same bytes.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>
#include <stdexcept>
#include <string>

#include "dib.hpp"
#include "pictures.hpp"

namespace {

using gen::IconImage;
using gen::IndexedImage;

[[noreturn]] void fail(const QString& file, const std::string& what) {
    throw std::runtime_error(file.toStdString() + ": " + what);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        fail(path, "cannot write: " + file.errorString().toStdString());
    }
}

// Writes `image` at 96 dots per inch with Qt's BMP writer and returns the bits per pixel the file
// records in its BITMAPINFOHEADER.
int writeBmp(const QString& path, QImage image) {
    constexpr int pixelsPerMetre = 3780;
    image.setDotsPerMeterX(pixelsPerMetre);
    image.setDotsPerMeterY(pixelsPerMetre);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP")) {
        fail(path, "Qt cannot encode it as BMP");
    }
    writeFile(path, bytes);
    return static_cast<unsigned char>(bytes[28]) | static_cast<unsigned char>(bytes[29]) << 8;
}

std::size_t colourCount(const QImage& image) {
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            seen.insert(image.pixel(x, y));
        }
    }
    return seen.size();
}

// Reads the file back as a BMP and checks it shows exactly `expected`. The format is named
// because Qt takes a ".dib" suffix for a packed DIB without file header, which these are not.
void checkRead(const QString& path, const QImage& expected, int depth) {
    QImageReader reader(path, "bmp");
    const QImage read = reader.read();
    if (read.isNull()) {
        fail(path, "Qt cannot read it back: " + reader.errorString().toStdString());
    }
    if (read.size() != expected.size()) {
        fail(path, "reads back at the wrong size");
    }
    if (read.convertToFormat(expected.format()) != expected) {
        fail(path, "reads back with other pixels than were drawn");
    }
    std::printf("%-26s %3d x %3d  %2d bpp  %3zu colours\n", qPrintable(QFileInfo(path).fileName()),
                read.width(), read.height(), depth, colourCount(expected));
}

void writeIndexedBmp(const QString& path, const IndexedImage& image, int width, int height) {
    if (image.width != width || image.height != height) {
        fail(path, "drawn at the wrong size");
    }
    checkRead(path, gen::toRgb(image), writeBmp(path, gen::toQImage(image)));
}

void writePinout(const QString& path, const QImage& image, int width, int height) {
    if (image.width() != width || image.height() != height) {
        fail(path, "drawn at the wrong size");
    }
    const auto& allowed = gen::pinoutColours();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (std::find(allowed.begin(), allowed.end(), image.pixel(x, y)) == allowed.end()) {
                fail(path, "a colour outside the seven at " + std::to_string(x) + "," +
                               std::to_string(y));
            }
        }
    }
    if (colourCount(image) > allowed.size()) {
        fail(path, "more than seven colours");
    }
    checkRead(path, image, writeBmp(path, image));
}

// An icon image as it looks on screen: transparent where its mask says so.
QImage iconLook(const IconImage& icon) {
    QImage look = gen::toRgb(icon.colours).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < look.height(); ++y) {
        for (int x = 0; x < look.width(); ++x) {
            if (icon.transparent[static_cast<std::size_t>(y * look.width() + x)]) {
                look.setPixel(x, y, qRgba(0, 0, 0, 0));
            }
        }
    }
    return look;
}

// Transparent pixels compare equal whatever their colour.
bool sameLook(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return false;
    }
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            if (qAlpha(p) != qAlpha(q) || (qAlpha(p) != 0 && p != q)) {
                return false;
            }
        }
    }
    return true;
}

void writeIcon(const QString& path, const std::vector<IconImage>& images) {
    writeFile(path, gen::encodeIco(images));
    QImageReader reader(path, "ico");
    if (reader.imageCount() != static_cast<int>(images.size())) {
        fail(path, "Qt's icon reader sees " + std::to_string(reader.imageCount()) + " images");
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (!reader.jumpToImage(static_cast<int>(i))) {
            fail(path, "Qt's icon reader cannot reach image " + std::to_string(i));
        }
        const QImage read = reader.read();
        if (read.isNull() || !sameLook(read, iconLook(images[i]))) {
            fail(path, "image " + std::to_string(i) + " reads back wrong");
        }
        std::printf("%-26s %3d x %3d  %2d bpp  %3zu colours and transparency\n",
                    qPrintable(QFileInfo(path).fileName()), read.width(), read.height(),
                    images[i].colours.bitsPerPixel(), colourCount(gen::toRgb(images[i].colours)));
    }
}

// The icon for the desktop's icon theme, `size` pixels square: the icon image drawn for that size,
// or one drawn for a whole fraction of it with each pixel made a square block (the icon is drawn
// pixel by pixel; smoothing would blur it).
void writePng(const QString& path, const IconImage& image, int size) {
    if (size % image.colours.width != 0) {
        fail(path, "the icon image does not fit " + std::to_string(size) + " pixels whole");
    }
    const QImage look =
        iconLook(image).scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!look.save(&buffer, "PNG")) {
        fail(path, "cannot encode as PNG");
    }
    writeFile(path, bytes);
    const QImage read(path);
    if (read.isNull() || !sameLook(read, look)) {
        fail(path, "reads back wrong");
    }
    std::printf("%-26s %3d x %3d  32 bpp  with transparency\n",
                qPrintable(QFileInfo(path).fileName()), read.width(), read.height());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");  // fonts only; no display needed
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_assets OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists()) {
        std::fprintf(stderr, "gen_assets: %s: no such folder\n", argv[1]);
        return 2;
    }
    try {
        writeIndexedBmp(out.filePath("fond.bmp"), gen::background(), 800, 601);
        writeIndexedBmp(out.filePath("interrupteur.bmp"),
                        gen::switchPicture(gen::SwitchPicture::Untouched), 30, 48);
        writeIndexedBmp(out.filePath("int_on.dib"), gen::switchPicture(gen::SwitchPicture::On), 30,
                        48);
        writeIndexedBmp(out.filePath("int_off.dib"), gen::switchPicture(gen::SwitchPicture::Off),
                        30, 48);
        writePinout(out.filePath("brochage_serie.bmp"), gen::serialPinout(), 279, 206);
        writePinout(out.filePath("brochage_parallele.bmp"), gen::parallelPinout(), 562, 206);
        const IconImage mono32 = gen::icon(32, true);
        const IconImage colour32 = gen::icon(32, false);
        const IconImage colour16 = gen::icon(16, false);
        writeIcon(out.filePath("panneau-ports.ico"), {mono32, colour32, colour16});
        // The 16-pixel image, simpler, makes the 48-pixel icon: 32 would not go into it whole.
        writePng(out.filePath("panneau-ports-16.png"), colour16, 16);
        writePng(out.filePath("panneau-ports-32.png"), colour32, 32);
        writePng(out.filePath("panneau-ports-48.png"), colour16, 48);
        for (const int size : {64, 128, 256}) {
            writePng(out.filePath(QStringLiteral("panneau-ports-%1.png").arg(size)), colour32,
                     size);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen_assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
