#include "frame_context.hpp"

#include <QBuffer>
#include <QImageReader>
#include <QMessageBox>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "messages.hpp"
#include "widgets.hpp"

namespace panneau::ui {

bool AccessGuard::execute(const std::function<void()>& operation) {
    try {
        operation();
        return true;
    } catch (const PortAccessError& e) {
        if (e.failure().to_report) {
            const std::string message = failure_message(e.failure());
            errors_ << "panneau-ports: " << message << std::endl;
            QMessageBox::critical(window_, QStringLiteral("Accès aux ports impossible"),
                                  QString::fromStdString(message));
        }
        return false;
    }
}

namespace {

// Larger than any picture of at most max_image_side pixels each way, in any format Qt reads.
constexpr qint64 max_file_size = 1 << 20;

std::string file_error_reason(int errnum) {
    switch (errnum) {
        case ENOENT:
            return "fichier absent";
        case EACCES:
            return "lecture non autorisée";
        default: {
            char buffer_[256];
            return strerror_r(errnum, buffer_, sizeof buffer_);
        }
    }
}

// The whole content of a regular file, or why it cannot be had. Anything else (a FIFO, a device,
// a folder) is refused before it is opened; the open does not wait either way.
struct FileRead {
    QByteArray content;
    std::string reason;
};

FileRead read_regular_file(const std::string& path) {
    struct stat etat {};
    if (::stat(path.c_str(), &etat) != 0) {
        return {{}, file_error_reason(errno)};
    }
    if (!S_ISREG(etat.st_mode)) {
        return {{}, "pas un fichier ordinaire"};
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return {{}, file_error_reason(errno)};
    }
    FileRead reading;
    // The name may have been given to something else since the check: look at what was opened.
    if (::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode)) {
        reading.reason = "pas un fichier ordinaire";
    } else if (etat.st_size > max_file_size) {
        reading.reason = "fichier trop gros pour une image d'interrupteur";
    } else {
        reading.content.resize(static_cast<qsizetype>(etat.st_size));
        qsizetype read_value = 0;
        while (read_value < reading.content.size()) {
            const ssize_t n = ::read(fd, reading.content.data() + read_value,
                                     static_cast<std::size_t>(reading.content.size() - read_value));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                reading.reason = file_error_reason(errno);
                break;
            }
            if (n == 0) {
                reading.reason = "fichier raccourci pendant sa lecture";
                break;
            }
            read_value += n;
        }
    }
    ::close(fd);
    if (!reading.reason.empty()) {
        reading.content.clear();
    }
    return reading;
}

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
    QBuffer buffer_(&content);
    buffer_.open(QIODevice::ReadOnly);
    QImageReader reader_end(&buffer_);
    const QSize announced = reader_end.size();
    if (announced.isValid() && !within_bound(announced)) {
        return {{}, too_large(announced)};
    }
    const QByteArray format = reader_end.format();
    QImage image = reader_end.read();
    if (image.isNull()) {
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
    QImageReader reader_end(etat == 1 ? QStringLiteral(":/int_on.dib")
                                      : QStringLiteral(":/int_off.dib"));
    reader_end.setDecideFormatFromContent(true);
    return QPixmap::fromImage(reader_end.read());
}

// The little-endian unsigned number of `size_` bytes at `position`.
std::uint64_t read_the(QByteArrayView bytes_, qsizetype position, int size_) {
    std::uint64_t v = 0;
    for (int i = size_ - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<std::uint8_t>(bytes_[position + i]);
    }
    return v;
}

}  // namespace

bool full_bmp(QByteArrayView content) {
    // File header (14 bytes), then the DIB header: 12 bytes (OS/2 core) or 40 and more.
    if (content.size() < 18 || content[0] != 'B' || content[1] != 'M') {
        return false;
    }
    const std::uint64_t pixels_start = read_the(content, 10, 4);
    const std::uint64_t header_size = read_the(content, 14, 4);
    std::int64_t width_twips = 0;
    std::int64_t height_twips = 0;
    std::uint64_t bits = 0;
    std::uint64_t compression = 0;
    std::uint64_t image_size = 0;
    if (header_size == 12 && content.size() >= 14 + 12) {
        width_twips = static_cast<std::int16_t>(read_the(content, 18, 2));
        height_twips = static_cast<std::int16_t>(read_the(content, 20, 2));
        bits = read_the(content, 24, 2);
    } else if (header_size >= 40 && content.size() >= 14 + 40) {
        width_twips = static_cast<std::int32_t>(read_the(content, 18, 4));
        height_twips = static_cast<std::int32_t>(read_the(content, 22, 4));
        bits = read_the(content, 28, 2);
        compression = read_the(content, 30, 4);
        image_size = read_the(content, 34, 4);
    } else {
        return false;
    }
    if (width_twips <= 0 || height_twips == 0 || bits == 0 || bits > 64) {
        return false;
    }
    const auto lines_ = static_cast<std::uint64_t>(height_twips < 0 ? -height_twips : height_twips);
    std::uint64_t wanted = 0;
    switch (compression) {
        case 0:  // BI_RGB
        case 3:  // BI_BITFIELDS
        case 6:  // BI_ALPHABITFIELDS
        {
            // Each row is padded to a multiple of 4 bytes.
            const std::uint64_t stride =
                (static_cast<std::uint64_t>(width_twips) * bits + 31) / 32 * 4;
            if (stride > (std::uint64_t{1} << 40) / lines_) {
                return false;
            }
            wanted = stride * lines_;
            break;
        }
        case 1:  // BI_RLE8
        case 2:  // BI_RLE4
            wanted = image_size;
            break;
        default:
            return true;
    }
    return pixels_start + wanted <= static_cast<std::uint64_t>(content.size());
}

QPixmap SwitchImages::load(const std::string& path, int etat) {
    const FileRead reading = read_regular_file(path);
    std::string reason = reading.reason;
    if (reason.empty()) {
        Decoding decoding = decode(reading.content);
        if (decoding.reason.empty()) {
            return QPixmap::fromImage(std::move(decoding.image));
        }
        reason = decoding.reason;
    }
    if (told_ones_.insert(path).second) {
        errors_ << "panneau-ports: image d'interrupteur illisible : " << path << " : " << reason
                << " ; image intégrée affichée à la place" << std::endl;
    }
    return builtin_image(etat);
}

QPixmap initial_switch_image() {
    return QPixmap(QStringLiteral(":/interrupteur.bmp"));
}

void connect_switch(Switch* switch_, Group groupe, int index, const FrameContext& context) {
    QObject::connect(switch_, &Switch::pressed_one, switch_, [switch_, groupe, index, context] {
        const auto etat = context.kernel.switches_.basculer(groupe, index);
        if (etat) {
            switch_->present(
                context.images.load(context.kernel.switches_.image_interrupteur(*etat), *etat),
                *etat == 1);
        }
    });
    QObject::connect(switch_, &Switch::was_clicked, switch_, [groupe, context] {
        context.guard.execute([&] { context.kernel.switches_.ecrire_groupe(groupe); });
    });
}

}  // namespace panneau::ui
