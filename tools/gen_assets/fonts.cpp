/*
 * Builds monochrome DejaVu fonts and draws text that must stay inside its rectangle. dejaVu
 * requests a family, size, weight and slant, then asks QFontInfo what the font database actually
 * matched, and throws on any difference. drawText first measures the text with inkRect on a white
 * scratch image. It throws before touching the target when the text inks nothing, when the ink
 * leaves the rectangle, or when the rectangle leaves the image.
 */
#include "fonts.hpp"

#include <QFontInfo>
#include <QPainter>

#include <stdexcept>
#include <string>

namespace gen {

QFont dejaVu(const QString& family, int pixelSize, bool bold, bool italic) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    // NoAntialias keeps every pixel at the pen colour, and NoFontMerging stops glyphs from being
    // taken from another font.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
    font.setHintingPreference(QFont::PreferFullHinting);
    // QFontInfo reports the face really resolved, so a missing DejaVu face throws an error that
    // names the substitute.
    const QFontInfo info(font);
    if (info.family() != family || info.bold() != bold || info.italic() != italic ||
        info.pixelSize() != pixelSize) {
        throw std::runtime_error("font " + family.toStdString() + " (" + std::to_string(pixelSize) +
                                 " px" + (bold ? ", bold" : "") + (italic ? ", italic" : "") +
                                 ") resolves to " + info.family().toStdString() + " " +
                                 info.styleName().toStdString() +
                                 "; install fonts-dejavu-core and fonts-dejavu-extra");
    }
    return font;
}

QRect inkRect(const QFont& font, const QRect& rect, int flags, const QString& text) {
    // Draw on a scratch image with a wide margin around `rect`, then find the inked pixels.
    constexpr int kMargin = 64;
    QImage scratch(rect.width() + 2 * kMargin, rect.height() + 2 * kMargin, QImage::Format_RGB32);
    scratch.fill(Qt::white);
    {
        QPainter p(&scratch);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(kMargin, kMargin, rect.width(), rect.height()), flags, text);
    }
    QRect ink;
    for (int y = 0; y < scratch.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = 0; x < scratch.width(); ++x) {
            // Any pixel that is not pure white counts as ink; alpha is masked off.
            if ((line[x] & 0xFFFFFFu) != 0xFFFFFFu) {
                // Grows the bounding box pixel by pixel; it stays empty when nothing was inked.
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    // Maps scratch coordinates back to the caller's: scratch point (64, 64) is the rectangle's
    // top-left corner.
    return ink.translated(rect.x() - kMargin, rect.y() - kMargin);
}

void drawText(QImage& image, const QFont& font, QRgb colour, const QRect& rect, int flags,
              const QString& text) {
    const QRect ink = inkRect(font, rect, flags, text);
    if (ink.isEmpty() || !rect.contains(ink) || !image.rect().contains(rect)) {
        throw std::runtime_error("text \"" + text.toStdString() + "\" does not fit its place");
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(font);
    p.setPen(QColor::fromRgb(colour));
    p.drawText(rect, flags, text);
}

}  // namespace gen
