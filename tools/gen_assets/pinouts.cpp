/*
 * Draws the serial and parallel pin-out pictures pixel by pixel into Format_RGB32 images. Each
 * shape is a predicate on whole pixel coordinates (Inside). fillRegion paints a shape through a
 * Paint, and outlineRegion marks its edge in one colour, so each layer covers the ones drawn
 * before it in call order. Connector derives every dimension of a D-sub face from its pin count,
 * pitch and centre. draw(Pinout) lays out the picture: name boxes from the right edge leftwards,
 * the title across the remaining column, then the connector, its end pin numbers and two caption
 * lines below. Layouts that do not fit throw std::runtime_error.
 */
#include <QFontMetrics>
#include <QPointF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "fonts.hpp"
#include "pictures.hpp"

namespace gen {

namespace {

// pinoutColours() returns these seven in this order, and draw() uses no other constant colour.
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kYellow = qRgb(255, 255, 0);
constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kCyan = qRgb(0, 255, 255);
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kBlue = qRgb(0, 0, 255);
constexpr QRgb kMagenta = qRgb(255, 0, 255);

// Both pictures are 206 rows high; only their width differs.
constexpr int kHeight = 206;
constexpr int kMargin = 8;  // from the picture's edge to the boxes, title and connector

// A region given by a test on whole pixel coordinates.
using Inside = std::function<bool(int x, int y)>;
// The colour of a region's pixel, by its position (for dotted fills).
using Paint = std::function<QRgb(int x, int y)>;

// Writes one 32-bit pixel straight into the scan line with no bounds check. Callers must keep x
// and y inside the image, and the image must store 32 bits per pixel, as Format_RGB32 does.
void setPixel(QImage& image, int x, int y, QRgb colour) {
    reinterpret_cast<QRgb*>(image.scanLine(y))[x] = colour;
}

// Visits every pixel of bounds, both edges included, and paints the ones the predicate accepts.
// Pixels outside bounds are never written, even when the region reaches past it.
void fillRegion(QImage& image, const QRect& bounds, const Inside& inside, const Paint& paint) {
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        for (int x = bounds.left(); x <= bounds.right(); ++x) {
            if (inside(x, y)) {
                setPixel(image, x, y, paint(x, y));
            }
        }
    }
}

// The region's edge: its pixels with a neighbour (left, right, up or down) outside it.
void outlineRegion(QImage& image, const QRect& bounds, const Inside& inside, QRgb colour) {
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        for (int x = bounds.left(); x <= bounds.right(); ++x) {
            // Neighbours are tested through the predicate, not through the image. At the edge of
            // bounds, a neighbour past it counts as outside only if the predicate rejects it, so a
            // region that runs on beyond bounds gets no outline there.
            if (inside(x, y) && (!inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) ||
                                 !inside(x, y + 1))) {
                setPixel(image, x, y, colour);
            }
        }
    }
}

Paint solid(QRgb colour) {
    return [colour](int, int) { return colour; };
}

// White with a cyan dot every `step` pixels along staggered rows.
Paint cyanDots(int step) {
    // With step 4, dots fall on rows 0, 4, 8 and so on. Rows 0, 8, … have them at x 0, 4, 8, and
    // rows 4, 12, … are shifted half a step to x 2, 6, 10, which gives a staggered grid.
    return [step](int x, int y) {
        const int row = y % step;
        const int col = (x + (y / step % 2) * (step / 2)) % step;
        return row == 0 && col == 0 ? kCyan : kWhite;
    };
}

// Projects p onto the segment and clamps the parameter t to [0, 1], so the nearest point stays
// between a and b; a zero-length segment measures the distance to a.
double distanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    const QPointF d = p - (a + t * ab);
    return std::sqrt(QPointF::dotProduct(d, d));
}

