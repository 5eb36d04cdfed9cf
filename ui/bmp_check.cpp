/*
 * Decides from the headers alone whether a BMP buffer is long enough for the pixel data it
 * announces, reading little-endian fields at the fixed offsets of the file header and of the
 * 12-byte or 40-byte-and-longer DIB header.
 */
#include "bmp_check.hpp"

#include <cstdint>

namespace panneau::ui {

namespace {

// The little-endian unsigned number of `size_` bytes at `position`.
std::uint64_t read_the(QByteArrayView bytes_, qsizetype position, int size_) {
    std::uint64_t v = 0;
    // Builds the value from the last byte down, so the byte at position ends up lowest; the caller
    // keeps position + size_ within bytes.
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
    // Each branch checks the buffer is long enough for its header before reading from it.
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
    // height_twips is nonzero here, so lines_ is at least 1; a negative height counts the same as
    // a positive one.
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
            // Rejecting strides above 2^40 / lines_ keeps wanted at most 2^40, so neither the
            // product nor the sum below can overflow. For example, width 30 at 4 bits gives (120 +
            // 31) / 32 · 4 = 16 bytes a row.
            if (stride > (std::uint64_t{1} << 40) / lines_) {
                return false;
            }
            wanted = stride * lines_;
            break;
        }
        case 1:  // BI_RLE8
        case 2:  // BI_RLE4
            // Run-length data has no fixed size, so the header's image size is taken as given.
            wanted = image_size;
            break;
        default:
            return true;
    }
    return pixels_start + wanted <= static_cast<std::uint64_t>(content.size());
}

}  // namespace panneau::ui
