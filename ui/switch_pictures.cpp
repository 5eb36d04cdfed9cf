/*
 * Loads a switch picture from disk, falling back on a built-in one. load() reads the file through
 * read_regular_file() capped at max_file_size. decode() then checks the header's announced size,
 * decodes, rechecks the size and has full_bmp() confirm that a bitmap is whole. The first
 * failure's French reason is written once per path, and builtin_image() supplies the picture for
 * the state.
 */
#include "switch_pictures.hpp"

#include <QBuffer>
#include <QImageReader>

#include <ostream>

#include "bmp_check.hpp"
#include "regular_file.hpp"
#include "widgets.hpp"

namespace panneau::ui {

namespace {

// Larger than any picture of at most max_image_side pixels each way, in any format Qt reads.
constexpr qint64 max_file_size = 1 << 20;

struct Decoding {
    QImage image;
    std::string reason;
};

std::string too_large(QSize size_) {
    return "image trop grande : " + std::to_string(size_.width()) + " × " +
           std::to_string(size_.height()) + " pixels (" + std::to_string(max_image_side) + " × " +
           std::to_string(max_image_side) + " au plus)";
}

bool within_bound(QSize size_) {
    return size_.width() <= max_image_side && size_.height() <= max_image_side;
}

// Decodes a picture by its content: the switch files are bitmaps whose ".dib" name tells Qt
// nothing. The size its header announces is checked before any pixel is read.
Decoding decode(QByteArray content) {
    // `content` is taken by value, so the buffer reads a copy that lives until decoding ends.
    QBuffer buffer_(&content);
    buffer_.open(QIODevice::ReadOnly);
    QImageReader reader_end(&buffer_);
    const QSize announced = reader_end.size();
    // An invalid size means the header did not tell, and the decoded size is checked below
    // instead. A header announcing 300 × 200 is refused here, before any pixel is read.
    if (announced.isValid() && !within_bound(announced)) {
        return {{}, too_large(announced)};
    }
    const QByteArray format = reader_end.format();
    QImage image = reader_end.read();
    if (image.isNull()) {
        // An empty format means no reader recognised the content.
        return {{},
                format.isEmpty() ? std::string("format d'image inconnu")
                                 : "image illisible : " + reader_end.errorString().toStdString()};
    }
    if (!within_bound(image.size())) {
        return {{}, too_large(image.size())};
    }
    if (format == "bmp" && !full_bmp(content)) {
        return {{}, "fichier tronqué"};
    }
    return {std::move(image), {}};
}

QPixmap builtin_image(int etat) {
    // Any state other than 1 shows the off picture.
    QImageReader reader_end(etat == 1 ? QStringLiteral(":/int_on.dib")
                                      : QStringLiteral(":/int_off.dib"));
    reader_end.setDecideFormatFromContent(true);
    return QPixmap::fromImage(reader_end.read());
}

}  // namespace

QPixmap SwitchImages::load(const std::string& path, int etat) {
    const FileRead reading = read_regular_file(path, max_file_size);
    std::string reason = reading.reason;
    if (reason.empty()) {
        Decoding decoding = decode(reading.content);
        if (decoding.reason.empty()) {
            return QPixmap::fromImage(std::move(decoding.image));
        }
        reason = decoding.reason;
    }
    // insert() succeeds only the first time a path is seen, so each file warns once for this
    // object's life; std::endl flushes the warning.
    if (told_ones_.insert(path).second) {
        errors_ << "panneau-ports: image d'interrupteur illisible : " << path << " : " << reason
                << " ; image intégrée affichée à la place" << std::endl;
    }
    return builtin_image(etat);
}

QPixmap initial_switch_image() {
    return QPixmap(QStringLiteral(":/interrupteur.bmp"));
}

}  // namespace panneau::ui