// A convex polygon (corners in clockwise order on screen) grown by `radius`: its corners come
// out rounded.
Inside roundedPolygon(std::vector<QPointF> corners, double radius) {
    // The corners are moved into the lambda, so each returned predicate owns its own copy.
    return [corners = std::move(corners), radius](int x, int y) {
        const QPointF p(x, y);
        bool within = true;
        double nearest = 1e9;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const QPointF a = corners[i];
            const QPointF b = corners[(i + 1) % corners.size()];
            // With y growing downwards, a point on the inner side of a clockwise edge gives a
            // non-negative cross product. For example, edge (0,0)→(10,0) and point (5,5) give 10·5
            // − 0·5 = 50.
            const double cross =
                (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
            within = within && cross >= 0;
            nearest = std::min(nearest, distanceToSegment(p, a, b));
        }
        // A pixel is inside if it lies within the polygon or within radius of any edge; the 0.3
        // also admits pixels that overshoot radius by less than a third of a pixel.
        return within || nearest <= radius + 0.3;
    };
}

Inside disc(int cx, int cy, int radius) {
    return [=](int x, int y) {
        const int dx = x - cx;
        const int dy = y - cy;
        // Adding radius to radius squared approximates (radius + 0.5)². For radius 5 the test is
        // dx² + dy² ≤ 30, which takes in (3, 4) at 25 and (5, 2) at 29 but not (5, 3) at 34.
        return dx * dx + dy * dy <= radius * radius + radius;
    };
}

// A one-pixel border on r's own edges, corners included.
void frame(QImage& image, const QRect& r, QRgb colour) {
    for (int x = r.left(); x <= r.right(); ++x) {
        setPixel(image, x, r.top(), colour);
        setPixel(image, x, r.bottom(), colour);
    }
    for (int y = r.top(); y <= r.bottom(); ++y) {
        setPixel(image, r.left(), y, colour);
        setPixel(image, r.right(), y, colour);
    }
}

// A D-sub male connector seen from the front, `pinsTop` pins in the upper row and one fewer in
// the lower, pins `pitch` apart, centred on (cx, cy). bounds() is the outline of its flange.
struct Connector {
    int pinsTop;
    int pitch;
    int cx;
    int cy;

    // For the serial connector (pinsTop 5, pitch 20): rowGap is 17 and the pin radius 5. Top pins
    // sit at cx − 40 + 20i, each bottom pin 10 to the right of the top pin with the same index,
    // and the rows lie at cy − 8 and cy + 9.
    int rowGap() const { return pitch * 17 / 20; }
    int pinRadius() const { return std::max(2, pitch / 4); }
    int topPinX(int i) const { return cx - (pinsTop - 1) * pitch / 2 + i * pitch; }
    int bottomPinX(int i) const { return topPinX(i) + pitch / 2; }
    int topRowY() const { return cy - rowGap() / 2; }
    int bottomRowY() const { return topRowY() + rowGap(); }
    // The D of the insulator around the pins, before its corners are rounded.
    int shellSide() const { return pitch * 3 / 5; }
    // For the same connector, the shell runs from cy − 20 to cy + 21 with half-width 52. The holes
    // sit at cx ± 79 with radius 6, and the flange spans cx ± 91 and cy − 28 to cy + 29, so
    // bounds() is 183 × 58.
    int shellTop() const { return topRowY() - shellSide(); }
    int shellBottom() const { return bottomRowY() + shellSide(); }
    int shellHalfWidth() const { return (pinsTop - 1) * pitch / 2 + shellSide(); }
    int holeX(int side) const { return cx + side * (shellHalfWidth() + pitch * 6 / 5 + 3); }
    int holeRadius() const { return std::max(3, pitch / 4 + 1); }
    int flangeHalfWidth() const { return holeX(1) - cx + holeRadius() + 6; }
    int flangeTop() const { return shellTop() - 8; }
    int flangeBottom() const { return shellBottom() + 8; }

