#pragma once

// Fonts and text for the pictures: DejaVu faces drawn without antialiasing, so that text adds
// no colour of its own, and text placement that refuses to clip.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

namespace gen {

// `family` ("DejaVu Sans" or "DejaVu Sans Condensed") at `pixelSize`, monochrome and fully
// hinted. Throws std::runtime_error unless the font database resolves exactly that face.
QFont dejaVu(const QString& family, int pixelSize, bool bold = false, bool italic = false);

// The pixels `text` would ink if drawn with `font` in `rect` aligned by `flags`
// (Qt::AlignmentFlag).
QRect inkRect(const QFont& font, const QRect& rect, int flags, const QString& text);

// Draws `text` in `colour` into `rect` of `image`. Throws std::runtime_error when any inked pixel
// would fall outside `rect`, so a text that does not fit is never silently cut.
void drawText(QImage& image, const QFont& font, QRgb colour, const QRect& rect, int flags,
              const QString& text);

}  // namespace gen