    QRect bounds() const {
        return QRect(QPoint(cx - flangeHalfWidth(), flangeTop()),
                     QPoint(cx + flangeHalfWidth(), flangeBottom()));
    }

    // grow moves every side outward by the same amount: 0 gives the insulator and 3 the rim around
    // it. The outline is inset 3 from the shell and rounded back out by 3, and the bottom corners
    // are pulled in by a quarter of the height.
    Inside dShape(double grow) const {
        const double top = shellTop() + 3 - grow;
        const double bottom = shellBottom() - 3 + grow;
        const double half = shellHalfWidth() - 3 + grow;
        const double slant = (bottom - top) * 0.25;  // the sides lean in towards the bottom
        return roundedPolygon(
            {QPointF(cx - half, top), QPointF(cx + half, top), QPointF(cx + half - slant, bottom),
             QPointF(cx - half + slant, bottom)},
            3);
    }

    void draw(QImage& image) const {
        // Scans one pixel beyond bounds() on every side.
        const QRect all = bounds().adjusted(-1, -1, 1, 1);
        // Flange: a rounded plate, dotted in cyan, outlined in black.
        const Inside flange =
            roundedPolygon({QPointF(cx - flangeHalfWidth() + 5, flangeTop() + 5),
                            QPointF(cx + flangeHalfWidth() - 5, flangeTop() + 5),
                            QPointF(cx + flangeHalfWidth() - 5, flangeBottom() - 5),
                            QPointF(cx - flangeHalfWidth() + 5, flangeBottom() - 5)},
                           5);
        // Layers are painted back to front: flange, rim, insulator, holes, then pins, each filled
        // before it is outlined. Reordering them would let a later fill cover an earlier outline.
        fillRegion(image, all, flange, cyanDots(2));
        outlineRegion(image, all, flange, kBlack);
        // Shell: a metal D rim around the insulator.
        const Inside rim = dShape(3);
        fillRegion(image, all, rim, solid(kWhite));
        outlineRegion(image, all, rim, kBlack);
        const Inside insulator = dShape(0);
        fillRegion(image, all, insulator, cyanDots(4));
        outlineRegion(image, all, insulator, kBlack);
        // Mounting holes.
        for (int side : {-1, 1}) {
            const Inside hole = disc(holeX(side), cy, holeRadius());
            fillRegion(image, all, hole, solid(kWhite));
            outlineRegion(image, all, hole, kBlack);
            // The bore is only an outline, two pixels inside the hole's outline, drawn over the
            // hole's white fill.
            const Inside bore = disc(holeX(side), cy, holeRadius() - 2);
            outlineRegion(image, all, bore, kBlack);
        }
        // Pins.
        for (int i = 0; i < pinsTop; ++i) {
            fillRegion(image, all, disc(topPinX(i), topRowY(), pinRadius()), solid(kBlack));
        }
        // The lower row has pinsTop − 1 pins, and each sits half a pitch right of the upper pin
        // with the same index.
        for (int i = 0; i + 1 < pinsTop; ++i) {
            fillRegion(image, all, disc(bottomPinX(i), bottomRowY(), pinRadius()), solid(kBlack));
        }
    }
};

struct Pinout {
    int width;
    QString title;
    int pinsTop;
    int pitch;
    QString pins;  // "9p", "25p"
    std::vector<std::vector<QString>> boxes;
};

QImage draw(const Pinout& p) {
    QImage image(p.width, kHeight, QImage::Format_RGB32);
    // White ground dotted with yellow, in staggered rows.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const bool dot = y % 4 == 2 && (x + (y / 4 % 2) * 2) % 4 == 0;
            setPixel(image, x, y, dot ? kYellow : kWhite);
        }
    }
    frame(image, image.rect(), kBlack);

    // Boxes of pin names at the right, as tall as the picture allows.
    const QFont listFont = dejaVu(QStringLiteral("DejaVu Sans Condensed"), 13);
    const QFontMetrics listMetrics(listFont);
    const int boxTop = kMargin;
    const int boxBottom = kHeight - 1 - kMargin;
    int right = p.width - 1 - kMargin;
    std::vector<QRect> boxRects(p.boxes.size());
    // Boxes are placed from last to first, each ending 8 pixels left of the next one, so
    // p.boxes[0] ends up leftmost and the last box meets the right margin. A box is its widest
    // line plus 9 pixels on each side, but never narrower than 66.
    for (std::size_t b = p.boxes.size(); b-- > 0;) {
        int textWidth = 0;
        for (const QString& line : p.boxes[b]) {
            textWidth = std::max(textWidth, listMetrics.horizontalAdvance(line));
        }
        const int boxWidth = std::max(textWidth + 2 * 9, 66);
        boxRects[b] = QRect(QPoint(right - boxWidth + 1, boxTop), QPoint(right, boxBottom));
        right -= boxWidth + 8;
    }
    for (std::size_t b = 0; b < p.boxes.size(); ++b) {
        const QRect box = boxRects[b];
        const auto& lines = p.boxes[b];
        const int inner = box.height() - 2;
        // Each box is 190 rows high (206 − 2·8), 188 of them inside the frame. Nine lines get 188
        // / 9 = 20 rows each, and half of the 8 rows left over goes above the lines, so the first
        // line starts at box.top() + 5.
        const int lineHeight = inner / static_cast<int>(lines.size());
        if (lineHeight < listMetrics.height()) {
            throw std::runtime_error("the pin names do not fit in height");
        }
        const int first = box.top() + 1 + (inner - lineHeight * static_cast<int>(lines.size())) / 2;
        // Only the inside is whitened; frame() then draws the border over the dotted ground.
        for (int y = box.top() + 1; y < box.bottom(); ++y) {
            for (int x = box.left() + 1; x < box.right(); ++x) {
                setPixel(image, x, y, kWhite);
            }
        }
        frame(image, box, kBlack);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const QRect slot(box.left() + 9, first + static_cast<int>(i) * lineHeight,
                             box.width() - 18, lineHeight);
            drawText(image, listFont, kMagenta, slot, Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
        }
    }

    // The connector's column: from the left margin to the first box.
    const int left = kMargin;
    // front() needs at least one box, and both callers give one. The column ends one margin left
    // of the leftmost box.
    const int columnRight = boxRects.front().left() - kMargin;
    const int columnWidth = columnRight - left + 1;
    const int cx = left + columnWidth / 2;

    const QFont titleFont = dejaVu(QStringLiteral("DejaVu Sans"), 14, true);
    const QFont numberFont = dejaVu(QStringLiteral("DejaVu Sans"), 11);
    const QFont captionFont = dejaVu(QStringLiteral("DejaVu Sans"), 12, false, true);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int numberHeight = QFontMetrics(numberFont).height();
    const int captionHeight = QFontMetrics(captionFont).height();

    const QRect titleRect(left, kMargin - 2, columnWidth, titleHeight);
    drawText(image, titleFont, kRed, titleRect, Qt::AlignHCenter | Qt::AlignVCenter, p.title);

    // Below the title, top to bottom: pin numbers, connector, pin numbers, two caption lines;
    // of the space left over, two fifths go above the stack and one fifth between the numbers
    // and the captions.
    Connector c{p.pinsTop, p.pitch, cx, 0};
    // c.cy is still 0 here. Height and width do not depend on cy, so the stack can be measured
    // before the connector is placed.
    const int connectorHeight = c.bounds().height();
    const int stack = numberHeight + connectorHeight + numberHeight + 2 * captionHeight;
    // free is the space left between the title and the bottom margin. Two fifths of it go above
    // the top numbers, one fifth between the lower numbers and the captions, and the rest stays
    // below the captions.
    const int free = (kHeight - kMargin) - (titleRect.bottom() + 1) - stack;
    if (free < 12) {
        throw std::runtime_error("the connector and its captions do not fit in height");
    }
    const int numbersTop = titleRect.bottom() + 1 + free * 2 / 5;
    // bounds().top() at cy = 0 is the flange's offset from the centre (−28 for the serial
    // connector), so this puts the flange's top edge just below the row of top numbers.
    c.cy = numbersTop + numberHeight - c.bounds().top();
    if (c.bounds().width() > columnWidth) {
        throw std::runtime_error("the connector does not fit in width");
    }
    c.draw(image);

    const int numbersBottom = c.bounds().bottom() + 1;
    auto number = [&](int x, int top, int n) {
        drawText(image, numberFont, kBlack, QRect(x - 12, top, 25, numberHeight),
                 Qt::AlignHCenter | Qt::AlignVCenter, QString::number(n));
    };
    // Only the end pins of each row are numbered: 1, 5, 6 and 9 on the serial connector, and 1,
    // 13, 14 and 25 on the parallel one. Each number is centred in a 25-pixel slot on its pin's x.
    number(c.topPinX(0), numbersTop, 1);
    number(c.topPinX(p.pinsTop - 1), numbersTop, p.pinsTop);
    number(c.bottomPinX(0), numbersBottom, p.pinsTop + 1);
    number(c.bottomPinX(p.pinsTop - 2), numbersBottom, 2 * p.pinsTop - 1);

    const int captionTop = numbersBottom + numberHeight + free / 5;
    drawText(image, captionFont, kBlue, QRect(left, captionTop, columnWidth, captionHeight),
             Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("connecteur sub-d"));
    drawText(image, captionFont, kBlue,
             QRect(left, captionTop + captionHeight, columnWidth, captionHeight),
             Qt::AlignHCenter | Qt::AlignVCenter, p.pins + QStringLiteral(" Mâle"));
    return image;
}

}  // namespace

// A function-local static, built on the first call and returned by reference from then on.
const std::vector<QRgb>& pinoutColours() {
    static const std::vector<QRgb> colours = {kWhite, kYellow, kBlack,  kCyan,
                                              kRed,   kBlue,   kMagenta};
    return colours;
}

// A 9-pin connector (five pins on top) and one box of nine names, in a picture 279 pixels wide.
QImage serialPinout() {
    return draw({279,
                 QStringLiteral("Brochage du port série"),
                 5,
                 20,
                 QStringLiteral("9p"),
                 {{QStringLiteral("1 DCD"), QStringLiteral("2 RxD"), QStringLiteral("3 TxD"),
                   QStringLiteral("4 DTR"), QStringLiteral("5 GND"), QStringLiteral("6 DSR"),
                   QStringLiteral("7 RTS"), QStringLiteral("8 CTS"), QStringLiteral("9 RI")}}});
}

// A 25-pin connector (13 pins on top) and two boxes of nine names, 562 pixels wide. With 13 top
// pins, the flange is 343 pixels wide.
QImage parallelPinout() {
    return draw(
        {562,
         QStringLiteral("Brochage du port //"),
         13,
         20,
         QStringLiteral("25p"),
         {{QStringLiteral("1 STROBE"), QStringLiteral("2 D0"), QStringLiteral("3 D1"),
           QStringLiteral("4 D2"), QStringLiteral("5 D3"), QStringLiteral("6 D4"),
           QStringLiteral("7 D5"), QStringLiteral("8 D6"), QStringLiteral("9 D7")},
          {QStringLiteral("10 ACK"), QStringLiteral("11 BUSY"), QStringLiteral("12 PAPER"),
           QStringLiteral("13 SELECT"), QStringLiteral("14 AUTO"), QStringLiteral("15 ERROR"),
           QStringLiteral("16 INIT"), QStringLiteral("17 SELECT"), QStringLiteral("18-25 GND")}}});
}

}  // namespace gen
